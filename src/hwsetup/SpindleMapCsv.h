#pragma once

// A lead-screw map of one motor as a CSV file: one line per point in nominal order,
// "nominal;forward" or "nominal;forward;backward", numbers with a decimal point and up to
// nine decimals whatever the locale. Reading skips every line that does not start with
// two numbers (headers, empty lines, text, "OVFL"), accepts the user's decimal separator
// besides the point, any usual line end and a UTF-8 byte-order mark, and ignores fields
// after the third. Any thread, on a table no other thread uses.

#include <string>
#include <string_view>

class SpindleMapping;

// Takes the text before the first ';' of `line` as a field and leaves the text after it
// in `line` (without a ';' the whole line is the field and `line` becomes empty). True
// and the value when the field is a finite number.
bool ReadCsvField(std::string& line, double& value);
// Appends ';' (unless `line` is empty) and the value with up to nine decimals.
void AppendCsvField(std::string& line, double value);

// The file's text for the table; with `backward` each line carries the backward position.
std::string FormatSpindleMapCsv(const SpindleMapping& table, bool backward);
// Resets the table (points and flags) and adds the points of the text. True when a line
// carried a backward position that differs from its forward one.
bool ParseSpindleMapCsv(std::string_view text, SpindleMapping& table);

// The file variants. On failure they return false with a message naming the file in
// `error`; the table, or the file, is then left as it was.
bool ImportSpindleMapCsv(const std::string& path, SpindleMapping& table, bool& backward, std::string& error);
bool ExportSpindleMapCsv(const std::string& path, const SpindleMapping& table, bool backward, std::string& error);
