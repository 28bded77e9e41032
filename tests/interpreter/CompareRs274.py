#!/usr/bin/env python3
"""Runs an NC program through nc-dryrun and through the reference RS274 interpreter
(`rs274 -g`, Debian package linuxcnc-uspace) and compares the moves of both.

    CompareRs274.py --dryrun build/release/tools/nc-dryrun/nc-dryrun [--rs274 /usr/bin/rs274]
                    [--macros DIR | --package FILE] [--expect-mismatch REASON_FILE]
                    PROGRAM.ngc | PROGRAM.ngc.py

PROGRAM.ngc.py is a script that writes the program to its standard output (a program too
long to keep in the tree); its side files are named after PROGRAM.

Both outputs are converted into one neutral form, a list of moves:

    rapid X Y Z A B C
    feed  X Y Z A B C  F <mm/s>
    arc   X Y Z A B C  F <mm/s>  <cw|ccw> about <X|Y|Z> centre <p> <q>  turns <n>
    dwell <seconds>

End points and arc centres in machine coordinates, lengths in mm, angles (A B C) in
degrees, the feed in mm per second; an arc's centre is given by its two coordinates in the
arc's plane (p, q = the axes after the normal axis in the cycle X Y Z: Y Z about X, Z X
about Y, X Y about Z). A run that ends with an error ends its list with "error" (the texts
of the two interpreters are not compared, only that both stopped after the same moves, on
the same program line: nc-dryrun names its number, rs274 echoes the line's text).

Arcs are compared by their paths, not by their centres: this interpreter moves an arc's
centre onto the bisector of its chord where that moves the path no further than the radii
differ, and else (a full or near-full circle) its end onto the circle through its start,
so that both radii are equal, while the reference keeps the centre and the end as
programmed and lets the radius change along the arc. A long flat arc whose radii differ
by a rounding error then has centres far apart on the same path. Seven
points along each arc (at the same fractions of its sweep, the radius and the coordinate
along the normal axis going linearly from start to end) must lie within the length
tolerance of each other, beside the end point, the plane, the direction and the turns.

How the two report their moves, and what the conversion does about it:
- nc-dryrun prints machine coordinates in mm (its machine has 1000 steps per mm and no
  offsets of its own), `L <line> <rapid> <feed> X Y Z A B C U V W` and
  `A <line> <cw> <normal axis> <feed> X .. W <centre X> <centre Y> <centre Z>`, the feed in
  mm/s and -1 for a rapid move; the centre's coordinate along the normal axis is not
  compared (rs274 gives none). Its arcs never sweep more than one turn: turns is 1.
- rs274 prints canonical calls in program coordinates of the active work offset, in the
  length units in force (USE_LENGTH_UNITS: mm or inch), and reports the offsets apart
  (SET_G5X_OFFSET for G54..G59, SET_G92_OFFSET, USE_TOOL_LENGTH_OFFSET for G43 and G49),
  also in the units in force when it prints them; a unit change does not print them
  again. So each offset is kept in mm as printed, and a position is (printed value in mm)
  + G5X offset + G92 offset + tool length offset. A, B and C are degrees in both units.
- rs274 runs a copy of the program whose every line carries its line number as its N
  word (a line's own N word replaced), so that each call it prints names its program
  line: "N12     STRAIGHT_FEED(", and from N100000 on without a blank, "N100000STRAIGHT_FEED(".
- rs274 knows no U V W (they are rejected): programs use X Y Z A B C; U V W must stay 0
  in nc-dryrun's output.
- ARC_FEED(first end, second end, first centre, second centre, turn, normal end, A, B, C)
  is relative to the plane of the last SELECT_PLANE: XY gives (X, Y) and Z, XZ (G18) gives
  (Z, X) and Y, YZ (G19) gives (Y, Z) and X. turn > 0 is counter-clockwise in that
  (first, second) orientation, which is what nc-dryrun's clockwise flag means for the same
  plane; |turn| is the number of turns (1 for any arc up to a full circle).
- SET_FEED_RATE is in length units per minute, taken in the units in force when it is
  printed (that is when the reference machine converts it); for a move of A, B, C alone
  it is degrees per minute in both units. Set F on a line without G20/G21, after the unit
  change: on a line that carries both, rs274 prints the rate before the unit change, and
  nc-dryrun's reading depends on the order of the words.
- Dwells (nc-dryrun's `D <line> <seconds>`, rs274's DWELL) are compared by their time,
  within 0.0005 s, in their place among the moves.
- The drilling cycles of this interpreter are macro files: --macros names the folder
  nc-dryrun takes them from (the shipped ones); rs274 has its own.
- Straight moves that end where the tool stands are left out on both sides: rs274 turns a
  G1 or G0 line without axis words (G1 F600) into such a move, nc-dryrun makes none (it
  moves only for a line with axis words, and then also when they change nothing). An arc
  that ends where it starts is a full circle and stays. Before the first move the machine
  stands exactly at its origin, which rs274 prints in its units to four decimals: a move
  there stands still within half its last digit (0.00127 mm in inches).
- nc-dryrun's fresh machine starts with the machine coordinates (G53) selected, rs274 with
  G54: the programs select G54 first. The two read G10 L2 differently while a work
  offset other than zero is active (this interpreter converts the values with the active
  offset, the reference takes them as they stand), and under G91 (this interpreter adds
  them); the programs set the offsets under G90 while the active one is still zero.
- Tool-radius compensation (G41/G42 ... G40): the two place the end of the lead-in, the
  first move after G41/G42, differently by design (this interpreter ends it at the offset
  start of the contour's first element; the reference at the offset of the lead-in's own
  end, and then turns the corner to the contour with an arc); that move is compared by its
  kind only, and the reference's corner arc after it is left out where it ends at this
  interpreter's lead-in end (a full circle there is the contour, not a corner). Every later end point (the offset contour with its corner
  crossings and corner arcs, the lead-out) and every arc path is compared. rs274 takes D as a tool number and reads
  the diameter from PROGRAM.tbl, in inches without an INI file; this interpreter takes D
  as the diameter: a program uses D10 and a table line "T10 P10 D0.3937007874015748" (10
  mm). rs274 also wants G40 before the program's end.
- An arc's centre word left out of the line (G2 X10 Y0 I5 in G17) is 0 for rs274 and
  the letter's last value for this interpreter: the programs give both centre words. G53
  is a line's own for rs274 and stays selected here (and refuses a move in its line):
  the programs leave it out.
- SET_XY_ROTATION other than 0, and moves this comparison does not model (probing, tapping,
  Nurbs, splines), make the comparison fail with a message.

Tolerances: 0.001 mm for a length that rs274 printed in mm (both print four decimals, and
nc-dryrun's machine has a position tolerance of half a step, 0.0005 mm), 0.003 mm when it
printed inches (its fourth decimal is 0.00254 mm); 0.001 degree; a feed within 0.01 %
(or 0.0005 mm/s).

Side files next to PROGRAM.ngc: PROGRAM.tbl, when present, is rs274's tool table (-t);
nc-dryrun's machine starts with an empty tool table of its own.

With --package nc-dryrun runs the program on the machine of a parameter package (a shipped
set: its soft limits, its G54 offset, its macro files, its tools). rs274 then gets the
package's G54 offset (X Y Z A B C of [Offsets]) as its own and the park position as its
G28 position through a parameter file, and the package's tools as its tool table (unless
PROGRAM.tbl gives one), so that both print the same machine coordinates. The set's spindle
and coolant macros wait for the spindle to run up or stop and for the coolant to flow,
which the reference does not: a dwell after the spindle macro's message "Spindle on, dwell
time=T" or "Spindle stop, dwell time=T" (the next dwell of T seconds, within the rounding
of T's decimals and of nc-dryrun's four), and a dwell of the package's CoolantDelay on a
line with M7 or M8, are left out of nc-dryrun's list.
The set's designed moves are modelled on the reference's side, each marked, and counted in
the last line of a run that agrees:
- the tool change's park (ToolChangeMode 0 and 1: M6 runs M66.txt): on an M6 line, Z up to
  the park position's Z, then across to the park position (G28 Z0, then G28); an axis the
  program has not named since then stands at the park position in the reference's later
  moves too (the reference itself never left its own position);
- G28: the set's park position (axis words name the axes, their values unused), Z first
  when the park lies higher, else across first; in place of rs274's moves of the line;
- the end and stop macros' lift (RetractZ): where the run ends, or before the error where
  it stops, Z up to the safe level (SafeZLevel above the program's zero, the tool length
  included) within the travel of Z, when the tool stands lower; not for a run cut before
  a refused line;
- the feed capped at the highest speed of the axes (MaxVelocity): a faster F moves at it.

PROGRAM.refused, when present, holds a program line and an error code ("LINE CODE" on
its first line; the lines after it say why): nc-dryrun must refuse that line with that
code, before any move of the line and with its own message (not one that blames a macro
file), where the reference goes on. The moves before the line are compared with those of
the reference on the program cut before that line.

With --expect-mismatch the program is known to differ because of a fault that is not yet
mended; the file holds the reason. The test passes while the outputs differ and fails,
asking for the file to be removed, once they agree.

Exit status: 0 when the moves agree (or differ as expected), 1 when they differ or a tool
could not be run (rs274 missing included).
"""

