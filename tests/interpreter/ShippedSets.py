#!/usr/bin/env python3
"""Runs a test program on the machine of a shipped set and checks what it did.

    ShippedSets.py --dryrun nc-dryrun --sets resources/defaults/sets
                   --packages build/<preset>/resources/defaults PROGRAM.nc

The set is the one of resources/defaults/sets whose file is named like the program up to
its first dot (3-axis-mill.nc and 3-axis-mill.g87.nc run on 3-axis-mill.set); its
package is the one the build made, "<name>.ini". nc-dryrun runs the program on that
machine, with the set's configuration and macro files (--package).

The run must end without an error and say nothing but what the shipped macros tell the
operator on their way (the spindle's dwell, the resume, the retract at a program's
end): a warning (an undefined macro, a word clamped to a limit), an error inside a macro
or a record the package import refused fails the test.

A program line can ask for more, in a comment "(expect: ...)", in machine coordinates
(nc-dryrun prints the nine axis slots; a letter stands for the slot the set's axis
assignment gives it: U and V of the foam cutter, for one, take the slots after Z):
- park X.. Y.. Z..: the line ends at the park position, and the tool crosses in X and Y
  only at the height it started at or the park's, whichever is higher (the tool change
  goes up before it goes across); a dwell of the line (the spindle's stop) comes only once
  the tool is up at that height.
- up to Z..: the line ends at that height, and none of its moves goes down.
- approach Z<safe> X.. Y.. [Z<plunge>]: the first move goes straight up to the safe
  height when the tool stands lower, every move across in X and Y happens at that height
  or above, the tool ends over X Y, and with a plunge height the last move goes straight
  down to it (the resume of a program from a line).
- straight X.. Y.. U.. V..: the line is one feed move to there.
- turn C..: the knife turns to that angle on its own, in a rapid move of C alone, before
  the line's cut, which keeps it.
- error CODE FILE: the run ends with an error on this line, CODE raised inside the macro
  FILE (a macro that refuses what the machine cannot do); the report of that error is
  then no failure. Without FILE the line itself is refused with CODE, blaming no macro.
- message TEXT: the run tells the operator TEXT (which is then no failure).

Exit status 0 when everything holds, 1 otherwise.
"""

import argparse
import os
import re
import subprocess
import sys

AXES = "XYZABCUVW"
FOAM_CUTTER = 4
TOLERANCE = 0.0005
# What the shipped macros print on their way.
INFORMATIVE = ("Spindle on, dwell time=", "Spindle stop, dwell time=", "PrgResume Macro",
               "PrgEnd Macro retract Z", "PrgStop Macro retract Z")


class Move:
    def __init__(self, line, kind, end):
        self.line = line
        self.kind = kind  # "rapid", "feed", "arc" or "dwell" (which stays where it is)
        self.end = end    # nine machine coordinates


def set_name(sets, program):
    set_id = os.path.basename(program).split(".")[0]
    path = os.path.join(sets, set_id + ".set")
    with open(path, encoding="utf-8") as text:
        for line in text:
            if line.startswith("name:"):
                return line[5:].strip()
    raise SystemExit(f"{path}: no name: line")


def axis_slots(package):
    """Letter -> the slot nc-dryrun prints it in: X..C their own, U V W (and the other ids
    past C) the free slots in order, from the fourth on for a foam cutter."""
    with open(package, encoding="utf-8") as text:
        lines = text.read().splitlines()
    section = lines[lines.index("[MachineParameters]") + 1:]
    section = section[:next((i for i, l in enumerate(section) if l.startswith("[")), len(section))]
    keys = dict(line.split("=", 1) for line in section if "=" in line)
    present = {keys.get(f"Axis#{m}", "") for m in range(9)}
    slots = {letter: AXES.index(letter) for letter in "XYZABC" if letter in present}
    cursor = 3 if keys.get("MachineType") == str(FOAM_CUTTER) else 0
    taken = set(slots.values())
    for letter in "UVW":
        if letter in present:
            while cursor in taken:
                cursor += 1
            slots[letter] = cursor
            taken.add(cursor)
    return slots


