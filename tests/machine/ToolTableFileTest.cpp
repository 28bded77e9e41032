// "ToolTable.txt": reading, writing and what survives a round trip.
#include "machine/ToolTable.h"

#include "core/Folders.h"
#include "core/ParaFile.h"

#include "ChildRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace {

// Checks how a ToolTable is read from a key file and written back. The fixture gives each test its
// own data root; Load writes the given bytes there and opens them as a ParaFile, Read fills the
// table from it, and Write puts the records back. The results are checked twice over, as records
// in the table and as raw bytes on disk. The later tests give record counts and indices up to the
// largest int and require that reading still ends.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh parameter folder; `Load` puts a file into it and opens it as a key file.
class ToolTableFileTest : public testing::Test {
protected:
    // The folder is asked for at each call, so the path follows the data root that is in force
    // while the test runs.
    std::filesystem::path Path(const std::string& name) const
    {
        return std::filesystem::path(GetParameterDir()) / name;
    }
    void Load(ParaFile& file, const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(Path(name).parent_path());
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // on disk before Open reads them. Binary mode keeps "\r\n" and "\n" as given.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        // An assertion in a helper leaves only the helper; the test that called Load goes on after
        // a failure.
        ASSERT_TRUE(file.Open(name));
    }
    static std::string Golden() { return ReadAll(TestDataPath("machine/ToolTable.txt")); }

    // Declared before the key file, so the data root is set up first and goes away last.
    TempDataRoot root;
    ParaFile file{ParaFile::KeyFile};
};

} // namespace

TEST_F(ToolTableFileTest, GoldenFileRoundTripsByteForByte)
{
    const std::string golden = Golden();
    Load(file, "ToolTable.txt", golden);
    ToolTable table;
    table.Read(file);

    ASSERT_EQ(table.GetCount(), 3);
    const ToolRecord& endMill = table.GetAt(0);
    EXPECT_EQ(endMill.numT, 1);
    // The any-place record stands in front of place 4 of the same number, which fixes the indices
    // used below.
    EXPECT_EQ(endMill.numP, ToolRecord::AnyPlace);
    EXPECT_EQ(endMill.type, 1);
    EXPECT_EQ(endMill.len1, 42.5);
    EXPECT_EQ(endMill.useTime, 12.25);
    EXPECT_EQ(endMill.name, "End mill 6 mm, 2 flutes");
    EXPECT_EQ(endMill.material, "HSS=Co5") << "a value keeps its own equals signs";
    EXPECT_TRUE(endMill.overrideS);
    EXPECT_FALSE(endMill.overrideF);
    EXPECT_EQ(endMill.colour, 3);
    EXPECT_EQ(endMill.offset.z, -0.125);
    EXPECT_EQ(endMill.SW_zw, 3.0);
    EXPECT_EQ(endMill.direction.z, 1.0) << "the direction follows the orientation";

    const ToolRecord& tap = table.GetAt(1);
    EXPECT_EQ(tap.numT, 1);
    EXPECT_EQ(tap.numP, 4) << "a place behind the any-place record of the same number";
    EXPECT_TRUE(tap.overrideF);

    const ToolRecord& knife = table.GetAt(2);
    EXPECT_EQ(knife.numP, 12);
    EXPECT_EQ(knife.name, " Drag knife 45\u00b0 ") << "texts are taken unchanged";
    EXPECT_EQ(knife.len1, 0.123456789);
    EXPECT_EQ(knife.offset.x, -12.75);
    EXPECT_EQ(knife.altZaxis, 3);
    EXPECT_EQ(knife.toolOrient, 3);
    EXPECT_EQ(knife.direction.y, 1.0);
    EXPECT_FALSE(knife.used || knife.overrideEnabled);

    // Written back over itself, and into a new empty file.
    ASSERT_TRUE(table.Write(file));
    // Compared as raw bytes, so the order of the keys, the number format and the line ends must
    // all survive, not just the values.
    EXPECT_EQ(ReadAll(Path("ToolTable.txt")), golden);

    ParaFile copy(ParaFile::KeyFile);
    // False means here that there was no such file yet; the object is still usable, and the Write
    // below creates the file.
    EXPECT_FALSE(copy.Open("Copy.txt")) << "a new file";
    ASSERT_TRUE(table.Write(copy));
    EXPECT_EQ(ReadAll(Path("Copy.txt")), golden);
    // Write also saves, so no change is left pending in the key file.
    EXPECT_FALSE(copy.IsModified());
}

