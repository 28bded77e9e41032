// The view as the interpreter's target during a preview rebuild, and the live path.
#include "view3d/GCodeGrafic.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "machine/Transformation.h"

#include <cmath>
#include <exception>

namespace {

constexpr std::int32_t LogGraficFailure = 0x11;
// The path of a preview is drawn in the first material until its tool's colour is known.
constexpr int DefaultPathMaterial = 1;

AxisVector ToMachine(const MachineState* state, const AxisVector& program)
{
    return state ? state->GetCurrentTransformation().ToMachine(program) : program;
}

AxisVector ToProgram(const MachineState* state, const AxisVector& machine)
{
    return state ? state->GetCurrentTransformation().ToProgram(machine) : machine;
}

} // namespace

void GCodeGrafic::StartProgram(const std::string&)
{
    if (!MakeCurrent()) return;
    maxIdleRenderTime_ = 0;
    feedRate_ = TheGeneralConfig.DefaultFeed;
    ClearPathLists();
    livePath_->Reset();
    SetViewFlag(false);
    nav_.farExtra = 0.0f;

    ListRecord record;
    record.tool = 0;
    record.material = DefaultPathMaterial;
    record.visible = true;
    record.id = glGenLists(1);
    if (record.id == 0) ReportFailure("Grafic: Error generating Mainobject", "Grafic: Error creating object");
    pathLists_.push_back(record);
    currentList_ = 0;
    building_ = true;
    programStarted_ = true;
    // An unnamed list is not opened: its section draws nothing.
    if (record.id != 0) glNewList(record.id, GL_COMPILE);
    glEnable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    BackEnd* backEnd = ActiveBackEnd.load();
    lastMachinePos_ = backEnd ? backEnd->GetCurrentPosition() : AxisVector();
    lastProgramPos_ = ToProgram(GetMachineState(), lastMachinePos_);
    pathBox_.Reset();
}

void GCodeGrafic::EndProgram()
{
    if (!building_) return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (currentList_ >= 0 && pathLists_[static_cast<size_t>(currentList_)].id != 0) glEndList();

    for (size_t axis = 0; axis < 3; ++axis) {
        pathMin_[axis] = static_cast<float>(pathBox_.min[static_cast<int>(axis)]);
        pathMax_[axis] = static_cast<float>(pathBox_.max[static_cast<int>(axis)]);
        pathSize_[axis] = pathMax_[axis] - pathMin_[axis];
        pathCenter_[axis] = (pathMin_[axis] + pathMax_[axis]) / 2.0f;
    }
    // The view turns about the path from now on.
    nav_.pivot = {pathCenter_[0], -pathCenter_[1], pathCenter_[2]};
    nav_.pivotOnPath = true;
    const float dx = machine_.center[0] - nav_.pivot[0];
    const float dy = machine_.center[1] - nav_.pivot[1];
    const float dz = machine_.center[2] - nav_.pivot[2];
    nav_.farExtra = 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz);

    lightsValid_ = false;
    InitLights();
    pathComplete_ = true;
    building_ = false;
}

void GCodeGrafic::AddLine(const AxisVector& target, double feed, bool rapid, Condition*, bool)
{
    MachineState* state = GetMachineState();
    if (state) state->SetPosition(target);
    feedRate_ = feed;
    lastProgramPos_ = target;
    lastMachinePos_ = ToMachine(state, target);
    if (!rapid) pathBox_.Extend(lastMachinePos_);
}

void GCodeGrafic::AddArc(const AxisVector& target, const Point3D&, double feed, int, bool)
{
    MachineState* state = GetMachineState();
    if (state) state->SetPosition(target);
    feedRate_ = feed;
    lastProgramPos_ = target;
    lastMachinePos_ = ToMachine(state, target);
}

void GCodeGrafic::AddCmd(const CommandWord& word)
{
    // The preview's copy of the machine state follows the program.
    if (MachineState* state = GetMachineState()) ExecuteStateChange(*state, word);
}

void GCodeGrafic::NewToolPath(const AxisVector& position, bool notRunning)
{
    try {
        if (position.Equals(lastLivePos_) || GetMachineState() == nullptr) return;
        lastLivePos_ = position;
        livePath_->AddPoint(Point3D::FromAxes(position), notRunning);
        SetToolPosition(position);
    } catch (const std::exception&) {
        ReportFailure("Grafic: Error adding NewToolPath", "Grafic: out of memory adding toolpath");
    }
}

void GCodeGrafic::ClearToolPath()
{
    livePath_->Reset();
}
