/*
 * Imports packages that carry something they may not (a broken record, a file name outside the
 * folder, a foreign key, a folder setting that leads out) and checks that the valid rest still
 * takes effect. Import() builds a fresh data folder, sends one package down one of the two roads,
 * the start-up's ImportParameterPackage or the dialog's ParameterImport, and returns both folder
 * trees and the problems. Most checks compare such results or look for one table line. The folder
 * settings are also held outside the data folder's files, so tests that depend on them set them
 * before an import.
 */
#include "users/ParameterPackage.h"

#include "core/encryptions.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// One bad record with its surroundings. It is imported as before + bad + after and again as before
// + after; the two results must agree in everything but the problem.
struct Refusal {
    const char* what;
    std::string before; // sections ahead of the bad record, taken in both runs
    std::string bad;    // the bad record (with its heading)
    std::string after;  // sections behind it, taken in both runs
    const char* said;   // a part of the problem's text
};

// A package whose valid parts change the tables and the macro folder, around one bad
// record: the import takes the valid parts, refuses the record with a message, and leaves
// every file (in the data folder and outside it) as an import of the valid parts alone does.
class PackageRefusalTest : public PackageTest {
protected:
    // What an import leaves, from a data folder holding a macro, a link to a file outside
    // it in the macro folder, and the outside folder's file.
    struct Result {
        // Both maps go from a path relative to the folder, such as "macros/Good.txt", to the
        // file's content, so one comparison finds files added, lost and altered.
        std::map<std::string, std::string> data;
        std::map<std::string, std::string> outside;
        std::vector<std::string> problems;
    };

    // Runs one package down one road from the same starting state, so that two results differ only
    // through their packages. The trees are read after the import and after the tables are closed.
    Result Import(const std::string& package, bool commandLine)
    {
        MoveToEmptyRoot();
        WriteFile(MacroFolder() / "Keep.txt", "kept\n");
        // create_symlink throws when the name is taken, so the call relies on the empty root made
        // above. A write through this link would show up in the outside folder's tree.
        fs::create_symlink(outside_.Path() / "secret.txt", MacroFolder() / "Linked.txt");
        const std::string path = packages_.Write("package.ini", package).string();
        Result result;
        if (commandLine) {
            result.problems = ImportParameterPackage(path);
        } else {
            ParameterImport import;
            // The import succeeds even when it refuses a record: false is for a package that could
            // not be read or a call that selects nothing, while refusals are told by
            // GetProblems().
            EXPECT_TRUE(import.ImportParameters(path, AllParameterParts));
            result.problems = import.GetProblems();
        }
        CloseParameterFiles();
        result.data = FolderTree(ParameterFolder());
        result.outside = FolderTree(outside_.Path());
        return result;
    }

    void SetUp() override
    {
        PackageTest::SetUp();
        // Written once for the whole test and not for each import, so damage done by an early case
        // stays visible in the later ones.
        outside_.Write("secret.txt", "outside\n");
    }

    TempDir outside_;
    // The package lies apart from the data folder, otherwise it would turn up in the trees
    // compared.
    TempDir packages_;
};

const std::string Tools = "[ToolList]\r\nnumT_00=5.0\r\nnumP_00=-1.0\r\nname_00=Drill 5\r\nnumTools=1\r\n";
// The backslash ahead of "[" keeps the second line from being read as a heading that ends the
// record; the import takes it off again, so the file must hold "[kept]".
const std::string GoodMacro = "[Macros]\r\nFilename=Good.txt\r\nNumLines=2\r\nG0 X0\r\n\\[kept]\r\n";

// The count is text, so that a case can state a negative one or one that does not match the lines.
std::string Macro(const std::string& name, const std::string& count, const std::string& lines)
{
    return "[Macros]\r\nFilename=" + name + "\r\nNumLines=" + count + "\r\n" + lines;
}

// An icon's lines are hexadecimal, 64 digits or 32 bytes to a full line. A size of 70 therefore
// calls for three lines (32 + 32 + 6 bytes), and a record with one full line "ends after 1 of its
// 3 lines".
std::string Icon(const std::string& name, const std::string& size, const std::string& lines)
{
    return "[Icons]\r\nFilename=" + name + "\r\nFilesize=" + size + "\r\n" + lines;
}

} // namespace

