// The main window's work offsets: selecting the active offset (G53, G54..G59) from the
// offset buttons, choices and hotkeys, the G43/G49 buttons, the work zero of one axis or
// of all axes at the current position, a typed work coordinate, storing a new offset,
// keeping the displays and the 3D view in step with the active offset, rebuilding the
// preview when an offset the program uses changed, and the work offsets dialog.
#include "app/Corvanto2Frame.h"

#include "app/FrameCoords.h"
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "coregui/MessageList.h"
#include "coregui/NumberValidator.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/CoordFormat.h"
#include "runctl/PrgExecState.h"
#include "runctl/WorkOffsets.h"
#include "runctlgui/CoordDialog.h"
#include "runctlgui/OffsetDialog.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>

using namespace FrameIds;

namespace {

constexpr int ElementLengthComp = 11;
constexpr int ElementZeroAll = 22;
// Offsets are numbered 0 to 6 for G53 to G59, so 7 is the first entry past them. SelectOffset
// takes it as a request to store the park position and leaves the active offset alone.
constexpr int TemporaryOffsetEntry = 7;
constexpr int ZAxis = 2;
// The variable that holds the lower soft limit of Z with the tool offset.
constexpr int LowerZLimitVariable = 977;

// Gives null both when the frame has no window with this id and when the window is not a choice,
// so callers test the result before using it.
wxChoice* OffsetChoice(wxWindow* frame, wxWindowID id) { return dynamic_cast<wxChoice*>(frame->FindWindow(id)); }

} // namespace

// Offset n stands for G(53 + n): 0 is G53, 2 is G55. During a run nothing is changed, but the
// request is still logged and the displays are refreshed at the end.
void Corvanto2Frame::SelectOffset(int offset)
{
    MachineState* state = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!state || !backEnd) return;
    const int current = state->GetCurrTransNum();
    LogMessage(LogUserMessage, "UserAction: CoordMode/Offset %d", offset);
    if (!execState_->IsRunning()) {
        LeaveHandwheelMode();
        if (offset == TemporaryOffsetEntry) {
            SuspendInputDevices();
            const int answer = wxMessageBox(_("Do you like to save the current\nposition as new park position?"),
                                            _("Park Position"), wxYES_NO, this);
            ResumeInputDevices();
            if (answer == wxYES) {
                // The back end's position is in machine coordinates, so the stored park position
                // does not depend on the work offset active now.
                TheMachineConfig.ParkPos = backEnd->GetCurrentPosition();
                SaveWorkOffsets();
            }
        } else if (offset >= 0 && offset < TemporaryOffsetEntry && offset != current) {
            execState_->MarkMoved();
            state->SetCurrOffsetFromFile(offset);
            // Switching the offset moves the preview only if the program depends on the offset
            // active at its start. A preview with errors is rebuilt as well, since its record of
            // used offsets may be incomplete.
            if (!parser_.IsErrorFree() || (parser_.GetUsedOffsets() & UsedOffsetAtStart)) RebuildToolpath(false);
            state->StoreStateVars();
        }
    }
    // The refresh is forced because the button or choice that was operated may already show the
    // requested entry. A refused, cancelled or repeated request thus falls back to the offset that
    // is really active.
    UpdateOffset(true);
}

// Copies the button's checked state into the machine state, so the caller has to set or toggle the
// button first. The state then recomputes its offset with the flag applied.
void Corvanto2Frame::ApplyToolLengthComp()
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    state->SetFlag(ToolLengthOffsetFlag, guiHandler_->IsChecked(ElementLengthComp));
    state->UpdateOffset();
}

void Corvanto2Frame::OnLengthCompButton(wxCommandEvent&)
{
    if (!execState_->IsRunning()) {
        const bool on = guiHandler_->ToggleChecked(ElementLengthComp);
        LogMessage(LogUserMessage, "UserAction: LenComp %d", on ? 1 : 0);
        ApplyToolLengthComp();
    }
    // A press during a run is undone: the buttons show the view's state again.
    UpdateOffset(true);
}

