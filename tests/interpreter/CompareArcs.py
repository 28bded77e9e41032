#!/usr/bin/env python3
"""Generated arcs through nc-dryrun on a shipped set and through the reference RS274
interpreter (`rs274 -g`), arc for arc.

    CompareArcs.py --dryrun build/release/tools/nc-dryrun/nc-dryrun [--rs274 /usr/bin/rs274]
                   --package "build/release/resources/defaults/3-axis mill.ini" [--keep FILE]

The arcs come from a table: every plane the set's machine cuts arcs in (G17, G18, G19 where
it has X, Y and Z and no tangential knife), G90 and G91, millimetres and inches, ends
written with 3 and 4 decimals (and with 4 whose trailing zeros the arc's line drops), radii
from 0.05 to 150 mm (as far as the travel holds them, and of twenty half steps at least),
sweeps from 0.01 to 359.99 degrees both ways (chords from 0.001 to 100 mm: a short arc's
end lies ahead of its start, a near-full one's behind it), I/J/K and R arcs, flat arcs and
helices, arcs one unit of the last decimal long (their end a unit ahead of the start, or
behind it: all but whole), and full circles written with their end as their start. A post's
rounding is modelled: the start and the centre words are exact in the decimals written, the
end is the point of those decimals beside the exact end whose radius agrees best. They go
into one program per unit and number of decimals, each arc after a rapid to its start, so
that a machine set's run takes a second or two. A program of rows taken from real programs
follows: arc-fitted fillets one unit long, an arc an earlier import wrote, a line that
drops its trailing zeros after a start written with four decimals, an increment of one unit
under G91, a contour step of a post that writes one decimal.

nc-dryrun runs the programs on the set's machine (--package: its travel, its offsets, its
circle centre tolerance and its step), and the millimetre programs and the rows once more
with the circle centre tolerance raised to 0.1 mm (as a coarse post may need it); rs274 with
the set's offset (CompareRs274.py's Package). Each arc line must give one arc in both, and
the same arc: the end, the direction and plane, the length along the arc (its sweep), the
path at seven points along it, and the centre as far as it places the path (this
interpreter moves a flat arc's centre along its chord, onto the chord's bisector, where
that moves the path no further than the radii differ or half a step). All within the
tolerance of the comparison (0.001 mm, 0.003 mm where rs274 prints inches) or the set's
half step, whichever is more, plus how far the written radii differ. An arc is a whole
circle only where its end, as read, is its start: in G90 they lie less than half a unit of
the finest decimal the program has written apart (two written points are the same), in G91
the plane's increments are zero; never an R arc. Such an arc both must cut whole, this
interpreter about the centre the words give.

Exit status 0 when every arc agrees, 1 otherwise (the differing arcs are listed).
"""

import argparse
import math
import os
import re
import sys
import tempfile

# The comparison's machinery, read without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import CompareRs274 as reference  # noqa: E402

MM_PER_INCH = 25.4
AXES = "XYZ"
CENTRE_WORDS = "IJK"
# G17, G18, G19: the plane's first and second axis and its normal (indices into X Y Z).
PLANES = {17: (0, 1, 2), 18: (2, 0, 1), 19: (1, 2, 0)}
RADII_MM = (0.05, 0.4, 3.0, 20.0, 60.0, 150.0)
SWEEPS = (0.01, 0.07, 0.3, 0.7, 5.0, 45.0, 135.0, 179.5, 180.5, 270.0, 355.0, 359.3, 359.93, 359.99)
R_SWEEPS = (0.01, 0.3, 5.0, 135.0, 270.0, 359.9)
SHORTEST_CHORD_MM = 0.001
LONGEST_CHORD_MM = 100.0
# A radius of at least this many units of the last decimal and half steps of the machine:
# below it the decimals or the steps make no arc of it at all.
LEAST_RADIUS_UNITS = 20


KNIFE_CUTTER = 3


