// Manual control of the main window: the window side of ManualControl (its dialogs, the
// toggle buttons of the direct moves, the axis choice, the rights of the logged-in user),
// the entry points of the manual actions, the jog speed and step lists with the custom
// step, the enabled state of the manual controls, and the handlers of their buttons.
#include "app/Corvanto2Frame.h"
#include "cameragui/CamDisplay.h"

#include "app/FrameIds.h"
#include "app/FrameRunHost.h"
#include "app/GUI_Handler.h"
#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/NumberFormat.h"
#include "coregui/DontAnoyMsgBox.h"
#include "coregui/PageLayout.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "motion/RealMachine.h"
#include "runctl/JogSettings.h"
#include "runctl/WheelJog.h"
#include "runctl/ManualControl.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctlgui/CoordDisplay.h"
#include "users/UserManagement.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

using namespace FrameIds;

namespace {

constexpr int AxisDontAnoyBox = 7;
// Selection index in ID_CHOICE5, counted from 0, so this is the second entry.
constexpr int XyOnlyChoice = 1;
constexpr double MillimetresPerInch = 25.4;
// A single bit of the program state's flags, to be tested with &: flags of 0x21 count as
// completed, 0x01 do not.
constexpr int ProgramCompleted = 0x20;
// Button groups of the GUI handler.
constexpr int GroupStart = 1;
constexpr int GroupRunFrom = 4;
constexpr int GroupEdit = 5;
constexpr int GroupRewind = 6;
constexpr int GroupSpindleCw = 7;
constexpr int GroupSpindleCcw = 8;
constexpr int GroupMist = 9;
constexpr int GroupFlood = 10;
constexpr int GroupToolChange = 13;
constexpr int GroupHoming = 40;
constexpr int GroupMaintenance = 47;

// The jog buttons of the axes Z (id 3) .. W (id 9): plus and minus.
struct AxisJogButtons {
    int axisId;
    // The table keeps addresses of the ids, so their values are read at use and need not be set
    // yet when the table is built.
    const wxWindowID* plus;
    const wxWindowID* minus;
    // Null for U and V, which have no label of their own here; ShowAxisControls shows one shared
    // label for the two.
    const wxWindowID* label;
};
const AxisJogButtons AxisButtons[] = {
    {3, &ID_JOGZUP, &ID_JOGZDOWN, &ID_STATICTEXT2},  {4, &ID_JOGACCW, &ID_JOGACW, &ID_STATICTEXT13},
    {5, &ID_JOGBCCW, &ID_JOGBCW, &ID_STATICTEXT12},  {6, &ID_JOGCCCW, &ID_JOGCCW, &ID_STATICTEXT3},
    {7, &ID_JOGUUP, &ID_JOGUDOWN, nullptr},          {8, &ID_JOGVUP, &ID_JOGVDOWN, nullptr},
    {9, &ID_JOGWUP, &ID_JOGWDOWN, &ID_STATICTEXT24},
};

// A window that is not found is passed over, so callers can name controls without testing for
// them.
void EnableWindow(wxWindow* frame, wxWindowID id, bool enable)
{
    if (wxWindow* window = frame->FindWindow(id)) window->Enable(enable);
}

// A list row of a jog table value: the number with up to 9 decimals in mm, or 5 in inch,
// trailing zeros cut.
wxString JogRow(double millimetres, const char* metric, const char* inch)
{
    const bool inches = TheGeneralConfig.DisplayInch.Get();
    // The table values are in millimetres and converted for display alone: 25.4 shows as 1 in inch
    // mode. Below, "3000.0" loses its last two characters while "0.5" stays. The length test comes
    // first because size() - 2 would wrap round for a text shorter than two characters.
    std::string number =
        inches ? DoubleToString(millimetres / MillimetresPerInch, 5, true) : DoubleToString(millimetres, 9, true);
    // A whole number shows without its decimal point ("3000 mm/min").
    if (number.size() > 2 && number.compare(number.size() - 2, 2, ".0") == 0) number.resize(number.size() - 2);
    return wxString::FromUTF8(RunControl::FillConversions(Translate(inches ? inch : metric), {number}));
}

} // namespace

