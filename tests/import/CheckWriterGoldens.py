#!/usr/bin/env python3
"""Runs the golden programs of the drawing import's writer (tests/data/import/writer)
through nc-dryrun, checks the cut of the drawing against a model of it built here on its
own, and compares the plain programs' moves with the reference interpreter's.

    CheckWriterGoldens.py --dryrun nc-dryrun --packages build/<preset>/resources/defaults
                          --golden tests/data/import/writer
                          [--compare tests/interpreter/CompareRs274.py --rs274 /usr/bin/rs274
                           --macros resources/defaults/macros]

1. Every golden runs on the machine set it is made for (the mill, the knife cutter, the
   laser engraver) without an error. The SmartWOP programs end with "G53 G0 Z0", which
   the machines that run them read with G53 non-modal: the sets are run with that
   setting. The program of a drawing without an active layer holds comments only and is
   run with a "%" in front. The program of a drawing whose path and layer name hold
   ")G0Z-50(" and a line break makes no move to Z-50.
2. The cut: the drawing of the goldens (a 40 x 20 rectangle from (0,20) round by (0,0), a
   half circle about (70,10) of radius 10 counter-clockwise from (80,10), a circle about
   (100,10) of radius 5 clockwise from its top) is cut from the top of material at 0 to
   -6 in passes of at most 2.5: three passes of 2. A pass but the last plunges to its
   level at the contour's start and descends one pass step along the first
   2 / tan(30 degrees) mm of the contour, then follows it at the pass level's depth; the
   last pass follows it at -6. Every point of every cut move (eight along each) must lie
   on the contour within 0.001 mm and at the height the model gives for its place
   along the contour, within 0.001 mm, and each pass must reach the contour's end.
3. The plain programs run through CompareRs274.py: the lines after "%", without the tool
   changes (the machine's own tool change macro parks, the reference's does not) and the
   move home (G28 goes to the machine's home here, to the stored position there), with
   the cycles' return level G98 set, as this interpreter starts.

Exit status 0 when everything holds, 1 otherwise.
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

MACHINES = {
    "drawing.nc": "3-axis mill",
    "no-line-numbers.nc": "3-axis mill",
    "no-active-layer.nc": "3-axis mill",
    "lead-in-out.nc": "3-axis mill",
    "scale2.nc": "3-axis mill",
    "smartwop.nc": "3-axis mill",
    "append.nc": "3-axis mill",
    "hostile.nc": "3-axis mill",
    "knife.nc": "Knife cutter",
    "laser.nc": "Laser engraver",
}
CUT_CHECKED = ["drawing.nc", "no-line-numbers.nc"]
RS274_COMPARED = ["drawing.nc", "no-line-numbers.nc", "scale2.nc", "lead-in-out.nc"]

TOP, DEPTH, MAX_PASS, RAMP_ANGLE = 0.0, -6.0, 2.5, 30.0
TOL = 0.001


def line(a, b):
    return ("line", a, b)


def arc(cx, cy, r, a0, sweep):
    return ("arc", (cx, cy), r, a0, sweep)


CONTOURS = [
    [line((0, 20), (0, 0)), line((0, 0), (40, 0)), line((40, 0), (40, 20)), line((40, 20), (0, 20))],
    [arc(70, 10, 10, 0, 180)],
    [arc(100, 10, 5, 90, -360)],
]


def length(p):
    if p[0] == "line":
        return math.dist(p[1], p[2])
    return abs(math.radians(p[4])) * p[2]


def project(p, x, y):
    """[(distance, length from the primitive's start)] of the nearest points to (x, y): two
    at the start and end of a full circle."""
    if p[0] == "line":
        (ax, ay), (bx, by) = p[1], p[2]
        dx, dy = bx - ax, by - ay
        n = dx * dx + dy * dy
        t = 0.0 if n == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / n))
        return [(math.hypot(ax + t * dx - x, ay + t * dy - y), t * math.sqrt(n))]
    (cx, cy), r, a0, sweep = p[1], p[2], p[3], p[4]
    a = math.degrees(math.atan2(y - cy, x - cx))
    turned = (a - a0) % 360.0 if sweep > 0 else (a0 - a) % 360.0
    candidates = [turned]
    if abs(sweep) >= 360.0 and math.radians(turned) * r <= TOL:
        candidates.append(turned + 360.0)  # the end of a full circle
    out = []
    for t in candidates:
        if math.radians(t - abs(sweep)) * r > TOL:
            continue
        out.append((abs(math.hypot(x - cx, y - cy) - r), math.radians(t) * r))
    return out


def places(contour, x, y):
    """Every place along the contour within the tolerance of (x, y), as lengths."""
    found, base = [], 0.0
    for p in contour:
        for d, s in project(p, x, y):
            if d <= TOL:
                found.append(base + s)
        base += length(p)
    return found


def run_dryrun(dryrun, package, program):
    out = subprocess.run([dryrun, "--package", package, program], capture_output=True, encoding="utf-8",
                         errors="replace", timeout=300)
    moves, errors = [], []
    for text in out.stdout.splitlines():
        f = text.split()
        if not f:
            continue
        if f[0] == "E":
            errors.append(text)
        elif f[0] == "L":
            moves.append(("rapid" if f[2] == "1" else "feed", [float(v) for v in f[4:7]], None))
        elif f[0] == "A":
            v = [float(t) for t in f[5:]]
            moves.append(("arc", v[0:3], (v[9], v[10], f[2] == "1")))
    for text in out.stderr.splitlines():
        if "Warning" in text or "refused" in text:
            errors.append(text)
    if out.returncode != 0 and not errors:
        errors.append("nc-dryrun exit %d" % out.returncode)
    return moves, errors


def make_package(source, folder):
    """The set's package with G53 non-modal; also its G54 offset."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"(?m)^ModalG53=0$", "ModalG53=1", text)
    path = os.path.join(folder, os.path.basename(source))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    offset = [0.0, 0.0, 0.0]
    for axis in range(3):
        m = re.search(r"(?m)^OffsetG54_0%d=(.*)$" % axis, text)
        if m:
            offset[axis] = float(m.group(1))
    return path, offset


def samples(start, move):
    kind, end, arc_data = move
    out = []
    if kind != "arc":
        for k in range(1, 9):
            t = k / 8.0
            out.append([start[i] + (end[i] - start[i]) * t for i in range(3)])
        return out
    cx, cy, cw = arc_data
    a0 = math.atan2(start[1] - cy, start[0] - cx)
    a1 = math.atan2(end[1] - cy, end[0] - cx)
    r = math.hypot(start[0] - cx, start[1] - cy)
    sweep = (a0 - a1) % (2 * math.pi) if cw else (a1 - a0) % (2 * math.pi)
    if sweep < 1e-9:
        sweep = 2 * math.pi
    for k in range(1, 9):
        t = k / 8.0
        a = a0 - sweep * t if cw else a0 + sweep * t
        out.append([cx + r * math.cos(a), cy + r * math.sin(a), start[2] + (end[2] - start[2]) * t])
    return out


def check_cut(moves, offset):
    """Problems found in the cut of the drawing; none when it is the model's."""
    to_program = lambda p: [p[0] - offset[0], p[1] - offset[1], p[2] - offset[2]]
    passes = []  # (start point, [moves]) of the runs that cut along XY
    position, run = None, None
    for kind, end, arc_data in moves:
        end = to_program(end)
        if arc_data is not None:
            arc_data = (arc_data[0] - offset[0], arc_data[1] - offset[1], arc_data[2])
        if kind == "rapid":
            run = None
        elif run is None:
            run = (position, [])
            passes.append(run)
            run[1].append((kind, end, arc_data))
        else:
            run[1].append((kind, end, arc_data))
        position = end
    passes = [r for r in passes if any(m[0] == "arc" or math.dist(m[1][:2], r[0][:2]) > TOL for m in r[1])]

    count = math.ceil(round((TOP - DEPTH) / MAX_PASS, 9))
    step = (TOP - DEPTH) / count
    ramp = step / math.tan(math.radians(RAMP_ANGLE))
    problems = []
    if len(passes) != count * len(CONTOURS):
        return [f"{len(passes)} cutting passes, expected {count * len(CONTOURS)}"]
    for n, (start, cut) in enumerate(passes):
        contour = CONTOURS[n // count]
        k = n % count
        total = sum(length(p) for p in contour)
        if k < count - 1:
            level = TOP - k * step
            height = lambda s, level=level: level - step * min(s / ramp, 1.0)
        else:
            height = lambda s: DEPTH
        plunge, cut = cut[0], cut[1:]
        first = places(contour, plunge[1][0], plunge[1][1])
        if plunge[0] != "feed" or math.dist(plunge[1][:2], start[:2]) > TOL or 0.0 not in [round(s, 6) for s in first]:
            problems.append(f"pass {n} does not plunge at the contour's start")
            continue
        if abs(plunge[1][2] - height(0.0)) > TOL:
            problems.append(f"pass {n} plunges to {plunge[1][2]:.4f}, expected {height(0.0):.4f}")
        at, where = 0.0, plunge[1]
        for move in cut:
            for p in samples(where, move):
                found = [s for s in places(contour, p[0], p[1]) if s >= at - TOL]
                if not found:
                    problems.append(f"pass {n}: ({p[0]:.4f}, {p[1]:.4f}) is off the contour or goes back")
                    break
                at = min(found)
                if abs(p[2] - height(at)) > TOL:
                    problems.append(f"pass {n}: at {at:.4f} along the contour Z is {p[2]:.4f}, "
                                    f"expected {height(at):.4f}")
                    break
            where = move[1]
        if abs(at - total) > TOL:
            problems.append(f"pass {n} ends {at:.4f} along the contour, expected {total:.4f}")
    return problems


def compare_copy(golden, folder):
    with open(golden) as f:
        lines = f.read().split("\n")
    body = lines[lines.index("%") + 1:]
    body = [l for l in body if not re.search(r"\bM6 T|\bG28\b", l)]
    path = os.path.join(folder, os.path.basename(golden)[:-3] + ".ngc")
    with open(path, "w") as f:
        f.write("%\nG98\n" + "\n".join(body))
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--packages", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("--compare")
    parser.add_argument("--rs274")
    parser.add_argument("--macros")
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        made = {}
        for name, machine in sorted(MACHINES.items()):
            if machine not in made:
                made[machine] = make_package(os.path.join(args.packages, machine + ".ini"), folder)
            package, offset = made[machine]
            program = os.path.join(args.golden, name)
            with open(program) as f:
                text = f.read()
            if "\n%\n" not in text and "%\n" != text[:2]:
                program = os.path.join(folder, name)
                with open(program, "w") as f:
                    f.write("%\n" + text)
            moves, errors = run_dryrun(args.dryrun, package, program)
            if errors:
                print(f"{name}: " + "; ".join(errors))
                failures += 1
                continue
            print(f"{name}: runs on the {machine}, {len(moves)} moves")
            # The drawing's path and a layer's name hold ")G0Z-50(" and a line break.
            if name == "hostile.nc" and any(abs(m[1][2] - offset[2] + 50.0) < TOL for m in moves):
                print(f"{name}: a move to Z-50 ran from a comment")
                failures += 1
            if name in CUT_CHECKED:
                problems = check_cut(moves, offset)
                if problems:
                    print(f"{name}: the cut differs from the drawing's: " + "; ".join(problems[:5]))
                    failures += 1
                else:
                    print(f"{name}: the cut is the drawing's")
        if args.compare:
            for name in RS274_COMPARED:
                command = [sys.executable, args.compare, "--dryrun", args.dryrun]
                if args.rs274:
                    command += ["--rs274", args.rs274]
                if args.macros:
                    command += ["--macros", args.macros]
                command.append(compare_copy(os.path.join(args.golden, name), folder))
                out = subprocess.run(command, capture_output=True, encoding="utf-8", errors="replace", timeout=300)
                print(f"{name}: " + (out.stdout.strip().splitlines() or ["no output"])[-1])
                if out.returncode != 0:
                    print(out.stdout + out.stderr)
                    failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