class SetMachine:
    """What the generator and the comparison need of a set's package (CompareRs274.py's
    Package): the travel of X, Y and Z, the G54 offset, the planes it cuts arcs in (a
    tangential knife and a machine without Z only XY) and its half step."""

    def __init__(self, package):
        self.axes = package.axes & {0, 1, 2}
        self.travel = package.travel
        self.g54 = package.g54[:3]
        self.position_tolerance = package.position_tolerance
        self.knife = package.machine_type == KNIFE_CUTTER
        self.planes = [17] if self.knife or self.axes != {0, 1, 2} else [17, 18, 19]

    def middle(self, axis):
        """The middle of the axis's travel in program coordinates (mm)."""
        low, high = self.travel[axis]
        return (low + high) / 2 - self.g54[axis]

    def room(self, axis):
        low, high = self.travel[axis]
        return high - low


def written(value, decimals, trim=False):
    """The text of a coordinate with the decimals a post writes; `trim` drops the trailing
    zeros (and a point left alone), as some posts do."""
    text = f"{value:.{decimals}f}"
    if re.fullmatch(r"-0\.?0*", text):
        text = "0." + "0" * decimals
    if trim and "." in text:
        text = text.rstrip("0").rstrip(".") or "0"
    return text


def line_decimals(line):
    """The most digits after the point among the line's coordinate words (X Y Z I J K), as
    the interpreter counts them; -1 for none."""
    most = -1
    for match in re.finditer(r"(?<![A-Z])[XYZIJK]([-+]?)(\d*)(?:\.(\d*))?", re.sub(r"\([^)]*\)", "", line)):
        if match.group(2) or match.group(3):
            most = max(most, len(match.group(3) or ""))
    return most


def read_whole(line, start, end, half_unit_mm):
    """The rule: a whole circle where the end, as read, is the start. Under G91 the plane's
    increments are zero; else the two lie less than half a unit of the finest decimal the
    program has written apart (mm, both axes of the plane; the machine coordinates of
    written points differ by a float's noise at most where they are one point). Never an
    R arc."""
    if re.search(r"(?<![A-Z])R", line):
        return False
    if re.search(r"G91(?![.0-9])", line):
        return all(abs(e - s) < 1e-9 for s, e in zip(start, end))
    return all(abs(e - s) < max(half_unit_mm, 1e-9) for s, e in zip(start, end))


class Case:
    """One arc of the table: its line, what its words give, and whether the rule reads it
    as a whole circle."""

    def __init__(self, line, start, centre, end, unit_mm, description, half_unit_mm):
        self.line = line
        self.start = start          # plane (p, q), mm, machine coordinates
        self.centre = centre        # None for an R arc
        self.end = end
        self.unit_mm = unit_mm      # mm per unit of the written numbers
        self.description = description
        self.radii_differ = 0.0 if centre is None else abs(math.dist(start, centre) - math.dist(end, centre))
        self.whole = read_whole(line, start, end, half_unit_mm)


class Program:
    """The lines of one generated program, the finest decimal they write so far, and the
    cases by line number."""

    def __init__(self):
        self.lines = ["%", "G17 G21 G90 G54", "G64"]
        self.cases = {}
        self.finest = -1

    def add(self, line):
        self.lines.append(line)
        self.finest = max(self.finest, line_decimals(line))

    def half_unit_mm(self, unit_mm):
        return 0.0 if self.finest < 0 else 0.5 * unit_mm * 10.0 ** -self.finest


def rounded_end(centre, radius, angle, decimals):
    """The end a post writes: of the points of the decimals around the exact end, the one
    whose distance from the centre agrees best with the radius (then the nearest)."""
    q = 10.0 ** -decimals
    ex = centre[0] + radius * math.cos(angle)
    ey = centre[1] + radius * math.sin(angle)
    best = None
    for px in (math.floor(ex / q), math.ceil(ex / q)):
        for py in (math.floor(ey / q), math.ceil(ey / q)):
            point = (round(px * q, decimals), round(py * q, decimals))
            key = (abs(math.dist(point, centre) - radius), math.dist(point, (ex, ey)))
            if best is None or key < best[0]:
                best = (key, point)
    return best[1]


