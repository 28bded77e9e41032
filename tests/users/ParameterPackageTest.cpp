/*
 * Covers the part names, the export to a package and the dialog's import of it, mostly as a round
 * trip: fill the data folder, export, move to an empty root, import, compare. The part bits select
 * what is written and what is read, and the import's queries tell the caller what to refresh
 * afterwards. ModuleAddresses is the exception among the bits, as it has no section and changes
 * what the configuration and the mapping carry. Packages lie in a folder of their own, so they
 * survive the move to an empty root.
 */
#include "users/ParameterPackage.h"

#include "core/OperatorMessage.h"

#include "PackageFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Macro files with the lines a package must carry back unchanged: a line that begins with
// "[" (it would end the record), lines that begin with "\"s before "[", an empty line.
const char* const BracketMacro = "(spindle on)\n"
                                 "M3 S[#1]\n"
                                 "[not a section]\n"
                                 "\\[one backslash]\n"
                                 "\\\\[two backslashes]\n"
                                 "\\ no bracket\n"
                                 "\n"
                                 "(Gr\xC3\xB6\xC3\x9F"
                                 "e) G0 Z5\n";

// Bytes in steps of 7, wrapped at 256: from 0xA9 they run A9, B0, B7. The values pass through
// control characters and bytes above 0x7F, which a text conversion would spoil.
std::string Bytes(int count, int first)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>((first + 7 * i) & 0xFF);
    return bytes;
}

// The lines of the package between "[<section>]\r\nFilename=<name>\r\n" and the next heading.
std::string RecordOf(const std::string& package, const std::string& section, const std::string& name)
{
    const std::string head = "[" + section + "]\r\nFilename=" + name + "\r\n";
    const size_t at = package.find(head);
    if (at == std::string::npos) return "(no record)";
    const size_t begin = at + head.size();
    // A macro line that begins with "[" is escaped in the package, so a "[" right after a line
    // ending is a real heading. The 2 added keeps the record's own last line ending; the last
    // record runs to the end of the text.
    const size_t end = package.find("\r\n[", begin);
    return package.substr(begin, end == std::string::npos ? std::string::npos : end + 2 - begin);
}

class ParameterPackageTest : public PackageTest {
protected:
    // A package file of the test's own folder.
    std::string PackagePath(const std::string& name = "package.ini") const { return (packages_.Path() / name).string(); }
    std::string WritePackage(const std::string& text, const std::string& name = "package.ini") const
    {
        return packages_.Write(name, text).string();
    }

    TempDir packages_;
};

// For imports that shall take the GUI settings too. The second member, the question about module
// addresses, stays empty; then the operator's question box is used if the question comes up.
ParameterImport::Live WithGuiSettings()
{
    return ParameterImport::Live{true, {}};
}

// The table without the lines of the installation's own keys, which no package carries.
std::string WithoutInstallationKeys(const std::string& text)
{
    // Compiled once, as it is static. The dot matches neither "\r" nor "\n", so each match ends
    // with its own line.
    static const std::regex installation(
        "(ExternEditorPath|OnScreenKeyboard|OptimizerServices|OptimizerProcesses|doNotAnoy_[0-9]+|FullBackupDone|"
        "WatchFileMode|WatchFileDir|MaintPdfName)=.*\r\n");
    return std::regex_replace(text, installation, "");
}

} // namespace

TEST(ParameterPartNames, EveryPartBitHasItsSectionName)
{
    const struct {
        int bit;
        const char* name;
    } parts[] = {{PartMachineParameters, "MachineParameters"}, {PartToolList, "ToolList"},
                 {PartOffsets, "Offsets"},                     {PartHotkeys, "Hotkeys"},
                 {PartGuiParameters, "GuiParameters"},         {PartUserVariables, "UserVariables"},
                 {PartIoMapping, "ioMapping"},                 {PartMacros, "Macros"},
                 {PartLogic, "Logic"},                         {PartModbus, "Modbus"},
                 {PartPitchCompensation, "PitchCompensation"}, {PartImportfilter, "Importfilter"},
                 {PartIcons, "Icons"}};
    // Starts with ModuleAddresses because that bit has no section name. The sum must equal
    // AllParameterParts, so a part added there but not to this table makes the test fail.
    int all = ModuleAddresses;
    for (const auto& p : parts) {
        EXPECT_EQ(GetParameterPartName(p.bit), p.name);
        EXPECT_EQ(GetParameterPartBit(p.name), p.bit);
        all |= p.bit;
    }
    EXPECT_EQ(all, AllParameterParts);
    // A name belongs to exactly one bit: combinations and unused bits give the empty name, by
    // which callers can pass over them.
    for (int bit : {int(ModuleAddresses), 0x0100, 0x8000, 0, PartToolList | PartOffsets})
        EXPECT_EQ(GetParameterPartName(bit), "") << bit;
    // Names are compared exactly, including case and blanks; 0 stands for no part.
    for (const char* name : {"toollist", "ToolList ", "Tool List", "", "ModuleAddresses", "IoMapping"})
        EXPECT_EQ(GetParameterPartBit(name), 0) << name;
}