// The window side of manual control.
class FrameManualHost : public ManualControlHost {
public:
    // Keeps a plain reference, so the frame must outlive the host; the frame owns it through
    // manualHost_.
    explicit FrameManualHost(Corvanto2Frame& frame) : f_(frame) {}

    int GetShownEStopState() override { return f_.runControl_->GetShownEStopState(); }
    int GetTrafficLight() override { return f_.runControl_->GetTrafficLight(); }
    bool CheckRight(int right, bool silent) override { return CheckUserRight(right, silent); }
    void Print(const std::string& text) override { ::Print(text); }
    void StartTimer1() override { f_.StartTimer1(); }
    void ResetHandwheelMode(bool keep) override { f_.ResetHandWheelMode(keep); }
    bool IsRoundPosition() override
    {
        // A check box that is not found counts as not ticked.
        auto* round = dynamic_cast<wxCheckBox*>(f_.FindWindow(ID_CHECKBOX3));
        return round && round->GetValue();
    }
    void EnableJogging() override { f_.EnableJogging(); }
    HomingAnswer AskHoming() override
    {
        // Paired with ResumeInputDevices after the dialog. A return added in between would leave
        // the input devices suspended.
        f_.SuspendInputDevices();
        wxMessageDialog box(&f_,
                            wxString::FromUTF8(Translate("No homing procedure has been performed yet\nContinuing "
                                                         "without could cause inaccurate\npositioning or collisions. "
                                                         "Do you wish to\nperform the homing procedure now?")),
                            wxString::FromUTF8(Translate("Homing recommended")), wxYES_NO | wxCANCEL | wxCENTRE);
        box.SetYesNoCancelLabels(wxString::FromUTF8(Translate("Home now")),
                                 wxString::FromUTF8(Translate("No homing")), wxID_CANCEL);
        LogMessage(LogUserWarning, "CheckHoming show dialog");
        const int answer = box.ShowModal();
        f_.ResumeInputDevices();
        // Any answer other than yes or no, such as closing the box, cancels; neither homing nor
        // going on without it is ever assumed.
        return answer == wxID_YES ? HomeNow : answer == wxID_NO ? NoHoming : CancelHoming;
    }
    bool ConfirmAxisHoming(const std::string& axisName) override
    {
        f_.SuspendInputDevices();
        const std::string text = RunControl::FillConversions(Translate("Homing axis %s"), {axisName});
        const int answer = ShowDontAnoyMsgBox(wxString::FromUTF8(text), wxString::FromUTF8(Translate("Homing")),
                                              AxisDontAnoyBox, wxOK | wxCANCEL, &f_);
        f_.ResumeInputDevices();
        return answer == wxID_OK;
    }
    // The real machine's start-up switch check, while it is the active machine.
    bool IsSwitchCheckPassed() override
    {
        // Both sides are compared as BackEnd pointers. A real machine that exists while another
        // back end is active answers false, whatever its own check gave.
        const RealMachine* real = f_.GetRealMachine();
        return real && ActiveBackEnd.load() == static_cast<const BackEnd*>(real) && real->GetSwitchCheckResult();
    }
    void RunMdiCommand(const std::string& text) override { f_.RunMdiCommand(text); }
    void ExecuteCommandLine(const std::string& text) override { f_.ExecuteCommandLine(text); }
    void UpdateSpindleButtons() override { f_.UpdateSpindleButtons(); }
    void UpdateCoolantButtons() override { f_.UpdateCoolantButtons(); }
    double GetFeedOverride() override { return f_.GetFeedOverride(); }
    void SetFeedOverride(double percent) override { f_.SetFeedOverride(percent); }
    void ShowMoveButton(MoveButton button, bool pressed) override
    {
        // Any button but ParkButton goes to the zero toggle, so a further MoveButton value would
        // need a case of its own. SetValue sends no toggle event, so this does not call the button
        // handlers again.
        if (auto* toggle = dynamic_cast<wxToggleButton*>(
                f_.FindWindow(button == ParkButton ? ID_TOGGLEBUTTON4 : ID_TOGGLEBUTTON5)))
            toggle->SetValue(pressed);
    }
    bool IsXyOnly() override
    {
        auto* choice = dynamic_cast<wxChoice*>(f_.FindWindow(ID_CHOICE5));
        // With nothing selected GetSelection gives -1, which counts as not XY only.
        return choice && choice->GetSelection() == XyOnlyChoice;
    }
    void ChangeOffsetTo(const AxisVector& offset) override { f_.ChangeOffsetTo(offset); }
    bool IsCameraOpen() override { return f_.GetCamDisplay() && f_.GetCamDisplay()->IsShown(); }

private:
    Corvanto2Frame& f_;
};