def program_for(machine, inch, decimals, trim, program):
    """Appends the lines of one unit and number of decimals (`trim`: the arcs' lines drop
    their trailing zeros) to the program, and its cases."""
    unit = MM_PER_INCH if inch else 1.0
    q = 10.0 ** -decimals
    program.add("G20" if inch else "G21")
    program.add("F20" if inch else "F500")
    index = 0
    for plane in machine.planes:
        p, q_axis, n = PLANES[plane]
        program.add(f"G{plane}")
        middle = [round(machine.middle(axis) / unit, decimals) for axis in range(3)]
        fits = 0.45 * min(machine.room(p), machine.room(q_axis))

        def at_machine(point):
            # Plane coordinates in mm of the machine (the program's zero is G54's).
            return (point[0] * unit + machine.g54[p], point[1] * unit + machine.g54[q_axis])
        for radius_mm in RADII_MM:
            if radius_mm > fits or radius_mm / unit < LEAST_RADIUS_UNITS * q or \
                    radius_mm < LEAST_RADIUS_UNITS * machine.position_tolerance:
                continue
            for incremental in (False, True):
                shapes = [(sweep, False) for sweep in SWEEPS] + [(sweep, True) for sweep in R_SWEEPS] + \
                         [("ahead", False), ("behind", False), ("whole", False)]
                for sweep, radius_form in shapes:
                    index += 1
                    clockwise = index % 2 == 0
                    helix = plane == 17 and index % 5 == 0 and n in machine.axes and not machine.knife
                    a0 = math.radians((index * 47.3) % 360.0)
                    r = radius_mm / unit
                    centre = (middle[p], middle[q_axis])
                    offset = (round(-r * math.cos(a0), decimals), round(-r * math.sin(a0), decimals))
                    start = (round(centre[0] - offset[0], decimals), round(centre[1] - offset[1], decimals))
                    true_r = math.hypot(*offset)
                    if sweep == "whole":
                        # A full circle: its end written as its start.
                        end = start
                        label = "full circle, its end written as its start"
                    elif sweep in ("ahead", "behind"):
                        # An arc one unit long: its end a unit along the circle ahead of the
                        # start, or behind it (all but whole).
                        forward = 1 if (sweep == "ahead") != clockwise else -1
                        tangent = (-math.sin(a0) * forward, math.cos(a0) * forward)
                        # A unit along each axis the tangent mostly runs along.
                        end = tuple(round(s + (math.copysign(q, t) if abs(t) > 0.38 else 0.0), decimals)
                                    for s, t in zip(start, tangent))
                        label = f"end a unit {sweep} of the start"
                    else:
                        chord_mm = 2 * radius_mm * math.sin(math.radians(sweep) / 2)
                        if not SHORTEST_CHORD_MM <= chord_mm <= LONGEST_CHORD_MM:
                            continue
                        if radius_form and abs(sweep - 180.0) < 10.0:
                            continue
                        a1 = a0 - math.radians(sweep) if clockwise else a0 + math.radians(sweep)
                        end = rounded_end(centre, true_r, a1, decimals)
                        label = f"{'R ' if radius_form else ''}{sweep} degrees"
                        if end == start:
                            continue
                    words = [f"G{2 if clockwise else 3}"]
                    values = {p: end[0], q_axis: end[1]}
                    if helix:
                        values[n] = middle[n] - round(1.0 / unit, decimals)
                    for axis in sorted(values):
                        value = values[axis] - (start[0] if axis == p else start[1] if axis == q_axis else middle[n]) \
                            if incremental else values[axis]
                        words.append(f"{AXES[axis]}{written(value, decimals, trim)}")
                    if radius_form:
                        # R gives the centre: the one the reference and the interpreter find.
                        signed = true_r if sweep <= 180 else -true_r
                        words.append(f"R{written(signed, decimals, trim)}")
                    else:
                        words.append(f"{CENTRE_WORDS[p]}{written(offset[0], decimals, trim)}")
                        words.append(f"{CENTRE_WORDS[q_axis]}{written(offset[1], decimals, trim)}")
                    arc = ("G91 " if incremental else "") + " ".join(words)
                    to_start = [0.0] * 3
                    to_start[p], to_start[q_axis], to_start[n] = start[0], start[1], middle[n]
                    program.add("G90 G0 " + " ".join(f"{AXES[a]}{written(to_start[a], decimals)}" for a in range(3)
                                                      if a in machine.axes))
                    program.add(arc)
                    line = len(program.lines)
                    if incremental:
                        program.add("G90")
                    program.cases[line] = Case(
                        arc, at_machine(start), None if radius_form else at_machine(centre), at_machine(end), unit,
                        f"G{plane} {'G91' if incremental else 'G90'} {'inch' if inch else 'mm'} {decimals} decimals"
                        f"{' (trailing zeros dropped)' if trim else ''}, r {radius_mm} mm, {label}"
                        f"{', helix' if helix else ''}", program.half_unit_mm(unit))
    program.add("G17")