TEST_F(PackageRefusalTest, ABadRecordIsRefusedWithAMessageAndChangesNothing)
{
    const std::string outsideFolder = outside_.Path().string();
    // The cases fall into four groups: records shorter than their count, names that are not plain
    // or that meet a link, counts out of range or absent, and headings that name no part. A short
    // record must stop at the next heading, so that the tools behind "lines past the section end"
    // are still taken. "link emptied" has a count of 0, which would delete an ordinary file, and
    // "negative count" names Keep.txt, whose content would show a change.
    const Refusal cases[] = {
        {"truncated record at the end", Tools + GoodMacro, Macro("M4.txt", "3", "G0 X1\r\nG0 X2\r\n"), "",
         "ends after 2 of its 3 lines"},
        {"lines past the section end", GoodMacro, Macro("M4.txt", "5", "G0 X1\r\n"), Tools,
         "ends after 1 of its 5 lines"},
        {"icon size past the end", Tools, Icon("Start.png", "70", std::string(64, 'A') + "\r\n"), GoodMacro,
         "ends after 1 of its 3 lines"},
        {"parent folder", Tools, Macro("../ParameterTable.txt", "1", "x\r\n"), GoodMacro, "no plain file name"},
        {"dot dot", Tools, Macro("..", "1", "x\r\n"), GoodMacro, "no plain file name"},
        {"absolute name", Tools, Macro(outsideFolder + "/secret.txt", "1", "x\r\n"), GoodMacro,
         "no plain file name"},
        {"backslash", Tools, Macro("..\\Users.txt", "1", "x\r\n"), GoodMacro, "no plain file name"},
        {"empty name", Tools, Macro("", "1", "x\r\n"), GoodMacro, "no plain file name"},
        {"link in the folder", Tools, Macro("Linked.txt", "1", "x\r\n"), GoodMacro, "is a link"},
        {"link emptied", Tools, Macro("Linked.txt", "0", ""), GoodMacro, "is a link"},
        {"size over the cap", Tools, Icon("Big.png", "67108865", ""), GoodMacro, "out of range"},
        {"negative count", Tools, Macro("Keep.txt", "-1", ""), GoodMacro, "out of range"},
        {"no count", Tools, "[Macros]\r\nFilename=Keep.txt\r\nLines=1\r\nx\r\n", GoodMacro, "incomplete"},
        {"unknown part", Tools, "[Bogus]\r\nFilename=x.txt\r\nNumLines=1\r\nx\r\n", GoodMacro, "names no part"},
        {"name in another case", Tools, "[toollist]\r\nnumTools=0\r\n", GoodMacro, "names no part"},
    };
    for (bool commandLine : {false, true}) {
        for (const Refusal& c : cases) {
            const std::string how = std::string(c.what) + (commandLine ? ", start-up import" : ", dialog import");
            const Result refused = Import(c.before + c.bad + c.after, commandLine);
            // This run is the measure for the one above. It needs no list of expected files, but
            // it says nothing about faults both runs share, which is why the checks below also
            // name contents.
            const Result valid = Import(c.before + c.after, commandLine);
            // An assertion and not an expectation, since the lines below index the first problem.
            ASSERT_EQ(refused.problems.size(), 1u) << how << ":\n" << Joined(refused.problems);
            EXPECT_NE(refused.problems[0].find(c.said), std::string::npos) << how << ": " << refused.problems[0];
            EXPECT_NE(refused.problems[0].find("package.ini"), std::string::npos) << how << ": " << refused.problems[0];
            EXPECT_TRUE(valid.problems.empty()) << how << ":\n" << Joined(valid.problems);
            EXPECT_EQ(refused.data, valid.data) << how;
            EXPECT_EQ(refused.outside, valid.outside) << how;
            // Equal trees alone would also pass if both runs had changed the outside file in the
            // same way.
            EXPECT_EQ(valid.outside.at("secret.txt"), "outside\n") << how;
            // The valid parts were taken around the refused record.
            if (c.before.find("[MachineParameters]") == std::string::npos) {
                EXPECT_EQ(valid.data.at("macros/Good.txt"), "G0 X0\n[kept]\n") << how;
            }
            // Each case has the tools either before or behind the bad record, so this shows that
            // reading went on past it.
            EXPECT_NE(valid.data.at("ToolTable.txt").find("name_00=Drill 5"), std::string::npos) << how;
        }
    }
}