// Settings and host come first because ManualControl is built on them, and execState_ must already
// exist. The saved settings are restored before the lists are filled, since FillJogChoices starts
// from the positions it finds in jogSettings_.
void Corvanto2Frame::BuildManualControl()
{
    jogSettings_ = std::make_unique<JogSettings>();
    manualHost_ = std::make_unique<FrameManualHost>(*this);
    manualControl_ = std::make_unique<ManualControl>(*execState_, *manualHost_, *jogSettings_, manualMove_);
    RestoreJogSettings();
    FillJogChoices();
    // The filling took the speed of the restored position; the speed in use last time
    // (stepped with + and -) is taken back.
    if (TheGeneralConfig.SaveJogSettings.Get()) {
        // The cap is set before the speed, in the same order as in SetJogFeed. The display is
        // renewed just when RestoreSpeed reports success; otherwise the speed from FillJogChoices
        // stays.
        jogSettings_->SetSpeedCap(TheMachineConfig.MaxAxisVelocity.Get());
        if (jogSettings_->RestoreSpeed(TheGuiParameters.JogSpeedValue)) RefreshJogSpeedDisplay();
    }
}

double Corvanto2Frame::GetJogSpeed() const { return jogSettings_->GetSpeed(); }

// ---- Entry points ---------------------------------------------------------------------

bool Corvanto2Frame::CheckMachineReady(bool allowMaintenance, bool allowDoorOpen)
{
    return manualControl_->CheckMachineReady(allowMaintenance, allowDoorOpen);
}

bool Corvanto2Frame::CheckHoming(bool proceed) { return manualControl_->CheckHoming(proceed); }
void Corvanto2Frame::HomeAxes(int axis) { manualControl_->HomeAxes(axis); }
void Corvanto2Frame::DirectMove(bool start, const AxisVector& target) { manualControl_->DirectMove(start, target); }
void Corvanto2Frame::MoveToPark() { manualControl_->MoveToPark(); }
void Corvanto2Frame::MoveToZero() { manualControl_->MoveToZero(); }
void Corvanto2Frame::MoveToCamera(bool toCamera) { manualControl_->MoveToCamera(toCamera); }
void Corvanto2Frame::SetOffsetToCamera() { manualControl_->SetOffsetToCamera(); }
void Corvanto2Frame::MoveAxisToZero(int axis) { manualControl_->MoveAxisToZero(axis); }
void Corvanto2Frame::ToggleOutput(int kind) { manualControl_->ToggleOutput(kind); }
void Corvanto2Frame::FeedHold() { manualControl_->FeedHold(); }
void Corvanto2Frame::FeedResume() { manualControl_->FeedResume(); }
int Corvanto2Frame::UnlockDoorWhenIdle() { return manualControl_->UnlockDoorWhenIdle(); }

void Corvanto2Frame::Hotkey_JogStart(int axis, int direction, int speedIndex, int axis2, int direction2)
{
    manualControl_->JogStart(axis, direction, speedIndex, axis2, direction2);
}

void Corvanto2Frame::Hotkey_JogStop() { manualControl_->JogStop(); }