# Arcs of real programs (XY, mm), each after the lines that bring the tool to its start:
# what the arc shows, and the lines, the arc last. The absolute X and Y words are moved to
# the middle of the set's travel by whole millimetres, keeping their digits.
ROWS = (
    ("an arc-fitted fillet one unit long (r 0.5)", ("G1 X24.3929 Y104.2273", "G3 X24.3928 I0.1128 J-0.4871")),
    ("an earlier import's arc one unit long (r 5.2)", ("G1 X9.8757 Y14.5061", "G2 X9.8757 Y14.5062 I4.3032 J-2.9406")),
    ("a line that drops its trailing zeros after a start with four decimals",
     ("G1 X30.0040 Y40.0970", "G3 X30 Y40.1 I-0.3 J-0.4")),
    ("an increment of one unit under G91", ("G0 X10 Y0", "G91 G3 X0 Y0.001 I-2 J0")),
    ("a contour step of a post that writes one decimal (r 5)", ("G0 X5.0 Y0.0", "G3 X5.0 Y0.1 I-5.0 J0.0")),
    ("a unit behind the start, clockwise", ("G0 X10.000 Y0.000", "G2 X10.000 Y0.001 I-10.000 J0.000")),
    ("a full circle whose end is written with other digits", ("G0 X10 Y0", "G3 X10.0000 Y0.000 I-10 J0")),
    ("a full circle under G91 without axis words", ("G0 X10 Y0", "G91 G2 I-10 J0")),
    ("a full circle where an arc all but whole ended, whose radii differed by a unit",
     ("G0 X10.000 Y0.000", "G3 X10.001 Y-0.010 I-10.000 J0.000", "G2 X10.001 Y-0.010 I0.000 J-5.000")),
)


def words_of(line):
    """The line's words (letter: value)."""
    return {m.group(1): float(m.group(2)) for m in re.finditer(r"([A-Z])([-+]?\d*\.?\d*)", line)
            if m.group(2) not in ("", "-", "+", ".")}


def moved(line, dx, dy):
    """The line with its absolute X and Y words moved by whole millimetres, digits kept."""
    def move(match):
        letter, text = match.group(1), match.group(2)
        decimals = len(text.split(".")[1]) if "." in text else 0
        value = float(text) + (dx if letter == "X" else dy)
        return f"{letter}{value:.{decimals}f}"
    return line if "G91" in line else re.sub(r"(?<![A-Z])([XY])(-?\d+(?:\.\d*)?)", move, line)


def rows_for(machine, program):
    """Appends the rows of real programs (XY, mm) to the program, and their cases."""
    dx = round(machine.middle(0)) - 20
    dy = round(machine.middle(1)) - 50
    program.add("G21")
    program.add("F500")
    program.add("G17")
    program.add(f"G90 G0 X{dx} Y{dy}" + (f" Z{round(machine.middle(2))}" if 2 in machine.axes else ""))
    for description, row in ROWS:
        position = (dx, dy)
        for line in row:
            line = moved(line, dx, dy)
            program.add(line)
            words = words_of(line)
            start = position
            if "G91" in line:
                position = (start[0] + words.get("X", 0.0), start[1] + words.get("Y", 0.0))
                program.add("G90")
            else:
                position = (words.get("X", start[0]), words.get("Y", start[1]))
        arc = moved(row[-1], dx, dy)
        line = len(program.lines) - (1 if "G91" in arc else 0)
        arc_words = words_of(arc)
        end = position
        centre = (start[0] + arc_words.get("I", 0.0), start[1] + arc_words.get("J", 0.0))

        def at_machine(point):
            return (point[0] + machine.g54[0], point[1] + machine.g54[1])
        program.cases[line] = Case(arc, at_machine(start), at_machine(centre), at_machine(end), 1.0,
                                   f"row: {description}", program.half_unit_mm(1.0))


