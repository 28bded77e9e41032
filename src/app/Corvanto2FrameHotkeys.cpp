// The hotkey table in the main window: handing the window to the table, reading the
// assignments (the on-screen function buttons while the window is built, all of
// Hotkeys.txt once the machine is connected), the machine-input poll and its queued
// events, the pendant events, the function buttons and their labels, and the window's
// side of every hotkey command with the rights of the controls that offer them; and the
// Hotkeys menu command with its assignment dialog.
#include "app/Corvanto2Frame.h"

#include "app/FrameHotkeyHost.h"
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "core/WxString.h"
#include "dialogsgui/HotKeyDialog.h"
#include "input/HardKeyEvent.h"
#include "input/Hotkeys.h"
#include "input/RCEvent.h"
#include "runctl/MacroTable.h"
#include "runctl/RunControl.h"
#include "users/UserManagement.h"

#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

using namespace FrameIds;

namespace {

// The window's first shown panel: where a key goes that no control holds the keyboard for.
wxWindow* KeyClientOf(wxWindow& frame)
{
    for (wxWindow* child : frame.GetChildren())
        if (dynamic_cast<wxPanel*>(child) && child->IsShown() && child->GetHandle()) return child;
    return nullptr;
}

// GTK takes the keyboard from a control disabled while it holds it (Start, clicked to
// start the run) and gives it to no other: the window's keys then reached no control, so
// the hotkey filter never saw them and the stop key did nothing. Once the window is left
// without a control that holds the keyboard, its first panel takes it, and with it the
// keys go through the hotkeys first again. Only while the window is the active one: a
// dialog in front of it (which takes its focus away) keeps the keyboard and stays in front.
void OnFocusChange(GtkWindow* window, GtkWidget* focus, gpointer data)
{
    if (focus) return;
    auto* frame = static_cast<wxWindow*>(data);
    frame->CallAfter([frame, window] {
        if (gtk_window_get_focus(window) || !gtk_window_is_active(window)) return;
        if (wxWindow* client = KeyClientOf(*frame)) client->SetFocus();
    });
}

// The status display's elements of the function buttons 1, 2 and 3.
constexpr int FunctionKeyElement[] = {48, 49, 50};
constexpr int FunctionKeyCount = 3;

// The right of the controls that offer a command; the window's own operation checks the
// others (jogging, homing, moves, outputs, the work zero, MDI, user macros).
bool Granted(int right) { return CheckUserRight(right, false); }

} // namespace

// ---- The key filter's target ------------------------------------------------------------

bool HotkeyTableTarget::IsEnabled() const { return TheHotkeys && TheHotkeys->IsEnabled(); }

void HotkeyTableTarget::Enable(bool on)
{
    if (TheHotkeys) TheHotkeys->Enable(on);
}

bool HotkeyTableTarget::DispatchEvent(wxKeyEvent& event)
{
    if (!TheHotkeys) return false;
    const KeyEdge edge = event.GetEventType() == wxEVT_KEY_UP ? KeyEdge::Released : KeyEdge::Pressed;
    return TheHotkeys->DispatchKey(event.GetKeyCode(), event.GetModifiers(), edge);
}

// ---- The window's side of the commands ------------------------------------------------

void FrameHotkeyHost::Hotkey_JogStart(int axis, int direction, int speedIndex, int axis2, int direction2)
{
    f_.Hotkey_JogStart(axis, direction, speedIndex, axis2, direction2);
}

void FrameHotkeyHost::Hotkey_JogStop() { f_.Hotkey_JogStop(); }

void FrameHotkeyHost::FeedHold()
{
    if (Granted(SECURITY::ActionOverrideFeed)) f_.FeedHold();
}

void FrameHotkeyHost::FeedResume()
{
    if (Granted(SECURITY::ActionOverrideFeed)) f_.FeedResume();
}

void FrameHotkeyHost::ToggleOutput(int kind) { f_.ToggleOutput(kind); }

void FrameHotkeyHost::ToggleStart()
{
    if (Granted(SECURITY::ActionExecuteProg)) f_.ToggleStart();
}

void FrameHotkeyHost::DoRewind() { f_.DoRewind(); }

