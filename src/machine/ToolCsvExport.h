#pragma once

// The tool list as semicolon-separated text for spreadsheets and two outside CAM
// programs: one line per tool of the table, in the table's order (by number, then by
// place), whatever a list shows.
//
// Column sets: Plain ("Save as .csv"), SmartWop and EstlCam on machines that hold cutters;
// the plasma and the water-jet sets on those cutters, whatever the mode. Plain and
// SmartWop begin with two lines, "Tool list <program>" and "(created <time> on <date>)",
// the second ended by two carriage returns and no line feed; every other line ends with
// CR LF. A table without tools gives the text "no tools found" (no header, no line end).
//
// Fields are not quoted, except a name holding a semicolon, a double quote, a carriage
// return or a line feed: that one is put in double quotes with its quotes doubled, so a
// CSV reader takes it as one field. Numbers are written as printf writes "%d" and
// "%0.<n>f", with the decimal separator given (the user's number format). The headers
// and the preamble pass through the translation catalog. Any thread.

#include <ctime>
#include <string>

class ToolTable;

enum class ToolCsvMode { Plain = 0, SmartWop = 1, EstlCam = 2 };

// The whole file for `table`, the column set chosen by the machine type and the mode;
// `now` is the local time of the export.
std::string MakeToolCsv(const ToolTable& table, ToolCsvMode mode, int machineType, const std::tm& now,
                        char32_t decimalSeparator);

// One name as a field (quoted only when it must be).
std::string CsvNameField(const std::string& name);

// Writes the text as the file `path`, replacing a file of that name as a whole. False,
// and what went wrong in `error`, when it could not be written; an existing file is then
// left as it was.
[[nodiscard]] bool WriteToolCsv(const std::string& path, const std::string& text, std::string& error);