def arcs_by_line(moves):
    found = {}
    for move in moves:
        if move.kind == "arc":
            found.setdefault(move.line, []).append(move)
    return found


def geometry(move):
    p, q, centre, a0, sweep, r0, r1 = reference.arc_geometry(move)
    return centre, sweep, r0, r1


def check(case, dry, ref, machine):
    """What differs between nc-dryrun's arc and rs274's for the case; empty when they agree."""
    # The comparison's own tolerance (the printed digits), and what the interpreter may
    # move: the centre by half a step or the radii's difference, the end onto the circle
    # by that difference, where the reference lets the radius change along the arc.
    tol = max(dry.tol, ref.tol) + max(machine.position_tolerance, case.radii_differ) + case.radii_differ
    found = []
    if (dry.arc[0], dry.arc[1]) != (ref.arc[0], ref.arc[1]):
        return ["direction or plane differ"]
    d_centre, d_sweep, d_r0, _ = geometry(dry)
    r_centre, r_sweep, r_r0, r_r1 = geometry(ref)
    if case.whole:
        # The end read as the start: a whole circle about the centre the words give, which
        # the reference cuts too (below).
        if case.centre is not None and math.dist(d_centre, case.centre) > tol:
            found.append(f"whole circle about ({d_centre[0]:.4f}, {d_centre[1]:.4f}), not the words' centre")
        for name, sweep in (("nc-dryrun", d_sweep), ("rs274", r_sweep)):
            if sweep < 2 * math.pi - 1e-6:
                found.append(f"{name} cut {math.degrees(sweep):.4f} degrees where the words write a whole circle")
        if found:
            return found
    for i in range(3):
        if abs(dry.end[i] - ref.end[i]) > tol:
            found.append(f"end {AXES[i]} {dry.end[i]:.4f} against {ref.end[i]:.4f}")
    # The sweep as a length along the arc, or as the angle on its radius: a flat arc's
    # centre moved along its chord changes its angle, not its length; a radius a rounding
    # longer its length over a whole turn, not its angle.
    length_dry, length_ref = d_sweep * d_r0, r_sweep * (r_r0 + r_r1) / 2
    if min(abs(length_dry - length_ref), abs(d_sweep - r_sweep) * max(d_r0, r_r0, r_r1)) > tol:
        found.append(f"sweep {math.degrees(d_sweep):.5f} degrees ({length_dry:.4f} mm along the arc) against "
                     f"{math.degrees(r_sweep):.5f} ({length_ref:.4f} mm)")
    across = math.dist(d_centre, r_centre) * math.sin(min(r_sweep, math.pi) / 2)
    if across > tol:
        found.append(f"centre ({d_centre[0]:.4f}, {d_centre[1]:.4f}) against ({r_centre[0]:.4f}, {r_centre[1]:.4f}): "
                     f"the path {across:.4f} mm aside")
    if not found:
        # The paths as lines: each one's points lie on the other (its centre moved, the
        # same fraction of a sweep may lie a little further along).
        for name, one, other in (("nc-dryrun's", dry, ref), ("rs274's", ref, dry)):
            for fraction, point in zip(reference.ARC_FRACTIONS, reference.arc_points(one)):
                apart = distance_to_arc(point, other)
                if apart > tol:
                    found.append(f"{name} path at {fraction:.3f} of its sweep lies {apart:.4f} mm off the other")
                    break
    return found


def distance_to_arc(point, move):
    """How far the point lies from the arc's path: from the point of the arc at its angle
    about the arc's centre (the radius going linearly from start to end, as arc_points
    has it), or from the nearer end where that angle lies outside the sweep."""
    p, q, (cp, cq), a0, sweep, r0, r1 = reference.arc_geometry(move)
    clockwise = move.arc[0]
    angle = math.atan2(point[q] - cq, point[p] - cp)
    turned = ((a0 - angle) if clockwise else (angle - a0)) % (2 * math.pi)
    ends = [math.dist((point[p], point[q]), (move.start[p], move.start[q])),
            math.dist((point[p], point[q]), (move.end[p], move.end[q]))]
    if turned > sweep:
        return min(ends)
    fraction = turned / sweep
    radius = r0 + fraction * (r1 - r0)
    return min([abs(math.hypot(point[p] - cp, point[q] - cq) - radius)] + ends)