TEST_F(ToolTableFileTest, CountDecidesTheRecordsAndMissingKeysGiveDefaults)
{
    // The count asks for two records but only index 00 has keys. Index 01 is made of defaults,
    // tool 0 at place 0, and sorts in front of tool 5.
    Load(file, "ToolTable.txt", "numT_00=5.0\nnumP_00=1.0\nname_00=five\nnumTools=2\n");
    ToolTable table;
    table.InsertOrReplace(ToolRecord());  // replaced as a whole
    // Tool 9 is in neither record of the file, so it would show up if Read added to the old
    // contents.
    table.InsertOrReplace([] { ToolRecord r; r.numT = 9; return r; }());
    table.Read(file);

    ASSERT_EQ(table.GetCount(), 2);
    const ToolRecord& empty = table.GetAt(0);
    EXPECT_EQ(empty.numT, 0);
    EXPECT_EQ(empty.numP, 0);
    EXPECT_TRUE(empty.name.empty());
    EXPECT_EQ(empty.direction.z, 1.0) << "orientation 0 points along Z";
    EXPECT_EQ(table.GetAt(1).numT, 5);
    EXPECT_EQ(table.GetAt(1).name, "five");

    ParaFile none(ParaFile::KeyFile);
    Load(none, "Empty.txt", "numT_00=3.0\n");
    table.Read(none);
    EXPECT_EQ(table.GetCount(), 0) << "no count, no records";
}

TEST_F(ToolTableFileTest, NumbersAreReadLenientlyAndRecordsSorted)
{
    // Whole-number fields take the leading digits and drop a fraction, so "7abc" gives 7 and "2.9"
    // gives 2. The diameter is stricter: "1.5mm" gives 0, not 1.5.
    Load(file, "ToolTable.txt",
         "numT_00=7abc\nnumP_00=2.9\ntype_00= 4\ndia1_00=1.5mm\noverrideS_00=-3\ncolour_00=x\n"
         "toolOrient_00=7\n"
         "numT_01=2.0\nnumP_01=0.0\ndia1_01=1.0\n"
         "numT_02=2.0\nnumP_02=0.0\ndia1_02=9.0\n"
         "numTools=3\n");
    ToolTable table;
    table.Read(file);

    // Indices 01 and 02 both name tool 2 at place 0, so three stored records leave two. Tool 2
    // then stands before tool 7 although it was read later.
    ASSERT_EQ(table.GetCount(), 2) << "a later record of the same number and place replaces";
    EXPECT_EQ(table.GetAt(0).numT, 2);
    EXPECT_EQ(table.GetAt(0).dia1, 9.0);

    const ToolRecord& r = table.GetAt(1);
    EXPECT_EQ(r.numT, 7) << "leading digits";
    EXPECT_EQ(r.numP, 2);
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.dia1, 0.0) << "not a number as a whole";
    EXPECT_TRUE(r.overrideS) << "any non-zero value sets a flag";
    EXPECT_EQ(r.colour, 0);
    EXPECT_EQ(r.toolOrient, 7);
    EXPECT_EQ(std::tie(r.direction.x, r.direction.y, r.direction.z), std::make_tuple(0.0, 0.0, 0.0))
        << "an unknown orientation has no direction";
}