import argparse
import difflib
import math
import os
import re
import subprocess
import sys
import tempfile

MM_PER_INCH = 25.4
AXES = "XYZABC"
LINEAR = 3  # X Y Z are lengths, A B C angles

TOL_MM = 0.001
TOL_INCH = 0.003
TOL_DEG = 0.001
TOL_FEED_REL = 1e-4
TOL_FEED_ABS = 0.0005
TOL_DWELL = 0.0005

# Canonical calls that move the machine in ways this comparison does not model.
UNMODELLED_MOVES = {
    "STRAIGHT_PROBE", "RIGID_TAP", "NURBS_FEED", "NURBS_G5_FEED", "NURBS_G6_FEED",
    "SPLINE_FEED", "SET_SPINDLE_SYNC",
}


class Move:
    """One move of the neutral form."""

    def __init__(self, kind, end=None, feed=None, arc=None, tol=TOL_MM, source="", block=None, start=None):
        self.kind = kind          # "rapid", "feed", "arc", "lead-in", "dwell" or "error"
        self.end = end            # [X Y Z A B C], mm and degrees, machine coordinates
        self.start = start        # where the move starts (the previous end), for arcs
        self.feed = feed          # mm/s, None for rapid moves; a dwell's seconds
        self.arc = arc            # (clockwise, normal axis index, (p, q) centre, turns)
        self.tol = tol            # length tolerance of this move
        self.source = source      # where it came from, for the report
        self.block = block        # an error's program line, as written, when known

    def text(self):
        if self.kind == "error":
            return "error"
        if self.kind == "dwell":
            return f"dwell {self.feed:.4f}"
        words = [f"{self.kind:5}"] + [f"{a}{v:.4f}" for a, v in zip(AXES, self.end)]
        if self.feed is not None:
            words.append(f"F{self.feed:.4f}")
        if self.arc is not None:
            clockwise, normal, centre, turns = self.arc
            p, q = AXES[(normal + 1) % 3], AXES[(normal + 2) % 3]
            words += ["cw" if clockwise else "ccw", f"about {AXES[normal]}",
                      f"centre {p}{centre[0]:.4f} {q}{centre[1]:.4f}", f"turns {turns}"]
        return " ".join(words)

    def key(self):
        """A coarse key for aligning the two lists before the exact comparison."""
        if self.kind in ("error", "lead-in", "dwell"):
            return (self.kind,)
        return (self.kind,) + tuple(round(v, 1) for v in self.end)