void Corvanto2Frame::SetThcEnabled(bool on)
{
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->SetThc(on);
}

// Asks for the opposite of the state last shown. Neither this nor SetThcEnabled changes shownThc_,
// so the display does not run ahead of the machine.
void Corvanto2Frame::ToggleThc() { SetThcEnabled(!shownThc_); }

// ---- Buttons --------------------------------------------------------------------------

void Corvanto2Frame::OnM3Button(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: M3Button");
    ToggleOutput(ManualControl::KindSpindleCw);
}

void Corvanto2Frame::OnM4Button(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: M4Button");
    ToggleOutput(ManualControl::KindSpindleCcw);
}

void Corvanto2Frame::OnM7Button(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: M7Button");
    ToggleOutput(ManualControl::KindMist);
}

void Corvanto2Frame::OnM8Button(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: M8Button");
    ToggleOutput(ManualControl::KindFlood);
}

// -1 asks for all axes; a single axis is given by its number from 0 up.
void Corvanto2Frame::OnHomeAllButton(wxCommandEvent&) { HomeAxes(-1); }

void Corvanto2Frame::OnHomeAxisButton(wxCommandEvent& event)
{
    // The test keeps a control without an axis away from HomeAxes, where a -1 would home the whole
    // machine.
    const int axis = CoordDisplay::GetAxisOfControl(event.GetId());
    if (axis >= 0) HomeAxes(axis);
}

void Corvanto2Frame::OnParkPosButton(wxCommandEvent&)
{
    MoveToPark();
    // The toggle flipped itself when clicked: it shows whether the move runs.
    manualHost_->ShowMoveButton(ManualControlHost::ParkButton, manualControl_->IsParkPressed());
}

void Corvanto2Frame::OnZeroPosButton(wxCommandEvent&)
{
    // A click flips this toggle too, so it is set back to the state of the move, which may not
    // have started.
    MoveToZero();
    manualHost_->ShowMoveButton(ManualControlHost::ZeroButton, manualControl_->IsZeroPressed());
}

// ---- Jog speed and step lists ---------------------------------------------------------

void Corvanto2Frame::FillJogChoices()
{
    auto* speeds = dynamic_cast<wxListBox*>(FindWindow(ID_LISTBOX1));
    auto* steps = dynamic_cast<wxListBox*>(FindWindow(ID_LISTBOX2));
    JogSettings& jog = *jogSettings_;
    // The row counts and values used below come from these tables, so they are loaded before
    // either list is filled.
    LoadJogTables(jog, TheMachineConfig);
    if (speeds) {
        speeds->Clear();
        // A row whose speed is not above 0 is the rapid row and gets a word in place of a number.
        for (int row = 0; row < jog.GetSpeedRowCount(); ++row)
            speeds->Append(jog.SpeedOfRow(row) > 0.0 ? JogRow(jog.SpeedOfRow(row), "%s mm/min", "%s inch/min")
                                                     : wxString::FromUTF8(Translate("rapid")));
    }
    if (steps) {
        steps->Clear();
        // Row 0 is continuous jogging and has no step length, which is why the loop for the steps
        // begins at 1 and includes GetStepCount().
        steps->Append(wxString::FromUTF8(Translate("continuous")));
        for (int row = 1; row <= jog.GetStepCount(); ++row)
            steps->Append(JogRow(jog.StepOfRow(row), "%s mm", "%s inch"));
    }
    int speedPosition = jog.GetSpeedPosition();
    int stepPosition = jog.GetStepPosition();
    const int rows = jog.GetSpeedRowCount();
    // Valid speed positions run from 0 to rows - 1: with 5 rows, 4 is kept and 5 is replaced by
    // GetSpeedCount() - 1. A single row leaves position 0 as the one choice.
    if (speedPosition < 0 || speedPosition >= rows) speedPosition = rows == 1 ? 0 : jog.GetSpeedCount() - 1;
    // GetStepCount() itself is valid here, unlike for the speeds, because the continuous row comes
    // on top of the steps: 6 steps give positions 0 to 6.
    if (stepPosition < 0 || stepPosition > jog.GetStepCount()) stepPosition = 0;
    SelectJogSpeed(speedPosition);
    SelectJogStep(stepPosition);
}

