// The main window's own window events and small commands: the start-up connection of the
// shell (rights, soft limits, activation, keyboard, system optimiser) and its undoing,
// the loss of activation, the reconnection from a status picture, the hotkeys' Rewind,
// the on-screen keyboard and the manuals.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/ProgressUpdate.h"
#include "app/SystemOptimizer.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "coregui/OpenManual.h"
#include "platform/Process.h"
#include "runctl/RunControl.h"
#include "users/UserManagement.h"
#include "usersgui/UserDialogs.h"

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <cstring>
#include <initializer_list>

using namespace FrameIds;

namespace {

// The configuration's demo mode in which a double click on a status picture reconnects.
constexpr int DemoModeReconnects = 1;
// The rewind button's GUI element.
constexpr int RewindElement = 6;
// What the system optimiser may take at start-up, in milliseconds.
constexpr unsigned OptimizeTimeoutMs = 10000;
// The status bar field that shows the wait for a settled processor load, and how long it
// says that the load did not settle.
constexpr int LoadWaitField = 1;
constexpr int LoadWaitOutcomeMs = 10000;

// The names of the two manuals (the language catalog may name a translated manual).
const char* const UserManualName = wxTRANSLATE("Corvanto2_UserManualEnglish");
const char* const ReferenceManualName = wxTRANSLATE("Corvanto2_ReferenceManualEnglish");

// The toolkit's idle work for the window and its shown children, as the toolkit does it
// for all. Dialogs get theirs as top-level windows.
bool SendIdleToShown(wxWindow& window, wxIdleEvent& event)
{
    bool more = false;
    window.OnInternalIdle();
    if (wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL || window.HasExtraStyle(wxWS_EX_PROCESS_IDLE)) {
        event.SetEventObject(&window);
        window.HandleWindowEvent(event);
        more = event.MoreRequested();
    }
    for (wxWindow* child : window.GetChildren())
        if (child->IsShown() && !child->IsTopLevel() && SendIdleToShown(*child, event)) more = true;
    return more;
}

void OpenManualNamed(const char* name)
{
    const std::string path = FindManual(Translate(name) + ".pdf");
    LogMessage(LogUserMessage, "Open PDF: %s", path.c_str());
    OpenManual(path);
}

} // namespace

bool Corvanto2Frame::SendIdleEvents(wxIdleEvent& event)
{
    bool more = SendIdleToShown(*this, event);
    // The bars the frame keeps apart from its children.
    for (wxWindow* bar : std::initializer_list<wxWindow*>{GetMenuBar(), GetToolBar(), GetStatusBar()})
        if (bar && bar->IsShown() && !GetChildren().Find(bar) && SendIdleToShown(*bar, event)) more = true;
    return more;
}

void Corvanto2Frame::ConnectShell()
{
    Bind(wxEVT_ACTIVATE, &Corvanto2Frame::OnActivate, this);
    for (const wxWindowID* id : {&ID_STATICBITMAP2, &ID_STATICBITMAP5, &ID_STATICBITMAP3, &ID_STATICBITMAP8})
        if (wxWindow* picture = FindWindow(*id))
            picture->Bind(wxEVT_LEFT_DCLICK, &Corvanto2Frame::OnStatusDoubleClick, this);
    // The pages' buttons are enabled by the rights of the logged-in user too.
    guiHandler_->SetRightCheck([](int right) { return CheckUserRight(right, true); });
    InitOnScreenKeyboard();
    RefreshUserRights(true);
    // The user management tells the window of every change of user; the current user is
    // the start-up login.
    if (TheUserManagement) {
        userDialogs_ = std::make_unique<UserDialogs>(this, [this](bool entering) {
            if (entering)
                SuspendInputDevices();
            else
                ResumeInputDevices();
        });
        TheUserManagement->SetPrompts(userDialogs_.get());
        TheUserManagement->SetUserChangedHandler([this] { OnUserChanged(); });
        TheUserManagement->NotifyUserChanged();
    } else {
        OnUserChanged();
    }
    // Last: the computer prepared for machine control (undone by the close). The wait for
    // a settled processor load runs once the window stands, from a timer: on a busy
    // computer it takes up to its time-out, and the window is shown and usable meanwhile.
    if (TheSystemOptimizer) {
        TheSystemOptimizer->BeginOptimize(OptimizeTimeoutMs);
        TheSystemOptimizer->BeginLowCpuWait(SystemOptimizer::LowCpuThreshold, OptimizeTimeoutMs);
        loadWaitTimer_.Bind(wxEVT_TIMER, &Corvanto2Frame::OnLoadWaitTimer, this);
        loadWaitTimer_.Start(static_cast<int>(SystemOptimizer::LowCpuIntervalMs));
        statusBar_->SetStatusText(_("Waiting for a low CPU load"), LoadWaitField);
    }
}

