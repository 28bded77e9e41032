/*
 * Runs the start-up import on prepared tables and compares the files with the text expected, byte
 * for byte. Sections that share a table change only their own keys in it, while a section with a
 * table of its own replaces the whole file. The import works on the open parameter files, and its
 * values reach the live objects only when LoadLiveObjects() parses the tables afterwards. Two
 * further tests cover a FIFO in the package's place and the length of a refusal's text.
 */
#include "users/ParameterPackage.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Replaces the one line `from` (without its ending) by `to`.
void ReplaceLine(std::string& text, const std::string& from, const std::string& to)
{
    // Matches whole lines only, so "LogLevel=5" does not hit "LogLevel=50". Behind the first line
    // the match starts at the line feed before it: in "A=1\r\nB=2\r\n" the search for "B=2" gives
    // 4, and the replacement starts at 5.
    const size_t at = text.rfind(from + "\r\n", 0) == 0 ? 0 : text.find("\n" + from + "\r\n");
    // Leaves this helper only; the calling test goes on, with its text unchanged.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at == 0 ? 0 : at + 1, from.size(), to);
}

// The start-up import of a package named on the command line, as it runs after the
// parameter files are open and before they are parsed.
class StartupImportTest : public PackageTest {
protected:
    // Works on the tables as they stand and resets nothing, so later imports in a test build on
    // the earlier ones.
    std::vector<std::string> Import(const std::string& package)
    {
        return ImportParameterPackage(packages_.Write("startup.ini", package).string());
    }

    TempDir packages_;
};

} // namespace

TEST_F(StartupImportTest, SharedTablesGetTheKeysSetTheOthersAreReplaced)
{
    LoadTableFixtures();
    const auto before = Tables();
    const auto problems = Import("[Offsets]\r\nOffsetG54_00=1.25\r\nCommentG54=Fixture plate\r\nNewKey=7\r\n"
                                 "[GuiParameters]\r\nLogLevel=2\r\nNcFilePath=/srv/nc\r\n"
                                 "doNotAnoy_01=1\r\nFullBackupDone=1\r\nScrambleKey=ABCDEFGHIJKLMNOP\r\n"
                                 "[Importfilter]\r\nDXF_ZTiefe=-9.0\r\n"
                                 "[ToolList]\r\nnumT_00=5.0\r\nnumTools=1\r\n"
                                 "[Hotkeys]\r\nHK_File_Version=3\r\nHK_Actnum_00=98\r\nHK_Type_00=3\r\nHK_Key_00=1\r\n");
    // One problem for each section with refused keys, however many keys it names; the three of
    // [GuiParameters] share one, in the package's order.
    ASSERT_EQ(problems.size(), 2u) << Joined(problems);
    EXPECT_NE(problems[0].find("[Offsets] may not set NewKey;"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("[GuiParameters] may not set doNotAnoy_01, FullBackupDone, ScrambleKey"),
              std::string::npos)
        << problems[1];

    // Keys of the package take the place of the table's, the rest stays.
    std::string parameters = before.at("ParameterTable.txt");
    // The expected text is the old table with single lines exchanged, so the comparison also
    // covers the order of the lines and the absence of NewKey.
    ReplaceLine(parameters, "OffsetG54_00=250.5", "OffsetG54_00=1.25");
    ReplaceLine(parameters, "CommentG54=Vice left", "CommentG54=Fixture plate");
    EXPECT_EQ(ReadFile(ParameterFolder() / "ParameterTable.txt"), parameters);
    // The installation's own choices are not the package's to make.
    std::string gui = before.at("GuiSettings.txt");
    ReplaceLine(gui, "LogLevel=5", "LogLevel=2");
    // The literal is split because "e" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    ReplaceLine(gui, "NcFilePath=/home/op/NC Programme/Gr\xC3\xB6\xC3\x9F"
                     "e",
                "NcFilePath=/srv/nc");
    ReplaceLine(gui, "DXF_ZTiefe=-1.5", "DXF_ZTiefe=-9.0");
    EXPECT_EQ(ReadFile(ParameterFolder() / "GuiSettings.txt"), gui);
    EXPECT_EQ(ReadFile(ParameterFolder() / "ToolTable.txt"), "numT_00=5.0\r\nnumTools=1\r\n");
    EXPECT_EQ(ReadFile(ParameterFolder() / "Hotkeys.txt"),
              "HK_File_Version=3\r\nHK_Actnum_00=98\r\nHK_Type_00=3\r\nHK_Key_00=1\r\n");
    // A table whose section the package does not carry stays as it was.
    EXPECT_EQ(ReadFile(ParameterFolder() / "VariableTable.txt"), before.at("VariableTable.txt"));

    // Parsed as the start-up does, the package's values are in force.
    LoadLiveObjects();
    EXPECT_EQ(TheMachineConfig.WorkOffsets[0].Get()[0], 1.25);
    EXPECT_EQ(TheMachineConfig.OffsetComments[0].Get(), "Fixture plate");
    EXPECT_EQ(TheGuiParameters.LogLevel, 2);
    EXPECT_FALSE(TheGuiParameters.FullBackupDone);
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(1));
    DxfImportParams dxf;
    dxf.LoadConfig(GuiSettingsFile);
    EXPECT_EQ(dxf.ZTiefe, -9.0);
    ToolRecord tool;
    ASSERT_TRUE(GlobalToolTable.GetFirst(tool));
    EXPECT_EQ(tool.numT, 5);
    HotkeyKey key;
    EXPECT_TRUE(TheHotkeys->GetKey(98, 0, key));
    EXPECT_FALSE(TheHotkeys->GetKey(97, 0, key)) << "the table's other assignments are gone";

    // A package that cannot be read changes nothing, and says so.
    const auto after = Tables();
    const auto unread = ImportParameterPackage((ParameterFolder() / "absent.ini").string());
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_NE(unread[0].find("absent.ini"), std::string::npos);
    EXPECT_EQ(Tables(), after);
}

