// The main window and its USB pendant: finding the pendant once after start-up, the
// pendant's events on the GUI thread (handwheel jog on and off, jog speed and step, keys,
// overrides, halving a work coordinate), the handwheel mode, the wheel jog's speed and
// step, the pendant's display, and the pendant's end before the window and the machines
// go. The pendant's reader thread posts the events; wheel detents go from it to the back
// end directly.

#include "app/Corvanto2Frame.h"
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "pendant/USB_Analoge_RC.h"
#include "pendant/USB_RemoteControl.h"
#include "pendant/USB_XHC.h"
#include "pendant/USB_XHC04B.h"
#include "pendant/VAZIREVUR.h"
#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "coregui/DontAnoyMsgBox.h"
#include "input/Hotkeys.h"
#include "input/RCEvent.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctl/WheelJog.h"
#include "runctl/WorkOffsets.h"
#include "users/UserManagement.h"

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <charconv>
#include <functional>

using namespace FrameIds;

namespace {

// The wheel jog's speed and step as the XHC HB04 asks for them on its reader thread.
bool WheelJogOfConfig(double& step, double& speed, int axis, int mode)
{
    return ConfigWheelJog(TheMachineConfig, axis, TheAxisAssignment.GetAxisId(axis), mode, step, speed);
}

} // namespace

// One pendant looked for, in the order of the list below.
struct PendantProbe {
    const char* checkText;
    const char* foundText;
    const char* name;
    // A handwheel: found, the window's handwheel kind becomes the USB handwheel.
    bool handwheel;
    std::function<std::unique_ptr<USB_HandWheel>(wxEvtHandler*)> make;
};

namespace {

const PendantProbe RemoteControlProbe{"Checking for RemoteControl", "RemoteControl found, Init OK", "Remote control",
                                      false, [](wxEvtHandler* w) { return std::make_unique<USB_RemoteControl>(w); }};
const PendantProbe AnalogueProbe{"Checking for analogue RemoteControl", "Analogue RemoteControl found, Init OK",
                                 "Analogue Remote control", false,
                                 [](wxEvtHandler* w) { return std::make_unique<USB_Analoge_RC>(w); }};
const PendantProbe WinPcProbe{"Checking for WinPC-NC FB handwheel", "WinPC-NC FB found, Init OK",
                              "WinPC-NC FB handwheel", true,
                              [](wxEvtHandler* w) { return std::make_unique<VAZIREVUR>(w); }};
const PendantProbe XhcProbe{"Checking for XHC handwheel", "XHC handwheel found, Init OK", "XHC HB-04 handwheel", true,
                            [](wxEvtHandler* w) { return std::make_unique<USB_XHC>(w, WheelJogOfConfig); }};
const PendantProbe Xhc04bProbe{"Checking for XHC04B handwheel", "XHC04B handwheel found, Init OK",
                               "XHC WHB-04B-6 handwheel", true,
                               [](wxEvtHandler* w) { return std::make_unique<USB_XHC04B>(w); }};

} // namespace

// ---- Detection ----------------------------------------------------------------------------

std::unique_ptr<USB_HandWheel> Corvanto2Frame::ProbePendant(const PendantProbe& probe)
{
    LogMessage(LogUserWarning, "%s", probe.checkText);
    std::unique_ptr<USB_HandWheel> pendant = probe.make(this);
    // A pendant that is not there is deleted at once: its reader ends with it.
    if (!pendant->Init() || !pendant->IsConnected()) return nullptr;
    LogMessage(LogUserWarning, "%s", probe.foundText);
    Print(RunControl::FillConversions(Translate("%s connected via USB"), {Translate(probe.name)}));
    if (probe.handwheel) {
        TheGeneralConfig.HandwheelType = GUI_Handler::UsbHandwheelKind;
        guiHandler_->SetHandwheelKind(GUI_Handler::UsbHandwheelKind);
    }
    return pendant;
}

void Corvanto2Frame::DetectRemoteControls()
{
    std::unique_ptr<USB_HandWheel> found = ProbePendant(RemoteControlProbe);
    if (!found) found = ProbePendant(AnalogueProbe);
    if (!found) found = ProbePendant(WinPcProbe);
    // A missing handwheel is worth a notice only on a machine that has one.
    const bool expected = TheGeneralConfig.UsbHandwheel.Get();
    if (!found) {
        found = ProbePendant(XhcProbe);
        if (!found) found = ProbePendant(Xhc04bProbe);
        if (!found && expected)
            ShowDontAnoyMsgBox(wxString::FromUTF8(Translate("The XHC Handwheel is not connected or powered off.")),
                               wxString::FromUTF8(Translate("Important information")), HandwheelMissingMsgId, wxOK,
                               this);
    }
    if (!found) {
        if (expected)
            wxMessageBox(wxString::FromUTF8(Translate("A third party USB Handwheel is not connected or powered off.")),
                         wxString::FromUTF8(Translate("Warning")), wxOK | wxCENTRE, this);
        LogMessage(LogUserWarning, "no handwheel found");
        return;
    }
    LogMessage(LogUserWarning, "*RemoteControl IsOk == true");
    pendant_ = std::move(found);
    Bind(wxEventTypeTag<RCEvent>(RCEventType), &Corvanto2Frame::SetHandwheelJog, this, RC_DATA_EVENT, RC_STATUS_EVENT);
    Bind(wxEventTypeTag<RCEvent>(RCEventType), &Corvanto2Frame::OnPendantHalve, this, RC_HALVE_EVENT);
    // Inside a modal section the frame's events stay off until it ends.
    if (modalDepth_ == 0) pendant_->EnableEventHandler(true, this);
}

