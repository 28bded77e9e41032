#!/usr/bin/env python3
"""Assembles the machine sets the program ships into parameter packages.

    make-parameter-sets.py SOURCE OUTPUT

SOURCE is resources/defaults: one `sets/<id>.set` per set, the macro files every set
carries (`macros/`), variants of them for some machines (`macros-<variant>/`), the tool
tables (`tools/<name>.txt`) and the hotkey file (`Hotkeys.txt`). OUTPUT receives one
package per set, "<name>.ini", in the format of src/users/ParameterPackage.h; packages
of sets that are no longer there are removed from it.

A set file holds, before its first section, the lines
    name: <the set's name, the package's file name>
    tools: <a tool table of tools/, without .txt>
    macros: <variants, separated by commas: macros-<variant>/ files replace or add to
             the common ones>   (optional)
    omit: <common macro files the machine has no use for, separated by commas>
             (optional)
and then the sections of the package that are the set's own (MachineParameters, Offsets,
UserVariables, ...), their lines as the part's table writer writes them. Lines that begin
with ";" are comments, here and in the tool tables and the hotkey file. The ToolList,
Hotkeys and Macros sections are added from the shared files, in the order the program's
own export writes the sections.

What would make a package that the program reads differently than it was meant is
refused with a message naming the file and the line: an unknown section or directive, a
line that is no key=value, a key set twice in a section, a macro file without its "%" or
its "Simulation" label, and a macro comment line with a parenthesis inside (the
interpreter would end the comment there) or without its closing one.
"""

import os
import re
import sys

SECTION_ORDER = [
    "MachineParameters", "Offsets", "ToolList", "Hotkeys", "GuiParameters", "UserVariables",
    "ioMapping", "Macros", "Icons", "Logic", "Modbus", "PitchCompensation", "Importfilter",
]
# What a set file may hold itself; the rest comes from the shared files.
OWN_SECTIONS = {"MachineParameters", "Offsets", "GuiParameters", "UserVariables", "ioMapping",
                "Logic", "Modbus", "PitchCompensation", "Importfilter"}
NEWLINE = "\r\n"


class SetError(Exception):
    pass


def read_lines(path):
    try:
        with open(path, encoding="utf-8", newline="") as source:
            return source.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise SetError(f"{path}: {error}")


def key_lines(path, lines, first_number=1):
    """The key=value lines of a section body, comments and blank lines left out."""
    seen = {}
    kept = []
    for number, line in enumerate(lines, first_number):
        if not line.strip() or line.startswith(";"):
            continue
        key, equals, _ = line.partition("=")
        if not equals or not key:
            raise SetError(f"{path} line {number}: no key=value line: {line!r}")
        if key in seen:
            raise SetError(f"{path} line {number}: {key} is set again (first in line {seen[key]})")
        seen[key] = number
        kept.append(line)
    return kept


def read_set(path):
    """The set's directives and its own sections, in the order of its file."""
    directives = {}
    sections = []
    current = None
    body = []
    start = 0

    def close():
        if current is not None:
            sections.append((current, key_lines(path, body, start)))

    for number, line in enumerate(read_lines(path), 1):
        heading = re.fullmatch(r"\[(.*)\]", line)
        if heading:
            close()
            current, body, start = heading.group(1), [], number + 1
            if current not in OWN_SECTIONS:
                raise SetError(f"{path} line {number}: section [{current}] cannot come from a set file")
            if any(name == current for name, _ in sections):
                raise SetError(f"{path} line {number}: section [{current}] comes twice")
            continue
        if current is not None:
            body.append(line)
            continue
        if not line.strip() or line.startswith(";"):
            continue
        name, colon, value = line.partition(":")
        if not colon or name not in ("name", "tools", "macros", "omit") or name in directives:
            raise SetError(f"{path} line {number}: not a directive (name:, tools:, macros:, omit:): {line!r}")
        directives[name] = value.strip()
    close()
    for name in ("name", "tools"):
        if not directives.get(name):
            raise SetError(f"{path}: the directive {name}: is missing")
    if re.search(r'[/\\:*?"<>|]', directives["name"]) or directives["name"].startswith("."):
        raise SetError(f"{path}: the name {directives['name']!r} cannot be a file name")
    return directives, sections