def without_standstills(moves):
    """The moves less the straight moves that end where the previous move ended. Before
    the first move the machine stands exactly at its origin, which the reference prints
    in its own units, to its four decimals: there a move stands still when it ends
    within half the last printed digit of the origin (0.00127 mm for an inch)."""
    kept = []
    position = [0.0] * 6
    moved = False
    for move in moves:
        if move.kind == "dwell":
            kept.append(move)
            continue
        if move.kind in ("rapid", "feed"):
            printed = 0.00005 * (MM_PER_INCH if move.tol == TOL_INCH else 1.0)
            within = 1e-7 if moved else printed + 1e-9
            if all(abs(x - y) < (within if i < LINEAR else 1e-7)
                   for i, (x, y) in enumerate(zip(move.end, position))):
                continue
        if move.end is not None:
            position = move.end
            moved = True
        kept.append(move)
    return kept


def differences(a, b):
    """What differs between two moves beyond the tolerances; empty when they agree."""
    if a.kind != b.kind:
        return [f"{a.kind} against {b.kind}"]
    if a.kind == "error":
        if a.block is not None and b.block is not None and \
                LEADING_N.sub("", a.block).split() != LEADING_N.sub("", b.block).split():
            return [f"stopped on the line {a.block!r} against {b.block!r}"]
        return []
    if a.kind == "lead-in":
        return []
    if a.kind == "dwell":
        return [] if abs(a.feed - b.feed) <= TOL_DWELL else [f"dwell {a.feed:.4f} against {b.feed:.4f} s"]
    found = []
    tol = max(a.tol, b.tol)
    for i, axis in enumerate(AXES):
        limit = tol if i < LINEAR else TOL_DEG
        if abs(a.end[i] - b.end[i]) > limit:
            found.append(f"{axis} {a.end[i]:.4f} against {b.end[i]:.4f}")
    if a.feed is not None and b.feed is not None:
        if abs(a.feed - b.feed) > max(TOL_FEED_ABS, TOL_FEED_REL * abs(b.feed)):
            found.append(f"feed {a.feed:.4f} against {b.feed:.4f} mm/s")
    if a.arc is not None and b.arc is not None:
        (cw_a, n_a, _, t_a), (cw_b, n_b, _, t_b) = a.arc, b.arc
        if n_a != n_b:
            found.append(f"normal axis {AXES[n_a]} against {AXES[n_b]}")
        if cw_a != cw_b:
            found.append("direction {} against {}".format("cw" if cw_a else "ccw", "cw" if cw_b else "ccw"))
        if t_a != t_b:
            found.append(f"turns {t_a} against {t_b}")
        if not found:
            for fraction, p, q in zip(ARC_FRACTIONS, arc_points(a), arc_points(b)):
                if math.dist(p, q) > tol:
                    found.append("path at {:.3f} of the sweep ({:.4f}, {:.4f}, {:.4f}) against ({:.4f}, {:.4f}, {:.4f})"
                                 .format(fraction, *p, *q))
                    break
    return found


ARC_FRACTIONS = [k / 8 for k in range(1, 8)]


def arc_geometry(move):
    """An arc's in-plane axes p and q, its centre (p, q), its start angle, its sweep in
    radians (above 0, a full circle 2 pi per turn) and its radii at start and end."""
    clockwise, normal, (cp, cq), turns = move.arc
    p, q = (normal + 1) % 3, (normal + 2) % 3
    start, end = move.start, move.end
    a0 = math.atan2(start[q] - cq, start[p] - cp)
    a1 = math.atan2(end[q] - cq, end[p] - cp)
    sweep = (a0 - a1 if clockwise else a1 - a0) % (2 * math.pi)
    if sweep < 1e-9:
        sweep = 2 * math.pi  # ends where it starts: a full circle
    sweep += (turns - 1) * 2 * math.pi
    r0 = math.hypot(start[p] - cp, start[q] - cq)
    r1 = math.hypot(end[p] - cp, end[q] - cq)
    return p, q, (cp, cq), a0, sweep, r0, r1


def arc_points(move):
    """Points (X, Y, Z) along an arc at ARC_FRACTIONS of its sweep, from its start."""
    clockwise, normal = move.arc[0], move.arc[1]
    start, end = move.start, move.end
    p, q, (cp, cq), a0, sweep, r0, r1 = arc_geometry(move)
    if clockwise:
        sweep = -sweep
    points = []
    for t in ARC_FRACTIONS:
        angle, radius = a0 + t * sweep, r0 + t * (r1 - r0)
        point = [0.0] * 3
        point[p], point[q] = cp + radius * math.cos(angle), cq + radius * math.sin(angle)
        point[normal] = start[normal] + t * (end[normal] - start[normal])
        points.append(point)
    return points


class Failure(Exception):
    pass


# --- nc-dryrun -------------------------------------------------------------------------

COMPENSATION_ON = re.compile(r"G0*4[12](?![.0-9])")


