// The tool of the view: its list, where it stands and how it is drawn, and the
// interpreter's tool calls.
#include "view3d/GCodeGrafic.h"

#include "core/GeneralConfig.h"
#include "core/MachineTypes.h"
#include "driver/src/Log_Client.h"
#include "machine/MachineState.h"

#include <wx/utils.h>

namespace {

// The tool is drawn in this material (the shape lists select their own).
constexpr int ToolMaterial = 9;
// Flags of the machine state: the spindle turns clockwise (M3) or counter-clockwise (M4).
constexpr int FlagSpindleClockwise = 0;
constexpr int FlagSpindleCounterClockwise = 1;
// The C axis turns a tangential knife.
constexpr int SlotC = 5;

} // namespace

void GCodeGrafic::UpdateToolList()
{
    feed_.Settle();
    builder_.Tools().Update(materials_->GetCount());
    SceneChanged();
}

void GCodeGrafic::ToolChange(int tool)
{
    // A machine's worker thread (a tool change macro that failed) hands it over.
    if (!wxIsMainThread()) {
        CallAfter([this, tool] { ToolChange(tool); });
        return;
    }
    feed_.Settle();
    builder_.ToolChange(tool);
    feed_.TakeBuilderState();
    SceneChanged();
}

void GCodeGrafic::SetToolGeometry(const Point3D& direction)
{
    if (!wxIsMainThread()) {
        CallAfter([this, direction] { SetToolGeometry(direction); });
        return;
    }
    toolGeometry_ = direction;
}

void GCodeGrafic::SetToolOnCursor(int line)
{
    SharedLogPrint(LogUserWarning, "G-Code Grafik: SetToolOnCursor entry ");
    feed_.Settle();
    const LineStarts& starts = builder_.GetLineStarts();
    if (line > 0 && static_cast<size_t>(line) < starts.size())
        SetToolPosition(AxisVector::FromPoint(starts.Position(static_cast<size_t>(line))));
    SharedLogPrint(LogUserWarning, "G-Code Grafik: SetToolOnCursor exit");
}

int GCodeGrafic::DrawnSpindle() const
{
    const ViewToolList& tools = builder_.Tools();
    if (TheGeneralConfig.MachineType == MachineTypeFoamCutter || (tools.GetCount() >= 2 && tools.current == 0))
        return IdlePacing::SpindleOff;
    const MachineState* state = GetMachineState();
    if (state && state->TestFlag(FlagSpindleClockwise)) return IdlePacing::SpindleClockwise;
    if (state && state->TestFlag(FlagSpindleCounterClockwise)) return IdlePacing::SpindleCounterClockwise;
    return IdlePacing::SpindleOff;
}

void GCodeGrafic::DrawTool()
{
    const ViewToolList& tools = builder_.Tools();
    const AxisVector& p = toolPos_;
    if (TheGeneralConfig.MachineType == MachineTypeFoamCutter) {
        // The wire between its two ends; without U and V axes it stands straight.
        const int u = tools.uSlot;
        const int v = tools.vSlot;
        const bool uv = u >= 0 && v >= 0;
        glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        glColor3fv(WireColour.data());
        glBegin(GL_LINES);
        glVertex3d(p[0], 0.0, -p[1]);
        glVertex3d(uv ? p[u] : p[0], TheGeneralConfig.FoamWireLen, uv ? -p[v] : -p[1]);
        glEnd();
        glPopAttrib();
        return;
    }
    // No tool is drawn for tool 0 while the table has tools.
    if (tools.GetCount() >= 2 && tools.current == 0) return;
    const int spindle = DrawnSpindle();
    pacing_.SetSpindleState(spindle);

    glPushMatrix();
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    materials_->Select(ToolMaterial);
    glTranslated(p[0], p[2], -p[1]);
    if (IsTangentialTool())
        glRotated(p[SlotC], 0.0, 1.0, 0.0);
    else if (spindle != IdlePacing::SpindleOff)
        glRotatef(static_cast<float>(pacing_.GetSpindleAngle()), 0.0f, 1.0f, 0.0f);
    // GL y is the tool's axis.
    const ToolEntry& entry = tools.Current();
    glScaled(entry.scale1.x, entry.scale1.z, entry.scale1.y);
    // A type beyond the shapes takes the default shape.
    if (toolShapeLists_ != 0) glCallList(toolShapeLists_ + static_cast<GLuint>(ViewToolList::ShapeOfType(entry.type)));
    glPopAttrib();
    glPopMatrix();
}