TEST_F(ParameterPackageTest, EveryPartWithoutMacrosOrIconsGivesItsSectionsInOrder)
{
    LoadTableFixtures();
    std::string problem;
    ASSERT_TRUE(ExportParameters(PackagePath(), AllParameterParts, &problem)) << problem;
    const std::string package = ReadFile(PackagePath());
    // The whole package is compared, so any change to the order of the sections, the line endings
    // or the keys left out shows here.
    EXPECT_EQ(package, ReadFixture("AllParts.ini")) << package;
    EXPECT_EQ(FolderTree(packages_.Path()).size(), 1u) << "no temporary file is left";

    // The module addresses ride in the configuration and the mapping, and nowhere else.
    ASSERT_TRUE(ExportParameters(PackagePath("nomodules.ini"), AllParameterParts & ~ModuleAddresses, &problem));
    const std::string without = ReadFile(PackagePath("nomodules.ini"));
    EXPECT_EQ(without.find("ControllerAdr="), std::string::npos);
    EXPECT_EQ(without.find("moduleNum="), std::string::npos);
    EXPECT_NE(without.find("ModuleCacheName_00=Mill"), std::string::npos) << "the name cache is mapping";
    ASSERT_TRUE(ExportParameters(PackagePath("alone.ini"), ModuleAddresses | 0x0100 | 0x8000, &problem));
    EXPECT_EQ(ReadFile(PackagePath("alone.ini")), "") << "bits that name no part add nothing either";
    ASSERT_TRUE(ExportParameters(PackagePath("tools.ini"), ModuleAddresses | PartToolList, &problem));
    ASSERT_TRUE(ExportParameters(PackagePath("tools2.ini"), PartToolList, &problem));
    // Module addresses add nothing to a part that holds none.
    EXPECT_EQ(ReadFile(PackagePath("tools.ini")), ReadFile(PackagePath("tools2.ini")));
}

