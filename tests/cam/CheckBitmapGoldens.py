#!/usr/bin/env python3
"""Checks the bitmap engraving's golden programs from outside the program.

    CheckBitmapGoldens.py --dryrun NC_DRYRUN --compare CompareRs274.py [--rs274 RS274]
                          --golden DIR [--psnr-bound DB]

For every program DIR/<name>.nc:
  - nc-dryrun runs it as written and must end without an error;
  - it runs through nc-dryrun and the reference interpreter `rs274 -g`, whose moves the
    interpreter tests' comparison script compares (the half circles' radii included);
    the reference takes "%" only as the first line, so both get a copy with the
    program-start mark moved there;
  - its G1 moves are drawn back onto the workpiece grid, S as the intensity: DIR/<name>.pixels
    lists each pixel's centre and the power the writer gives it ("x y S"). The pixel's
    drawn power is the S of the G1 move whose path passes through its centre (0 where
    none does). Synthetic pictures must come back exactly; "photo" (merged runs of nearly
    equal power) must reach a PSNR above the bound, the peak being the largest power.
"""
import argparse
import math
import pathlib
import re
import subprocess
import sys
import tempfile

WORD = re.compile(r"([A-Z])(-?[0-9.]+|-?OVFL)")


def strokes(program):
    """The G1 moves of the program as (x0, y0, x1, y1, s)."""
    out = []
    x = y = s = 0.0
    motion = None
    for line in program.splitlines():
        line = re.sub(r"\([^)]*\)", "", line).strip()
        if not line or line == "%":
            continue
        nx, ny = x, y
        for letter, value in WORD.findall(line):
            if letter == "G" and float(value) in (0, 1, 2, 3):
                motion = int(float(value))
            elif letter == "X":
                nx = float(value)
            elif letter == "Y":
                ny = float(value)
            elif letter == "S":
                s = float(value)
        if motion == 1 and (nx, ny) != (x, y):
            out.append((x, y, nx, ny, s))
        if motion in (0, 1, 2, 3):
            x, y = nx, ny
    return out


def power_at(moves, px, py):
    for x0, y0, x1, y1, s in moves:
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy
        t = ((px - x0) * dx + (py - y0) * dy) / length2
        cx, cy = x0 + t * dx - px, y0 + t * dy - py
        if 0 < t < 1 and cx * cx + cy * cy < 1e-8:
            return s
    return 0.0


def draw_back(program_path, pixels_path, psnr_bound):
    moves = strokes(program_path.read_text())
    expected, drawn = [], []
    for row in pixels_path.read_text().split("\n"):
        if not row.strip():
            continue
        px, py, s = (float(v) for v in row.split())
        expected.append(s)
        drawn.append(power_at(moves, px, py))
    if program_path.stem != "photo":
        wrong = [(i, e, d) for i, (e, d) in enumerate(zip(expected, drawn)) if f"{e:.1f}" != f"{d:.1f}"]
        if wrong:
            return f"{len(wrong)} pixels differ, first: pixel {wrong[0][0]} expected S{wrong[0][1]} drawn S{wrong[0][2]}"
        return None
    mse = sum((e - d) ** 2 for e, d in zip(expected, drawn)) / len(expected)
    peak = max(expected)
    psnr = math.inf if mse == 0 else 10 * math.log10(peak * peak / mse)
    print(f"{program_path.name}: {len(expected)} pixels drawn back, PSNR {psnr:.1f} dB (bound {psnr_bound} dB)")
    return None if psnr > psnr_bound else f"PSNR {psnr:.1f} dB is not above {psnr_bound} dB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--compare", required=True, help="CompareRs274.py")
    parser.add_argument("--rs274", default="/usr/bin/rs274")
    parser.add_argument("--golden", required=True)
    parser.add_argument("--psnr-bound", type=float, default=35.0)
    args = parser.parse_args()

    failures = []
    programs = sorted(pathlib.Path(args.golden).glob("*.nc"))
    if not programs:
        failures.append(f"no programs in {args.golden}")
    with tempfile.TemporaryDirectory() as tmp:
        for program in programs:
            run = subprocess.run([args.dryrun, str(program)], capture_output=True, encoding="utf-8", errors="replace")
            if run.returncode != 0 or any(line.startswith("E ") for line in run.stdout.splitlines()):
                failures.append(f"{program.name}: nc-dryrun: {run.stdout[-500:]}{run.stderr[-500:]}")
            lines = [line for line in program.read_text().splitlines() if line != "%"]
            copy = pathlib.Path(tmp) / (program.stem + ".ngc")
            copy.write_text("%\n" + "\n".join(lines) + "\n")
            compare = subprocess.run([sys.executable, args.compare, "--dryrun", args.dryrun, "--rs274", args.rs274,
                                      str(copy)], capture_output=True, encoding="utf-8", errors="replace")
            if compare.returncode != 0:
                failures.append(f"{program.name}: nc-dryrun and rs274 differ:\n{compare.stdout[-2000:]}{compare.stderr[-500:]}")
            pixels = program.with_suffix(".pixels")
            if not pixels.exists():
                failures.append(f"{program.name}: no pixel list")
                continue
            problem = draw_back(program, pixels, args.psnr_bound)
            if problem:
                failures.append(f"{program.name}: {problem}")
            else:
                print(f"{program.name}: runs in both interpreters and draws the picture back")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