// Takes a position, not a list row; JogSettings turns one into the other and a negative row leaves
// the list's selection alone. SetSelection sends no event, so OnJogSpeedList is not called by
// this.
void Corvanto2Frame::SelectJogSpeed(int position)
{
    const int row = jogSettings_->SelectSpeed(position);
    if (auto* speeds = dynamic_cast<wxListBox*>(FindWindow(ID_LISTBOX1)); speeds && row >= 0)
        speeds->SetSelection(row);
    RefreshJogSpeedDisplay();
}

// Takes a list row, unlike SelectJogSpeed. When JogSettings answers with a negative row, list and
// display stay as they are.
void Corvanto2Frame::SetJogSpeed(int n)
{
    const int row = jogSettings_->SetSpeedRow(n);
    if (row < 0) return;
    if (auto* speeds = dynamic_cast<wxListBox*>(FindWindow(ID_LISTBOX1))) speeds->SetSelection(row);
    RefreshJogSpeedDisplay();
}

void Corvanto2Frame::SelectJogStep(int position)
{
    const int row = jogSettings_->SelectStep(position);
    // The count is cast to int so that a row of -1 compares as smaller and reaches SetSelection,
    // where it clears the selection. As an unsigned comparison it would be skipped. A row past the
    // end is not selected.
    if (auto* steps = dynamic_cast<wxListBox*>(FindWindow(ID_LISTBOX2)); steps && row < int(steps->GetCount()))
        steps->SetSelection(row);
    // A step from the list replaces the custom one, so the box is unticked. SetValue sends no
    // event, so OnJogStepEntry does not run and the typed text stays in the field.
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(ID_CHECKBOX4))) box->SetValue(false);
}

void Corvanto2Frame::RefreshJogSpeedDisplay()
{
    guiHandler_->ShowJogSpeed(jogSettings_->GetSpeed(), jogSettings_->IsRapid());
}

void Corvanto2Frame::SetJogFeed(double speed)
{
    // The cap is refreshed from the configuration at each call, before SetFeed judges the new
    // speed.
    jogSettings_->SetSpeedCap(TheMachineConfig.MaxAxisVelocity.Get());
    // A pendant's speed below the cap leaves the rapid row of the loaded configuration.
    if (jogSettings_->SetFeed(speed)) TheMachineConfig.JogRapid = false;
    RefreshJogSpeedDisplay();
}

void Corvanto2Frame::OnJogSpeedList(wxCommandEvent& event)
{
    LogMessage(LogUserMessage, "UserAction: JogSpeedList");
    // The list gives a row while SelectJogSpeed wants a position. A negative result, meaning the
    // row has no position, changes nothing.
    const int position = jogSettings_->SpeedPositionOfRow(event.GetSelection());
    if (position >= 0) SelectJogSpeed(position);
}

void Corvanto2Frame::OnJogStepList(wxCommandEvent& event)
{
    LogMessage(LogUserMessage, "UserAction: JogStepList");
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(ID_CHECKBOX4))) box->SetValue(false);
    SelectJogStep(event.GetSelection());
}

// The custom-step check box.
void Corvanto2Frame::OnJogStepEntry(wxCommandEvent& event)
{
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(ID_TEXTCTRL5));
    // Unticking empties the field. ChangeValue sends no text event, so the entry is read by the
    // direct call below, and that happens once. Ticking leaves the text alone and tries to apply
    // it.
    if (!event.IsChecked() && field) field->ChangeValue(wxEmptyString);
    ReadJogStepEntry(event);
}

