// The start files checked before they are parsed: a ParameterTable.txt or Hotkeys.txt the
// program did not write (binary, empty, UTF-16 without its mark, no readable setting, cut
// short, also after a whole line) is named to the operator, who ends the start (the file
// left as it was) or takes the defaults (the file kept beside, every earlier copy too, its
// readable settings kept; a Hotkeys.txt without a hotkey left takes a new installation's).
#include "core/Folders.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "core/StartFiles.h"

#include "ParaFileFixture.h"
#include "ScopedEnv.h"
#include "ScriptedQuestions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const MainTableNames[] = {"ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",
                                  "MappingTable.txt",   "GuiSettings.txt",   "Users.txt"};
const std::string GoodTable = "Language=en\r\nMachineType=1\r\n";

class StartFilesTest : public ParameterFolderTest {
protected:
    void TearDown() override { CloseParameterFiles(); }
    // A later start over these files: every main table there, the two given as given.
    bool Start(const std::string& table, const std::string& hotkeys)
    {
        for (const char* name : MainTableNames) WriteParameterFile(name, "Language=en\r\n");
        WriteParameterFile("ParameterTable.txt", table);
        WriteParameterFile("Hotkeys.txt", hotkeys);
        const bool existed = OpenParameterFiles();
        EXPECT_TRUE(existed);
        const bool goesOn = ConfirmStartFiles(existed);
        CloseParameterFiles();
        return goesOn;
    }
    static std::vector<OperatorQuestion>& Asked() { return ScriptedQuestions::asked; }
    // The files as they stand start without a question.
    void ExpectTheNextStartAsksNothing()
    {
        ScriptedQuestions::asked.clear();
        ASSERT_TRUE(OpenParameterFiles());
        EXPECT_TRUE(ConfirmStartFiles(true));
        EXPECT_TRUE(Asked().empty());
        CloseParameterFiles();
    }

    ScriptedQuestions questions_;
    // The sets' hotkey file as the sources hold it: a build without the window makes no
    // resources folder.
    ScopedEnv resources_{"CORVANTO_RESOURCES", std::string(CORVANTO_SOURCE_RESOURCES)};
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

// The settings of the sets' hotkey file as a new installation's Hotkeys.txt holds them.
std::string NewInstallationHotkeys()
{
    std::ifstream in(GetResourceSubDir("defaults") + "/Hotkeys.txt", std::ios::binary);
    std::string settings;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != ';') settings += line + "\r\n";
    }
    return settings;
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
        {"binary hotkeys", "Hotkeys.txt", Binary(), "bytes that are not text", NewInstallationHotkeys()},
        {"hotkeys cut after their version", "Hotkeys.txt", "HK_File_Version=3\r\nHK_Act", "\"HK_Act\" has no end",
         NewInstallationHotkeys()},
        {"hotkeys cut in an entry", "Hotkeys.txt", "HK_File_Version=3\r\nHK_Actnum_00=4\r\nHK_Type_0",
         "\"HK_Type_0\" has no end", "HK_File_Version=3\r\nHK_Actnum_00=4\r\n"},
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
        // The parameter table's saves begin with the count of its lines.
        const std::string lines = std::to_string(std::count(c.kept.begin(), c.kept.end(), '\n'));
        EXPECT_EQ(ReadParameterFile(c.name), table ? "TableLines=" + lines + "\r\n" + c.kept : c.kept);
        if (table && c.kept.empty()) continue;
        ExpectTheNextStartAsksNothing();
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

TEST_F(StartFilesTest, ANewInstallationsHotkeysAreTheSetsOwn)
{
    const std::string hotkeys = NewInstallationHotkeys();
    EXPECT_EQ(std::count(hotkeys.begin(), hotkeys.end(), '\n'), 46) << hotkeys;
    EXPECT_EQ(hotkeys.rfind("HK_File_Version=3\r\n", 0), 0u) << hotkeys;
}

TEST_F(StartFilesTest, ATableCutAfterAWholeLineIsAskedAboutAndOneTheProgramWroteWholeIsNot)
{
    // A table as the program writes it, with as many lines as a machine's.
    for (const char* name : MainTableNames) WriteParameterFile(name, "Language=en\r\n");
    WriteParameterFile("ParameterTable.txt", "");
    WriteParameterFile("Hotkeys.txt", "");
    ASSERT_TRUE(OpenParameterFiles());
    for (int n = 0; n < 40; ++n) SetParaIntAt(ParameterTableFile, "Resolution", n, 1000 + n);
    ASSERT_TRUE(ParameterTableFile.Write());
    CloseParameterFiles();
    const std::string whole = ReadParameterFile("ParameterTable.txt");
    ASSERT_EQ(whole.rfind("TableLines=40\r\n", 0), 0u) << whole;

    // Whole, and with a line an operator added: nothing asked, and no line of its own seen.
    for (const std::string& table : {whole, whole + "MaxS=12000\r\n"}) {
        WriteParameterFile("ParameterTable.txt", table);
        Asked().clear();
        ASSERT_TRUE(OpenParameterFiles());
        EXPECT_TRUE(ConfirmStartFiles(true));
        EXPECT_TRUE(Asked().empty());
        std::string value;
        EXPECT_FALSE(ParameterTableFile.GetValue("TableLines", value));
        EXPECT_EQ(ParameterTableFile.GetLine(0), "Resolution_00=1000");
        CloseParameterFiles();
    }

    // Cut after its 20th line: named, and No leaves it as it was.
    const std::string cut = whole.substr(0, whole.find("Resolution_20="));
    ScriptedQuestions::asked.clear();
    ScriptedQuestions::answers = {false};
    EXPECT_FALSE(Start(cut, ""));
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_NE(Asked()[0].text.find("it holds 20 of the 40 lines the program wrote"), std::string::npos)
        << Asked()[0].text;
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt"), cut);
    // Yes: its lines taken and written whole again; the next start asks nothing.
    ScriptedQuestions::asked.clear();
    ScriptedQuestions::answers = {true};
    EXPECT_TRUE(Start(cut, ""));
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt.damaged"), cut);
    const std::string taken = ReadParameterFile("ParameterTable.txt");
    EXPECT_EQ(taken.rfind("TableLines=20\r\nResolution_00=1000\r\n", 0), 0u) << taken;
    ExpectTheNextStartAsksNothing();
}