void FrameHotkeyHost::IncreaseFeedOverride()
{
    if (Granted(SECURITY::ActionOverrideFeed)) f_.IncreaseFeedOverride();
}

void FrameHotkeyHost::DecreaseFeedOverride()
{
    if (Granted(SECURITY::ActionOverrideFeed)) f_.DecreaseFeedOverride();
}

void FrameHotkeyHost::DoMdi() { f_.DoMdi(); }
void FrameHotkeyHost::ResetAxis(int axis) { f_.ResetAxis(axis); }

void FrameHotkeyHost::IncreaseJogFeed()
{
    if (Granted(SECURITY::ActionOverrideJogSpeed)) f_.IncreaseJogFeed();
}

void FrameHotkeyHost::DecreaseJogFeed()
{
    if (Granted(SECURITY::ActionOverrideJogSpeed)) f_.DecreaseJogFeed();
}

void FrameHotkeyHost::HomeAxes(int axis) { f_.HomeAxes(axis); }

void FrameHotkeyHost::SetJogSpeed(int n)
{
    if (Granted(SECURITY::ActionOverrideJogSpeed)) f_.SetJogSpeed(n);
}

void FrameHotkeyHost::SelectJogSpeed(int n)
{
    if (Granted(SECURITY::ActionOverrideJogSpeed)) f_.SelectJogSpeed(n);
}

void FrameHotkeyHost::SelectJogStep(int n) { f_.SelectJogStep(n); }
void FrameHotkeyHost::MoveAxisToZero(int axis) { f_.MoveAxisToZero(axis); }
void FrameHotkeyHost::MoveToZero() { f_.MoveToZero(); }
void FrameHotkeyHost::MoveToPark() { f_.MoveToPark(); }

void FrameHotkeyHost::StartButton()
{
    if (Granted(SECURITY::ActionExecuteProg)) f_.StartButton();
}

void FrameHotkeyHost::StopButton() { f_.StopButton(); }
void FrameHotkeyHost::RunUserMacro(int n) { f_.RunUserMacro(n); }
void FrameHotkeyHost::ToggleThc() { f_.ToggleThc(); }
void FrameHotkeyHost::SetThcEnabled(bool on) { f_.SetThcEnabled(on); }

void FrameHotkeyHost::IncreaseThcAdjust()
{
    if (Granted(SECURITY::ActionOverrideSpindle)) f_.IncreaseThcAdjust();
}

void FrameHotkeyHost::DecreaseThcAdjust()
{
    if (Granted(SECURITY::ActionOverrideSpindle)) f_.DecreaseThcAdjust();
}

void FrameHotkeyHost::MoveToCamera(int toCamera) { f_.MoveToCamera(toCamera != 0); }
void FrameHotkeyHost::SetOffsetToCamera() { f_.SetOffsetToCamera(); }

void FrameHotkeyHost::IncreaseSpindleOverride()
{
    if (Granted(SECURITY::ActionOverrideSpindle)) f_.IncreaseSpindleOverride();
}

void FrameHotkeyHost::DecreaseSpindleOverride()
{
    if (Granted(SECURITY::ActionOverrideSpindle)) f_.DecreaseSpindleOverride();
}

void FrameHotkeyHost::SelectOffset(int offset)
{
    if (Granted(SECURITY::SpecialChangeOffsets)) f_.SelectOffset(offset);
}

int FrameHotkeyHost::GetManualMoveState() { return f_.UnlockDoorWhenIdle(); }
void FrameHotkeyHost::LeaveHandwheelMode() { f_.LeaveHandwheelMode(); }

bool FrameHotkeyHost::KeyboardJogsHere()
{
    wxNotebook* pages = f_.GetNotebook();
    return pages && pages->GetSelection() == Corvanto2Frame::PageJogSetup;
}

void FrameHotkeyHost::QueueHardKeyEvent(std::unique_ptr<HardKeyEvent> event)
{
    event->SetEventObject(&f_);
    f_.GetEventHandler()->QueueEvent(event.release());
}

// ---- The window ------------------------------------------------------------------------