TEST_F(ParameterPackageTest, EveryPartComesBackByteForByteInAnEmptyDataFolder)
{
    LoadTableFixtures();
    // The files from here on mix what a package carries with what it leaves out: .txt in either
    // case, .png and .jpg go in, while hidden files, other extensions and subfolders do not.
    WriteFile(MacroFolder() / "M3.txt", BracketMacro);
    WriteFile(MacroFolder() / "G81.txt", "G81 cycle\nG0 Z[#5]\n");
    WriteFile(MacroFolder() / "UPPER.TXT", "M30\n");
    WriteFile(MacroFolder() / "Empty.txt", "");
    WriteFile(MacroFolder() / ".hidden.txt", "hidden\n");
    WriteFile(MacroFolder() / "notes.doc", "not a macro\n");
    WriteFile(MacroFolder() / "sub/inner.txt", "in a subfolder\n");
    WriteFile(IconFolder() / "Start.png", Bytes(70, 0xA9));
    WriteFile(IconFolder() / "Stop.jpg", Bytes(33, 200));
    WriteFile(IconFolder() / "Blank.png", "");
    // Taken before the export, as the data folder is left behind later on.
    const auto tables = Tables();
    const auto macros = FolderTree(MacroFolder());
    const auto icons = FolderTree(IconFolder());

    std::string problem;
    ASSERT_TRUE(ExportParameters(PackagePath(), AllParameterParts, &problem)) << problem;
    const std::string package = ReadFile(PackagePath());
    // A line gets one more backslash when it begins with "[" or with backslashes followed by "[":
    // "[" becomes "\[" and "\[" becomes "\\[". A backslash without a bracket behind it stays as it
    // is, so the import can undo the step without doubt.
    EXPECT_EQ(RecordOf(package, "Macros", "M3.txt"),
              "NumLines=8\r\n(spindle on)\r\nM3 S[#1]\r\n\\[not a section]\r\n\\\\[one backslash]\r\n"
              "\\\\\\[two backslashes]\r\n\\ no bracket\r\n\r\n(Gr\xC3\xB6\xC3\x9F"
              "e) G0 Z5\r\n");
    // An empty file is still exported, as a record with a count of 0, which on import stands for
    // deletion.
    EXPECT_EQ(RecordOf(package, "Macros", "Empty.txt"), "NumLines=0\r\n");
    EXPECT_EQ(RecordOf(package, "Macros", ".hidden.txt"), "(no record)");
    EXPECT_EQ(RecordOf(package, "Macros", "inner.txt"), "(no record)");
    EXPECT_EQ(RecordOf(package, "Macros", "notes.doc"), "(no record)");
    EXPECT_EQ(RecordOf(package, "Icons", "Blank.png"), "Filesize=0\r\n");
    const std::string start = RecordOf(package, "Icons", "Start.png");
    ASSERT_EQ(start.substr(0, 19), "Filesize=70\r\nA9B0B7") << "two upper-case digits a byte";
    // 70 bytes make 140 digits, that is lines of 64, 64 and 12, each with a line ending of 2.
    EXPECT_EQ(start.size(), std::string("Filesize=70\r\n").size() + 64 + 2 + 64 + 2 + 12 + 2) << start;
    // Sections in order: macros by name, every png before every jpg, then the logic.
    const std::vector<std::string> order = {"[ioMapping]",       "Filename=Empty.txt", "Filename=G81.txt",
                                            "Filename=M3.txt",   "Filename=UPPER.TXT", "Filename=Blank.png",
                                            "Filename=Start.png", "Filename=Stop.jpg", "[Logic]"};
    // Each name is compared with the one before it, by its first place in the package.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(package.find(order[i - 1]), package.find(order[i])) << order[i - 1] << " before " << order[i];

    MoveToEmptyRoot();
    ParameterImport import(WithGuiSettings());
    ASSERT_TRUE(import.ImportParameters(PackagePath(), AllParameterParts));
    EXPECT_TRUE(import.GetProblems().empty()) << Joined(import.GetProblems());
    EXPECT_EQ(import.GetImportedParts(), AllParameterParts);
    const auto importedTables = Tables();
    for (const auto& [name, text] : tables) {
        // These two tables hold keys of the installation, which the package leaves out. They are
        // stripped from both sides before the comparison.
        if (name == "GuiSettings.txt" || name == "ParameterTable.txt")
            EXPECT_EQ(WithoutInstallationKeys(importedTables.at(name)), WithoutInstallationKeys(text));
        else
            EXPECT_EQ(importedTables.at(name), text) << name;
    }
    // What the empty folder cannot get back: the empty macro, whose record creates no file, and
    // the four entries that were never exported.
    auto expectedMacros = macros;
    for (const char* left : {"Empty.txt", ".hidden.txt", "notes.doc", "sub", "sub/inner.txt"}) expectedMacros.erase(left);
    EXPECT_EQ(FolderTree(MacroFolder()), expectedMacros);
    auto expectedIcons = icons;
    expectedIcons.erase("Blank.png");
    EXPECT_EQ(FolderTree(IconFolder()), expectedIcons);

    // Exporting the imported state must give the same package again, less the two records of the
    // empty files. This also finds losses that the comparison of the files leaves open.
    ASSERT_TRUE(ExportParameters(PackagePath("again.ini"), AllParameterParts, &problem)) << problem;
    std::string expectedAgain = package;
    const std::string empty = "[Macros]\r\nFilename=Empty.txt\r\nNumLines=0\r\n";
    const std::string blank = "[Icons]\r\nFilename=Blank.png\r\nFilesize=0\r\n";
    expectedAgain.erase(expectedAgain.find(empty), empty.size());
    expectedAgain.erase(expectedAgain.find(blank), blank.size());
    EXPECT_EQ(ReadFile(PackagePath("again.ini")), expectedAgain);
}

