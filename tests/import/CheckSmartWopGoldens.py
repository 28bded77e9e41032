#!/usr/bin/python3
"""Checks the SmartWOP filter's golden programs against their drawings, read on their own.

Each tests/data/import/smartwop/<name>.dxf.nc runs through nc-dryrun on the shipped 3-axis
mill (with its macros: the drill cycles, the tool change) without an error. Its contour
moves (the feed moves in the plane, arcs sampled) are compared with the geometry
python3-ezdxf reads from <name>.dxf, in drawing coordinates: every sampled point of the
drawing's lines, arcs, circles and polylines lies within 0.001 mm of the cut. The other
way round, every cut point lies on the drawing, except in the CLAMEX grooves (between G68
and G69), whose profile CheckClamex.py checks.

    CheckSmartWopGoldens.py --dryrun nc-dryrun --packages build/<preset>/resources/defaults
                            --golden tests/data/import/smartwop
"""

import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CheckDxfGoldens import TOL, cut_pieces, drawing_pieces, farthest  # noqa: E402
from CheckWriterGoldens import make_package, run_dryrun  # noqa: E402

GOLDENS = ["single.dxf", "changer.dxf", "text.dxf"]
TABLE_Z = -110.0


def without_grooves(program, folder):
    """A copy of the program without the CLAMEX groove blocks (G68 .. G69)."""
    with open(program) as f:
        lines = f.read().splitlines()
    # The groove block sets the feed the drill cycles after it go on with; the lines in
    # front of "%" are the program's header.
    start = lines.index("%") + 1
    kept, inside = lines[:start] + ["F1000"], False
    for line in lines[start:]:
        words = line.split()
        if "G68" in words:
            inside = True
        if not inside:
            kept.append(line)
        if "G69" in words:
            inside = False
    path = os.path.join(folder, os.path.basename(program))
    with open(path, "w") as f:
        f.write("\n".join(kept) + "\n")
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--packages", required=True)
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        package, offset = make_package(os.path.join(args.packages, "3-axis mill.ini"), folder)
        # The SmartWOP programs measure Z from the table: the workpiece's top lies at the
        # thickness, the CLAMEX groove starts up to 36 mm above it. The work offset is put
        # low enough for the mill's travel to hold them.
        with open(package, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"(?m)^OffsetG54_02=.*$", "OffsetG54_02=%s" % TABLE_Z, text)
        with open(package, "w", encoding="utf-8") as f:
            f.write(text)
        offset[2] = TABLE_Z
        for name in GOLDENS:
            program = os.path.join(args.golden, name + ".nc")
            moves, errors = run_dryrun(args.dryrun, package, program)
            if errors:
                print(f"{name}: " + "; ".join(errors))
                failures += 1
                continue
            # A SmartWOP drawing is never scaled: its coordinates are millimetres.
            drawing, _, _ = drawing_pieces(os.path.join(args.golden, name), in_its_unit=False)
            drawing = [p for p in drawing if len(p) > 1]
            cut = cut_pieces(moves, offset)
            plain_moves, errors = run_dryrun(args.dryrun, package, without_grooves(program, folder))
            plain_cut = cut_pieces(plain_moves, offset)
            d1, p1 = farthest(drawing, cut)
            d2, p2 = farthest(plain_cut, drawing)
            if errors or not cut or d1 > TOL or d2 > TOL:
                print(f"{name}: the cut differs from the drawing: drawing point {p1} is {d1:.4f} from the cut, "
                      f"cut point {p2} is {d2:.4f} from the drawing " + "; ".join(errors))
                failures += 1
            else:
                print(f"{name}: runs on the 3-axis mill, {len(moves)} moves; the cut is the drawing's "
                      f"(within {max(d1, d2):.5f} mm)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