def compensation_lines(program):
    """The numbers of the program lines that switch tool-radius compensation on."""
    lines = set()
    with open(program, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            if COMPENSATION_ON.search(re.sub(r"\([^)]*\)", "", line.upper())):
                lines.add(number)
    return lines


def mark_lead_ins(moves, starts):
    """The first move of each compensated section (from the program lines in `starts` on)
    becomes its lead-in."""
    pending = sorted(starts)
    for move in moves:
        line = getattr(move, "line", None)
        if line is None or not pending or line < pending[0]:
            continue
        while pending and pending[0] <= line:
            pending.pop(0)
        if move.kind in ("feed", "arc"):
            move.kind = "lead-in"


def run_dryrun(tool, program, macros=None, package=None):
    command = [tool] + (["--macros", macros] if macros else []) + \
        (["--package", package] if package else []) + [program]
    try:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                encoding="utf-8", errors="replace", timeout=120)
    except OSError as error:
        raise Failure(f"cannot run nc-dryrun {tool}: {error}")
    if result.returncode not in (0, 1):
        raise Failure(f"nc-dryrun failed ({result.returncode}): {result.stderr.strip()}")
    with open(program, encoding="utf-8", errors="replace") as text:
        program_lines = text.read().splitlines()
    moves = []
    position = [0.0] * 6  # the fresh machine stands at its origin
    for number, line in enumerate(result.stdout.splitlines(), 1):
        fields = line.split()
        if not fields:
            continue
        where = f"nc-dryrun output line {number}: {line}"
        if fields[0] == "D" and len(fields) == 3:
            move = Move("dwell", feed=float(fields[2]), source=f"program line {fields[1]}")
            move.line = int(fields[1])
            moves.append(move)
            continue
        if fields[0] == "E":
            at = int(fields[1])
            block = program_lines[at - 1] if 0 < at <= len(program_lines) else None
            move = Move("error", source="program line " + fields[1] + ": " + " ".join(fields[3:]), block=block)
            move.line, move.code, move.message = at, int(fields[2]), " ".join(fields[3:])
            moves.append(move)
            continue
        if fields[0] == "L" and len(fields) == 13:
            values = [float(v) for v in fields[3:]]
            rapid = fields[2] == "1"
            axes = values[1:]
            move = Move("rapid" if rapid else "feed", axes[:6], None if rapid else values[0],
                        source=f"program line {fields[1]}")
            move.line = int(fields[1])
        elif fields[0] == "A" and len(fields) == 17:
            values = [float(v) for v in fields[4:]]
            normal = int(fields[3])
            axes, centre = values[1:10], values[10:13]
            plane = (centre[(normal + 1) % 3], centre[(normal + 2) % 3])
            move = Move("arc", axes[:6], values[0], (fields[2] == "1", normal, plane, 1),
                        source=f"program line {fields[1]}")
            move.line = int(fields[1])
        else:
            raise Failure(f"unexpected {where}")
        if any(abs(v) > 1e-9 for v in axes[6:]):
            raise Failure(f"U V W moved, which rs274 cannot compare: {where}")
        move.start, position = position, move.end
        moves.append(move)
    mark_lead_ins(moves, compensation_lines(program))
    return moves, result.stderr


# --- rs274 -----------------------------------------------------------------------------

# "   12 N7     STRAIGHT_FEED(...)": the call's number, the line's N word ("N....." for none;
# from N100000 on no blank follows it), the call.
CALL = re.compile(r"^\s*\d+\s+N(\d+|\.+)\s*([A-Z_0-9]+)\((.*)\)\s*$")
LEADING_N = re.compile(r"^\s*N\d+\s*")
PLANES = {
    # SELECT_PLANE argument: (first, second, normal) axis indices
    "CANON_PLANE_XY": (0, 1, 2),
    "CANON_PLANE_XZ": (2, 0, 1),
    "CANON_PLANE_YZ": (1, 2, 0),
}


def numbers(arguments):
    return [float(v) for v in arguments.split(",")]


SPINDLE_WAIT = re.compile(r"^message: Spindle (?:on|stop), dwell time=(-?[0-9]*\.?([0-9]*))\s*$")
COOLANT_ON = re.compile(r"M0*[78](?![.0-9])")
TOOL_CHANGE = re.compile(r"M0*6(?![.0-9])")
PARK = re.compile(r"G0*28(?![.0-9])")
AXIS_WORD = re.compile(r"([XYZABC])\s*[-+.0-9=#\[]")
# nc-dryrun prints a dwell with four decimals.
DRYRUN_DWELL_ROUNDING = 0.00005


class Package:
    """What the comparison needs of a parameter package: its G54 offset, its coolant
    delay, its tools, and what the set's designed moves take (the park position, the
    axes G28 leaves alone, the safe level and the travel of Z, the axes' highest speed,
    the tool change mode and whether the end lifts Z); and for generated programs the
    travel of X, Y and Z, the machine type, the circle centre tolerance and the half
    step (PositionTolerance: 0.5 over the finest axis's steps per unit)."""

    def __init__(self, path):
        self.g54 = [0.0] * 6
        self.park = [0.0] * 6
        self.coolant_delay = 0.0
        self.safe_z = 0.0
        self.z_travel = (-math.inf, math.inf)
        self.max_velocity = 0.0   # mm/s, the highest of the axes: the feed cap
        self.axes = set()         # indices into XYZABC of the machine's axes
        self.excluded = set()     # axes G28 without axis words leaves alone
        self.tool_change_mode = 0
        self.retract_z = True
        self.tools = {}           # index -> {key: value} of [ToolList]
        self.travel = [(-math.inf, math.inf)] * LINEAR  # X Y Z, machine coordinates
        self.machine_type = 0
        self.centre_tolerance = 0.0
        resolution = 1.0
        section = ""
        limits = {}
        try:
            with open(path, encoding="utf-8", errors="replace") as text:
                for line in text:
                    line = line.strip()
                    if line.startswith("["):
                        section = line
                        continue
                    key, _, value = line.partition("=")
                    indexed = re.fullmatch(r"(\w+)_(\d\d)", key)
                    name, index = (indexed.group(1), int(indexed.group(2))) if indexed else (key, -1)
                    if section == "[Offsets]" and name == "OffsetG54" and 0 <= index < 6:
                        self.g54[index] = float(value)
                    elif section == "[Offsets]" and name == "ParkPos" and 0 <= index < 6:
                        self.park[index] = float(value)
                    elif section in ("[Offsets]", "[MachineParameters]") and key == "SafeZLevel":
                        self.safe_z = float(value)
                    elif section == "[MachineParameters]":
                        if key == "CoolantDelay":
                            self.coolant_delay = float(value)
                        elif key == "ToolChangeMode":
                            self.tool_change_mode = int(value)
                        elif key == "RetractZ":
                            self.retract_z = value.strip() != "0"
                        elif key.startswith("Axis#") and value.strip() in AXES:
                            self.axes.add(AXES.index(value.strip()))
                        elif name == "MaxVelocity":
                            self.max_velocity = max(self.max_velocity, float(value))
                        elif name == "ExcludeG28" and value.strip() != "0" and 0 <= index < 6:
                            self.excluded.add(index)
                        elif name in ("MinPosition", "MaxPosition") and 0 <= index < LINEAR:
                            limits[name, index] = float(value)
                        elif name == "Resolution":
                            resolution = max(resolution, float(value))
                        elif key == "MachineType":
                            self.machine_type = int(value)
                        elif key == "CenterTolerance":
                            self.centre_tolerance = float(value)
                    elif section == "[ToolList]" and index >= 0:
                        self.tools.setdefault(index, {})[name] = value.strip()
        except (OSError, ValueError) as error:
            raise Failure(f"cannot read the package {path}: {error}")
        self.travel = [(limits.get(("MinPosition", i), -math.inf), limits.get(("MaxPosition", i), math.inf))
                       for i in range(LINEAR)]
        self.z_travel = self.travel[2]
        self.position_tolerance = 0.5 / resolution

    def variables(self):
        """rs274's parameter file: G54 selected, with the package's offset, and the park
        position as G28's (inches for X Y Z: rs274 without an INI file counts in inches)."""
        lines = []
        for i, value in enumerate(self.park):
            lines.append(f"{5161 + i}\t{value / MM_PER_INCH if i < LINEAR else value:.9f}")
        lines.append("5220\t1")
        for i, value in enumerate(self.g54):
            lines.append(f"{5221 + i}\t{value / MM_PER_INCH if i < LINEAR else value:.9f}")
        return "\n".join(lines) + "\n"

    def tool_table(self):
        """rs274's tool table of the package's tools (inches), each in a pocket of its own."""
        lines = []
        for pocket, index in enumerate(sorted(self.tools), 1):
            tool = self.tools[index]
            length = float(tool.get("len1", 0)) / MM_PER_INCH
            diameter = float(tool.get("dia1", 0)) / MM_PER_INCH
            lines.append(f"T{int(tool['numT'])} P{pocket} Z{length:.9f} D{diameter:.9f}")
        return "\n".join(lines) + "\n"

    def lift_z(self, offset_z):
        """The machine Z to which the end and stop macros lift: the safe level above the
        program's zero (the offsets and the tool length), within the travel of Z."""
        low, high = self.z_travel
        return min(max(offset_z + self.safe_z, low), high)