TEST_F(ToolTableFileTest, ShorterTableLeavesTheOldKeysOfHigherIndices)
{
    // Only numbers are stored, 1 to 5 at indices 00 to 04. The places default to 0, which is why
    // the removals below ask for place 0.
    std::string five;
    for (int i = 0; i < 5; ++i)
        five += "numT_0" + std::to_string(i) + "=" + std::to_string(i + 1) + ".0\r\n";
    five += "numTools=5\r\n";
    Load(file, "ToolTable.txt", five);
    ToolTable table;
    table.Read(file);
    ASSERT_EQ(table.GetCount(), 5);
    table.Remove(2, 0);
    table.Remove(4, 0);

    // Tools 1, 3 and 5 are left and take the indices 00 to 02. The keys of 03 and 04 are not
    // touched, so tool 5 is in the file twice, at 02 and at 04.
    ASSERT_TRUE(table.Write(file));
    const std::string saved = ReadAll(Path("ToolTable.txt"));
    EXPECT_NE(saved.find("numT_03=4.0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("numT_04=5.0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("numT_02=5.0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("numTools=3\r\n"), std::string::npos);

    ParaFile reread(ParaFile::KeyFile);
    ASSERT_TRUE(reread.Open("ToolTable.txt"));
    ToolTable back;
    back.Read(reread);
    // The count of 3 keeps the leftover keys from coming back as tools.
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetAt(2).numT, 5);
}

TEST_F(ToolTableFileTest, TheStoredCountReachesNoFurtherThanTheFile)
{
    // Two tools under a count as large as an int holds: the table is read at once, as with
    // the count the file would have had (records without keys are one empty tool).
    const std::string tools = "numT_00=5.0\r\nname_00=Drill 5\r\nnumT_01=7.0\r\nnumP_01=2.0\r\n";
    // With a count of 3 the records are tool 5, tool 7 and one without keys. Larger counts only
    // add more records without keys, all of them tool 0 at place 0, which replace one another, so
    // the result is again three.
    for (const char* count : {"2147483647", "20000000", "3"}) {
        SCOPED_TRACE(count);
        ParaFile table{ParaFile::KeyFile};
        Load(table, "ToolTable.txt", tools + "numTools=" + count + "\r\n");
        ToolTable read;
        read.Read(table);
        ASSERT_EQ(read.GetCount(), 3);
        EXPECT_EQ(read.GetAt(0).numT, 0);
        EXPECT_EQ(read.GetAt(1).numT, 5);
        EXPECT_EQ(read.GetAt(1).name, "Drill 5");
        EXPECT_EQ(read.GetAt(2).numT, 7);
        EXPECT_EQ(read.GetAt(2).numP, 2);
        table.Close();
    }
    // A record far down the file is still found.
    ParaFile far{ParaFile::KeyFile};
    // The index is written with at least two digits, so 499 simply takes three.
    Load(far, "ToolTable.txt", "numT_499=9.0\r\nnumTools=2147483647\r\n");
    ToolTable read;
    read.Read(far);
    // Only the finding is checked, not the position, since the empty tool 0 sorts in front.
    EXPECT_GE(read.FindIndex(9, ToolRecord::AnyPlace), 0);
}

TEST_F(ToolTableFileTest, RecordIndicesNearTheLargestIntCostNoMoreThanTheirKeys)
{
    // The expected count includes the empty tool in front. In the second case tool 3 is added to
    // it, while tool 4 at index 2147483647 is not read.
    const struct {
        const char* name;
        std::string bytes;
        int tools; // the empty tool of the indices without keys, and tool 3 where given
    } cases[] = {
        {"a stray key of index two thousand million", "T_2000000000=1\r\nnumTools=2147483647\r\n", 1},
        // Index 2147483647 lies at the count, not below it.
        {"a record at the last index below the largest count",
         "numT_2147483646=3.0\r\nname_2147483646=Last\r\nnumT_2147483647=4.0\r\nnumTools=2147483647\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParaFile table{ParaFile::KeyFile};
        Load(table, "ToolTable.txt", c.bytes);
        // In a child, ended at a limit that only a hang reaches.
        const ChildRunResult run = RunInChild(
            [&] {
                ToolTable read;
                read.Read(table);
                // The verdict travels as an exit code: 1 for a wrong count or a missing empty
                // tool, 2 for a wrong last record. The second record is looked at only where two
                // are expected.
                if (read.GetCount() != c.tools || read.GetAt(0).numT != 0) return 1;
                if (c.tools == 2 && (read.GetAt(1).numT != 3 || read.GetAt(1).name != "Last")) return 2;
                return 0;
            },
            std::chrono::seconds(120));
        // Asserted before the exit code, which is of interest only if the child ended by itself.
        ASSERT_TRUE(run.finished) << "the read did not end";
        EXPECT_EQ(run.exitCode, 0);
        table.Close();
    }
}