TEST_F(ParameterPackageTest, AFailedExportSaysWhyAndLeavesTheEarlierPackage)
{
    LoadTableFixtures();
    const std::string path = WritePackage("[ToolList]\r\nnumTools=0\r\n");
    // Without a hotkey table that part cannot be exported, which makes the export fail although
    // the tool list could be written.
    TheHotkeys = nullptr;
    std::string problem;
    EXPECT_FALSE(ExportParameters(path, PartToolList | PartHotkeys, &problem));
    EXPECT_NE(problem.find("Hotkeys"), std::string::npos) << problem;
    // The package at the path is replaced only by a complete one; a failed export leaves the old
    // text and no second file beside it.
    EXPECT_EQ(ReadFile(path), "[ToolList]\r\nnumTools=0\r\n");
    EXPECT_EQ(FolderTree(packages_.Path()).size(), 1u) << "no temporary file is left";

    problem.clear();
    EXPECT_FALSE(ExportParameters((packages_.Path() / "no/such/folder/p.ini").string(), PartToolList, &problem));
    EXPECT_NE(problem.find("no/such/folder/p.ini"), std::string::npos) << problem;
}

TEST_F(ParameterPackageTest, TheQueriesAnswerWhatTheImportTook)
{
    const std::string path = WritePackage("[ToolList]\r\nnumTools=0\r\n[Offsets]\r\nSafeZLevel=5.0\r\n"
                                          "[Macros]\r\nFilename=M7.txt\r\nNumLines=1\r\nM7\r\n"
                                          "[UserVariables]\r\n#100=1.0\r\n[ioMapping]\r\n"
                                          "inSignal_00=1\r\ninName_00=stop\r\ninHasRange_00=0\r\ninSigType_00=1\r\ninPin_00=11\r\ninInvert_00=1\r\nNumInputs=1\r\n"
                                          "outSignal_00=1\r\noutName_00=enable\r\noutHasRange_00=0\r\noutSigType_00=1\r\noutPin_00=1\r\noutSafetyLevel_00=0\r\nNumOutputs=1\r\n");
    // The imported parts are those both selected and present in the package. PartMachineParameters
    // is selected once but has no section here, so only PartMacros comes back, and ModuleAddresses
    // brings PartIoMapping with it.
    const struct {
        int mask;
        int imported;
        bool gui, offsets, reconnect, macros, tools, variables;
    } cases[] = {
        {PartToolList, PartToolList, false, false, false, false, true, false},
        {PartOffsets | PartUserVariables, PartOffsets | PartUserVariables, false, true, false, false, false, true},
        {PartMacros | PartMachineParameters, PartMacros, false, false, false, true, false, false},
        {PartIoMapping, PartIoMapping, true, false, false, false, false, false},
        {ModuleAddresses, PartIoMapping | ModuleAddresses, true, false, true, false, false, false},
        {PartHotkeys | PartLogic, 0, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        ParameterImport import;
        // True even for the last mask, which matches no section: the package was read, and there
        // was nothing to take.
        ASSERT_TRUE(import.ImportParameters(path, c.mask)) << c.mask;
        EXPECT_EQ(import.GetImportedParts(), c.imported) << c.mask;
        EXPECT_EQ(import.NeedsGuiRefresh(), c.gui) << c.mask;
        EXPECT_EQ(import.OffsetsImported(), c.offsets) << c.mask;
        EXPECT_EQ(import.NeedsReconnect(), c.reconnect) << c.mask;
        EXPECT_EQ(import.MacrosImported(), c.macros) << c.mask;
        EXPECT_EQ(import.ToolsImported(), c.tools) << c.mask;
        EXPECT_EQ(import.VariablesImported(), c.variables) << c.mask;
    }
    ParameterImport import;
    EXPECT_FALSE(import.ImportParameters(path, 0)) << "nothing selected";
    EXPECT_FALSE(import.ImportParameters(PackagePath("absent.ini"), AllParameterParts));
    // One entry after both failed calls, the one for the absent file.
    ASSERT_EQ(import.GetProblems().size(), 1u);
    EXPECT_NE(import.GetProblems()[0].find("absent.ini"), std::string::npos);
}

TEST_F(ParameterPackageTest, AnEmptyRecordDeletesItsFileAndClearDirectoryOnlyTheFolderFiles)
{
    const TempDir outside;
    const fs::path target = outside.Write("target.txt", "stays");
    WriteFile(MacroFolder() / "M3.txt", "old\n");
    WriteFile(MacroFolder() / "Old.txt", "old\n");
    WriteFile(MacroFolder() / ".keep", "hidden\n");
    WriteFile(MacroFolder() / "sub/inner.txt", "in a subfolder\n");
    // Behind the link lies a file outside the folder, so the test can tell a kept link from one
    // whose target was emptied.
    fs::create_symlink(target, MacroFolder() / "Linked.txt");
    WriteFile(IconFolder() / "Start.png", "png");
    WriteFile(IconFolder() / "Other.jpg", "jpg");

    // Three empty records: for a macro that exists, for an icon that exists and, in a second
    // [Macros] section, for a macro that does not.
    const std::string path = WritePackage("[Macros]\r\nFilename=M3.txt\r\nNumLines=0\r\n"
                                          "[Icons]\r\nFilename=Start.png\r\nFilesize=0\r\n"
                                          "[Macros]\r\nFilename=Never.txt\r\nNumLines=0\r\n");
    ParameterImport import;
    ASSERT_TRUE(import.ImportParameters(path, PartMacros | PartIcons));
    EXPECT_TRUE(import.GetProblems().empty()) << Joined(import.GetProblems());
    EXPECT_FALSE(fs::exists(MacroFolder() / "M3.txt"));
    EXPECT_FALSE(fs::exists(MacroFolder() / "Never.txt")) << "an empty record creates nothing";
    EXPECT_FALSE(fs::exists(IconFolder() / "Start.png"));
    // Without ClearDirectory a file the package does not name is left alone.
    EXPECT_TRUE(fs::exists(IconFolder() / "Other.jpg"));

    const std::string clearing = WritePackage("[Macros]\r\nClearDirectory=1\r\nFilename=New.txt\r\nNumLines=1\r\nM3\r\n");
    ASSERT_TRUE(import.ImportParameters(clearing, PartMacros));
    EXPECT_TRUE(import.GetProblems().empty()) << Joined(import.GetProblems());
    const auto left = FolderTree(MacroFolder());
    // New.txt, .keep, sub, sub/inner.txt and the link; Old.txt is gone. Clearing touches neither
    // hidden files nor subfolders nor links.
    EXPECT_EQ(left.size(), 5u);
    EXPECT_EQ(left.at("New.txt"), "M3\n");
    EXPECT_EQ(left.at(".keep"), "hidden\n");
    EXPECT_EQ(left.at("sub"), "(folder)");
    EXPECT_EQ(left.at("Linked.txt"), "-> " + target.string()) << "a link is no file of the folder";
    EXPECT_EQ(left.at("sub/inner.txt"), "in a subfolder\n");
    EXPECT_EQ(ReadFile(target), "stays");
}

TEST_F(ParameterPackageTest, ModuleAddressesBringTheMappingAndAskFirstWhileModulesAreConnected)
{
    LoadTableFixtures();
    std::string problem;
    ASSERT_TRUE(ExportParameters(PackagePath(), AllParameterParts, &problem)) << problem;
    MoveToEmptyRoot();
    // An address other than the package's, so that the checks can tell which of the two is in
    // force.
    TheGeneralConfig.ControllerAdr = "00:AA:00:00:00:01";

    // Module addresses alone: the mapping comes with the modules.
    ParameterImport alone;
    ASSERT_TRUE(alone.ImportParameters(PackagePath(), ModuleAddresses));
    EXPECT_EQ(alone.GetImportedParts(), PartIoMapping | ModuleAddresses);
    EXPECT_TRUE(alone.NeedsReconnect());
    // Asserted first, because the next line follows the pointer.
    ASSERT_NE(TheIoMapping.GetPrimaryModule(), nullptr);
    EXPECT_EQ(TheIoMapping.GetPrimaryModule()->GetMac().ToText(), "00:1A:2B:3C:4D:01");
    EXPECT_NE(ReadFile(ParameterFolder() / "MappingTable.txt").find("moduleNum=2"), std::string::npos);

    // Neither modules nor mapping: the section is not read.
    MoveToEmptyRoot();
    ParameterImport neither;
    ASSERT_TRUE(neither.ImportParameters(PackagePath(), PartToolList));
    EXPECT_EQ(neither.GetImportedParts(), PartToolList);
    EXPECT_EQ(ReadFile(ParameterFolder() / "MappingTable.txt"), "");

    // With a module connected the operator is asked; No keeps the modules and the address.
    MoveToEmptyRoot();
    // With this mode set the import takes a module to be connected and asks. The package brings
    // DemoMode=0, which later shows that the rest of the configuration was taken.
    TheGeneralConfig.DemoMode = 2;
    TheGeneralConfig.ControllerAdr = "00:AA:00:00:00:01";
    int asked = 0;
    ParameterImport refused(ParameterImport::Live{false, [&] {
                                                       ++asked;
                                                       return false;
                                                   }});
    ASSERT_TRUE(refused.ImportParameters(PackagePath(), AllParameterParts));
    // Asked once, although both the configuration and the mapping carry module data; the one
    // answer holds for both.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(refused.NeedsReconnect());
    EXPECT_EQ(refused.GetImportedParts() & ModuleAddresses, 0);
    EXPECT_TRUE(refused.NeedsGuiRefresh()) << "the mapping itself was taken";
    EXPECT_EQ(TheIoMapping.GetPrimaryModule(), nullptr) << "the package's modules were not read";
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "00:AA:00:00:00:01");
    const std::string table = ReadFile(ParameterFolder() / "ParameterTable.txt");
    // The table on the disk must agree with the live object, otherwise the next start would bring
    // up another address.
    EXPECT_NE(table.find("ControllerAdr=00:AA:00:00:00:01\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(ParameterFolder() / "MappingTable.txt").find("moduleNum="), std::string::npos);
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 0) << "the rest of the configuration was taken";

    // Without a question of the caller's the operator answers, here Yes.
    MoveToEmptyRoot();
    TheGeneralConfig.DemoMode = 2;
    // Static so that the handler below can reach it without a capture.
    static std::vector<std::string> captions;
    captions.clear();
    const OperatorQuestionBox previous = SetOperatorQuestionBox([](const OperatorQuestion& q) {
        captions.push_back(q.caption);
        return true;
    });
    ParameterImport accepted;
    const bool imported = accepted.ImportParameters(PackagePath(), PartMachineParameters | ModuleAddresses);
    // Put back before the first assertion, which could otherwise leave the test with this handler
    // still installed for the tests that follow.
    SetOperatorQuestionBox(previous);
    ASSERT_TRUE(imported);
    EXPECT_EQ(captions, std::vector<std::string>{"Import Parameters"});
    EXPECT_TRUE(accepted.NeedsReconnect());
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), "00:1A:2B:3C:4D:01");
}