TEST_F(StartFilesTest, YesKeepsEveryEarlierCopyOfADamagedFile)
{
    const std::string damaged[] = {GoodTable + "MaxS=1", GoodTable + "MaxS=2", GoodTable + "MaxS=3"};
    WriteParameterFile("ParameterTable.txt.damaged.2", "an earlier copy of the operator's own");
    for (const std::string& table : damaged) {
        ScriptedQuestions::answers = {true};
        EXPECT_TRUE(Start(table, ""));
    }
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt.damaged"), damaged[0]);
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt.damaged.2"), "an earlier copy of the operator's own");
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt.damaged.3"), damaged[1]);
    EXPECT_EQ(ReadParameterFile("ParameterTable.txt.damaged.4"), damaged[2]);
    ASSERT_EQ(Asked().size(), 3u);
    EXPECT_NE(Asked()[2].text.find("ParameterTable.txt.damaged.4"), std::string::npos) << Asked()[2].text;
}

// A data folder that holds a table of an earlier start is no first start, whatever else is
// missing: a missing main table is named and asked about, and nothing is written before the
// answer (No ends the start with the folder as it was; Yes leaves the making to the open
// that follows). A folder of a first start, or of one ended early (its tables made but
// empty), is a first start again, and one with every table there asks nothing.
TEST_F(StartFilesTest, AMissingTableBesideAnEarlierStartsIsAskedAboutAndIsNoFirstStart)
{
    struct Case {
        const char* name;
        std::vector<std::string> present; // with a setting; the others are absent
        bool madeEmpty;                   // the absent ones are there, empty
        bool earlier;
        std::vector<std::string> missing;
    };
    const std::vector<std::string> all(std::begin(MainTableNames), std::end(MainTableNames));
    const auto without = [&all](const std::string& gone) {
        std::vector<std::string> rest;
        for (const std::string& name : all)
            if (name != gone) rest.push_back(name);
        return rest;
    };
    const Case cases[] = {
        {"an empty folder", {}, false, false, all},
        {"a first start ended early", {}, true, false, {}},
        {"every table", all, false, true, {}},
        {"GuiSettings.txt gone", without("GuiSettings.txt"), false, true, {"GuiSettings.txt"}},
        {"Users.txt gone", without("Users.txt"), false, true, {"Users.txt"}},
        {"only the parameter table left", {"ParameterTable.txt"}, false, true, without("ParameterTable.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(GetParameterDir());
        std::filesystem::create_directories(GetParameterDir());
        for (const std::string& name : all) {
            const bool present = std::find(c.present.begin(), c.present.end(), name) != c.present.end();
            if (present || c.madeEmpty) WriteParameterFile(name, present ? GoodTable : std::string());
        }
        const MainTables found = FindMainTables();
        EXPECT_EQ(found.earlierStart, c.earlier);
        if (c.earlier) {
            EXPECT_EQ(found.missing, c.missing);
        }
        const bool asks = c.earlier && !c.missing.empty();
        std::vector<std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(GetParameterDir()))
            before.push_back(entry.path().filename().string());
        for (const bool yes : {false, true}) {
            Asked().clear();
            if (asks) ScriptedQuestions::answers.push_back(yes);
            EXPECT_EQ(ConfirmMissingTables(found), yes || !asks);
            ASSERT_EQ(Asked().size(), asks ? 1u : 0u);
            if (asks) {
                EXPECT_EQ(Asked()[0].caption, "Missing tables");
                for (const std::string& name : c.missing)
                    EXPECT_NE(Asked()[0].text.find("\n" + name), std::string::npos) << Asked()[0].text;
                const bool users = std::find(c.missing.begin(), c.missing.end(), "Users.txt") != c.missing.end();
                EXPECT_EQ(Asked()[0].text.find("stay locked") != std::string::npos, users) << Asked()[0].text;
            }
            std::vector<std::string> after;
            for (const auto& entry : std::filesystem::directory_iterator(GetParameterDir()))
                after.push_back(entry.path().filename().string());
            EXPECT_EQ(after.size(), before.size()) << "nothing is made before the open";
        }
    }
}
