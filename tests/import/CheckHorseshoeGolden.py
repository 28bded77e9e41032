#!/usr/bin/env python3
"""Runs the horseshoe import's golden program (tests/data/import/horseshoe/shoe.nc)
through nc-dryrun on the 4-axis mill set with its fourth axis as W (the copied contour
program moves W), G53 non-modal and G55, where the holes are cut, at the offsets of G54.

    CheckHorseshoeGolden.py --dryrun nc-dryrun --set "build/<preset>/resources/defaults/4-axis mill with rotary A.ini"
                            --golden tests/data/import/horseshoe/shoe.nc

Exit status 0 when the program runs to its end without an error, 1 otherwise.
"""

import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CheckWriterGoldens import run_dryrun  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--set", required=True)
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()

    with open(args.set, encoding="utf-8", newline="") as f:
        text = f.read()
    text = re.sub(r"(?m)^Axis#3=A(\r?)$", r"Axis#3=W\1", text)
    # "G53 G0 W0" in place of the contour's M30, read with G53 non-modal as the machines
    # that run these programs do.
    text = re.sub(r"(?m)^ModalG53=0(\r?)$", r"ModalG53=1\1", text)
    g55 = "".join("OffsetG55_0%d=%s\r\n" % (axis, m.group(1))
                  for axis in range(3)
                  for m in [re.search(r"(?m)^OffsetG54_0%d=([^\r\n]*)" % axis, text)] if m)
    text = re.sub(r"(?m)^(OffsetG54_03=[^\r\n]*\r?\n)", lambda m: m.group(1) + g55, text, count=1)
    with tempfile.TemporaryDirectory() as folder:
        package = os.path.join(folder, "w-mill.ini")
        with open(package, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        moves, errors = run_dryrun(args.dryrun, package, args.golden)
    if errors or len(moves) < 100:
        print("%d moves" % len(moves))
        for line in errors:
            print(line)
        return 1
    print("%s: %d moves without an error" % (args.golden, len(moves)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