TEST_F(StartupImportTest, TheConfigurationKeepsTheOffsetsAndTheEmbeddedFilesGoToTheFoldersSetBefore)
{
    WriteFile(ParameterFolder() / "ParameterTable.txt", "OffsetG54_00=12.5\r\nMachineType=1\r\n");
    // Closed and opened again so that the import starts from the file just written.
    CloseParameterFiles();
    OpenParameterFiles();
    const auto problems = Import("[MachineParameters]\r\nMacroDir=own/macros\r\nIconDir=own/icons\r\nMachineType=2\r\n"
                                 "[Macros]\r\nFilename=M3.txt\r\nNumLines=2\r\nM3 S1000\r\n\\[x]\r\n"
                                 "[Icons]\r\nFilename=a.png\r\nFilesize=2\r\n4142\r\n"
                                 "[UserVariables]\r\n#100=2.5\r\n\r\n#101=1.0\r\n");
    EXPECT_TRUE(problems.empty()) << Joined(problems);
    // The package's folders are for later use.
    EXPECT_EQ(MacroFolder(), ParameterFolder() / "own/macros");
    EXPECT_EQ(ReadFile(ParameterFolder() / "macros/M3.txt"), "M3 S1000\n[x]\n");
    EXPECT_EQ(ReadFile(ParameterFolder() / "icons/a.png"), "AB");
    EXPECT_FALSE(std::filesystem::exists(ParameterFolder() / "own"));
    // The offset's line stays, MachineType changes in its place and the two new keys go to the
    // end. TableLines=4 counts the lines behind it.
    EXPECT_EQ(ReadFile(ParameterFolder() / "ParameterTable.txt"),
              "TableLines=4\r\nOffsetG54_00=12.5\r\nMachineType=2\r\nMacroDir=own/macros\r\nIconDir=own/icons\r\n")
        << "a package without offsets keeps the machine's";
    EXPECT_EQ(ReadFile(ParameterFolder() / "VariableTable.txt"), "#100=2.5\r\n\r\n#101=1.0\r\n")
        << "every line of the section, empty ones too";
}

TEST_F(StartupImportTest, AFifoInThePackagesPlaceIsRefusedWithoutWaiting)
{
    const std::filesystem::path fifo = packages_.Path() / "package.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto tables = Tables();
    for (bool commandLine : {true, false}) {
        SCOPED_TRACE(commandLine ? "start-up import" : "dialog import");
        // Opening a FIFO for reading normally blocks until somebody opens it for writing. The
        // import runs in a thread of its own so that the test can limit the wait.
        auto import = std::async(std::launch::async, [&] {
            if (commandLine) return ImportParameterPackage(fifo.string());
            ParameterImport dialog;
            EXPECT_FALSE(dialog.ImportParameters(fifo.string(), AllParameterParts));
            return dialog.GetProblems();
        });
        if (import.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the import waits for a writer of the FIFO";
            // Without a writer the future's get() below would block for good, and the failure
            // would never be reported.
            const int writer = ::open(fifo.c_str(), O_WRONLY); // lets it go on
            if (writer >= 0) ::close(writer);
        }
        const std::vector<std::string> problems = import.get();
        ASSERT_EQ(problems.size(), 1u) << Joined(problems);
        EXPECT_NE(problems[0].find("could not be read"), std::string::npos) << problems[0];
    }
    EXPECT_EQ(Tables(), tables);
}

TEST_F(StartupImportTest, ALongRefusalNamesTheFirstKeysAndCountsTheOthers)
{
    // At most 20 keys are named and the rest counted: 25 keys leave 5, and 1234 leave 1234 - 20 =
    // 1,214, written with a thousands separator.
    const struct {
        int keys;
        const char* counted; // the end of the list
    } cases[] = {{20, "Stray19;"}, {25, "Stray19 … and 5 more;"}, {1234, "Stray19 … and 1,214 more;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each key twice: listed once, in the order met.
        std::string section;
        for (int k = 0; k < c.keys; ++k) section += "Stray" + std::to_string(k) + "=1\r\n";
        const std::vector<std::string> one = Import("[MachineParameters]\r\nMachineType=2\r\n" + section + section);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_NE(one[0].find("may not set Stray0, Stray1, Stray2,"), std::string::npos) << one[0];
        EXPECT_NE(one[0].find(c.counted), std::string::npos) << one[0];
        // Keeps the message readable for an operator even with more than a thousand refused keys.
        EXPECT_LT(one[0].size(), 1000u);
        EXPECT_NE(ReadFile(ParameterFolder() / "ParameterTable.txt").find("MachineType=2\r\n"), std::string::npos);
    }
}
