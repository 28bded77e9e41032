// The lead-screw map as a CSV file: what is written with and without the backward column,
// reading it back, what reading skips, the user's decimal comma, and failures that name
// the file.

#include "hwsetup/SpindleMapCsv.h"

#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "machine/SpindleMapping.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Tables are written to text or a file, read back, and compared as plain lists of points.
// CsvPointsOf turns a table into such a list, and CsvSeparatorScope sets the decimal separator,
// which is global state, for the length of a block. Reading replaces the table's content and
// reports whether a backward value differed from its forward value.
struct CsvPoint {
    double nominal, forward, backward;
    bool operator==(const CsvPoint&) const = default;
};

// Keeps the table's own order, so comparing two lists also checks the sorting. An empty table
// gives an empty list.
std::vector<CsvPoint> CsvPointsOf(const SpindleMapping& table)
{
    std::vector<CsvPoint> points;
    for (int i = 0; i < table.GetNumPoints(); ++i) {
        SpindleMappingPoint p;
        table.GetPoint(i, p);
        points.push_back({p.drivePos, p.dispPosForw, p.dispPosBack});
    }
    return points;
}

// Restores the separator in the destructor, so it is also put back when a failed ASSERT leaves the
// test early.
class CsvSeparatorScope {
public:
    // The old separator is read in the initializer, before the body replaces it.
    explicit CsvSeparatorScope(char32_t c) : old_(GetDecimalSeparator()) { SetDecimalSeparator(c); }
    ~CsvSeparatorScope() { SetDecimalSeparator(old_); }

private:
    char32_t old_;
};

// Only the middle point has different forward and backward values; without it, reading this table
// back would report no backward column.
SpindleMapping ThreePoints()
{
    SpindleMapping table;
    table.AddPoint(0, 0, 0);
    table.AddPoint(50, 50.02, 50.05);
    table.AddPoint(100, 100, 100);
    return table;
}

TEST(SpindleMapCsv, RoundTripsTheThreePointTable)
{
    const SpindleMapping table = ThreePoints();
    for (char32_t separator : {U'.', U','}) {
        // The user's decimal comma never reaches the file.
        CsvSeparatorScope scope(separator);
        EXPECT_EQ(FormatSpindleMapCsv(table, true), "0.0;0.0;0.0\n50.0;50.02;50.05\n100.0;100.0;100.0\n");
        EXPECT_EQ(FormatSpindleMapCsv(table, false), "0.0;0.0\n50.0;50.02\n100.0;100.0\n");
    }
    {
        // Nor the parameter file of the maps.
        CsvSeparatorScope scope(U',');
        TempDataRoot root;
        ParaFile file{ParaFile::KeyFile};
        ASSERT_TRUE(file.Create((root.Path() / "SpindleMapping.txt").string()));
        table.WriteToParaFile(0, file);
        ASSERT_TRUE(file.Write());
        // The suffix counts points from 0, so _01 is the middle point.
        EXPECT_NE(root.Read("SpindleMapping.txt").find("Axis0DispPosForw_01=50.02\r\n"), std::string::npos);
    }
    SpindleMapping read;
    // Switched on beforehand so that the reset done by reading becomes visible.
    read.EnableMapping(true);
    EXPECT_TRUE(ParseSpindleMapCsv(FormatSpindleMapCsv(table, true), read));
    EXPECT_EQ(CsvPointsOf(read), CsvPointsOf(table));
    EXPECT_FALSE(read.IsMappingEnabled()) << "an import starts from a reset table";
    // Without the third column the forward value serves for both directions, so the middle point
    // comes back with 50.02 instead of 50.05.
    EXPECT_FALSE(ParseSpindleMapCsv(FormatSpindleMapCsv(table, false), read));
    EXPECT_EQ(CsvPointsOf(read), (std::vector<CsvPoint>{{0, 0, 0}, {50, 50.02, 50.02}, {100, 100, 100}}));
}