def without_machine_waits(moves, messages, program, package):
    """nc-dryrun's moves less the waits of the set's spindle and coolant macros. A wait
    matches the spindle macro's message within the message's own rounding (its decimals)
    and nc-dryrun's."""
    waits = []
    for match in map(SPINDLE_WAIT.match, messages.splitlines()):
        if match:
            waits.append((float(match.group(1)), 0.5 * 10.0 ** -len(match.group(2)) + DRYRUN_DWELL_ROUNDING))
    lines = program_lines(program)
    kept = []
    for move in moves:
        if move.kind == "dwell":
            if waits and abs(move.feed - waits[0][0]) <= waits[0][1] + 1e-9:
                waits.pop(0)
                continue
            line = lines[move.line - 1] if 0 < move.line <= len(lines) else ""
            if COOLANT_ON.search(line) and abs(move.feed - package.coolant_delay) <= TOL_DWELL:
                continue
        kept.append(move)
    return kept


def program_lines(program):
    """The program's lines, upper case, without their comments."""
    with open(program, encoding="utf-8", errors="replace") as text:
        return [re.sub(r"\([^)]*\)", "", line.upper()) for line in text.read().splitlines()]


def cut_before(program, line):
    """The program's lines before `line`, ended as a program: for the reference's run up
    to a line that nc-dryrun refuses."""
    with open(program, encoding="utf-8", errors="replace") as text:
        lines = text.read().splitlines()
    kept = lines[:line - 1] + ["M2"]
    if lines and lines[0].strip() == "%":
        kept.append("%")
    return "\n".join(kept) + "\n"


def numbered(text):
    """The program with its line number as the N word of each line (a line's own N word
    replaced), so that rs274 names the program line of every call it prints. Lines of
    "%", empty lines and lines with a block delete stay as they are."""
    lines = []
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith(("%", "/")):
            lines.append(line)
        else:
            lines.append(f"N{number} " + LEADING_N.sub("", line))
    return "\n".join(lines) + "\n"


def generated(program, folder):
    """The program itself, or for PROGRAM.ngc.py the program that script writes to its
    standard output (a program too long to keep in the tree), written into `folder`."""
    if not program.endswith(".py"):
        return program
    path = os.path.join(folder, os.path.basename(program).removesuffix(".py"))
    try:
        with open(path, "w", encoding="utf-8") as out:
            result = subprocess.run([sys.executable, program], stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.PIPE, text=True, timeout=120)
    except OSError as error:
        raise Failure(f"cannot run the program's script {program}: {error}")
    if result.returncode != 0:
        raise Failure(f"the program's script {program} failed: {result.stderr.strip()}")
    return path


def check_refusal(dryrun, line, code):
    """Why nc-dryrun's run does not end with the expected refusal; empty when it does."""
    if not dryrun or dryrun[-1].kind != "error":
        return [f"nc-dryrun ran on where it must refuse line {line} with {code}"]
    error = dryrun[-1]
    found = []
    if error.line != line or error.code != code:
        found.append(f"nc-dryrun stopped on line {error.line} with {error.code} {error.message}, "
                     f"not on line {line} with {code}")
    if re.search(r"\(\S+\.txt line \d+\)\s*$", error.message):
        found.append(f"the refusal blames a macro file: {error.message}")
    late = [m for m in dryrun[:-1] if getattr(m, "line", 0) >= line and m.kind != "dwell"]
    if late:
        found.append(f"nc-dryrun moved on or after the refused line: {late[0].text()} ({late[0].source})")
    return found


