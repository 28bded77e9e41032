#!/usr/bin/env python3
"""Draws the pen-down path of the plotter import's golden programs into a picture and
compares it with hp2xx's rendering of the same plot (Debian package hp2xx).

    CheckHpglRender.py [--hp2xx /usr/bin/hp2xx] --plots tests/data/import/hpgl-plots
                       --golden tests/data/import/hpgl NAME...

For each NAME, the plot NAME.plt is rendered by hp2xx at its true size (1 plotter unit =
0.025 mm) into a bitmap of 100 dots per inch, and the program NAME.nc (written for the
plot in metric plotter units, arc centres relative) is drawn at the same scale: every
feed move and arc below Z 0, each point of the path rounded to its pixel. hp2xx crops its
picture to the drawing, so the two pictures are laid on each other by their drawn
pixels' lower left corners (and, for the rounding, the best of the shifts by one pixel
around that). They match when every drawn pixel of each lies within one pixel of a drawn
pixel of the other.

Exit status 0 when every picture matches, 1 otherwise (also when hp2xx is missing).
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile

DPI = 100
PX_PER_MM = DPI / 25.4


def read_pbm(path):
    """The black pixels of a binary PBM file, as a set of (column, row from the bottom)."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P4":
        raise ValueError(f"{path}: not a binary PBM file")
    width, height = int(fields[1]), int(fields[2])
    stride = (width + 7) // 8
    pixels = set()
    for row in range(height):
        line = data[pos + row * stride:pos + (row + 1) * stride]
        for col in range(width):
            if line[col // 8] & (0x80 >> (col % 8)):
                pixels.add((col, height - 1 - row))
    return pixels


def program_pixels(path):
    """The pixels of the program's pen-down path: feed moves and arcs below Z 0."""
    pixels = set()
    x = y = z = 0.0
    motion = 0

    def mark(ax, ay, bx, by):
        steps = max(1, int(math.hypot(bx - ax, by - ay) * PX_PER_MM * 4))
        for k in range(steps + 1):
            t = k / steps
            pixels.add((round((ax + (bx - ax) * t) * PX_PER_MM), round((ay + (by - ay) * t) * PX_PER_MM)))

    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = re.sub(r"\([^)]*\)", "", raw).strip()
            if not line or line == "%":
                continue
            words = dict()
            for letter, value in re.findall(r"([A-Z])\s*([-+]?[0-9.]+)", line):
                if letter == "G" and value in ("0", "1", "2", "3"):
                    motion = int(value)
                elif letter != "G":
                    words[letter] = float(value)
            nx, ny, nz = words.get("X", x), words.get("Y", y), words.get("Z", z)
            if "X" in words or "Y" in words or "Z" in words:
                if motion in (2, 3):
                    cx, cy = x + words.get("I", 0.0), y + words.get("J", 0.0)
                    r = math.hypot(x - cx, y - cy)
                    a0 = math.atan2(y - cy, x - cx)
                    a1 = math.atan2(ny - cy, nx - cx)
                    sweep = (a0 - a1) % (2 * math.pi) if motion == 2 else (a1 - a0) % (2 * math.pi)
                    if sweep < 1e-9:
                        sweep = 2 * math.pi
                    n = max(8, int(sweep * r * PX_PER_MM * 4))
                    px, py = x, y
                    for k in range(1, n + 1):
                        a = a0 - sweep * k / n if motion == 2 else a0 + sweep * k / n
                        qx, qy = cx + r * math.cos(a), cy + r * math.sin(a)
                        if z < 0:
                            mark(px, py, qx, qy)
                        px, py = qx, qy
                elif motion == 1 and z < 0 and nz < 0:
                    mark(x, y, nx, ny)
                x, y, z = nx, ny, nz
    return pixels


def near(pixels, others):
    """The pixels that have no pixel of the others within one pixel."""
    return [p for p in pixels
            if not any((p[0] + dx, p[1] + dy) in others for dx in (-1, 0, 1) for dy in (-1, 0, 1))]


def compare(ours, theirs):
    """The smallest count of pixels apart over the shifts around the lower left corners."""
    ox, oy = min(p[0] for p in ours), min(p[1] for p in ours)
    tx, ty = min(p[0] for p in theirs), min(p[1] for p in theirs)
    best = None
    for sx in (-1, 0, 1):
        for sy in (-1, 0, 1):
            moved = {(p[0] - ox + tx + sx, p[1] - oy + ty + sy) for p in ours}
            apart = len(near(moved, theirs)) + len(near(theirs, moved))
            if best is None or apart < best[0]:
                best = (apart, sx, sy)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--hp2xx", default="/usr/bin/hp2xx")
    parser.add_argument("--plots", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    if not (os.path.isfile(args.hp2xx) and os.access(args.hp2xx, os.X_OK)):
        print(f"hp2xx is missing ({args.hp2xx}): install the Debian package hp2xx")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for name in args.names:
            picture = os.path.join(folder, name + ".pbm")
            run = subprocess.run([args.hp2xx, "-q", "-m", "pbm", "-t", "-d", str(DPI), "-f", picture,
                                  os.path.join(args.plots, name + ".plt")],
                                 capture_output=True, encoding="utf-8", errors="replace")
            if run.returncode != 0 or not os.path.isfile(picture):
                print(f"{name}: hp2xx failed: {run.stdout}{run.stderr}")
                failed += 1
                continue
            theirs = read_pbm(picture)
            ours = program_pixels(os.path.join(args.golden, name + ".nc"))
            if not ours or not theirs:
                print(f"{name}: nothing drawn ({len(ours)} pixels of ours, {len(theirs)} of hp2xx)")
                failed += 1
                continue
            apart, sx, sy = compare(ours, theirs)
            verdict = "match" if apart == 0 else "differ"
            print(f"{name}: {len(ours)} pixels against hp2xx's {len(theirs)}, {apart} more than one pixel "
                  f"apart (shift {sx},{sy}): {verdict}")
            failed += apart != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