# The programs: (inch, decimals, trailing zeros dropped) of the table, None for the rows; the
# millimetre ones run a second time with the raised tolerance.
PROGRAMS = ((False, 3, False), (False, 4, False), (True, 3, False), (True, 4, False), (False, 4, True), None)
RAISED_TOLERANCE_MM = 0.1


def raised_package(package_path, folder):
    """A copy of the package with the circle centre tolerance raised."""
    with open(package_path, encoding="utf-8", errors="replace") as text:
        lines = text.read().splitlines()
    if not any(line.startswith("CenterTolerance=") for line in lines):
        raise reference.Failure(f"no CenterTolerance in {package_path}")
    path = os.path.join(folder, "raised-" + os.path.basename(package_path))
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(f"CenterTolerance={RAISED_TOLERANCE_MM}" if line.startswith("CenterTolerance=") else line
                            for line in lines) + "\n")
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dryrun", required=True, help="the nc-dryrun executable")
    parser.add_argument("--rs274", default="/usr/bin/rs274", help="the reference interpreter")
    parser.add_argument("--package", required=True, help="the shipped set's parameter package")
    parser.add_argument("--keep", help="write the generated programs to FILE.<n>.ngc as well")
    args = parser.parse_args()
    try:
        package = reference.Package(args.package)
        machine = SetMachine(package)
    except reference.Failure as error:
        print(f"{args.package}: {error}")
        return 1
    failures = []
    counted = {"arcs": 0, "whole": 0}
    with tempfile.TemporaryDirectory(prefix="arcs-") as folder:
        try:
            raised = raised_package(args.package, folder)
        except (OSError, reference.Failure) as error:
            print(f"{args.package}: {error}")
            return 1
        for number, kind in enumerate(PROGRAMS, 1):
            program = Program()
            if kind is None:
                rows_for(machine, program)
            else:
                program_for(machine, *kind, program)
            program.lines += ["M2", "%"]
            text = "\n".join(program.lines) + "\n"
            path = os.path.join(folder, f"arcs-{number}.ngc")
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            if args.keep:
                with open(f"{args.keep}.{number}.ngc", "w", encoding="utf-8") as out:
                    out.write(text)
            try:
                ref, _ = reference.run_rs274(args.rs274, path, package)
            except reference.Failure as failure:
                print(f"{args.package}: {failure}")
                return 1
            tolerances = [("", args.package)]
            if kind is None or not kind[0]:
                tolerances.append((f", tolerance {RAISED_TOLERANCE_MM} mm", raised))
            for tolerance, package_path in tolerances:
                try:
                    dry, _ = reference.run_dryrun(args.dryrun, path, None, package_path)
                except reference.Failure as failure:
                    print(f"{args.package}: {failure}")
                    return 1
                for moves, tool in ((dry, "nc-dryrun"), (ref, "rs274")):
                    if moves and moves[-1].kind == "error":
                        failures.append(f"{tool} stopped on program {number}{tolerance}: {moves[-1].source}")
                dry_arcs, ref_arcs = arcs_by_line(dry), arcs_by_line(ref)
                for line, case in sorted(program.cases.items()):
                    a, b = dry_arcs.get(line, []), ref_arcs.get(line, [])
                    where = f"program {number} line {line}{tolerance}: {case.line}    ({case.description})"
                    if len(a) != 1 or len(b) != 1:
                        failures.append(f"{where}: {len(a)} arcs from nc-dryrun, {len(b)} from rs274")
                        continue
                    counted["arcs"] += 1
                    counted["whole"] += case.whole
                    found = check(case, a[0], b[0], machine)
                    if found:
                        failures.append(f"{where}\n    - nc-dryrun {a[0].text()}\n    + rs274     {b[0].text()}\n"
                                        f"    differs: " + "; ".join(found))
    if failures:
        print(f"{args.package}: {len(failures)} of {counted['arcs']} arcs differ")
        print("\n".join(failures[:200]))
        return 1
    print(f"{args.package}: {counted['arcs']} arcs agree with rs274 ({counted['whole']} of them whole circles, their "
          f"end written as their start), planes {', '.join(f'G{p}' for p in machine.planes)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
