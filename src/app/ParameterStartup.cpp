/*
 * Brings the parameters from disk into the program's global objects in three stages. Copying the
 * shipped sets fills the folder that the choice dialog then lists, and the parse reads the table
 * files into the live objects. Failures are logged or returned as text; none of these functions
 * stops the start-up itself.
 */
#include "app/ParameterStartup.h"

#include "core/AxisAssignment.h"
#include "core/FillText.h"
#include "core/Folders.h"
#include "core/Language.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "hwsetupgui/TreeFileDialog.h"
#include "io/LogicArray.h"
#include "io/Modbus.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/ToolTable.h"
#include "users/ParameterPackage.h"
#include "users/PredefinedSets.h"

#include <vector>

void InstallShippedParameterSets()
{
    std::vector<std::string> problems;
    const std::string shipped = GetResourceSubDir("defaults");
    const int copied = InstallPredefinedSets(shipped, GetDefaultsDir(), problems);
    LogMessage(LogUserMessage, "predefined parameter sets installed: %d from %s", copied, shipped.c_str());
    // One set that fails does not undo the others; each gets its own log line.
    for (const std::string& problem : problems)
        LogMessage(LogUserMessage, "predefined parameter set not installed: %s", problem.c_str());
}

bool ChooseDefaultParameters(ParameterImport& import)
{
    std::string path;
    {
        TreeFileDialog dialog(nullptr, wxID_ANY);
        dialog.FillTree(GetParameterDir(), "defaults", wxTreeItemId());
        dialog.ShowModal();
        path = dialog.GetPath();
    }
    import.SetPackagePath(path);
    LogMessage(LogUserMessage, "Path: %s", path.c_str());
    if (path.empty()) return false;
    const bool imported = import.ImportParameters(path, AllParameterParts);
    if (!imported) LogMessage(LogUserMessage, "the parameter set %s could not be read", path.c_str());
    return imported;
}

// The folder is filled in after translating, so the text looked up stays the same whatever the
// path is.
std::vector<std::string> NoParameterSetNotice()
{
    return {Translate("No machine set was chosen: the machine has no axes yet."),
            FillText(Translate("To load one later, start the program with a set of %s as its argument."),
                     {GetDefaultsDir()})};
}

// The parameter table is read in three passes, for axes, assignment and offsets, with the
// lead-screw maps in between. Only the axis pass contributes to the returned notices.
std::vector<std::string> ParseParameterFiles()
{
    RealState->ReadVars(VariableTableFile);
    std::vector<std::string> notices = TheMachineConfig.LoadAxes(ParameterTableFile);
    TheAxisAssignment.Load(ParameterTableFile, GetAxisLayoutSettings());
    ReadAxisMappings(SpindleMappingFile);
    TheMachineConfig.LoadOffsets(ParameterTableFile);
    GlobalToolTable.Read(ToolTableFile);
    RealState->LoadStateFromVarFile();
    TheGuiParameters.Load(GuiSettingsFile);
    TheModbus.ReadTable(ModbusTableFile);
    TheLogicArray.ReadFile(LogicArrayFile);
    return notices;
}