// The custom-step field, at every change of its text.
void Corvanto2Frame::ReadJogStepEntry(wxCommandEvent&)
{
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(ID_TEXTCTRL5));
    auto* box = dynamic_cast<wxCheckBox*>(FindWindow(ID_CHECKBOX4));
    auto* steps = dynamic_cast<wxListBox*>(FindWindow(ID_LISTBOX2));
    if (!field) return;
    const std::string text = field->GetValue().utf8_string();
    // A number beyond the range stays as typed, in the error colour with the range as its
    // tip, and is not taken: the list's step stays.
    const bool beyond = JogSettings::IsCustomStepBeyondRange(text);
    // The text colour itself remembers whether the last entry was out of range. Colour and tip are
    // therefore touched just when the entry crosses the limit, not at each typed character;
    // setting the field red anywhere else would upset this.
    if (beyond != (field->GetForegroundColour() == *wxRED)) {
        field->SetForegroundColour(beyond ? *wxRED : wxNullColour);
        if (beyond)
            field->SetToolTip(wxString::Format(_("The step may be from 0 to %g."), JogSettings::MaxCustomStep));
        else
            field->UnsetToolTip();
        field->Refresh();
    }
    // A text that is not taken puts the list's step back in force. SelectJogStep also unticks the
    // box, so ticking it over an unusable entry does not last.
    if (!jogSettings_->ApplyCustomStep(text)) {
        SelectJogStep(jogSettings_->GetStepPosition());
        return;
    }
    // While the custom step applies no list row is marked, and the box is ticked even if the user
    // just typed a number.
    if (steps) steps->SetSelection(wxNOT_FOUND);
    if (box) box->SetValue(true);
}

// ---- Enabled state --------------------------------------------------------------------

