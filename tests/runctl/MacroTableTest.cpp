// The macro table and macro files: names and default descriptions, the "#LABEL" of a
// file's first line, user macros found without regard to case with their icons, and
// writing a macro file.
#include "runctl/MacroTable.h"

#include "core/Folders.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test its own data root. The macro and icon folders are set through free functions and
// outlive the fixture, so they are reset both before and after a test; one test points the macro
// folder elsewhere.
class MacroTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetMacroDir("");
        SetIconDir("");
    }
    void TearDown() override
    {
        SetMacroDir("");
        SetIconDir("");
    }
    void WriteMacro(const std::string& name, const std::string& text) { root.Write("macros/" + name, text); }

    TempDataRoot root;
};

TEST_F(MacroTableTest, NamesAndDefaultDescriptions)
{
    // The user macros begin at table index 36, so index 42 is number 42 - 36 + 1 = 7, "User07".
    // The last is 55; an index outside the table gives an empty name.
    EXPECT_EQ(GetMacroFileName(0), "M3");
    EXPECT_EQ(GetMacroFileName(19), "G74");
    EXPECT_EQ(GetMacroFileName(35), "PrgResume");
    EXPECT_EQ(GetMacroFileName(36), "User01");
    EXPECT_EQ(GetMacroFileName(42), "User07");
    EXPECT_EQ(GetMacroFileName(55), "User20");
    EXPECT_EQ(GetMacroFileName(56), "");
    EXPECT_EQ(GetMacroFileName(-1), "");

    // No files: the defaults.
    EXPECT_EQ(GetMacroDescription(19), "Homing");
    EXPECT_EQ(GetMacroDescription(30), "Machine/Software startup");
    EXPECT_EQ(GetMacroDescription(42), "User defined macro #7");
    // This function counts the user macros alone, from 0: its index 6 is table index 42.
    EXPECT_EQ(GetUserMacroName(0), "User defined macro #1");
    EXPECT_EQ(GetUserMacroName(19), "User defined macro #20");
    EXPECT_FALSE(UserMacroExists(6));
}

TEST_F(MacroTableTest, LabelOfTheFirstLine)
{
    // Quotes are removed only as a pair, and a label with nothing left in it falls back to the
    // default name. The Windows-1252 bytes F6 and DF come back as UTF-8, two bytes each. The
    // literals are split before the "e" because it is a hex digit and would otherwise be read as
    // part of the escape.
    const struct {
        const char* name;
        const char* file;
        const char* shown;
    } cases[] = {
        {"quoted name", "#LABEL \"Probe Z\"\n%\nG0 Z5\n", "Probe Z"},
        {"plain name", "#LABEL Probe Z\n", "Probe Z"},
        {"blanks around, CR LF", "#LABEL   Probe Z  \r\nG0\r\n", "Probe Z"},
        {"text before the marker", "(macro) #LABEL Probe Z\n", "Probe Z"},
        {"quote at the start only", "#LABEL \"Probe Z\n", "\"Probe Z"},
        {"quote at the end only", "#LABEL Probe Z\"\n", "Probe Z\""},
        {"two quotes only", "#LABEL \"\"\n", "User defined macro #1"},
        {"a single quote", "#LABEL \"\n", "User defined macro #1"},
        {"no marker", "G0 X1\n", "User defined macro #1"},
        {"marker on the second line", "%\n#LABEL Probe Z\n", "User defined macro #1"},
        {"empty file", "", "User defined macro #1"},
        {"byte order mark", "\xEF\xBB\xBF#LABEL Probe Z\n", "Probe Z"},
        {"Windows-1252", "#LABEL Gr\xF6\xDF" "e\n", "Gr\xC3\xB6\xC3\x9F" "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so the name must be read anew on every call.
        WriteMacro("User01.txt", c.file);
        EXPECT_EQ(GetUserMacroName(0), c.shown);
        // The file alone decides: a macro without a label, or even an empty file, still exists.
        EXPECT_TRUE(UserMacroExists(0));
    }
    WriteMacro("M3.txt", "#LABEL Spindle right\n");
    EXPECT_EQ(GetMacroDescription(0), "Spindle right");
}

TEST_F(MacroTableTest, UserMacrosAreFoundWithoutRegardToCaseWithTheirIcons)
{
    WriteMacro("User01.txt", "#LABEL First\n");
    // Differs from the name in the table in both stem and extension, so an exact comparison would
    // miss it on a file system that respects case.
    WriteMacro("user03.TXT", "#LABEL Third\n");
    WriteMacro("User07.txt", "G0 X1\n");
    root.Write("icons/User01.png", "not really a picture");
    root.Write("icons/User02.png", "an icon without a macro");

    // Files 1, 3 and 7 give the indexes 0, 2 and 6 in ascending order, with the gaps left out. The
    // icon of User02 adds no item because it has no macro.
    const std::vector<UserMacroItem> items = ListUserMacros();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].index, 0);
    EXPECT_EQ(items[0].name, "First");
    EXPECT_EQ(items[0].iconPath, (root.Path() / "icons" / "User01.png").string());
    EXPECT_EQ(items[1].index, 2);
    EXPECT_EQ(items[1].name, "Third");
    EXPECT_EQ(items[1].iconPath, "");
    EXPECT_EQ(items[2].index, 6);
    EXPECT_EQ(items[2].name, "User defined macro #7");
    // An existing file is returned as it is spelled on disk, so writing to that path replaces it
    // and adds no second file. Without a match the requested name is used as it stands.
    EXPECT_EQ(MacroFilePath(GetMacroDir(), "User03.txt"), (root.Path() / "macros" / "user03.TXT").string());
    EXPECT_EQ(MacroFilePath(GetMacroDir(), "User04.txt"), (root.Path() / "macros" / "User04.txt").string());

    // The folder is the configured one.
    SetMacroDir((root.Path() / "other").string());
    // The folder "other" was never created; a missing folder gives an empty list.
    EXPECT_TRUE(ListUserMacros().empty());
}

TEST_F(MacroTableTest, WritingAMacroFile)
{
    const std::string path = (root.Path() / "macros" / "User05.txt").string();
    // WriteMacroFile does not create the folder, as the "missing" path further down shows, so it
    // has to exist first.
    fs::create_directories(root.Path() / "macros");
    ASSERT_TRUE(WriteMacroFile(path, "#LABEL Five\nG0 X5\n"));
    EXPECT_EQ(root.Read("macros/User05.txt"), "#LABEL Five\nG0 X5\n");
    EXPECT_EQ(GetUserMacroName(4), "Five");
    // Shorter than the first text, so any rest of the old content would show in the comparison.
    ASSERT_TRUE(WriteMacroFile(path, "G0 X6\n"));
    EXPECT_EQ(root.Read("macros/User05.txt"), "G0 X6\n") << "replaced as a whole";

    std::string error;
    EXPECT_FALSE(WriteMacroFile((root.Path() / "missing" / "User05.txt").string(), "G0\n", &error));
    EXPECT_FALSE(error.empty());
    // A folder in the way of the file: the write fails and the folder stays.
    fs::create_directories(root.Path() / "macros" / "User06.txt" / "inside");
    // The folder holds another folder, so it cannot simply be replaced by a file of that name.
    EXPECT_FALSE(WriteMacroFile((root.Path() / "macros" / "User06.txt").string(), "G0\n"));
    EXPECT_TRUE(fs::is_directory(root.Path() / "macros" / "User06.txt" / "inside"));
    // Runs after both successful and failed writes, so it covers the cleanup in either case.
    for (const auto& entry : fs::directory_iterator(root.Path() / "macros"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";
}

} // namespace