void Corvanto2Frame::ConnectHotkeys()
{
    hotkeyHost_ = std::make_unique<FrameHotkeyHost>(*this);
    SetHotkeyTable(&hotkeyHost_->GetKeyTarget());
    Bind(wxEventTypeTag<HardKeyEvent>(HardKeyPressedType), &Corvanto2Frame::OnHardKeyEvent, this);
    Bind(wxEventTypeTag<HardKeyEvent>(HardKeyReleasedType), &Corvanto2Frame::OnHardKeyEvent, this);
    if (GtkWidget* window = GetHandle(); window && GTK_IS_WINDOW(window)) {
        g_signal_connect_after(window, "set-focus", G_CALLBACK(OnFocusChange), this);
    }
    if (!TheHotkeys) return;
    TheHotkeys->SetFrame(hotkeyHost_.get());
    InstallHandWheelFactory();
    // The function buttons' own assignments; the rest once the machine is connected.
    TheHotkeys->ReadFile(true, HotkeysFile);
    UpdateFunctionKeys();
}

void Corvanto2Frame::DisconnectHotkeys()
{
    if (GtkWidget* window = GetHandle())
        g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnFocusChange), this);
    SetHotkeyTable(nullptr);
    // The table's commands act on this window: it goes with it.
    delete TheHotkeys;
    TheHotkeys = nullptr;
    hotkeyHost_.reset();
}

void Corvanto2Frame::LoadHotkeys()
{
    if (!TheHotkeys) return;
    // The file may put a question (one key on two commands): the inputs rest meanwhile,
    // as in every modal section.
    SuspendInputDevices();
    TheHotkeys->ReadFile(false, HotkeysFile);
    ResumeInputDevices();
    UpdateFunctionKeys();
}

void Corvanto2Frame::PollHotkeys()
{
    if (!TheHotkeys) return;
    TheHotkeys->PollSignals();
    PollHandWheel();
}

void Corvanto2Frame::OnHardKeyEvent(HardKeyEvent& event)
{
    if (TheHotkeys)
        TheHotkeys->DispatchHardKey(event.GetCommand(), event.IsPressed() ? KeyEdge::Pressed : KeyEdge::Released);
}

void Corvanto2Frame::DispatchScreenButton(int button)
{
    if (TheHotkeys) TheHotkeys->DispatchButton(button, true);
}

void Corvanto2Frame::UpdateFunctionKeys()
{
    for (int n = 1; n <= FunctionKeyCount; ++n) {
        const int element = FunctionKeyElement[n - 1];
        const int command = TheHotkeys ? TheHotkeys->FindButtonCommand(n) : -1;
        if (command < 0) {
            guiHandler_->SetElementText(element, false, wxEmptyString);
            continue;
        }
        const int macro = TheHotkeys->GetMacroIndex(command);
        const std::string label = macro >= 0 ? GetUserMacroName(macro) : TheHotkeys->GetCommandLabel(command);
        guiHandler_->SetElementText(element, true, wxString::FromUTF8(label));
    }
    for (wxWindowID id : {ID_PANEL2, ID_PANEL3})
        if (wxWindow* page = FindWindow(id); page && page->GetSizer()) {
            page->GetSizer()->SetSizeHints(page);
            page->Layout();
        }
    if (wxWindow* top = FindWindow(ID_PANEL1)) top->Layout();
}

// ---- The Hotkeys menu command ----------------------------------------------------------

void Corvanto2Frame::MenuHotkeys(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuHotkeys");
    if (IsMachineRunning() || !TheHotkeys) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigHotKey, false)) return;
    // The keys, inputs and pendant keys being taught must not run their commands.
    SuspendInputDevices();
    {
        HotKeyDialog dialog(this, pendant_.get());
        if (dialog.ShowModal() != wxID_OK) {
            // The table as Hotkeys.txt holds it, in place of the edits.
            TheHotkeys->ReadFile(false, HotkeysFile);
        } else if (!SaveHotkeysFile()) {
            // The edits stay in use, and the file stays marked for the next save.
            wxMessageBox(ToWxString(RunControl::FillConversions(_("The file %s could not be saved.").utf8_string(),
                                                                {HotkeysFile.GetName()})),
                         wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
        }
    }
    UpdateFunctionKeys();
    ResumeInputDevices();
}
