#!/usr/bin/env python3
"""Reads every golden tool-list export with Python's csv module (delimiter ';'), as a
spreadsheet would, and checks that it holds the documented columns: the preamble lines
(when the set has them), the header of its column set, and one row per tool with exactly
the header's fields and the documented values in place. A table without tools holds only
"no tools found". Usage: CheckToolCsv.py <folder of the golden files>"""

import csv
import io
import pathlib
import sys

PLAIN = ("Name;Type;T-No.;Place;Dia 1;Len 1;Dia 2;Len 2;max rpm;default S;default F;max Life;"
         "used Time").split(";")
SETS = {
    "plain": PLAIN,
    "smartwop": PLAIN + "AE;ZP;ZF;FM;FZ;ZW;AB".split(";"),
    "estlcam": ("Name;Paramset;Type;Suitability;Number;Diameter;Angle;Tip_Dia;Offset;R_Edge;H_Cut;Flutes;"
                "Dpp;Plunge_Angle;F;Fz;Rpm;Dpp_F;F_F;Fz_F;Rpm_F;Dpp_D;Peck;Fz_D;Rpm_D;Stepover;Step_Height;"
                "T_Stepover;T_Width;T_Osc;Pitch;IT_D1;OT_D1;IT_D2;OT_D2;Cool_Flood;Cool_Mist;Comment;"
                "Image").split(";"),
    "plasma": ("Name;Type;T-No.;Place;Kerf;Mat-H;Pierce H;Pierce D;max rpm;Current;default F;max Life;"
               "used Time").split(";"),
    "waterjet": "Name;Type;T-No.;Place;max rpm;sand;default F;max Life;used Time".split(";"),
}

# The values each file must carry in its columns, by tool number (the "T-No." or
# "Number" column).
EXPECTED = {
    "plain.csv": {"3": {"Name": "E6", "Type": "1", "Place": "0", "Dia 1": "6.000", "Len 1": "30.000",
                        "max rpm": "24000", "default S": "18000", "default F": "1200", "used Time": "13"},
                  "7": {"Name": "Ball 3.175", "Place": "-1", "Dia 2": "3.175", "Len 2": "8.250",
                        "default S": "20000", "max Life": "120", "used Time": "0"}},
    "german-plain.csv": {"3": {"Dia 1": "6,000", "Len 1": "30,000"}, "7": {"Dia 1": "3,175"}},
    "smartwop.csv": {"3": {"AE": "2", "ZP": "2", "ZF": "3", "FM": "1200", "FZ": "300", "ZW": "5", "AB": "2"}},
    "estlcam.csv": {"3": {"Name": "E6", "Paramset": " ", "Diameter": "6.000", "Angle": "180", "Offset": "30.000",
                          "H_Cut": "2.400", "Dpp": "3.000", "Plunge_Angle": "5.000", "F": "1200.000",
                          "Fz": "300.000", "Rpm": "24000.000", "Peck": "1", "Fz_D": "3.000", "Rpm_D": "",
                          "Stepover": "50", "Step_Height": "0.100", "T_Width": "50", "Image": " "}},
    "plasma-plain.csv": {"1": {"Name": "Steel 3mm", "Kerf": "1.50", "Mat-H": "3.00", "Pierce H": "3.80",
                               "Pierce D": "0.50", "Current": "45", "default F": "2500", "used Time": "33"}},
    "waterjet-smartwop.csv": {"2": {"sand": "350", "default F": "150", "max Life": "60", "used Time": "5"}},
    "quoted-names.csv": {"1": {"Name": 'Cutter; "fine"', "Dia 1": "2.000"}, "2": {"Name": "two\nlines"},
                         "4": {"Name": "50% 'plain'"}},
}


def column_set(name):
    # A plasma or water-jet machine writes its own set in every mode.
    for key in ("plasma", "waterjet", "smartwop", "estlcam"):
        if key in name:
            return key
    return "plain"


def check(path):
    text = path.read_bytes().decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=";"))
    problems = []
    # The EstlCam exports have no preamble, whatever set their machine writes.
    if "estlcam" not in path.name:
        if rows[:3] != [["Tool list Corvanto2"], ["(created 14:07:09 on 2024-03-05)"], []]:
            problems.append("preamble: %r" % rows[:3])
        rows = rows[3:]
    if path.name.startswith("empty-"):
        if rows != [["no tools found"]]:
            problems.append("empty table: %r" % rows)
        return problems
    header = SETS[column_set(path.name)]
    if rows[0] != header:
        problems.append("header: %r" % rows[0])
    number_column = "Number" if "Number" in header else "T-No."
    tools = {}
    for row in rows[1:]:
        if len(row) != len(header):
            problems.append("%d fields in %r, the header has %d" % (len(row), row, len(header)))
            continue
        fields = dict(zip(header, row))
        tools[fields[number_column]] = fields
    for number, values in EXPECTED.get(path.name, {}).items():
        if number not in tools:
            problems.append("no row of tool %s" % number)
            continue
        for column, value in values.items():
            if tools[number][column] != value:
                problems.append("tool %s %s: %r, not %r" % (number, column, tools[number][column], value))
    return problems


def main():
    folder = pathlib.Path(sys.argv[1])
    files = sorted(folder.glob("*.csv"))
    if not files:
        print("no golden files in", folder)
        return 1
    failed = False
    for path in files:
        for problem in check(path):
            print("%s: %s" % (path.name, problem))
            failed = True
    print("%d files read" % len(files))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
