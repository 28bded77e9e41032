#pragma once

// The start files the program reads its settings from, checked before they are parsed: a
// file the program did not write (bytes that are not text, no readable setting, a last
// line without its end, as a copy cut short leaves it, fewer lines than the parameter
// table's first line says the program wrote, or empty where the program always writes
// settings) is named to the operator, who chooses between its defaults and ending the
// program. Nothing is written over such a file before the operator has chosen, and no copy
// kept of an earlier one is written over.
//
// GUI thread, during the start-up, before the table files are parsed.

#include <string>

class ParaFile;

// Why the loaded key file is not one the program wrote, as the operator reads it; empty
// when it is. `mayBeEmpty`: the start creates the file empty when it is missing and the
// program writes it only once it has something to hold.
std::string ForeignFileReason(const ParaFile& file, bool mayBeEmpty);

// Keeps only the file's readable settings that end with their line; the others go (the
// file is marked modified).
void KeepReadableLines(ParaFile& file);

struct MainTables;

// Before the parameter files are opened: the main tables missing beside those of an
// earlier start (FindMainTables; a sync tool, a restore or a cleanup took them) are named
// to the operator, and nothing is written before the answer. Yes: true, and the start makes
// them anew with their defaults (an empty Users.txt beside an earlier start's tables is
// damage: the built-in accounts stay locked until a password is set). No: false, and the
// start ends. True without a question when nothing is missing or the start is a first one.
bool ConfirmMissingTables(const MainTables& found);

// Checks the start files (ParameterTable.txt, Hotkeys.txt) as OpenParameterFiles loaded
// them (`tablesExisted`: false when ParameterTable.txt may be empty, as a first start's or
// one just made anew is); asks
// the operator (AskOperator) about each one the program did not write. Yes: the file is
// kept beside as "<name>.damaged" (or "<name>.damaged.2", ... when that is taken), its
// unreadable lines are dropped, so its settings not read take their defaults (a
// Hotkeys.txt left without a hotkey takes a new installation's), and it is written. No:
// false, nothing written, and the start ends. True when the start goes on.
bool ConfirmStartFiles(bool tablesExisted);