def run(dryrun, package, program):
    result = subprocess.run([dryrun, "--package", package, program], stdin=subprocess.DEVNULL,
                            capture_output=True, encoding="utf-8", errors="replace", timeout=300)
    moves, error = [], None
    for text in result.stdout.splitlines():
        fields = text.split()
        if fields[0] == "L":
            moves.append(Move(int(fields[1]), "rapid" if fields[2] == "1" else "feed",
                              [float(v) for v in fields[4:13]]))
        elif fields[0] == "A":
            moves.append(Move(int(fields[1]), "arc", [float(v) for v in fields[5:14]]))
        elif fields[0] == "D":
            moves.append(Move(int(fields[1]), "dwell", moves[-1].end if moves else [0.0] * 9))
        elif fields[0] == "E":
            error = text
    messages = [line[len("message: "):] for line in result.stderr.splitlines() if line.startswith("message: ")]
    others = [line for line in result.stderr.splitlines() if not line.startswith("message: ")]
    return result.returncode, moves, error, messages, others


SLOTS = {}


def coordinates(words):
    """{axis slot: value} of words such as X250 Z-1."""
    found = {}
    for letter, value in re.findall(r"([XYZABCUVW])(-?[0-9.]+)", words):
        found[SLOTS[letter]] = float(value)
    return found


def near(a, b):
    return abs(a - b) <= TOLERANCE


def reaches(position, wanted):
    return all(near(position[axis], value) for axis, value in wanted.items())


