// The start files checked before they are parsed: a ParameterTable.txt or Hotkeys.txt the
// program did not write (binary, empty, UTF-16 without its mark, no readable setting, cut
// short) is named to the operator, who ends the start (the file left as it was) or takes
// the defaults (the file kept beside, its readable settings kept).
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "core/StartFiles.h"

#include "ParaFileFixture.h"
#include "ScriptedQuestions.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const MainTables[] = {"ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",
                                  "MappingTable.txt",   "GuiSettings.txt",   "Users.txt"};
const std::string GoodTable = "Language=en\r\nMachineType=1\r\n";

class StartFilesTest : public ParameterFolderTest {
protected:
    void TearDown() override { CloseParameterFiles(); }
    // A later start over these files: every main table there, the two given as given.
    bool Start(const std::string& table, const std::string& hotkeys)
    {
        for (const char* name : MainTables) WriteParameterFile(name, "Language=en\r\n");
        WriteParameterFile("ParameterTable.txt", table);
        WriteParameterFile("Hotkeys.txt", hotkeys);
        const bool existed = OpenParameterFiles();
        EXPECT_TRUE(existed);
        const bool goesOn = ConfirmStartFiles(existed);
        CloseParameterFiles();
        return goesOn;
    }
    static std::vector<OperatorQuestion>& Asked() { return ScriptedQuestions::asked; }

    ScriptedQuestions questions_;
};

std::string Utf16WithoutMark(const std::string& text)
{
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string Binary()
{
    std::string bytes;
    for (int i = 0; i < 2048; ++i) bytes += static_cast<char>((i * 167 + 3) % 256);
    return bytes;
}

} // namespace

TEST_F(StartFilesTest, AFileTheProgramDidNotWriteIsNamedAndNothingIsWrittenBeforeTheOperatorChose)
{
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
        const char* reason;
        std::string kept; // what the file holds after the defaults were chosen
    } cases[] = {
        {"binary parameter table", "ParameterTable.txt", Binary(), "bytes that are not text", ""},
        {"empty parameter table", "ParameterTable.txt", "", "it is empty", ""},
        {"UTF-16 without its mark", "ParameterTable.txt", Utf16WithoutMark(GoodTable), "bytes that are not text", ""},
        {"no readable setting", "ParameterTable.txt", "just some words\r\nmore words\r\n", "no readable setting", ""},
        {"cut in half", "ParameterTable.txt", GoodTable + "MaxS=12", "\"MaxS=12\" has no end", GoodTable},
        {"binary hotkeys", "Hotkeys.txt", Binary(), "bytes that are not text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool table = std::string(c.name) == "ParameterTable.txt";
        const auto start = [&] { return Start(table ? c.bytes : GoodTable, table ? "" : c.bytes); };
        const std::filesystem::path kept = ParameterPath(std::string(c.name) + ".damaged");
        std::filesystem::remove(kept);

        // Ending the start leaves the file as it was.
        ScriptedQuestions::asked.clear();
        ScriptedQuestions::answers = {false};
        EXPECT_FALSE(start());
        ASSERT_EQ(Asked().size(), 1u);
        EXPECT_NE(Asked()[0].text.find(c.name), std::string::npos) << Asked()[0].text;
        EXPECT_NE(Asked()[0].text.find(c.reason), std::string::npos) << Asked()[0].text;
        EXPECT_EQ(ReadParameterFile(c.name), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(kept));

        // The defaults: the file kept beside, its readable settings taken; the next start
        // asks nothing once it holds settings (the start writes the defaults' into an
        // empty parameter table).
        ScriptedQuestions::asked.clear();
        ScriptedQuestions::answers = {true};
        EXPECT_TRUE(start());
        EXPECT_EQ(Asked().size(), 1u);
        EXPECT_EQ(ReadParameterFile(std::string(c.name) + ".damaged"), c.bytes);
        EXPECT_EQ(ReadParameterFile(c.name), c.kept);
        if (table && c.kept.empty()) continue;
        ScriptedQuestions::asked.clear();
        ASSERT_TRUE(OpenParameterFiles());
        EXPECT_TRUE(ConfirmStartFiles(true));
        EXPECT_TRUE(Asked().empty());
        CloseParameterFiles();
    }
}

TEST_F(StartFilesTest, FilesTheProgramWroteAskNothing)
{
    EXPECT_TRUE(Start(GoodTable, ""));
    EXPECT_TRUE(Start(GoodTable, "HK_File_Version=3\r\n"));
    // A UTF-16 file with its mark is read as text.
    EXPECT_TRUE(Start("\xFF\xFE" + Utf16WithoutMark(GoodTable), ""));
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt").substr(0, 2), "\xFF\xFE") << "and left as it was";
}