void Corvanto2Frame::OnLoadWaitTimer(wxTimerEvent&)
{
    if (!TheSystemOptimizer || loadWaitEnded_) {
        // The outcome has stood long enough.
        loadWaitTimer_.Stop();
        statusBar_->SetStatusText(wxString(), LoadWaitField);
        return;
    }
    const SystemOptimizer::LoadWait state = TheSystemOptimizer->SampleLowCpuWait();
    if (state == SystemOptimizer::LoadWait::Waiting) {
        const double load = TheSystemOptimizer->GetLastLoad();
        if (load >= 0.0)
            statusBar_->SetStatusText(
                wxString::Format(_("Waiting for CPU load: %.0f %%"), load), LoadWaitField);
        return;
    }
    loadWaitTimer_.Stop();
    TheSystemOptimizer->EndOptimize();
    if (state == SystemOptimizer::LoadWait::Settled) {
        statusBar_->SetStatusText(wxString(), LoadWaitField);
        return;
    }
    // A load that did not settle is said for a while.
    statusBar_->SetStatusText(wxString::Format(_("CPU load still %.0f %%"), TheSystemOptimizer->GetLastLoad()),
                              LoadWaitField);
    loadWaitEnded_ = true;
    loadWaitTimer_.StartOnce(LoadWaitOutcomeMs);
}

void Corvanto2Frame::DisconnectShell()
{
    if (TheUserManagement) {
        TheUserManagement->SetUserChangedHandler(nullptr);
        TheUserManagement->SetPrompts(nullptr);
    }
}

void Corvanto2Frame::OnActivate(wxActivateEvent& event)
{
    // Another window took the keyboard: its key-up would never reach us, so a jog that a
    // held key or button started stops now.
    if (!event.GetActive()) Hotkey_JogStop();
    event.Skip();
}

void Corvanto2Frame::OnStatusDoubleClick(wxMouseEvent&)
{
    const int shown = runControl_->GetShownEStopState();
    const bool demoReconnects = shown == RunControl::EStopDemo && TheGeneralConfig.DemoMode.Get() == DemoModeReconnects;
    if (shown != RunControl::EStopDisconnected && !demoReconnects) return;
    ProgressUpdate progress(1, this);
    progress.SetText(_("Trying to reconnect hardware..."));
    // Only the connection (which ends in demo mode while no module answers): the rest of
    // the start, its notices among it, belongs to the start.
    ConnectHardware(true);
}

void Corvanto2Frame::DoRewind()
{
    if (!guiHandler_->IsEnabled(RewindElement)) return;
    wxCommandEvent empty;
    Rewind(empty);
}

void Corvanto2Frame::EmptyHook() {}

// --- On-screen keyboard ---

void Corvanto2Frame::InitOnScreenKeyboard()
{
    oskLaunch_.program = TheGuiParameters.OnScreenKeyboard;
    oskLaunch_.started = false;
}

void Corvanto2Frame::OnToolKeyboard(wxCommandEvent&)
{
    // Started once per run; a start that failed is tried again at the next press.
    if (oskLaunch_.started) return;
    pid_t pid = -1;
    const int error = oskLaunch_.program.empty() ? ENOENT : StartProcess({oskLaunch_.program}, pid, StartMode::Detached);
    if (error != 0) {
        LogMessage(LogUserError, "on-screen keyboard \"%s\" not started: %s", oskLaunch_.program.c_str(),
                   std::strerror(error));
        // The operator pressed for a keyboard: what keeps it away is said.
        const std::string reason = error == ENOENT ? Translate("the program is not installed") : std::strerror(error);
        SuspendInputDevices();
        ShowOperatorMessage(
            {Translate("On-screen keyboard"),
             RunControl::FillConversions(
                 Translate("The on-screen keyboard \"%s\" could not be started: %s.\n\nInstall it (Debian package "
                           "\"onboard\"), or name the keyboard program to start under \"OnScreenKeyboard\" in "
                           "GuiSettings.txt."),
                 {oskLaunch_.program.empty() ? Translate("(none)") : oskLaunch_.program, reason})});
        ResumeInputDevices();
        return;
    }
    ReleaseProcess(pid);
    oskLaunch_.started = true;
}

// --- Manuals ---

void Corvanto2Frame::MenuUserManual(wxCommandEvent&)
{
    if (CheckUserRight(SECURITY::MenuHelpUsermanual, false)) OpenManualNamed(UserManualName);
}

void Corvanto2Frame::MenuReferenceManual(wxCommandEvent&)
{
    if (CheckUserRight(SECURITY::MenuHelpReferenzmanual, false)) OpenManualNamed(ReferenceManualName);
}