def check_macro(path, lines):
    """A macro the interpreter can run in the preview, in demo mode and on the machine."""
    labels = set()
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if text.startswith("%"):
            labels.add("%")
        elif re.match(r"Simulation(?![A-Za-z+\-._])", text):
            labels.add("Simulation")
        # A comment line runs from "(" to the next ")": one more "(" inside would be read
        # as text after the comment, and a line without its ")" takes the next lines in.
        if text.startswith("(") and (not text.endswith(")") or text.count("(") != 1 or text.count(")") != 1):
            raise SetError(f"{path} line {number}: a comment line with a parenthesis inside or none at its end: {line!r}")
    for label in ("%", "Simulation"):
        if label not in labels:
            raise SetError(f"{path}: the label {label} is missing")


def escape_macro_line(line):
    """A line that would be read as a section heading gets one backslash before it."""
    return "\\" + line if re.match(r"\\*\[", line) else line


def listed(directives, name):
    return [v.strip() for v in directives.get(name, "").split(",") if v.strip()]


def macro_files(source, variants, omitted, set_path):
    """Macro name -> path: the common macros less the omitted ones, then each variant's
    over them."""
    files = {}
    for folder in ["macros"] + ["macros-" + v for v in variants]:
        path = os.path.join(source, folder)
        if not os.path.isdir(path):
            raise SetError(f"{path}: no such macro folder")
        for name in sorted(os.listdir(path)):
            if name.endswith(".txt"):
                files[name] = os.path.join(path, name)
    for name in omitted:
        if name not in files:
            raise SetError(f"{set_path}: omit: {name} is no macro of the set")
        del files[name]
    return files


def build_package(source, set_path):
    directives, own = read_set(set_path)
    sections = dict(own)
    tools = os.path.join(source, "tools", directives["tools"] + ".txt")
    sections["ToolList"] = key_lines(tools, read_lines(tools))
    hotkeys = os.path.join(source, "Hotkeys.txt")
    sections["Hotkeys"] = key_lines(hotkeys, read_lines(hotkeys))
    macros = macro_files(source, listed(directives, "macros"), listed(directives, "omit"), set_path)

    out = []
    for name in SECTION_ORDER:
        if name == "Macros":
            for file_name, path in sorted(macros.items()):
                lines = read_lines(path)
                check_macro(path, lines)
                out += ["[Macros]", f"Filename={file_name}", f"NumLines={len(lines)}"]
                out += [escape_macro_line(line) for line in lines]
        elif name in sections:
            out.append(f"[{name}]")
            out += sections[name]
    return directives["name"] + ".ini", NEWLINE.join(out) + NEWLINE


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    source, output = argv[1], argv[2]
    try:
        sets_folder = os.path.join(source, "sets")
        set_files = sorted(f for f in os.listdir(sets_folder) if f.endswith(".set"))
        if not set_files:
            raise SetError(f"{sets_folder}: no set")
        packages = {}
        for set_file in set_files:
            name, text = build_package(source, os.path.join(sets_folder, set_file))
            if name in packages:
                raise SetError(f"{set_file}: the name {name[:-4]!r} is taken by another set")
            packages[name] = text
    except (SetError, OSError) as error:
        print(f"make-parameter-sets: {error}", file=sys.stderr)
        return 1
    os.makedirs(output, exist_ok=True)
    for stale in os.listdir(output):
        if stale.endswith(".ini") and stale not in packages:
            os.remove(os.path.join(output, stale))
    for name, text in packages.items():
        path = os.path.join(output, name)
        with open(path + ".new", "w", encoding="utf-8", newline="") as package:
            package.write(text)
        os.replace(path + ".new", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
