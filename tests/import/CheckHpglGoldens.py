#!/usr/bin/env python3
"""Runs the golden programs of the plotter-file import (tests/data/import/hpgl) through
nc-dryrun and the reference interpreter rs274 -g, and compares their moves with the
interpreter tests' comparison script.

    CheckHpglGoldens.py --compare tests/interpreter/CompareRs274.py --dryrun nc-dryrun
                        [--rs274 /usr/bin/rs274] --golden tests/data/import/hpgl

Each program is given to both from its "%" line on (the reference takes no comment before
it), its closing percent line without a line number (the reference reads none there), and
without the tool changes' M6 lines: nc-dryrun's fresh machine has an empty tool table, and
the machine's own tool change macro parks where the reference's does not. Everything
else, the spindle words, the return above the last point after a tool change, the
plunges, the moves and the arcs, is compared.

Exit status 0 when every program agrees, 1 otherwise.
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile


def comparable(text):
    lines = text.split("\n")
    body = lines[lines.index("%"):]
    body = ["%" if re.fullmatch(r"N\d+ %", l) else l for l in body if not re.search(r"\bM6 T", l)]
    return "\n".join(body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compare", required=True)
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--rs274", default="/usr/bin/rs274")
    parser.add_argument("--golden", required=True)
    args = parser.parse_args()
    goldens = sorted(glob.glob(os.path.join(args.golden, "*.nc")))
    if not goldens:
        print(f"no golden programs in {args.golden}")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for golden in goldens:
            with open(golden, encoding="utf-8") as f:
                text = f.read()
            program = os.path.join(folder, os.path.splitext(os.path.basename(golden))[0] + ".ngc")
            with open(program, "w", encoding="utf-8") as f:
                f.write(comparable(text))
            run = subprocess.run([sys.executable, args.compare, "--dryrun", args.dryrun, "--rs274", args.rs274,
                                  program], capture_output=True, encoding="utf-8", errors="replace")
            name = os.path.basename(golden)
            if run.returncode != 0:
                failed += 1
                print(f"{name}: the moves differ\n{run.stdout}{run.stderr}")
            else:
                print(f"{name}: same moves")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