TEST(SpindleMapCsv, ReadingSkipsWhatIsNoPointAndSortsThePoints)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<CsvPoint> points;
        bool backward;
    };
    // A third field counts as a backward column only if it differs from the second on some line. A
    // space before a number is accepted, one behind it makes the line invalid. A text without a
    // valid point leaves the table empty.
    const std::vector<Case> cases = {
        {"header and empty lines", "Nominal;Forward\n\n1;1.01\r\n\n2;2.02", {{1, 1.01, 1.01}, {2, 2.02, 2.02}}, false},
        {"descending, CR line ends", "2;2.02;2.05\r1;1.01;1.01\r", {{1, 1.01, 1.01}, {2, 2.02, 2.05}}, true},
        {"third equal to second", "1;1.01;1.01\n2;2.02;2.02\n", {{1, 1.01, 1.01}, {2, 2.02, 2.02}}, false},
        {"trailing semicolon: no third field", "1;1.01;\n", {{1, 1.01, 1.01}}, false},
        {"fields after the third ignored", "1;1.01;1.03;x;9\n", {{1, 1.01, 1.03}}, true},
        {"OVFL skipped", "OVFL;1\n-OVFL;2;2\n3;3\n", {{3, 3, 3}}, false},
        {"decimal comma in a point locale", "10,5;10,6\n", {}, false},
        {"one field, spaces, nan", "5\n 6;7\n6 ;7\nnan;1\n", {{6, 7, 7}}, false},
        {"byte-order mark", "\xEF\xBB\xBF" "1;2\n", {{1, 2, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts filled, so that points left over from before the reading would show up.
        SpindleMapping table = ThreePoints();
        EXPECT_EQ(ParseSpindleMapCsv(c.text, table), c.backward);
        EXPECT_EQ(CsvPointsOf(table), c.points);
    }
    // With the comma set, both notations are read: 10,5 as well as 11.5.
    CsvSeparatorScope comma(U',');
    SpindleMapping table;
    ParseSpindleMapCsv("10,5;10,6\n11.5;11.6\n", table);
    EXPECT_EQ(CsvPointsOf(table), (std::vector<CsvPoint>{{10.5, 10.6, 10.6}, {11.5, 11.6, 11.6}}));
}

TEST(SpindleMapCsv, FieldsAndOverflow)
{
    std::string line = "1.5;x;3";
    double value = 0;
    EXPECT_TRUE(ReadCsvField(line, value));
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(line, "x;3");
    // A field that is no number returns false but is still removed together with its semicolon, so
    // the next call goes on with the following field.
    EXPECT_FALSE(ReadCsvField(line, value));
    EXPECT_EQ(line, "3");
    EXPECT_TRUE(ReadCsvField(line, value));
    EXPECT_EQ(line, "");
    std::string out;
    AppendCsvField(out, -3.1234567891);
    AppendCsvField(out, 0.25);
    AppendCsvField(out, 5e9);
    // The separator is put in front of a field when the text is not empty, so none trails. The
    // first number is cut to nine decimals, while 0.25 gets no padding.
    EXPECT_EQ(out, "-3.123456789;0.25;OVFL");
    // A nominal beyond the range is written OVFL, and that line is skipped on reading.
    SpindleMapping table;
    table.AddPoint(1, 1, 1);
    table.AddPoint(5e9, 5e9, 5e9);
    SpindleMapping read;
    ParseSpindleMapCsv(FormatSpindleMapCsv(table, false), read);
    EXPECT_EQ(CsvPointsOf(read), (std::vector<CsvPoint>{{1, 1, 1}}));
}

TEST(SpindleMapCsv, FileFailuresNameTheFileAndChangeNothing)
{
    TempDir dir;
    const std::string path = (dir.Path() / "map.csv").string();
    SpindleMapping table = ThreePoints();
    std::string error;
    // An ASSERT, because the import below needs this file.
    ASSERT_TRUE(ExportSpindleMapCsv(path, table, true, error)) << error;
    SpindleMapping read;
    bool backward = false;
    ASSERT_TRUE(ImportSpindleMapCsv(path, read, backward, error));
    EXPECT_TRUE(backward);
    EXPECT_EQ(CsvPointsOf(read), CsvPointsOf(table));

    // The folder does not exist, so opening the file fails for reading and for writing alike.
    const std::string missing = (dir.Path() / "none" / "map.csv").string();
    EXPECT_FALSE(ImportSpindleMapCsv(missing, read, backward, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // The table still holds the points of the successful import, so the failure must be noticed
    // before the table is reset.
    EXPECT_EQ(CsvPointsOf(read), CsvPointsOf(table)) << "a failed import leaves the table";
    // Cleared so that the path left by the failed import cannot satisfy the check after the
    // export.
    error.clear();
    EXPECT_FALSE(ExportSpindleMapCsv(missing, table, true, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
