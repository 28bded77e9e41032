#pragma once

#include "core/AxisAssignment.h"
#include "core/ConfigTransforms.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/WindowGeometry.h"
#include "core/Parameters.h"
#include "import/DxfImportParams.h"
#include "input/Hotkeys.h"
#include "io/IoMapping.h"
#include "io/LogicArray.h"
#include "io/Modbus.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/ToolTable.h"
#include "users/ParameterPackage.h"

#include "ConfigFixture.h"
#include "FolderTree.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The table files a package carries, as the program names them in its parameter folder.
inline const std::vector<std::string> PackageTables = {
    "ParameterTable.txt", "ToolTable.txt",  "Hotkeys.txt",     "GuiSettings.txt",   "VariableTable.txt",
    "MappingTable.txt",   "LogicArray.txt", "ModbusTable.txt", "SpindleMapping.txt"};

// The whole content of a file; empty when there is none.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a file, making its folders first.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The program as the start-up leaves it, on a fresh data root: the parameter files open,
// the machine views, a hotkey table, and every live object a package fills reset to its
// state at program load, before the test and after it. MoveToEmptyRoot stands for another
// installation: a new, empty data root and a program that has loaded nothing.
class PackageTest : public ConfigTest {
protected:
    void SetUp() override { StartProgram(); }
    void TearDown() override { StopProgram(); }

    // The folders of the current data root.
    static std::filesystem::path ParameterFolder() { return GetParameterDir(); }
    static std::filesystem::path MacroFolder() { return GetMacroDir(); }
    static std::filesystem::path IconFolder() { return GetIconDir(); }

    // A fixture of tests/data/users with the program's version in place of "@VERSION@" (the
    // configuration writes it, and a package import takes it into the GUI settings too).
    static std::string ReadFixture(const std::string& relative)
    {
        std::string text = ReadFile(TestDataPath("users/" + relative));
        const std::string mark = "@VERSION@";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
            text.replace(at, mark.size(), ProgramVersion);
        return text;
    }

    // Every table file of the parameter folder, by name.
    static std::map<std::string, std::string> Tables()
    {
        std::map<std::string, std::string> tables;
        for (const std::string& name : PackageTables) tables[name] = ReadFile(ParameterFolder() / name);
        return tables;
    }

    // Puts the table fixtures of tests/data/users/tables in the parameter folder and loads
    // them as the start-up does; the mapping file's modules become the module list.
    void LoadTableFixtures()
    {
        CloseParameterFiles();
        for (const std::string& name : PackageTables)
            WriteFile(ParameterFolder() / name, ReadFixture("tables/" + name));
        OpenParameterFiles();
        LoadLiveObjects();
    }

    static void LoadLiveObjects()
    {
        TheGeneralConfig.Load(ParameterTableFile, true);
        TheMachineConfig.LoadAxes(ParameterTableFile);
        TheAxisAssignment.Load(ParameterTableFile, GetAxisLayoutSettings());
        TheMachineConfig.LoadOffsets(ParameterTableFile);
        RealState->ReadVars(VariableTableFile);
        ReadAxisMappings(SpindleMappingFile);
        GlobalToolTable.Read(ToolTableFile);
        TheGuiParameters.Load(GuiSettingsFile);
        TheModbus.ReadTable(ModbusTableFile);
        TheLogicArray.ReadFile(LogicArrayFile);
        TheHotkeys->ReadFile(false, HotkeysFile);
        TheIoMapping.ReadModules(MappingTableFile);
        TheIoMapping.ReadMapping(MappingTableFile);
    }

    // Another installation: a fresh, empty data root and nothing loaded.
    void MoveToEmptyRoot()
    {
        StopProgram();
        otherRoot_.reset(); // gives the test's own root back first
        otherRoot_ = std::make_unique<TempDataRoot>();
        StartProgram();
    }

    // The problems of an import, one a line, for failure messages.
    static std::string Joined(const std::vector<std::string>& problems)
    {
        std::string text;
        for (const std::string& p : problems) text += p + "\n";
        return text;
    }

private:
    void StartProgram()
    {
        ResetLiveObjects();
        // Every place is on the screen: window places are carried like other settings.
        WindowGeometry::SetScreenLocator([](int, int) { return true; });
        InitMachineStates();
        OpenParameterFiles();
        // What the empty files hold: no variables, gates, devices, maps or signals.
        RealState->ReadVars(VariableTableFile);
        TheLogicArray.ReadFile(LogicArrayFile);
        TheModbus.ReadTable(ModbusTableFile);
        for (SpindleMapping& map : AxisMappings) map.Reset();
        hotkeys_ = std::make_unique<Hotkeys>();
        TheHotkeys = hotkeys_.get();
    }

    void StopProgram()
    {
        TheHotkeys = nullptr;
        hotkeys_.reset();
        CloseParameterFiles();
        ShutDownMachineStates();
        ResetLiveObjects();
        WindowGeometry::SetScreenLocator(nullptr);
    }

    static void ResetLiveObjects()
    {
        ResetGlobals();
        ParameterFilesLoaded = false;
        GlobalToolTable = ToolTable();
        TheGuiParameters = GuiParameters();
        ResetVariableMarks();
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        TheIoMapping.GetNameCache().Clear();
    }

    std::unique_ptr<TempDataRoot> otherRoot_;
    std::unique_ptr<Hotkeys> hotkeys_;
};
