#!/usr/bin/env python3
"""gerbv's reading of the Gerber fixtures: each fixture exported by gerbv (RS-274X) must
equal the export kept beside the fixtures, which the import tests read with the dispensing
filter's reader and compare with its reading of the fixture itself (same apertures, same
flashes at the same places)."""
import argparse
import pathlib
import subprocess
import sys
import tempfile


def body(text):
    # gerbv's header names its version; the rest is its reading.
    return [line for line in text.splitlines() if not line.startswith("G04")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gerbv", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--exports", required=True)
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for name in args.names:
            out = pathlib.Path(tmp) / (name + ".gbr")
            subprocess.run([args.gerbv, "-x", "rs274x", "-o", str(out),
                            str(pathlib.Path(args.fixtures) / (name + ".gbr"))],
                           check=True, capture_output=True)
            got = body(out.read_text(encoding="utf-8", errors="replace"))
            kept = body((pathlib.Path(args.exports) / (name + ".gbr")).read_text())
            if got != kept:
                print(f"{name}: gerbv reads {got}, the kept export says {kept}")
                failed = True
            flashes = sum(1 for line in got if line.endswith("D03*"))
            apertures = sum(1 for line in got if line.startswith("%ADD"))
            print(f"{name}: gerbv reads {apertures} apertures and {flashes} flashes")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