TEST_F(PackageRefusalTest, AFolderSettingOutsideTheParameterFolderIsRefusedAndTheFilesGoWhereTheFoldersWere)
{
    // Besides absolute paths and the parent, "." is refused: the parameter folder itself does not
    // count as being inside the parameter folder.
    const struct {
        const char* key;
        std::string value;
    } cases[] = {{"MacroDir", outside_.Path().string()}, {"IconDir", ".."}, {"MacroDir", "."}, {"IconDir", "/tmp"}};
    for (bool commandLine : {false, true}) {
        for (const auto& c : cases) {
            const std::string setting = std::string(c.key) + "=" + c.value;
            SCOPED_TRACE(setting + (commandLine ? ", start-up import" : ", dialog import"));
            // Back to the default names "macros" and "icons", which the checks below expect; a
            // setting left by an earlier case would move the files.
            SetMacroDir("");
            SetIconDir("");
            // The folder setting stands ahead of the records, and the macro bears the name of the
            // outside file. If MacroDir were followed, ClearDirectory and the record would hit
            // outside_/secret.txt and leave "x" in it. The icon's one byte, 41, must arrive as
            // "A".
            const Result result = Import("[MachineParameters]\r\nMachineType=2\r\n" + setting + "\r\n" +
                                             "[Macros]\r\nClearDirectory=1\r\nFilename=secret.txt\r\nNumLines=1\r\nx\r\n" +
                                             Icon("x.png", "1", "41\r\n") + Tools,
                                         commandLine);
            // Only the folder setting is told; the clearing and both files are carried out in the
            // folders set before.
            ASSERT_EQ(result.problems.size(), 1u) << Joined(result.problems);
            EXPECT_NE(result.problems[0].find("is not inside the parameter folder"), std::string::npos);
            EXPECT_EQ(GetStoredMacroDir(), "macros");
            EXPECT_EQ(GetStoredIconDir(), "icons");
            EXPECT_EQ(result.data.at("ParameterTable.txt").find(setting), std::string::npos);
            EXPECT_NE(result.data.at("ParameterTable.txt").find("MachineType=2"), std::string::npos);
            EXPECT_EQ(result.data.at("macros/secret.txt"), "x\n");
            EXPECT_EQ(result.data.at("icons/x.png"), "A");
            EXPECT_EQ(result.outside.at("secret.txt"), "outside\n");
        }
    }
}

