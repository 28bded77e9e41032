// The dry run's machine from a parameter package: the package imported into the fresh
// data root and the tables read as the start-up reads them.

#include "DryRunMachine.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"
#include "users/ParameterPackage.h"

#include <system_error>

DryRunMachine::DryRunMachine(const std::string& package)
{
    std::error_code ec;
    // Read from the data root: the path must not depend on where the tool started.
    const std::filesystem::path path = std::filesystem::absolute(package, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec) || !MakeDataRoot()) return;
    problems_ = ImportParameterPackage(path.string());
    TheGeneralConfig.Load(ParameterTableFile, true);
    SimState->ReadVars(VariableTableFile);
    TheMachineConfig.LoadAxes(ParameterTableFile);
    TheAxisAssignment.Load(ParameterTableFile, GetAxisLayoutSettings());
    TheMachineConfig.LoadOffsets(ParameterTableFile);
    GlobalToolTable.Read(ToolTableFile);
    SimState->LoadStateFromVarFile();
    ParameterFilesLoaded = true;
    ActiveMachineState = SimState;
    ready_ = true;
}