bool Corvanto2Frame::IsInsideButton(const wxWindow* button, int x, int y)
{
    // Screen coordinates, with all edges counted in: a button at x 100 with width 40 covers 100 to
    // 140, one more than the last pixel at 139.
    const wxRect r = button->GetScreenRect();
    return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

bool Corvanto2Frame::IsInsideJogButton(wxWindowID id) const
{
    static const wxWindowID* const xy[] = {&ID_JOGXUP, &ID_JOGXDOWN, &ID_JOGYUP,    &ID_JOGYDOWN,
                                           &ID_XUPYUP, &ID_XDOWNYUP, &ID_XUPYDOWN, &ID_XDOWNYDOWN};
    // Ids outside the jog buttons answer false, even with the mouse over them. The two lists
    // together hold the XY buttons with their diagonals and those of the axes Z to W.
    bool known = false;
    for (const wxWindowID* j : xy) known = known || *j == id;
    for (const AxisJogButtons& b : AxisButtons) known = known || *b.plus == id || *b.minus == id;
    const wxWindow* button = known ? FindWindow(id) : nullptr;
    if (!button) return false;
    // The mouse position is in screen coordinates, as is GetScreenRect, so no conversion is
    // needed.
    const wxPoint mouse = wxGetMousePosition();
    return IsInsideButton(button, mouse.x, mouse.y);
}

void Corvanto2Frame::EnableJogging()
{
    // Combines what the machine state permits, worked out once here, with the rights of the user.
    // It has to be called again when either changes, as nothing in it waits for such changes.
    const ManualEnables e = manualControl_->ComputeEnables();
    LogMessage(LogUserMessage, "EnableJogging ena=%d", e.allowed ? 1 : 0);
    // Silent, because these are questions about buttons and not refused actions; otherwise a user
    // with few rights would get a message for each missing one.
    const auto right = [](int id) { return CheckUserRight(id, true); };
    const bool x = e.allowed && right(SECURITY::ActionJogX);
    const bool y = e.allowed && right(SECURITY::ActionJogY);
    for (wxWindowID id : {ID_JOGXUP, ID_JOGXDOWN}) EnableWindow(this, id, x);
    for (wxWindowID id : {ID_JOGYUP, ID_JOGYDOWN}) EnableWindow(this, id, y);
    // A diagonal moves both axes, so it needs both rights.
    for (wxWindowID id : {ID_XUPYUP, ID_XDOWNYUP, ID_XUPYDOWN, ID_XDOWNYDOWN}) EnableWindow(this, id, x && y);
    for (const AxisJogButtons& b : AxisButtons) {
        // The right is worked out from the axis id by the distance between the X and Y rights: id
        // 1 gives ActionJogX, id 2 ActionJogY, id 3 lies two distances above X. The axis rights
        // must therefore stay evenly spaced and in the order of the ids.
        const bool on = e.allowed && TheAxisAssignment.HasAxisId(b.axisId) &&
                        right(SECURITY::ActionJogX + (b.axisId - 1) * (SECURITY::ActionJogY - SECURITY::ActionJogX));
        EnableWindow(this, *b.plus, on);
        EnableWindow(this, *b.minus, on);
    }
    EnableWindow(this, ID_TOGGLEBUTTON4, e.allowed && right(SECURITY::SpecialMoveToPark));
    EnableWindow(this, ID_TOGGLEBUTTON5, e.allowed && right(SECURITY::SpecialMoveToZero));
    GUI_Handler& g = *guiHandler_;
    // The homing button stays enabled during homing even when e.homing or the right is missing.
    g.SetEnabled(GroupHoming, (e.homing && right(SECURITY::ActionHoming)) ||
                                  manualMove_ == RunControl::ManualHoming);
    g.SetEnabled(GroupToolChange, e.allowed && right(SECURITY::SpecialManualToolChange));
    for (int group : {GroupSpindleCw, GroupSpindleCcw}) g.SetEnabled(group, e.spindle);
    for (int group : {GroupMist, GroupFlood}) g.SetEnabled(group, e.outputs);
    EnableWindow(this, ID_CHECKLISTBOX1, e.outputList && right(SECURITY::ActionOutputsChangeOutputs));
    g.SetEnabled(GroupMaintenance, e.maintenance);
    // The camera display's machine buttons follow those of the Jog/Setup page.
    if (camDisplay_)
        camDisplay_->EnableControls(e.allowed && right(SECURITY::SpecialMoveToZero),
                                    e.allowed && right(SECURITY::ActionJogZ));
    // The macro list and its buttons follow the command lines (their own enabling).
    // Start, Run-from and Stop follow the program state (one of them at a time); while no
    // start is possible neither Start nor Run-from is offered.
    startEnabled_ = e.startPossible;
    // Taken before Refresh; the completed bit tested for the rewind button is the one from this
    // moment.
    const int flags = execState_->GetFlags();
    // Goes before the lines below on purpose. Start and Run-from are switched off afterwards, so
    // that Refresh can't offer them again, and the rewind button depends on the state of the edit
    // group, which has to be current by then.
    execState_->Refresh();
    if (!e.startPossible)
        for (int group : {GroupStart, GroupRunFrom}) g.SetEnabled(group, false);
    g.SetEnabled(GroupRewind,
                 (g.IsEnabled(GroupEdit) && manualMove_ == RunControl::ManualNone) || (flags & ProgramCompleted) != 0);
}

void Corvanto2Frame::ShowAxisControls()
{
    for (const AxisJogButtons& b : AxisButtons) {
        // An axis that is not assigned has its buttons and label hidden, not just disabled;
        // EnableJogging handles the disabling separately.
        const bool shown = TheAxisAssignment.HasAxisId(b.axisId);
        for (const wxWindowID* id : {b.plus, b.minus, b.label})
            if (wxWindow* window = id ? FindWindow(*id) : nullptr) window->Show(shown);
    }
    // U and V (ids 7 and 8) share this label, so it goes away only when both are missing.
    if (wxWindow* uv = FindWindow(ID_STATICTEXT25))
        uv->Show(TheAxisAssignment.HasAxisId(7) || TheAxisAssignment.HasAxisId(8));
    // Laid out last, because hidden and shown controls change the space the page has to share out.
    if (wxWindow* page = FindWindow(ID_PANEL3)) LayOutPage(page);
}