// Compares the machine state with what was last shown and refreshes the buttons, choices, colours
// and 3D view on a difference. With force it refreshes even without one, which puts back controls
// the user has operated.
void Corvanto2Frame::UpdateOffset(bool force)
{
    MachineState* state = ActiveMachineState.load();
    if (!state || !coords_) return;
    const int current = state->GetCurrTransNum();
    const bool active = state->TransformationIsActive();
    const bool lenComp = state->TestFlag(ToolLengthOffsetFlag);
    const bool changed = current != coords_->shownOffset || active != coords_->shownTransformation ||
                         state->GetOffsetsDirty();
    const bool lenCompChanged = guiHandler_->IsChecked(ElementLengthComp) != lenComp;
    // These branches choose the log text and nothing else. "NO CHANGE" can therefore be logged
    // although a forced call or a dirty offset table still brings a refresh below.
    if (current == coords_->shownOffset) {
        if (active != coords_->shownTransformation)
            LogMessage(LogOffsetsMessage, "UpdateOffset() Trans changed %d", active ? 1 : 0);
        else if (!lenCompChanged)
            LogMessage(LogOffsetsMessage, "UpdateOffset() NO CHANGE");
        else
            LogMessage(LogOffsetsMessage, "UpdateOffset() LenComp G43 %d", lenComp ? 1 : 0);
    } else {
        LogMessage(LogOffsetsMessage, "UpdateOffset() offset change G%d", 53 + current);
    }
    // The shown values are stored after the comparisons above, which need the previous ones.
    coords_->shownOffset = current;
    coords_->shownTransformation = active;
    if (force || changed || lenCompChanged) {
        const Transformation& transformation = state->GetCurrentTransformation();
        if (view_) view_->SetTransformation(transformation);
        guiHandler_->SelectOffsetButton(current);
        // The entry index equals the offset number: entry 0 is G53 and entry 1 is G54, the same
        // order in which ShowWorkOffset labels them.
        for (wxWindowID id : {ID_CHOICE2, ID_CHOICE3, ID_CHOICE4})
            if (wxChoice* choice = OffsetChoice(this, id)) choice->SetSelection(current);
        const int mode = CoordinateColourMode(current, active);
        for (const auto& block : coords_->blocks) block->SetMode(mode);
        guiHandler_->SetChecked(ElementLengthComp, lenComp);
        if (TheMachineConfig.AutoDrumPos.Get()) {
            // The drum position follows the work zero. The program origin is converted to machine
            // coordinates and Z is lowered by half the default diameter: an origin at Z -20 with a
            // diameter of 50 gives Z -45.
            const AxisVector origin = transformation.ToMachine(AxisVector());
            TheMachineConfig.DrumPos =
                Point3D(origin[0], origin[1], origin[2] - TheGeneralConfig.DefaultRotDia.Get() / 2.0);
        }
    }
    // Written on each call, also when no display needed a refresh, because the limit can depend on
    // the tool offset.
    state->SetVar(LowerZLimitVariable, state->GetLowerLimit(ZAxis));
}

// Comment i belongs to G(54 + i) and goes to entry i + 1, as entry 0 is G53 and has no comment.
// SetString replaces existing entries and adds none, so the choices must already be filled.
void Corvanto2Frame::ShowWorkOffset()
{
    for (int i = 0; i < MachineConfig::NumOffsetComments; ++i) {
        wxString text = wxString::FromUTF8(TheMachineConfig.OffsetComments[static_cast<size_t>(i)].Get());
        if (text.empty()) text = _("workpiece offset");
        const wxString label = wxString::Format("G%d (%s)", 54 + i, text);
        for (wxWindowID id : {ID_CHOICE2, ID_CHOICE3, ID_CHOICE4})
            if (wxChoice* choice = OffsetChoice(this, id)) choice->SetString(static_cast<unsigned>(i + 1), label);
    }
}

// Number 0 is G53, the machine coordinates, which have no offset to change. Handwheel mode is left
// only after every test has passed, so a refused request leaves it as it was.
bool Corvanto2Frame::PrepareOffsetChange()
{
    if (!CheckUserRight(SECURITY::SpecialChangeOffsets, false)) return false;
    MachineState* state = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!state || !backEnd || execState_->IsRunning() || state->GetCurrTransNum() == 0) return false;
    LeaveHandwheelMode();
    return true;
}

// A negative axis means all axes. The offset is changed and stored first; the optional lift of the
// tool follows and uses the new offset.
void Corvanto2Frame::ResetAxis(int axis)
{
    if (!PrepareOffsetChange()) return;
    MachineState* state = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    const AxisVector position = backEnd->GetCurrentPosition();
    const int wAxis = TheAxisAssignment.GetAxisOfLetter('W');
    if (axis > 8) return;
    if (axis < 0)
        LogMessage(LogUserMessage, "UserAction: ResetAll");
    else
        LogMessage(LogUserMessage, "UserAction: ResetAxis=%d", axis);
    // Zeroing Z, W or all axes can leave the tool at the new work zero, so these cases qualify for
    // a lift. The test of wAxis covers machines without a W axis.
    const bool lift = axis < 0 || axis == ZAxis || (wAxis >= 0 && axis == wAxis);
    AxisVector program, offset;
    if (!ResetOffset(state->GetCurrentTransformation(), position, axis, program, offset)) return;
    ChangeOffsetTo(offset);
    if (!lift || !TheGeneralConfig.SaveZReset.Get()) return;
    const double height = state->GetZLiftWithinLimits();
    // The larger value wins, so the lift does not lower Z: at program Z 0 with a height of 5 the
    // target is 5, while at program Z 8 it stays 8.
    program[ZAxis] = std::max(program[ZAxis], height);
    if (TheGeneralConfig.TreatWasZ.Get() && wAxis >= 0) program[wAxis] = std::max(program[wAxis], height);
    // The transformation is fetched again after ChangeOffsetTo, since the program coordinates have
    // to be converted with the new offset.
    const AxisVector target = state->GetCurrentTransformation().ToMachine(program);
    backEnd->DirectMove(target, target[ZAxis], GetJogSpeed(), false);
}