def run_rs274(tool, program, package=None):
    """rs274's moves of the program (each with the program line it belongs to, `line`),
    and where its run got to: the last program line it named."""
    if not (os.path.isfile(tool) and os.access(tool, os.X_OK)):
        raise Failure(f"the reference interpreter {tool} is missing: install the Debian package "
                      "linuxcnc-uspace (scripts/install-deps.sh does)")
    command = [tool, "-g"]
    table = os.path.splitext(program)[0] + ".tbl"
    # A private working folder: nothing the reference writes lands in the tree. It is
    # also the reference's HOME, where it keeps its tool table as a shared file
    # (.tool.mmap): runs side by side would otherwise read each other's tables.
    with tempfile.TemporaryDirectory(prefix="rs274-") as folder:
        if os.path.isfile(table):
            command += ["-t", os.path.abspath(table)]
        elif package is not None and package.tools:
            table = os.path.join(folder, "package.tbl")
            with open(table, "w", encoding="utf-8") as out:
                out.write(package.tool_table())
            command += ["-t", table]
        if package is not None:
            variables = os.path.join(folder, "package.var")
            with open(variables, "w", encoding="utf-8") as out:
                out.write(package.variables())
            command += ["-v", variables]
        copy = os.path.join(folder, "program.ngc")
        with open(program, encoding="utf-8", errors="replace") as text, \
                open(copy, "w", encoding="utf-8") as out:
            out.write(numbered(text.read()))
        command.append(copy)
        # The reference prints the program's comments as they stand: its output is read
        # tolerantly, like every other program's.
        try:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, encoding="utf-8",
                                    errors="replace", cwd=folder, env=dict(os.environ, HOME=folder), timeout=120)
        except OSError as error:
            raise Failure(f"cannot run {tool}: {error}")

    unit = 1.0            # mm per length unit of the printed values
    g5x = [0.0] * 6       # offsets in mm (A B C in degrees)
    g92 = [0.0] * 6
    tlo = [0.0] * 6       # the tool length offset, mm (A B C degrees)
    plane = PLANES["CANON_PLANE_XY"]
    feed = 0.0            # mm/s
    rate = 0.0            # as printed, per minute: degrees per minute for a rotary move
    position = [0.0] * 6  # the last end point, machine coordinates
    inch_seen = False     # an offset or the position was printed in inches
    lead_in = False       # compensation was switched on: the next move is its lead-in
    reached = 0           # the last program line named
    cap = package.max_velocity if package is not None and package.max_velocity > 0 else math.inf
    # The Z of the program's zero in machine coordinates (offsets and tool length) as it
    # stood after each line named: the end of a program resets the offsets on its line.
    zero_z = [(0, 0.0)]
    end_line = None

    def machine(values):
        return [v * (unit if i < LINEAR else 1.0) + g5x[i] + g92[i] + tlo[i] for i, v in enumerate(values)]

    def offsets(values):
        return [v * (unit if i < LINEAR else 1.0) for i, v in enumerate(values)]

    def capped(speed, where):
        # The set's feed is at most the axes' highest speed.
        if speed > cap + TOL_FEED_ABS:
            where.modelled = "feed capped"
            return cap
        return speed

    moves = []
    for line in result.stdout.splitlines():
        match = CALL.match(line)
        if not match:
            continue
        tag, name, arguments = match.groups()
        number = int(tag) if tag.isdigit() else None
        tol = TOL_INCH if (unit != 1.0 or inch_seen) else TOL_MM
        call = f"rs274 {name}({arguments})"
        count = len(moves)
        if name == "USE_LENGTH_UNITS":
            if arguments == "CANON_UNITS_MM":
                unit = 1.0
            elif arguments == "CANON_UNITS_INCHES":
                unit = MM_PER_INCH
            else:
                raise Failure(f"rs274: length units {arguments} are not compared")
        elif name == "SET_G5X_OFFSET":
            g5x = offsets(numbers(arguments)[1:7])
            inch_seen |= unit != 1.0
        elif name == "SET_G92_OFFSET":
            g92 = offsets(numbers(arguments)[0:6])
            inch_seen |= unit != 1.0
        elif name == "USE_TOOL_LENGTH_OFFSET":
            # X Y Z, A B C, U V W: the last three are compared as 0 (U V W never move).
            tlo = offsets([float(v) for v in re.split(r"[\s,]+", arguments.strip())][:6])
            inch_seen |= unit != 1.0
        elif name == "SET_XY_ROTATION":
            if abs(numbers(arguments)[0]) > 1e-9:
                raise Failure("rs274: a rotated coordinate system is not compared")
        elif name == "SELECT_PLANE":
            if arguments not in PLANES:
                raise Failure(f"rs274: plane {arguments} is not compared")
            plane = PLANES[arguments]
        elif name == "SET_FEED_RATE":
            rate = numbers(arguments)[0]
            feed = rate * unit / 60.0
        elif name == "STRAIGHT_TRAVERSE":
            position = machine(numbers(arguments))
            moves.append(Move("rapid", position, tol=tol, source=call))
        elif name == "STRAIGHT_FEED":
            end = machine(numbers(arguments))
            rotary_only = all(abs(a - b) < 1e-9 for a, b in zip(end[:LINEAR], position[:LINEAR]))
            move = Move("feed", end, tol=tol, source=call)
            move.feed = rate / 60.0 if rotary_only else capped(feed, move)
            moves.append(move)
            position = end
        elif name == "ARC_FEED":
            values = numbers(arguments)
            first, second, normal = plane
            program_end = [0.0] * 6
            program_end[first], program_end[second], program_end[normal] = values[0], values[1], values[5]
            program_end[3:6] = values[6:9]
            start, end = position, machine(program_end)
            position = end
            centre = [0.0] * 3
            centre[first], centre[second] = values[2], values[3]
            centre = [c * unit + g5x[i] + g92[i] + tlo[i] for i, c in enumerate(centre)]
            turn = int(values[4])
            in_plane = (centre[(normal + 1) % 3], centre[(normal + 2) % 3])
            move = Move("arc", end, None, (turn < 0, normal, in_plane, abs(turn)), tol=tol, source=call,
                        start=start)
            move.feed = capped(feed, move)
            moves.append(move)
        elif name == "DWELL":
            moves.append(Move("dwell", feed=numbers(arguments)[0], source=call))
        elif name == "COMMENT" and "cutter radius compensation on" in arguments:
            lead_in = True
        elif name in UNMODELLED_MOVES:
            raise Failure(f"rs274: {name} is not compared: {line.strip()}")
        if lead_in and name in ("STRAIGHT_FEED", "ARC_FEED"):
            moves[-1].kind = "lead-in"
            lead_in = False
        for move in moves[count:]:
            move.line = number
        if name == "PROGRAM_END":
            end_line = number
        elif number is not None:
            reached = max(reached, number)
            if zero_z[-1][0] != number:
                zero_z.append((number, 0.0))
            zero_z[-1] = (number, g5x[2] + g92[2] + tlo[2])
    if result.returncode != 0:
        # The message, then the text of the line it stopped on (with its number).
        lines = [l for l in result.stderr.splitlines() if l.strip() and l != "executing"]
        block = lines[-1] if len(lines) >= 2 else None
        error = Move("error", source=" / ".join(lines) or f"exit status {result.returncode}",
                     block=LEADING_N.sub("", block) if block else None)
        stopped = re.match(r"\s*N(\d+)", block or "")
        error.line = int(stopped.group(1)) if stopped else None
        reached = error.line or reached
        moves.append(error)
    if end_line is not None:
        reached = end_line
        zero_z = [entry for entry in zero_z if entry[0] < end_line] or [(0, 0.0)]
    return moves, Reached(reached, zero_z[-1][1])


