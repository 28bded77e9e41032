#!/usr/bin/env python3
"""Runs the golden CLAMEX connector blocks through nc-dryrun and checks the moves of each
groove against the groove profile computed here on its own: the profile table turned by
the connector's angle about the midpoint of its element.

    CheckClamex.py --dryrun build/release/tools/nc-dryrun/nc-dryrun --golden tests/data/import/clamex

Each block is run as a program ("%" in front, M30 behind). No run may end with an error.
For every connector the moves must be, in order: the rapid up to TopZ + 36, the rapid to
the midpoint, the rapid down to H + 36, the rapid to the profile's start, its 15 arcs
(counter-clockwise about the Y axis of the program, as G18 G3 gives them) and the feed move
to its end; every end point within 0.001 mm. The arc centres are checked within 0.01 mm:
the interpreter moves a centre onto the bisector of its arc's chord, and the table's
centres are exact to 0.001 mm only. The rotation is set in the XY plane (G17) before the
arcs switch to the ZX plane (G18): so it must turn the groove about Z.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

TOP_Z = 19.0
DEPTH = 23.0

# The profile: X from the midpoint, Z from H, and the arcs' centre offsets from their start.
PROFILE = [
    (52.46, 34.061, None, None),
    (51.085, 24.469, -47.721, 1.95),
    (48.6, 17.09, -46.858, 11.668),
    (44.949, 10.165, -45.104, 19.359),
    (40.217, 3.861, -42.3, 26.819),
    (32.96, -2.918, -38.513, 33.957),
    (24.467, -8.238, -32.119, 41.838),
    (11.114, -12.866, -24.258, 48.41),
    (-16.996, -11.309, -11.114, 53.872),
    (-26.25, -7.302, 16.746, 51.362),
    (-34.52, -1.672, 25.345, 46.12),
    (-40.217, 3.861, 32.801, 39.478),
    (-44.949, 10.165, 37.634, 33.172),
    (-48.601, 17.09, 41.511, 26.315),
    (-51.085, 24.469, 44.426, 19.065),
    (-52.461, 34.061, 46.371, 11.545),
    (-52.5, 36.0, None, None),
]

# The elements of each golden file: (start, end) in the drawing.
CASES = {
    "along-x.nc": [((0, 0), (100, 0))],
    "against-x.nc": [((100, 0), (0, 0))],
    "along-y.nc": [((0, 0), (0, 50))],
    "zero-length.nc": [((30, 40), (30, 40))],
    "two-in-a-row.nc": [((0, 0), (100, 0)), ((200, 100), (230, 140))],
}


def expected_moves(elements):
    """The moves of the connectors: (kind, x, y, z, centre or None)."""
    moves = []
    h = TOP_Z - DEPTH + 14.0
    x, y = 0.0, 0.0
    for (sx, sy), (ex, ey) in elements:
        mx, my = (sx + ex) / 2.0, (sy + ey) / 2.0
        # The direction from the element's end to its start.
        dx, dy = sx - ex, sy - ey
        a = math.degrees(math.atan2(dy, dx)) % 360.0 if (dx or dy) else 0.0
        c, s = math.cos(math.radians(a)), math.sin(math.radians(a))

        def world(lx, lz):
            return (mx + lx * c, my + lx * s, h + lz)

        moves.append(("rapid", x, y, TOP_Z + 36.0, None))
        moves.append(("rapid", mx, my, TOP_Z + 36.0, None))
        moves.append(("rapid", mx, my, h + 36.0, None))
        moves.append(("rapid",) + world(PROFILE[0][0], PROFILE[0][1]) + (None,))
        for n in range(1, len(PROFILE) - 1):
            lx, lz, i, k = PROFILE[n]
            px, pz = PROFILE[n - 1][0], PROFILE[n - 1][1]
            moves.append(("arc",) + world(lx, lz) + (world(px + i, pz + k),))
        last = world(PROFILE[-1][0], PROFILE[-1][1])
        moves.append(("feed",) + last + (None,))
        x, y = last[0], last[1]
    return moves


def dryrun_moves(dryrun, block):
    with tempfile.TemporaryDirectory() as folder:
        program = os.path.join(folder, "clamex.nc")
        with open(program, "w") as f:
            f.write("%\n" + block + "M30\n")
        out = subprocess.run([dryrun, program], capture_output=True, encoding="utf-8", errors="replace", timeout=120)
    moves = []
    for line in out.stdout.splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "E":
            raise RuntimeError("nc-dryrun stopped: " + line)
        if f[0] == "L":
            kind = "rapid" if f[2] == "1" else "feed"
            moves.append((kind, float(f[4]), float(f[5]), float(f[6]), None))
        elif f[0] == "A":
            if f[2] != "0" or f[3] != "1":
                raise RuntimeError("not a counter-clockwise arc about Y: " + line)
            v = [float(t) for t in f[5:]]
            moves.append(("arc", v[0], v[1], v[2], (v[9], v[10], v[11])))
    return moves


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()
    failures = 0
    for name, elements in CASES.items():
        with open(os.path.join(args.golden, name)) as f:
            block = f.read()
        try:
            got = dryrun_moves(args.dryrun, block)
        except RuntimeError as e:
            print(f"{name}: {e}")
            failures += 1
            continue
        want = expected_moves(elements)
        if len(got) != len(want):
            print(f"{name}: {len(got)} moves, expected {len(want)}")
            failures += 1
            continue
        for n, (g, w) in enumerate(zip(got, want)):
            bad = g[0] != w[0] or any(abs(a - b) > 0.001 for a, b in zip(g[1:4], w[1:4]))
            if w[4] is not None:
                bad = bad or math.hypot(g[4][0] - w[4][0], g[4][1] - w[4][1]) > 0.01
                bad = bad or abs(g[4][2] - w[4][2]) > 0.01
            if bad:
                print(f"{name}: move {n} is {g}, expected {w}")
                failures += 1
                break
        else:
            print(f"{name}: {len(got)} moves agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
