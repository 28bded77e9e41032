/*
 * Converts a lead-screw table to semicolon-separated text and back, and wraps both directions in
 * file access with translated error messages. Parsing cuts fields off the front of each line, so
 * the order of the ReadCsvField calls decides which column a number belongs to. Whether backward
 * positions count travels beside the table as a flag: the export is told it, the import reports
 * it.
 */
#include "hwsetup/SpindleMapCsv.h"

#include "core/FillText.h"
#include "core/Language.h"
#include "core/NumberFormat.h"
#include "machine/SpindleMapping.h"
#include "platform/AtomicFile.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

} // namespace

// The field is cut off even when it is no number, so the next call goes on with the following
// column; value changes only on success.
bool ReadCsvField(std::string& line, double& value)
{
    std::string field;
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) {
        field.swap(line);
    } else {
        field = line.substr(0, semicolon);
        line.erase(0, semicolon + 1);
    }
    double parsed = 0.0;
    if (!ParseDouble(field, parsed) || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

void AppendCsvField(std::string& line, double value)
{
    if (!line.empty()) line += ';';
    line += DoubleToString(value, 9, true);
}

std::string FormatSpindleMapCsv(const SpindleMapping& table, bool backward)
{
    std::string text;
    for (int i = 0; i < table.GetNumPoints(); ++i) {
        SpindleMappingPoint point;
        table.GetPoint(i, point);
        std::string line;
        AppendCsvField(line, point.drivePos);
        AppendCsvField(line, point.dispPosForw);
        // Without this column the backward positions are not in the file, and reading it back sets
        // them equal to the forward ones.
        if (backward) AppendCsvField(line, point.dispPosBack);
        text += line;
        text += '\n';
    }
    return text;
}

bool ParseSpindleMapCsv(std::string_view text, SpindleMapping& table)
{
    table.Reset();
    if (text.substr(0, Utf8Bom.size()) == Utf8Bom) text.remove_prefix(Utf8Bom.size());
    bool backward = false;
    while (!text.empty()) {
        // Without a line end the position is npos, and substr then takes the whole remaining text
        // as the last line.
        const size_t end = text.find_first_of("\r\n");
        std::string line(text.substr(0, end));
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // CR LF, LF or CR alone.
            const size_t next = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
            text.remove_prefix(next);
        }
        double nominal = 0.0;
        double forward = 0.0;
        if (!ReadCsvField(line, nominal) || !ReadCsvField(line, forward)) continue;
        double back = forward;
        double third = 0.0;
        if (ReadCsvField(line, third) && std::fabs(third - forward) >= std::numeric_limits<double>::epsilon()) {
            backward = true;
            back = third;
        }
        // Lines beyond the table's capacity are dropped without an error, and the points added so
        // far stay.
        if (table.GetNumPoints() >= SpindleMapping::MaxPoints) break;
        table.AddPoint(nominal, forward, back);
    }
    return backward;
}

bool ImportSpindleMapCsv(const std::string& path, SpindleMapping& table, bool& backward, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // This check comes before the parser resets the table, so a failed read leaves the table
    // alone. An empty file passes, since inserting nothing sets the fail bit on the output stream
    // and not on the input; the result is a table without points.
    if (!in || in.bad()) {
        error = FillText(Translate("Cannot read the file %s."), {path});
        return false;
    }
    backward = ParseSpindleMapCsv(text.str(), table);
    return true;
}

bool ExportSpindleMapCsv(const std::string& path, const SpindleMapping& table, bool backward, std::string& error)
{
    std::string reason;
    if (WriteFileAtomically(path, FormatSpindleMapCsv(table, backward), &reason)) return true;
    error = FillText(Translate("Cannot write the file %s: %s"), {path, reason});
    return false;
}