TEST_F(ParameterPackageTest, AFirstStartWithoutTheWindowTakesAllButTheGuiSettingsAndNotesThemAll)
{
    LoadTableFixtures();
    std::string problem;
    ASSERT_TRUE(ExportParameters(PackagePath(), AllParameterParts, &problem)) << problem;
    const auto tables = Tables();
    MoveToEmptyRoot();
    // Like a start at which the window and its hotkey table do not exist yet.
    TheHotkeys = nullptr;
    ParameterImport import; // no tool-path view yet
    ASSERT_TRUE(import.ImportParameters(PackagePath(), AllParameterParts));
    EXPECT_TRUE(import.GetProblems().empty()) << Joined(import.GetProblems());
    // The bits of the GUI settings and the hotkeys are set although their values were not taken: a
    // bit says that the section was met. Macros and icons are absent because the exported folders
    // held none.
    EXPECT_EQ(import.GetImportedParts(), AllParameterParts & ~PartMacros & ~PartIcons) << "every section's bit";
    // Compared with a newly made object, that is with the default, since the package's level must
    // not have come through.
    EXPECT_EQ(TheGuiParameters.LogLevel, GuiParameters().LogLevel);
    const std::string gui = ReadFile(ParameterFolder() / "GuiSettings.txt");
    EXPECT_EQ(gui.find("LogLevel="), std::string::npos) << "the GUI settings were not taken";
    // The file starts with the import filter's first key. Both sections share this table, and the
    // one is taken without the other.
    EXPECT_EQ(gui.rfind("DXF_withLN=1\r\n", 0), 0u) << "the import filter's settings were";
    EXPECT_EQ(ReadFile(ParameterFolder() / "Hotkeys.txt"), "") << "no hotkey table yet";
    EXPECT_EQ(ReadFile(ParameterFolder() / "ToolTable.txt"), tables.at("ToolTable.txt"));
}
