// libFuzzer target over the parameter-package import. The input is a package (its last
// byte chooses the import: the start-up import of a command-line package, or the dialog
// import with or without the module addresses, the GUI settings and a connected module
// whose question is answered No). It is imported into a private data root that holds a
// macro, a link in the macro folder to a file outside the root, and every table file;
// these must hold:
// - nothing outside the data root is written, created or removed;
// - the link in the macro folder stays a link, and what it points to stays as it was;
// - the backups and the shipped sets stay as they were;
// - no installation key of the package reaches "GuiSettings.txt" (the scrambler key, the
//   remote support's, the programs the window starts, the optimiser's lists, the backup
//   mark, the don't-annoy flags);
// - the macro and icon folders stay inside the parameter folder, also as the next start
//   reads them back from "ParameterTable.txt";
// - "ParameterTable.txt" holds only keys of the machine parameters and the offsets, and
//   "SpindleMapping.txt" only lead-screw keys (the fresh root has no surface map);
// - the import ends (no crash, no sanitizer report).
// Built with clang and run by CTest for a short time; run it by hand for longer:
//   build/release/tests/users/package_fuzz -max_total_time=600 CORPUS_DIR tests/data/users/package-fuzz-seeds

#include "core/Assert.h"
#include "core/AxisAssignment.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "input/Hotkeys.h"
#include "machine/ConfigTransformSet.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "users/ParameterPackage.h"

#include "FolderTree.h"
#include "FuzzFolder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

fs::path fuzzFolder;
fs::path dataRoot;
fs::path outsideFolder;
fs::path packagePath;
std::map<std::string, std::string> outsideBefore;

void IgnoreAssert(const char*, int, const char*, const char*, const char*) {}

void Check(bool condition, const char* what)
{
    FuzzCheck(condition, "package_fuzz", what);
}

const std::string KeptPackage = "[ToolList]\r\nnumTools=0\r\n";

// The installation keys of "GuiSettings.txt" hold only what the program itself writes.
void CheckInstallationKeys()
{
    std::ifstream in(dataRoot / "GuiSettings.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string key = line.substr(0, line.find('='));
        const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
        Check(key != "ScrambleKey" && !key.starts_with("RemoteSupport"), "a package set a key of the installation");
        if (key == "OptimizerProcesses") Check(value.empty(), "a package named programs to end");
        if (key == "ExternEditorPath") Check(value.empty(), "a package named the editor the window starts");
        if (key == "OnScreenKeyboard")
            Check(value == GuiParameters().OnScreenKeyboard, "a package named the keyboard the window starts");
        if (key == "OptimizerServices")
            Check(value == GuiParameters().OptimizerServices, "a package named services to stop");
        if (key == "FullBackupDone" || key.starts_with("doNotAnoy_")) Check(value == "0", "a package set a local choice");
    }
}

// Every key of a table file of the data root is one that `owned` takes.
void CheckTableKeys(const char* table, bool (*owned)(std::string_view), const char* what)
{
    std::ifstream in(dataRoot / table, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) Check(owned(line.substr(0, line.find('='))), what);
    }
}

bool IsParameterTableKey(std::string_view key)
{
    // The count line each save of the table begins with is the file's own.
    return key == ParameterTableCountKey || GeneralConfig::IsKey(key) || AxisAssignment::IsKey(key) ||
           MachineConfig::IsAxesKey(key) ||
           MachineConfig::IsOffsetsKey(key) || ConfigTransformSet::IsCompensationKey(key) ||
           ConfigTransformSet::IsWorkKey(key);
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(out.good(), "cannot write a file of the fuzz folder");
}

// A fresh data root, as a program that has just opened its files.
void ResetDataRoot()
{
    CloseParameterFiles();
    std::error_code ec;
    fs::remove_all(dataRoot, ec);
    fs::create_directories(dataRoot / "macros");
    WriteAll(dataRoot / "macros" / "Keep.txt", "G0 X0\n");
    fs::create_symlink(outsideFolder / "target.txt", dataRoot / "macros" / "Link.txt");
    fs::create_directories(dataRoot / "backup");
    fs::create_directories(dataRoot / "defaults");
    WriteAll(dataRoot / "backup" / "full.ini", KeptPackage);
    WriteAll(dataRoot / "defaults" / "set.ini", KeptPackage);
    TheGeneralConfig = GeneralConfig();
    SetMacroDir("");
    SetIconDir("");
    OpenParameterFiles();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzFolder = MakeFuzzFolder();
    dataRoot = fuzzFolder / "data";
    outsideFolder = fuzzFolder / "outside";
    packagePath = fuzzFolder / "package.ini";
    // A private data root, so that no file of a real installation is ever touched.
    setenv("CORVANTO_DATA", dataRoot.c_str(), 1);
    wxLog::EnableLogging(false);
    SetAssertHandler(&IgnoreAssert);
    fs::create_directories(outsideFolder);
    WriteAll(outsideFolder / "target.txt", "outside\n");
    outsideBefore = FolderTree(outsideFolder);
    fs::create_directories(dataRoot);
    OpenParameterFiles();
    InitMachineStates();
    TheHotkeys = new Hotkeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto mode = input.ConsumeIntegral<uint8_t>();
    WriteAll(packagePath, input.ConsumeRemainingBytesAsString());
    ResetDataRoot();

    if (mode & 1) {
        ImportParameterPackage(packagePath.string());
    } else {
        int mask = AllParameterParts;
        if (mode & 2) mask &= ~ModuleAddresses;
        if (mode & 8) TheGeneralConfig.DemoMode = 2;
        ParameterImport import(ParameterImport::Live{(mode & 4) != 0, [] { return false; }});
        import.ImportParameters(packagePath.string(), mask);
    }
    const std::string inside = GetParameterDir() + "/";
    Check(GetMacroDir().starts_with(inside) && GetIconDir().starts_with(inside),
          "a folder setting left the parameter folder");
    Check(TheGeneralConfig.Load(ParameterTableFile, true).empty(), "ParameterTable.txt names a folder outside");
    CloseParameterFiles();
    CheckTableKeys("ParameterTable.txt", &IsParameterTableKey, "ParameterTable.txt took another part's key");
    CheckTableKeys("SpindleMapping.txt", &IsAxisMappingKey, "SpindleMapping.txt took a key beside the lead-screw maps");

    Check(FolderTree(outsideFolder) == outsideBefore, "a file outside the data root was changed");
    const auto top = FolderTree(fuzzFolder);
    for (const auto& [name, content] : top) {
        const bool ours = name == "package.ini" || name == "data" || name.starts_with("data/") ||
                          name == "outside" || name.starts_with("outside/");
        Check(ours, "a file was made outside the data root");
    }
    Check(fs::is_symlink(dataRoot / "macros" / "Link.txt") &&
              fs::read_symlink(dataRoot / "macros" / "Link.txt") == outsideFolder / "target.txt",
          "the link in the macro folder was replaced");
    std::ifstream backup(dataRoot / "backup" / "full.ini", std::ios::binary);
    std::ifstream shipped(dataRoot / "defaults" / "set.ini", std::ios::binary);
    const std::string backupText{std::istreambuf_iterator<char>(backup), {}};
    const std::string shippedText{std::istreambuf_iterator<char>(shipped), {}};
    Check(backupText == KeptPackage && shippedText == KeptPackage, "a backup or a shipped set was changed");
    CheckInstallationKeys();
    return 0;
}