def check_line(number, expectation, moves, start, failures):
    """Checks the moves of one program line against its "(expect: ...)"."""
    dwells = [i for i, m in enumerate(moves) if m.line == number and m.kind == "dwell"]
    mine = [m for m in moves if m.line == number and m.kind != "dwell"]
    where = f"line {number} ({expectation})"
    kind, _, words = expectation.partition(" ")
    end = mine[-1].end if mine else start
    if kind == "park":
        wanted = coordinates(words)
        if not reaches(end, wanted):
            failures.append(f"{where}: ends at {end[:3]}, not at the park position")
        floor = max(start[2], wanted.get(2, start[2]))
        for i in dwells:
            at = moves[i - 1].end if i > 0 and moves[i - 1].line == number else start
            if at[2] < floor - TOLERANCE:
                failures.append(f"{where}: dwells at Z{at[2]:g}, before the tool is up at Z{floor:g}")
        before = start
        for move in mine:
            across = not (near(move.end[0], before[0]) and near(move.end[1], before[1]))
            if across and move.end[2] < floor - TOLERANCE:
                failures.append(f"{where}: crosses to {move.end[:3]} below Z{floor:g}")
            before = move.end
    elif kind == "up":
        wanted = coordinates(words.replace("to ", ""))
        if not reaches(end, wanted):
            failures.append(f"{where}: ends at Z{end[2]:g}")
        before = start
        for move in mine:
            if move.end[2] < before[2] - TOLERANCE:
                failures.append(f"{where}: goes down to Z{move.end[2]:g}")
            before = move.end
    elif kind == "approach":
        heights = [float(v) for v in re.findall(r"Z(-?[0-9.]+)", words)]
        safe, plunge = heights[0], heights[1] if len(heights) > 1 else None
        target = {k: v for k, v in coordinates(words).items() if k != 2}
        if not mine:
            failures.append(f"{where}: no move")
            return
        first = mine[0]
        if start[2] < safe - TOLERANCE:
            straight_up = all(near(first.end[k], start[k]) for k in range(9) if k != 2)
            if not (straight_up and near(first.end[2], safe)):
                failures.append(f"{where}: the first move goes to {first.end[:3]}, not straight up to Z{safe:g}")
        before = start
        for move in mine:
            across = not all(near(move.end[k], before[k]) for k in range(9) if k != 2)
            if across and (move.end[2] < safe - TOLERANCE or before[2] < safe - TOLERANCE):
                failures.append(f"{where}: crosses from {before[:3]} to {move.end[:3]} below the safe Z{safe:g}")
            before = move.end
        over = mine[-2].end if plunge is not None and len(mine) > 1 else end
        if not reaches(over, target):
            failures.append(f"{where}: does not come over the line's start, {over[:3]}")
        if plunge is not None:
            last = mine[-1]
            before = mine[-2].end if len(mine) > 1 else start
            straight_down = all(near(last.end[k], before[k]) for k in range(9) if k != 2)
            if not (straight_down and near(last.end[2], plunge) and last.kind == "feed"):
                failures.append(f"{where}: the last move goes to {last.end[:3]}, not at feed straight down to Z{plunge:g}")
    elif kind == "straight":
        wanted = coordinates(words)
        if len(mine) != 1 or mine[0].kind != "feed" or not reaches(end, wanted):
            failures.append(f"{where}: not one feed move to there: {[m.end for m in mine]}")
    elif kind == "turn":
        angle = coordinates(words)[SLOTS["C"]]
        c = SLOTS["C"]
        turns = [i for i, m in enumerate(mine) if m.kind == "rapid" and near(m.end[c], angle)
                 and all(near(m.end[k], (mine[i - 1].end if i else start)[k]) for k in range(9) if k != c)]
        cuts = [m for m in mine if m.kind == "feed"]
        if not turns or not cuts or not near(cuts[-1].end[c], angle) or mine.index(cuts[0]) < turns[0]:
            failures.append(f"{where}: no turn of C alone to {angle:g} before the cut: {[m.end for m in mine]}")
    elif kind not in ("error", "message"):
        failures.append(f"{where}: unknown expectation")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dryrun", required=True)
    parser.add_argument("--sets", required=True, help="the folder of the set files")
    parser.add_argument("--packages", required=True, help="the folder of the packages the build made")
    parser.add_argument("program")
    args = parser.parse_args()

    package = os.path.join(args.packages, set_name(args.sets, args.program) + ".ini")
    if not os.path.isfile(package):
        print(f"{package}: missing (the build makes it)")
        return 1
    SLOTS.update(axis_slots(package))
    status, moves, error, messages, others = run(args.dryrun, package, args.program)
    with open(args.program, encoding="utf-8") as text:
        lines = text.read().splitlines()
    told = [m.group(1) for m in (re.search(r"\(expect: message ([^)]*)\)", line) for line in lines) if m]
    refused = [m.group(1) for m in (re.search(r"\(expect: error \S+ ([^)]+)\)", line) for line in lines) if m]
    # The report of an error inside a macro: its name, the error, the macro's line.
    for file in refused:
        if f"Error in subprogram/macro: {file}" in messages:
            at = messages.index(f"Error in subprogram/macro: {file}")
            del messages[at:at + 3]
    failures = [f"nc-dryrun: {line}" for line in others]
    failures += [f"message: {m}" for m in messages if not m.startswith(INFORMATIVE) and m not in told]
    failures += [f"the message {m!r} was not given" for m in told if m not in messages]

    expected_error = None
    position = [0.0] * 9
    for number, line in enumerate(lines, 1):
        found = re.search(r"\(expect: ([^)]*)\)", line)
        if found:
            expectation = found.group(1)
            if expectation.startswith("error "):
                words = expectation.split()
                expected_error = (number, words[1], words[2] if len(words) > 2 else None)
            check_line(number, expectation, moves, position, failures)
        for move in moves:
            if move.line == number:
                position = move.end

    if expected_error:
        number, code, file = expected_error
        if file is not None:
            ended = error and re.match(rf"E {number} {re.escape(code)} .*\({re.escape(file)} line \d+\)$", error)
        else:
            ended = error and re.match(rf"E {number} {re.escape(code)} ", error) and \
                not re.search(r"\(\S+ line \d+\)$", error)
        if not ended:
            where = f" in {file}" if file else ", its own refusal"
            failures.append(f"expected the run to end on line {number} with {code}{where}, got {error}")
    elif error or status != 0:
        failures.append(f"the run failed (exit status {status}): {error}")

    name = os.path.basename(args.program)
    if failures:
        print(f"{name} on {os.path.basename(package)}:")
        print("\n".join("  " + f for f in failures))
        return 1
    print(f"{name} on {os.path.basename(package)}: {len(moves)} moves as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
