// The tool list's CSV exports against their golden files (tests/data/machine/csv, which
// CheckToolCsv.py reads with Python's csv module), and the file they are written to.
#include "machine/ToolCsvExport.h"

#include "core/MachineTypes.h"
#include "machine/ToolTable.h"
#include "machine/ToolTypes.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads in binary mode so that lone \r and \r\n reach the comparison unchanged. A missing file
// fails the test here and yields an empty string, so the caller still runs on.
std::string Golden(const std::string& name)
{
    std::ifstream in(TestDataPath("machine/csv/" + name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 2024-03-05 14:07:09, local time.
std::tm ExportTime()
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

ToolRecord TypedTool(const std::string& name, int type, int number, int place)
{
    ToolRecord t;
    t.name = name;
    t.type = type;
    t.numT = number;
    t.numP = place;
    return t;
}

// Two cutters with every exported value set.
ToolTable MillTable()
{
    // dia2, len2 and maxLife keep the fresh record's values; the plain row checked below shows
    // them as 0.000, 0.000 and 0.
    ToolRecord e6 = TypedTool("E6", ToolTypeEndMill, 3, 0);
    e6.dia1 = 6;
    e6.len1 = 30;
    e6.maxRpm = 24000;
    e6.defaultS = 18000;
    e6.defaultF = 1200;
    // The plain export rounds this to a whole number: 12.6 becomes 13.
    e6.useTime = 12.6;
    e6.SW_ae = 2.4;
    e6.SW_zp = 1.5;
    e6.SW_zf = 3;
    e6.SW_fm = 1200;
    e6.SW_fz = 300;
    e6.SW_zw = 5;
    e6.SW_ab = 2;
    e6.pressure = 9; // not exported
    ToolRecord ball = TypedTool("Ball 3.175", ToolTypeBallNose, 7, -1);
    ball.dia1 = 3.175;
    ball.len1 = 12.5;
    ball.dia2 = 3.175;
    ball.len2 = 8.25;
    ball.maxRpm = 30000;
    ball.defaultS = 20000.5;
    ball.defaultF = 800;
    ball.maxLife = 120.4;
    ball.useTime = 0.5;
    ball.SW_ae = 0.8;
    ball.SW_zp = 0.5;
    ball.SW_zf = 0.6;
    ball.SW_fm = 900.5;
    ball.SW_fz = 150;
    ball.SW_zw = 2.5;
    ball.SW_ab = 1.25;
    ToolTable table;
    // Inserted out of order: the export follows the table's order.
    table.InsertOrReplace(ball);
    table.InsertOrReplace(e6);
    return table;
}

// The two diameters and two lengths all differ, so columns mixed up among them cannot pass as
// equal.
ToolTable PlasmaTable()
{
    ToolRecord steel = TypedTool("Steel 3mm", ToolTypeBeamJet, 1, 0);
    steel.dia1 = 1.5;
    steel.dia2 = 3;
    steel.len1 = 3.8;
    steel.len2 = 0.5;
    steel.defaultS = 45;
    steel.defaultF = 2500;
    steel.maxLife = 120;
    steel.useTime = 33.3;
    ToolTable table;
    table.InsertOrReplace(steel);
    return table;
}

ToolTable WaterjetTable()
{
    ToolRecord steel = TypedTool("Steel 10", ToolTypeBeamJet, 2, 0);
    steel.defaultS = 350;
    steel.defaultF = 150;
    steel.maxLife = 60;
    steel.useTime = 5;
    steel.dia1 = 0.9; // not in this set
    ToolTable table;
    table.InsertOrReplace(steel);
    return table;
}

// The first name holds a semicolon and quotes and the second a line break, so both need quoting;
// the percent sign and apostrophes of the third do not. By the rule tested in
// OnlyNamesThatNeedItAreQuoted the first becomes "Cutter; ""fine""".
ToolTable QuotedNamesTable()
{
    ToolTable table;
    ToolRecord cutter = TypedTool("Cutter; \"fine\"", ToolTypeEndMill, 1, 0);
    cutter.dia1 = 2;
    ToolRecord lines = TypedTool("two\nlines", ToolTypeDrill, 2, 0);
    lines.dia1 = 5;
    ToolRecord plain = TypedTool("50% 'plain'", ToolTypeVTip, 4, 0);
    plain.dia1 = 1;
    for (const ToolRecord& t : {cutter, lines, plain}) table.InsertOrReplace(t);
    return table;
}

} // namespace

TEST(ToolCsvExportTest, EachColumnSetMatchesItsGoldenFile)
{
    struct Case {
        const char* golden;
        ToolTable table;
        ToolCsvMode mode;
        int machineType;
        // The decimal separator, not the one between fields: with '.' a diameter of 6 is written
        // as 6.000 between semicolons.
        char32_t separator;
    };
    // The empty tables have golden files too, one for each mode, which fixes what an export
    // without tools contains.
    const std::vector<Case> cases = {
        {"plain.csv", MillTable(), ToolCsvMode::Plain, MachineTypeMilling, U'.'},
        {"smartwop.csv", MillTable(), ToolCsvMode::SmartWop, MachineTypeMilling, U'.'},
        {"estlcam.csv", MillTable(), ToolCsvMode::EstlCam, MachineTypeMilling, U'.'},
        {"plasma-plain.csv", PlasmaTable(), ToolCsvMode::Plain, MachineTypePlasma, U'.'},
        {"plasma-estlcam.csv", PlasmaTable(), ToolCsvMode::EstlCam, MachineTypePlasma, U'.'},
        {"waterjet-smartwop.csv", WaterjetTable(), ToolCsvMode::SmartWop, MachineTypeWaterjet, U'.'},
        {"empty-plain.csv", ToolTable(), ToolCsvMode::Plain, MachineTypeMilling, U'.'},
        {"empty-smartwop.csv", ToolTable(), ToolCsvMode::SmartWop, MachineTypeMilling, U'.'},
        {"empty-estlcam.csv", ToolTable(), ToolCsvMode::EstlCam, MachineTypeMilling, U'.'},
        {"german-plain.csv", MillTable(), ToolCsvMode::Plain, MachineTypeMilling, U','},
        {"quoted-names.csv", QuotedNamesTable(), ToolCsvMode::Plain, MachineTypeMilling, U'.'},
    };
    // The texts must match byte for byte, line ends included. The fixed ExportTime keeps the
    // creation time in the preamble independent of the clock.
    for (const Case& c : cases)
        EXPECT_EQ(MakeToolCsv(c.table, c.mode, c.machineType, ExportTime(), c.separator), Golden(c.golden))
            << c.golden;

    // The row as the operator's spreadsheet sees it, and the preamble's end.
    const std::string plain = Golden("plain.csv");
    // The \r\n on both sides makes this match a whole row, not a part of a longer one. It looks at
    // the golden file, which the loop above has already compared with the export.
    EXPECT_NE(plain.find("\r\nE6;1;3;0;6.000;30.000;0.000;0.000;24000;18000;1200;0;13\r\n"), std::string::npos);
    // The preamble ends with two lone \r, unlike the rows, which end with \r\n.
    EXPECT_NE(plain.find("(created 14:07:09 on 2024-03-05)\r\rName;"), std::string::npos);
}

TEST(ToolCsvExportTest, OnlyNamesThatNeedItAreQuoted)
{
    // A semicolon, a double quote, \n or \r makes a name quoted, and quotes inside it are doubled:
    // say "hi" becomes "say ""hi""". A comma does not count, as it does not divide fields, and an
    // empty name stays empty without quotes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"E6", "E6"},
        {"50% 'plain', D=6", "50% 'plain', D=6"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"", ""},
    };
    for (const auto& [name, field] : cases) EXPECT_EQ(CsvNameField(name), field) << name;
}

TEST(ToolCsvExportTest, WritingReplacesTheFileOrSaysWhyItCouldNot)
{
    TempDir folder;
    const std::string path = (folder.Path() / "tools.csv").string();
    folder.Write("tools.csv", "old contents");
    std::string error;
    ASSERT_TRUE(WriteToolCsv(path, "new;text\r\n", error)) << error;
    // The new text is shorter than the old, 10 characters against 12, so appending or writing over
    // the start without truncating would show here.
    EXPECT_EQ(folder.Read("tools.csv"), "new;text\r\n");

    // A folder that is a file: nothing is written, the reason names the path.
    folder.Write("plain-file", "x");
    // A path below a regular file cannot be created whatever rights the test runs with, which a
    // write-protected folder would not ensure.
    const std::string bad = (folder.Path() / "plain-file" / "tools.csv").string();
    EXPECT_FALSE(WriteToolCsv(bad, "a", error));
    EXPECT_NE(error.find("plain-file"), std::string::npos) << error;
    EXPECT_EQ(folder.Read("plain-file"), "x");
}