class Reached:
    """Where rs274's run got to: the last program line it named (its end or the line it
    stopped on), and the Z of the program's zero in machine coordinates (offsets and tool
    length) at that point, before the end of the program reset the offsets."""

    def __init__(self, line, zero_z):
        self.line = line
        self.zero_z = zero_z


# --- the set's designed moves ------------------------------------------------------------

def park_legs(position, axes, package):
    """The rapid moves of G28 to the park position for the given axes (indices into
    XYZABC), as the interpreter makes them: up first when the park Z lies higher, else
    across first; then the last leg."""
    target = list(position)
    for axis in axes:
        target[axis] = package.park[axis]
    first = list(target)
    if target[2] > position[2]:
        first = list(position)
        first[2] = target[2]
    else:
        first[2] = position[2]
    return [first, target]


def with_designed_moves(reference, reached, program, package, ends):
    """The reference's moves with the set's designed moves in their places, each marked
    with what it models (`modelled`): the park of the tool change (M6: G28 Z0, then G28),
    G28 to the set's park position (in place of the reference's own G28 moves, which go
    by way of the words' point), and the lift of Z to the safe level at the end (`ends`:
    the run ends with the program, not cut before a refused line) or at a stop."""
    lines = program_lines(program)
    machine_axes = package.axes or set(range(LINEAR))
    parks = {n for n, text in enumerate(lines, 1) if PARK.search(text)}
    changes = set()
    if package.tool_change_mode in (0, 1):
        changes = {n for n, text in enumerate(lines, 1) if TOOL_CHANGE.search(text)}
    stopped = reference[-1].line if reference and reference[-1].kind == "error" else None
    last = stopped - 1 if stopped else reached.line
    pending = sorted(n for n in parks | changes if n <= last)
    kept = []
    position = [0.0] * 6  # the fresh machine stands at its origin
    # The axes the tool change parked and the program has not named since, with where
    # they stand: the reference never moved them there, and prints its own position.
    parked = {}
    named_through = 0  # the last program line whose axis words were taken off `parked`

    def designed(kind, end, line):
        move = Move("rapid", end, tol=TOL_MM, source=f"the set's {kind} (program line {line})")
        move.line, move.modelled = line, kind
        kept.append(move)

    def insert(line):
        nonlocal position, named_through
        legs = []
        if line in changes:
            legs = park_legs(position, {2}, package)
            legs += park_legs(legs[-1], machine_axes - package.excluded, package)
            kind = "tool change park"
        else:
            words = {AXES.index(letter) for letter in AXIS_WORD.findall(PARK.sub("", lines[line - 1]))}
            legs = park_legs(position, words & machine_axes or machine_axes - package.excluded, package)
            kind = "G28 park"
        for leg in legs:
            designed(kind, leg, line)
        position = legs[-1]
        if line in changes:
            parked.update({axis: position[axis] for axis in machine_axes})
            named_through = max(named_through, line)

    def at_park(move):
        nonlocal named_through
        line = getattr(move, "line", None)
        if line is None or move.end is None:
            return
        while named_through < min(line, len(lines)):
            named_through += 1
            for letter in AXIS_WORD.findall(lines[named_through - 1]):
                parked.pop(AXES.index(letter), None)
        if parked:
            move.end = [parked.get(axis, value) for axis, value in enumerate(move.end)]
            if move.start is not None:
                move.start = [parked.get(axis, value) for axis, value in enumerate(move.start)]

    def lift(kind):
        z = package.lift_z(reached.zero_z)
        if package.retract_z and position[2] < z - 1e-9:
            designed(kind, position[:2] + [z] + position[3:], reached.line)

    for move in reference:
        line = getattr(move, "line", None)
        while pending and line is not None and line > pending[0]:
            insert(pending.pop(0))
        if move.kind == "error":
            while pending:
                insert(pending.pop(0))
            lift("stop lift")
        elif line in parks:
            continue
        at_park(move)
        kept.append(move)
        if move.end is not None:
            position = move.end
    while pending:
        insert(pending.pop(0))
    if ends and stopped is None:
        lift("end lift")
    return kept


DESIGNED = ("tool change park", "G28 park", "end lift", "stop lift", "feed capped")


def designed_counts(moves):
    """How many of the moves model each of the set's designed moves, for the report."""
    counts = [sum(getattr(m, "modelled", None) == kind for m in moves) for kind in DESIGNED]
    return ", ".join(f"{kind} {count}" for kind, count in zip(DESIGNED, counts))