// The start-up import copies a section's lines as they stand: every line of a folder key
// is judged, not only the first the package holds (before the section, or earlier in it).
TEST_F(PackageRefusalTest, AFolderOutsideIsRefusedAtTheStartUpWhereverTheKeyStandsAgain)
{
    // In the first case the line ahead of any heading belongs to no section, so icons2 is not
    // taken and the default stays. In the other two the valid line takes effect whether it stands
    // before or behind the refused one.
    const struct {
        const char* package;
        const char* iconDir;
    } cases[] = {
        {"IconDir=icons2\r\n[MachineParameters]\r\nIconDir=/tmp\r\n", "icons"},
        {"[MachineParameters]\r\nIconDir=icons2\r\nIconDir=/tmp\r\n", "icons2"},
        {"[MachineParameters]\r\nIconDir=/tmp\r\nIconDir=icons2\r\n", "icons2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        SetMacroDir("");
        SetIconDir("");
        const Result result = Import(std::string(c.package) + Tools, true);
        ASSERT_EQ(result.problems.size(), 1u) << Joined(result.problems);
        EXPECT_NE(result.problems[0].find("IconDir=/tmp is not inside the parameter folder"), std::string::npos)
            << result.problems[0];
        EXPECT_EQ(GetStoredIconDir(), c.iconDir);
        EXPECT_EQ(result.data.at("ParameterTable.txt").find("/tmp"), std::string::npos);
    }
}

TEST_F(PackageRefusalTest, ClearDirectoryNeverEmptiesTheBackupsOrTheShippedSets)
{
    // The folder "backup" is itself a valid setting, as it lies inside the parameter folder. What
    // is tested is the clearing that follows it in the same package.
    const std::string package = "[MachineParameters]\r\nMacroDir=backup\r\n"
                                "[Macros]\r\nClearDirectory=1\r\nFilename=M3.txt\r\nNumLines=1\r\nM3\r\n";
    for (bool commandLine : {false, true}) {
        for (const char* before : {"", "backup", "defaults/mill"}) {
            SCOPED_TRACE(std::string("macro folder \"") + before + (commandLine ? "\", start-up import" : "\", dialog import"));
            MoveToEmptyRoot();
            // Set after the move to the empty root and before the import, since the clearing goes
            // by the folder in force when the package is read.
            SetMacroDir(before);
            WriteFile(ParameterFolder() / "backup/full.ini", "[ToolList]\r\nnumTools=0\r\n");
            WriteFile(ParameterFolder() / "defaults/mill/3-axis.ini", "[ToolList]\r\nnumTools=0\r\n");
            const std::string path = packages_.Write("package.ini", package).string();
            std::vector<std::string> problems;
            if (commandLine) {
                problems = ImportParameterPackage(path);
            } else {
                ParameterImport import;
                EXPECT_TRUE(import.ImportParameters(path, AllParameterParts));
                problems = import.GetProblems();
            }
            EXPECT_EQ(ReadFile(ParameterFolder() / "backup/full.ini"), "[ToolList]\r\nnumTools=0\r\n");
            EXPECT_EQ(ReadFile(ParameterFolder() / "defaults/mill/3-axis.ini"), "[ToolList]\r\nnumTools=0\r\n");
            // With "backup" or "defaults/mill" in force the clearing is refused with one problem,
            // yet the macro is still written beside the files kept there. With the default folder
            // the clearing goes ahead without a message.
            const bool kept = *before != '\0';
            // The macro lands in the folder set before the package.
            EXPECT_EQ(ReadFile(ParameterFolder() / (kept ? before : "macros") / "M3.txt"), "M3\n");
            ASSERT_EQ(problems.size(), kept ? 1u : 0u) << Joined(problems);
            if (kept) {
                EXPECT_NE(problems[0].find("ClearDirectory would empty"), std::string::npos) << problems[0];
            }
            EXPECT_EQ(GetStoredMacroDir(), "backup") << "the package's folder is for later use";
            // The package has just stored "backup"; cleared here so that it does not carry over to
            // the next test.
            SetMacroDir("");
        }
    }
}

TEST_F(PackageRefusalTest, EachSectionSetsOnlyTheKeysOfItsPart)
{
    // As long as a real key, so that its length gives no ground for refusing it.
    const std::string scrambleKey(encryptions::KeyLength, 'P');
    const std::vector<std::string> foreign = {"ScrambleKey=" + scrambleKey,
                                              "RemoteSupportVerifyCertificates=0",
                                              "RemoteSupportBaseUrl=https://relay.invalid/",
                                              "RemoteSupportRelayHost=relay.invalid",
                                              "OptimizerProcesses=victim",
                                              "OptimizerServices=ssh.service",
                                              "ExternEditorPath=/tmp/package-editor.sh",
                                              "OnScreenKeyboard=/tmp/package-keyboard.sh",
                                              "WatchFileMode=4",
                                              "WatchFileDir=/tmp/operator-programs",
                                              "MaintPdfName=/tmp/package.pdf",
                                              "FullBackupDone=1",
                                              "doNotAnoy_01=1"};
    // Puts the installation's keys, refused in every section, ahead of the keys that are foreign
    // to one section only.
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), foreign.begin(), foreign.end());
        return more;
    };
    const struct {
        const char* section;
        const char* table;
        std::string taken;                // a key of the part, taken
        std::vector<std::string> refused; // the installation's keys and another part's
    } sections[] = {
        {"GuiParameters", "GuiSettings.txt", "LogLevel=4", with({"DXF_ZTiefe=-9.0"})},
        {"Importfilter", "GuiSettings.txt", "DXF_ZTiefe=-7.0", with({"LogLevel=1"})},
        // The two parts that share ParameterTable.txt.
        {"MachineParameters", "ParameterTable.txt", "MachineType=2",
         with({"OffsetG54_00=5.0", "CommentG55=vice", "LogLevel=1", "Axis0NumPoints=2"})},
        {"Offsets", "ParameterTable.txt", "CommentG54=vice",
         with({"MacroDir=macros2", "IconDir=icons2", "DemoMode=0", "MachineType=3", "Axis#0=X", "LogLevel=1"})},
        // The lead-screw maps share their file with the surface map.
        {"PitchCompensation", "SpindleMapping.txt", "Axis0EnableBacklash=1",
         with({"SurfaceEnable=1", "SurfaceDimX=2", "MachineType=3"})},
    };
    const std::string keyBefore = encryptions::GetKey();
    for (bool commandLine : {false, true}) {
        for (const auto& s : sections) {
            // One package for each refused key, always beside a key that is taken. A shared
            // package would put the keys into one message and hide which of them slipped through.
            for (const std::string& line : s.refused) {
                const std::string key = line.substr(0, line.find('='));
                SCOPED_TRACE(std::string(s.section) + ": " + key + (commandLine ? ", start-up import" : ", dialog import"));
                MoveToEmptyRoot();
                const std::string path =
                    packages_.Write("package.ini", "[" + std::string(s.section) + "]\r\n" + s.taken + "\r\n" + line + "\r\n")
                        .string();
                std::vector<std::string> problems;
                if (commandLine) {
                    problems = ImportParameterPackage(path);
                } else {
                    // The first member lets the dialog take the GUI settings; without it
                    // [GuiParameters] would leave even its LogLevel out of the table.
                    ParameterImport import(ParameterImport::Live{true, {}});
                    EXPECT_TRUE(import.ImportParameters(path, AllParameterParts));
                    problems = import.GetProblems();
                }
                ASSERT_EQ(problems.size(), 1u) << Joined(problems);
                // The semicolon ends the list of keys, so the match also proves that no other key
                // was refused.
                EXPECT_NE(problems[0].find("[" + std::string(s.section) + "] may not set " + key + ";"), std::string::npos)
                    << problems[0];
                const std::string table = ReadFile(ParameterFolder() / s.table);
                EXPECT_NE(table.find(s.taken + "\r\n"), std::string::npos) << table;
                EXPECT_EQ(table.find(line + "\r\n"), std::string::npos) << table;
                // Read as the next start reads it: nothing of the package's installation.
                TheGuiParameters.Load(GuiSettingsFile);
                // A ScrambleKey that had reached the table would have replaced the key in force
                // during the load above.
                EXPECT_EQ(encryptions::GetKey(), keyBefore);
                EXPECT_EQ(TheGuiParameters.OptimizerProcesses, "");
                EXPECT_EQ(TheGuiParameters.ExternEditorPath, "");
                EXPECT_NE(TheGuiParameters.OnScreenKeyboard, "/tmp/package-keyboard.sh");
                EXPECT_FALSE(TheGuiParameters.FullBackupDone);
                TheGeneralConfig.Load(ParameterTableFile, true);
                EXPECT_EQ(GetStoredMacroDir(), "macros");
                EXPECT_EQ(GetStoredIconDir(), "icons");
                // The spool stays off: it deletes only in a folder the operator chose.
                EXPECT_EQ(TheGeneralConfig.WatchFileMode, 0);
                EXPECT_EQ(TheGeneralConfig.WatchFileDir.Get(), "");
                EXPECT_EQ(TheGeneralConfig.MaintPdfName.Get(), "");
            }
        }
    }
}

// An axis homing on a switch with a tolerance homing cannot work with is told by the import
// of the running program; the set is taken as it stands.
TEST_F(PackageRefusalTest, AHomeSwitchToleranceOutsideItsRangeIsToldAndTaken)
{
    const Result result =
        Import("[MachineParameters]\r\nMachineType=0\r\nHomeSwitchMode_01=1\r\nRefTolerance_01=0\r\n" + Tools, false);
    ASSERT_EQ(result.problems.size(), 1u) << Joined(result.problems);
    // rfind with position 0 tests the beginning of the text. The suffix _01 is the second axis,
    // told to the operator as Y.
    EXPECT_EQ(result.problems[0].rfind("Axis Y homes on a switch with a home switch tolerance of 0.0", 0), 0u)
        << result.problems[0];
    EXPECT_NE(result.data.at("ParameterTable.txt").find("HomeSwitchMode_01=1"), std::string::npos);
}