void Corvanto2Frame::EnablePendantEvents(bool on)
{
    if (pendant_) pendant_->EnableEventHandler(on, this);
}

void Corvanto2Frame::ClosePendant()
{
    if (!pendant_) return;
    if (pendant_->IsWheelActive())
        wxMessageBox(wxString::FromUTF8(Translate("Please turn the rotary switch of the handwheel to the OFF\n"
                                                  "position to avoid unwanted movements after the next start.")),
                     wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
    pendant_->ClearDisplay();
    DestroyPendant();
}

void Corvanto2Frame::DestroyPendant()
{
    // The reader thread is joined here, before the window and the machines it calls go.
    pendant_.reset();
}

void Corvanto2Frame::UpdatePendantDisplay()
{
    if (pendant_) pendant_->UpdateDisplay();
}

// ---- Events -------------------------------------------------------------------------------

void Corvanto2Frame::SetHandwheelJog(RCEvent& received)
{
    const RCEvent event(received);
    if (event.GetId() != RC_DATA_EVENT) return;
    const int mask = event.GetChangeMask();
    double step = event.GetStepSize();
    double speed = event.GetJogVelocity();
    BackEnd* backEnd = ActiveBackEnd.load();
    // The wheel jog keeps the machine busy; its own axis changes and its end still come.
    if (backEnd && (!backEnd->IsBusy() || backEnd->IsHandWheelJogActive())) {
        if (mask & RCJogAxis) {
            // A nested axis change (a dialog of the homing check runs an event loop) is
            // dropped whole.
            if (handwheelEventGuard_) return;
            handwheelEventGuard_ = true;
            const int axis = event.GetAxis();
            HandwheelMode(axis >= 0);
            if (axis < 0) {
                backEnd->HandWheelJog(false, 0, 0.0, 0.0, true);
                LogMessage(LogUserMessage, "SetHandwheelJog Off");
            } else {
                const bool ownStep = pendant_ && pendant_->GetDeviceClass() == PendantHandwheel && event.GetCounter() < 0;
                if (!ownStep) {
                    GetWheelJogParameters(step, speed, axis, event.GetCounter());
                    if (pendant_) pendant_->SetStepSize(step);
                }
                // The wheel moves the machine only in the handwheel mode, that is after the
                // homing check and while no other manual action runs.
                if (TheAxisAssignment.HasAxis(axis) && manualMove_ == ManualHandwheel) {
                    backEnd->HandWheelJog(true, axis, step, speed, true);
                    LogMessage(LogUserMessage, "SetHandwheelJog On, Axis: %d, speed: %02f, step: %02f", axis, speed,
                               step);
                }
            }
            handwheelEventGuard_ = false;
        }
        if (mask & RCJogVelocity) SetJogFeed(speed);
        if (mask & RCStepSize) ShowJogStep(step);
    }
    if (event.HasKey() && TheHotkeys) TheHotkeys->DispatchRemoteKey(event.GetKeyCode(), event.IsKeyPressed());
    if (mask & RCFeedOverride) SetFeedOverride(event.GetFeedOverride());
    if (mask & RCSpindleOverride) SetSpindleOverride(event.GetSpindleOverride());
}

void Corvanto2Frame::ShowJogStep(double step)
{
    // As if typed into the custom step field.
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(ID_TEXTCTRL5));
    if (!field) return;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, step).ptr;
    field->ChangeValue(wxString::FromUTF8(text, static_cast<std::size_t>(end - text)));
    wxCommandEvent changed(wxEVT_TEXT, ID_TEXTCTRL5);
    ReadJogStepEntry(changed);
}

void Corvanto2Frame::OnPendantHalve(RCEvent& event)
{
    const int axis = event.GetAxis();
    if (axis < 0 || axis >= NumAxes) return;
    LogMessage(LogUserMessage, "UserAction: HalveAxis=%d", axis);
    // The guards and the right of an axis reset.
    if (!PrepareOffsetChange()) return;
    BackEnd* backEnd = ActiveBackEnd.load();
    const Transformation& transformation = ActiveMachineState.load()->GetCurrentTransformation();
    const AxisVector position = backEnd->GetCurrentPosition();
    AxisVector program = transformation.ToProgram(position);
    program[axis] /= 2.0;
    ChangeOffsetTo(OffsetShowing(transformation, position, program));
}

// ---- Handwheel mode -----------------------------------------------------------------------

bool Corvanto2Frame::HandwheelMode(bool on)
{
    LogMessage(LogUserWarning, "HandwheelMode on=%d action=%d", on ? 1 : 0, manualMove_);
    if (on && manualMove_ == ManualNone) {
        if (!CheckHoming(true)) return false;
        LogMessage(LogUserWarning, "HandwheelMode CheckHoming ok");
        if (manualMove_ != ManualNone) return false;
        manualMove_ = ManualHandwheel;
        execState_->MarkMoved();
        LogMessage(LogUserWarning, "HandwheelMode action=jogWheel");
        return true;
    }
    if (!on && manualMove_ == ManualHandwheel) {
        manualMove_ = ManualNone;
        return true;
    }
    return false;
}

void Corvanto2Frame::LeaveHandwheelMode()
{
    if (!HandwheelMode(false)) return;
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->HandWheelJog(false, 0, 0.0, 0.0, true);
}

bool Corvanto2Frame::GetWheelJogParameters(double& step, double& speed, int axis, int mode)
{
    return WheelJogOfConfig(step, speed, axis, mode);
}
