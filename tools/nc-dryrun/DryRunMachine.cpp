#include "DryRunMachine.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "core/Parameters.h"
#include "machine/MachineState.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace {

constexpr double Resolution = 1000.0;
constexpr double MaxVelocity = 1000.0;
constexpr double Travel = 1e9;
// How far the two radii of an arc may differ: CAM output rounded to three decimals.
constexpr double CentreTolerance = 0.01;

} // namespace

bool DryRunMachine::MakeDataRoot()
{
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "nc-dryrun-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return false;
    root_ = pattern;
    if (setenv("CORVANTO_DATA", root_.c_str(), 1) != 0) return false;
    // As the application starts: the views first, then the files parsed into them.
    InitMachineStates();
    OpenParameterFiles();
    return true;
}

DryRunMachine::DryRunMachine()
{
    if (!MakeDataRoot()) return;
    TheGeneralConfig.Load(ParameterTableFile, true);
    TheMachineConfig.LoadAxes(ParameterTableFile);
    TheAxisAssignment.Load(ParameterTableFile, GetAxisLayoutSettings());
    TheMachineConfig.LoadOffsets(ParameterTableFile);
    ParameterFilesLoaded = true;

    TheAxisAssignment.Build(MotorAxisIds{1, 2, 3, 4, 5, 6, 7, 8, 9}, GetAxisLayoutSettings());
    for (AxisParams& axis : TheMachineConfig.Axes) {
        axis.Resolution = Resolution;
        axis.MaxVelocity = MaxVelocity;
        axis.MinPosition = -Travel;
        axis.MaxPosition = Travel;
    }
    TheMachineConfig.CheckLimits();
    TheGeneralConfig.CenterTolerance = CentreTolerance;
    SimState->SetSoftLimitsOn(false);
    ActiveMachineState = SimState;
    ready_ = true;
}

DryRunMachine::~DryRunMachine()
{
    // The last view closes the parameter files as it goes.
    if (RealState) ShutDownMachineStates();
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

MachineState* DryRunMachine::View() const
{
    return SimState;
}