# --- comparison ------------------------------------------------------------------------

def full_circle(move):
    """An arc that turns through more than half a circle: a full circle, or one whose end
    lies a rounding away from its start (a corner arc turns through less)."""
    return move.start is not None and arc_geometry(move)[4] > math.pi


def without_lead_in_corners(dryrun, reference):
    """The reference's moves less the corner arc that follows its n-th lead-in where that
    arc ends at nc-dryrun's n-th lead-in end (the reference turns to the contour there,
    this interpreter's lead-in goes straight to it). A full circle, also one whose end
    lies a rounding away from its start, is the contour itself (after a lead-in along its
    tangent), never a corner."""
    ends = [m for m in dryrun if m.kind == "lead-in"]
    kept = []
    lead_ins = 0
    previous = None
    for move in reference:
        corner = previous is not None and previous.kind == "lead-in" and move.kind == "arc" and \
            lead_ins <= len(ends) and not full_circle(move) and \
            all(abs(x - y) <= max(move.tol, ends[lead_ins - 1].tol)
                for x, y in zip(move.end[:LINEAR], ends[lead_ins - 1].end[:LINEAR]))
        previous = move
        if corner:
            continue
        if move.kind == "lead-in":
            lead_ins += 1
        kept.append(move)
    return kept


def compare(dryrun, reference):
    """Returns (agree, report lines): the two lists aligned, differing moves marked."""
    report = []
    agree = True
    keys = [m.key() for m in dryrun], [m.key() for m in reference]
    if keys[0] == keys[1]:
        # Aligned as they stand: a long program is not searched for matching blocks.
        opcodes = [("equal", 0, len(dryrun), 0, len(reference))]
    else:
        opcodes = difflib.SequenceMatcher(None, *keys, autojunk=False).get_opcodes()
    for tag, i1, i2, j1, j2 in opcodes:
        pairs = list(zip(dryrun[i1:i2], reference[j1:j2]))
        for a, b in pairs:
            found = differences(a, b)
            if found:
                agree = False
                report.append(f"- nc-dryrun {a.text()}    ({a.source})")
                report.append(f"+ rs274     {b.text()}    ({b.source})")
                report.append("    differs: " + "; ".join(found))
            else:
                report.append(f"  {a.text()}    ({a.source})")
        for a in dryrun[i1 + len(pairs):i2]:
            agree = False
            report.append(f"- nc-dryrun {a.text()}    ({a.source})    only in nc-dryrun")
        for b in reference[j1 + len(pairs):j2]:
            agree = False
            report.append(f"+ rs274     {b.text()}    ({b.source})    only in rs274")
    return agree, report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dryrun", required=True, help="the nc-dryrun executable")
    parser.add_argument("--rs274", default="/usr/bin/rs274", help="the reference interpreter")
    parser.add_argument("--macros", help="nc-dryrun's macro folder (the drilling cycles)")
    parser.add_argument("--package", help="nc-dryrun's machine: a parameter package (a shipped set)")
    parser.add_argument("--expect-mismatch", metavar="REASON_FILE",
                        help="the program is known to differ; the file says why")
    parser.add_argument("program")
    args = parser.parse_args()
    refusal = None
    refused = os.path.splitext(args.program.removesuffix(".py"))[0] + ".refused"
    if os.path.isfile(refused):
        with open(refused, encoding="utf-8") as reason:
            first = reason.readline().split()
        refusal = (int(first[0]), int(first[1]))
    try:
        with tempfile.TemporaryDirectory(prefix="rs274-program-") as folder:
            program = generated(args.program, folder)
            package = Package(args.package) if args.package else None
            dryrun, messages = run_dryrun(args.dryrun, program, args.macros, args.package)
            if package is not None:
                dryrun = without_machine_waits(dryrun, messages, program, package)
            if refusal is None:
                reference, reached = run_rs274(args.rs274, program, package)
            else:
                cut = os.path.join(folder, "cut.ngc")
                with open(cut, "w", encoding="utf-8") as out:
                    out.write(cut_before(program, refusal[0]))
                reference, reached = run_rs274(args.rs274, cut, package)
            if package is not None:
                reference = with_designed_moves(reference, reached, program, package, refusal is None)
    except Failure as failure:
        print(f"{args.program}: {failure}")
        return 1
    refusal_faults = []
    if refusal is not None:
        refusal_faults = check_refusal(dryrun, *refusal)
        if dryrun and dryrun[-1].kind == "error":
            dryrun = dryrun[:-1]
        dryrun = [m for m in dryrun if getattr(m, "line", 0) < refusal[0]]
    dryrun, reference = without_standstills(dryrun), without_standstills(reference)
    reference = without_lead_in_corners(dryrun, reference)
    agree, report = compare(dryrun, reference)
    if refusal_faults:
        agree = False
        report += ["refusal: " + fault for fault in refusal_faults]
    moves = sum(m.kind not in ("error", "dwell") for m in dryrun)
    if args.expect_mismatch:
        with open(args.expect_mismatch, encoding="utf-8") as reason:
            why = reason.read().strip()
        if agree:
            print(f"{args.program}: the moves agree now ({moves} moves); remove "
                  f"{args.expect_mismatch}, which expected them to differ:\n{why}")
            return 1
        print(f"{args.program}: differs as expected: {why}")
        print("\n".join(report))
        return 0
    if agree:
        stop = ", and both stop with an error there" if dryrun and dryrun[-1].kind == "error" else ""
        if refusal is not None:
            stop = f", and nc-dryrun refuses line {refusal[0]} with {refusal[1]} as expected"
        designed = f" (the set's designed moves among them: {designed_counts(reference)})" if package else ""
        print(f"{args.program}: {moves} moves agree{stop}{designed}")
        return 0
    print(f"{args.program}: nc-dryrun (-) and rs274 (+) differ")
    print("\n".join(report))
    return 1


if __name__ == "__main__":
    sys.exit(main())
