// The view as the interpreter's target during a preview rebuild, and the live path.
#include "view3d/GCodeGrafic.h"

#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "view3d/GraficLog.h"

#include <cmath>
#include <exception>

void GCodeGrafic::SetMachineState(MachineState* view)
{
    FrontEnd::SetMachineState(view);
    feed_.SetMachineState(view);
    SceneChanged();
}

void GCodeGrafic::StartProgram(const std::string& fileName)
{
    if (!MakeCurrent()) return;
    // A build that was never ended closes its list before the lists go.
    feed_.EndProgram();
    maxIdleRenderTime_ = 0;
    ClearPathLists();
    livePath_->Reset();
    feed_.StartProgram(fileName);
}

void GCodeGrafic::EndProgram()
{
    if (!builder_.IsBuilding()) return;
    // The last moves are built, and the list closes here, with the GL context; what the
    // last build had beyond this one's lists goes.
    feed_.EndProgram();
    pathPen_.FreeSpareBuffers();

    const AxisBox& box = builder_.GetPathBox();
    for (size_t axis = 0; axis < 3; ++axis) {
        pathMin_[axis] = static_cast<float>(box.min[static_cast<int>(axis)]);
        pathMax_[axis] = static_cast<float>(box.max[static_cast<int>(axis)]);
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
    // The new path's first frame is drawn at once: how long the old path took to draw
    // says nothing about it.
    pacing_.SetLastRenderTime(0);
    SceneChanged();
}

void GCodeGrafic::FrameProgram()
{
    if (!pathComplete_) return;
    nav_.pivotOnPath = true;
    nav_.mouseMode = MouseResetAsked;
    frameAsked_ = true;
    SceneChanged();
}

void GCodeGrafic::NewToolPath(const AxisVector& position, bool notRunning)
{
    try {
        const MachineState* state = GetMachineState();
        if (position.Equals(lastLivePos_) || state == nullptr) return;
        feed_.Settle();
        lastLivePos_ = position;
        SceneChanged();
        AxisVector p = position;
        const int tool = state->GetCurrTool();
        // The marked tool's moves are shown with Z taken from A.
        if (builder_.IsMarkActive() && tool == builder_.GetMarkedTool()) p[2] = p[3];
        if (!livePath_->HasPoints()) builder_.InitDrum();
        DrumWrap& drum = builder_.Drum();
        livePath_->AddPoint(Point3D::FromAxes(drum.active ? drum.Wrap(p) : p), notRunning);
        ViewToolList& tools = builder_.Tools();
        const int index = tools.FindIndex(tool);
        if (index != tools.current) tools.current = index;
        // The tool stands where the machine is, unwrapped.
        SetToolPosition(p);
    } catch (const std::exception&) {
        ReportGraficFailure("Grafic: Error adding NewToolPath", "Grafic: out of memory adding toolpath");
    }
}

void GCodeGrafic::ClearToolPath()
{
    feed_.Settle();
    builder_.InitDrum();
    livePath_->Reset();
    SceneChanged();
}