void Corvanto2Frame::OnResetAxisButton(wxCommandEvent& event)
{
    // The "zero all" button belongs to no single axis, so it is recognised first; otherwise the
    // control's id gives the axis, and ids outside the axis range are ignored.
    if (guiHandler_->FindElementOfWindow(event) == ElementZeroAll) {
        ResetAxis(-1);
        return;
    }
    const int axis = CoordDisplay::GetAxisOfControl(event.GetId());
    if (axis >= 0 && axis < NumAxes) ResetAxis(axis);
}

void Corvanto2Frame::OnCoordDoubleClick(wxMouseEvent& event)
{
    LogMessage(LogUserMessage, "UserAction: CoordDoubleClick");
    if (!CheckUserRight(SECURITY::SpecialChangeOffsets, false)) return;
    MachineState* state = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!state || !backEnd || execState_->IsRunning() || state->GetCurrTransNum() == 0) return;
    SuspendInputDevices();
    {
        CoordDialog dialog(this);
        const int axis = CoordDisplay::GetAxisOfControl(event.GetId());
        if (axis >= 0 && axis < NumAxes)
            SetFieldCaption(dialog.GetValueField(), wxString::FromUTF8(TheAxisAssignment.GetAxisName(axis)));
        auto* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
        if (field) {
            const wxRect rect = field->GetScreenRect();
            const wxSize size = dialog.GetSize();
            // Centres the dialog on the field that was clicked. A field at x 200 with width 80 and
            // a dialog 300 wide give 200 + (80 - 300) / 2 = 90.
            dialog.Move(rect.x + (rect.width - size.x) / 2, rect.y + (rect.height - size.y) / 2);
            dialog.GetValueField()->ChangeValue(field->GetValue());
            dialog.GetValueField()->SelectAll();
        }
        if (dialog.ShowModal() == wxID_OK && axis >= 0 && axis < NumAxes) {
            const AxisVector position = backEnd->GetCurrentPosition();
            const Transformation& transformation = state->GetCurrentTransformation();
            AxisVector program = transformation.ToProgram(position);
            double value = 0.0;
            // An empty field or a text that is no number changes nothing.
            const bool inch = TheGeneralConfig.DisplayInch.Get() && !IsRotaryAxis(axis);
            // The current program value is passed as the base for a relative entry. Rotary axes
            // are read without inch conversion, since their values are angles.
            if (ReadTypedCoordinate(dialog.GetValueText().utf8_string(), inch, dialog.IsRelative(), program[axis],
                                    value)) {
                program[axis] = value;
                // The machine does not move: the offset is chosen so that its present position
                // reads as the edited program coordinates, with the other axes keeping their
                // values.
                ChangeOffsetTo(OffsetShowing(transformation, position, program));
            }
        }
    }
    messageList_->SetFocus();
    ResumeInputDevices();
}

// Sets the offset in the state, writes it to the table and refreshes the displays before the
// preview is considered, so that a rebuild works with the new values. G53 is refused.
void Corvanto2Frame::ChangeOffsetTo(const AxisVector& offset)
{
    MachineState* state = ActiveMachineState.load();
    if (!state || state->GetCurrTransNum() == 0) return;
    LogMessage(LogOffsetsMessage, "ChangeOffsetTo: X=%f Y=%f Z=%f", offset[0], offset[1], offset[2]);
    state->SetCurrOffsetGlobal(offset);
    state->PutCurrOffsetToFile();
    UpdateOffset(true);
    LogMessage(LogOffsetsMessage, "ChangeOffsetTo() Rebuild...");
    RebuildIfOffsetsChanged();
}

// Gathers what the decision depends on and leaves the decision itself to OffsetsNeedRebuild, so
// that an offset the program does not use need not cost a rebuild.
void Corvanto2Frame::RebuildIfOffsetsChanged()
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    OffsetRebuildState s;
    s.manualMode = manualMove_;
    s.previewErrorFree = parser_.IsErrorFree();
    s.used = parser_.GetUsedOffsets();
    s.changed = state->GetOffsetChangedMask();
    s.dirty = state->GetOffsetsDirty();
    s.activeOffset = state->GetCurrTransNum();
    // The offset an MDI text started in is kept with the MDI runs; until then the active one.
    s.mdiStartOffset = s.activeOffset;
    if (OffsetsNeedRebuild(s)) RebuildToolpath(false);
}

void Corvanto2Frame::MenuOffset(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuOffset");
    if (IsMachineRunning()) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigOffsets, false)) return;
    SuspendInputDevices();
    {
        OffsetDialog dialog(this);
        // "Save" stores the table (the dialog's ApplyChange) before ShowModal returns.
        if (dialog.ShowModal() == wxID_OK) {
            // The state holds its own copy of the active offset, so the same number is loaded
            // again to take over an edit of that entry. After a cancel none of these steps run.
            if (MachineState* state = ActiveMachineState.load()) state->SetCurrOffsetFromFile(state->GetCurrTransNum());
            UpdateOffset(true);
            ShowWorkOffset();
            RebuildToolpath(false);
        }
    }
    ResumeInputDevices();
}
