// The main window's hardware connection: connecting the configured module or falling back
// to demo mode, the choice of the active machine, the Hardware menu and the start-up
// macro. GUI thread.

#include "app/Corvanto2Frame.h"

#include "app/Corvanto2App.h"
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/StartupChecks.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "remotesupport/ProgramUpdate.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "coregui/DontAnoyMsgBox.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/DriverRecords.h"
#include "hwsetupgui/HardwareDialog.h"
#include "hwsetupgui/InformeDialog.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "motion/RealMachine.h"
#include "motion/Simulation.h"
#include "platform/Process.h"
#include "runctl/HardwareConnection.h"
#include "runctl/RunControl.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include <wx/checkbox.h>
#include <wx/msgdlg.h>

using namespace FrameIds;

namespace {

constexpr int DemoOn = 1;
constexpr int HomingCompletedOutput = 27;
constexpr int ElementThcEnable = 41;
constexpr int AxesHomedFlag = 9;
constexpr int MaxRpmVariable = 927;

// The runner is a local static, so it is constructed on first use and is ready however early it is
// set. It is shared by all windows, and an empty one selects the built-in dialog.
std::function<void(Corvanto2Frame&)>& HardwareDialogRunner()
{
    static std::function<void(Corvanto2Frame&)> runner;
    return runner;
}

// The window's side of the connection loop: the mapping's modules, the driver's error
// record and the operator's questions.
class FrameConnectionHost : public ConnectionHost {
public:
    // The host keeps only a reference. It is created on the stack for the length of one call, so
    // the frame outlives it.
    explicit FrameConnectionHost(Corvanto2Frame& frame) : frame_(frame) {}

    int GetDemoMode() override { return TheGeneralConfig.DemoMode.Get(); }
    void SetDemoMode(int mode) override { TheGeneralConfig.DemoMode = mode; }
    int OpenModules() override { return TheIoMapping.CheckModulesOpen(); }
    void DeleteModules() override { TheIoMapping.DeleteModules(); }
    bool TakeDriverError(int& number, std::string& text) override
    {
        // The pointer is loaded once, so the null test and the call below use the same driver.
        // Without a driver or a recorded error, the result is false and both output arguments keep
        // their values.
        CorvaDriver* driver = TheDriver.load();
        if (!driver) return false;
        DriverErrorRecord record;
        if (!driver->GetLastError(0, &record, sizeof record)) return false;
        number = record.number;
        text = record.text;
        return true;
    }
    void Print(const std::string& text) override { ::Print(text); }
    bool AskNetworkProblem() override
    {
        // The link helper's problem, if it has one (the start has told it already).
        const auto* app = dynamic_cast<Corvanto2App*>(wxTheApp);
        // Under another application class there is no recorded reason, and the path of the running
        // executable stands in for the helper's.
        const std::string reason = app ? app->HardwareLinkProblem() : std::string();
        const std::string helper = app ? app->LinkHelperPath() : ExecutablePath();
        wxMessageDialog box(&frame_, wxString::FromUTF8(NetworkProblemText(reason, helper)),
                            wxString::FromUTF8(Translate("Network problem")), wxOK | wxCANCEL | wxCENTRE);
        // Cancel and closing the box both count as a refusal.
        return box.ShowModal() == wxID_OK;
    }
    // Close(false) lets the close handler veto, so the window may still be open afterwards.
    // Callers therefore look at closeState_ instead of assuming that it is gone.
    void CloseWindow() override { frame_.Close(false); }
    // The three answers travel on the standard Yes, No and Cancel codes, which are only
    // relabelled: Yes opens the dialog, No retries, Cancel chooses demo mode.
    int AskHardwareProblem() override
    {
        wxMessageDialog box(&frame_,
                            wxString::FromUTF8(Translate("An error occured connecting to a hardware\n"
                                                         "module. Please check if the machine is\n"
                                                         "connected and powered on. Do you wish to\n"
                                                         "open the hardware setup dialog? Otherwise,\n"
                                                         "the software will run in demo mode)")),
                            wxString::FromUTF8(Translate("Hardware problem")), wxYES_NO | wxCANCEL | wxCENTRE);
        box.SetYesNoCancelLabels(wxString::FromUTF8(Translate("Open dialog")), wxString::FromUTF8(Translate("Retry")),
                                 wxString::FromUTF8(Translate("Demo mode")));
        switch (box.ShowModal()) {
        case wxID_YES: return HardwareOpenDialog;
        case wxID_NO: return HardwareRetry;
        // Closing the box without a choice also ends here, so demo mode is the answer when the
        // operator decides nothing.
        default: return HardwareDemo;
        }
    }
    void RunHardwareDialog() override { frame_.RunHardwareDialog(); }

private:
    Corvanto2Frame& frame_;
};

} // namespace

// Replaces the dialog for every window from the next RunHardwareDialog on. Passing an empty
// function brings the built-in dialog back.
void Corvanto2Frame::SetHardwareDialogRunner(std::function<void(Corvanto2Frame&)> runner)
{
    HardwareDialogRunner() = std::move(runner);
}

// Runs either the installed runner or the built-in dialog, with the input devices suspended around
// both. The outcome is only logged and not returned, so a caller has to read the configuration to
// learn what changed.
void Corvanto2Frame::RunHardwareDialog()
{
    if (auto* app = dynamic_cast<Corvanto2App*>(wxTheApp)) app->CloseSplash();
    SuspendInputDevices();
    if (HardwareDialogRunner()) {
        HardwareDialogRunner()(*this);
    } else {
        HardwareDialog dialog(this);
        const bool committed = dialog.Run();
        LogMessage(LogUserWarning, "RunHardwareDialog: committed %d, primary changed %d, DemoMode %d",
                   committed ? 1 : 0, dialog.GetSelection() ? 1 : 0, TheGeneralConfig.DemoMode.Get());
    }
    ResumeInputDevices();
}

int Corvanto2Frame::CheckNetworkProblem()
{
    FrameConnectionHost host(*this);
    // The leading :: is needed, because inside the class the member of the same name hides the
    // free function.
    return ::CheckNetworkProblem(host);
}

// Rebuilds the connection from the mapping table: old modules out, table read, connection loop,
// then the choice of machine. It serves both the start and the Hardware menu, so it must cope with
// a real machine that is already active and with none at all.
void Corvanto2Frame::ConnectHardware(bool tryFirst)
{
    // A reconnection first leaves the modules of the real machine safe and closed.
    if (realMachine_ && activeMachine_ == realMachine_.get()) realMachine_->ShutdownInOut();
    // Signals and modules of the previous connection go before the table is read, so the new
    // mapping does not mix with leftovers.
    TheIoMapping.ClearSignals();
    TheIoMapping.DeleteModules();
    TheIoMapping.ReadModules(MappingTableFile);
    SuspendInputDevices();
    FrameConnectionHost host(*this);
    // On false the method ends before the active machine and connectDone_ are touched. The devices
    // are resumed on this path too, as each exit must undo the suspension.
    if (!RunConnectionLoop(host, tryFirst)) {
        // The operator chose to quit: the window is closing.
        ResumeInputDevices();
        return;
    }
    // It reports its own problems; without a module the demo mode's one takes the signals.
    if (ReadSessionMapping(TheIoMapping, MappingTableFile)) TheGeneralConfig.DemoMode = DemoOn;
    // The input devices stay off while the active machine changes.
    SelectActiveMachine(TheGeneralConfig.GetFlag0());
    // Set only after a machine has been chosen, real or simulated. A connection that ended in demo
    // mode therefore counts as done as well.
    connectDone_ = true;
    if (updateCheckStarted_ && update_) ::Print(update_->GetUpdateText());
    ResumeInputDevices();
}

// Switches the machine, its state, the back end and the parser together, then carries the window's
// settings over to the new choice. The steps after the branch serve both cases, so anything the
// operator sees as a window setting belongs there, not in one branch.
void Corvanto2Frame::SelectActiveMachine(bool demo)
{
    // Both machines live as long as the window, so a pendant's reader thread that read
    // the previous pointer just before the change still calls a machine that exists; the
    // readers are joined before the machines go (the destructor).
    MachineState* state = nullptr;
    // A missing real machine leads to the simulation even when demo was not asked for.
    if (demo || !realMachine_) {
        if (MachineState* current = ActiveMachineState.load(); current && SimState && current != SimState)
            SimState->Merge(*current);
        // The simulation takes over the state of the machine active until now, which must happen
        // before ActiveMachineState is overwritten. The test against SimState keeps it from being
        // merged into itself when demo mode is chosen twice.
        state = SimState;
        activeMachine_ = simulation_;
        ActiveMachineState = state;
        ActiveBackEnd = simulation_;
        if (state) parser_.AttachMachine(simulation_, state);
        ::Print(Translate("Program runs in DEMO MODE"));
        LogMessage(LogUserWarning, "ConnectHardware: demo mode");
        // The demo phase is both recorded and displayed here. RunStartupMacro compares the
        // recorded phase with EStopReady, so it does not start the macro while this one stands.
        runControl_->SetShownEStopState(RunControl::EStopDemo);
        guiHandler_->ShowEStopState(RunControl::EStopDemo);
    } else {
        state = RealState;
        activeMachine_ = realMachine_.get();
        ActiveMachineState = state;
        ActiveBackEnd = static_cast<BackEnd*>(realMachine_.get());
        if (state) parser_.AttachMachine(realMachine_.get(), state);
        // The primary module may be null, in which case the message ends with an empty name.
        IoModule* module = TheIoMapping.GetPrimaryModule();
        ::Print(wxString::Format(wxString::FromUTF8(Translate("Hardware connected: %s")),
                               wxString::FromUTF8(module ? module->GetDisplayName() : std::string()))
                  .utf8_string());
        LogMessage(LogUserWarning, "ConnectHardware: hardware connected");
        // A failed start-up is only logged. The real machine stays active and the remaining steps
        // still run; there is no fall back to the simulation here.
        if (realMachine_->InitInOut())
            LogMessage(LogUserWarning, "ConnectHardware: module started");
        else
            LogMessage(LogUserError, "ConnectHardware: the module start-up failed");
        runControl_->ResetTrafficLightOutput();
    }
    if (view_) view_->SetMachineState(state);
    // The overrides the window shows (kept over a restart) hold on this machine too.
    if (BackEnd* backEnd = ActiveBackEnd.load()) {
        // These calls come after ActiveBackEnd has changed, so they reach the newly chosen machine
        // and not the one being left.
        backEnd->SetFeedOverride(feedOverride_);
        backEnd->SetSpindleOverride(spindleOverride_);
    }
    UpdateIoList();
    if (state) {
        auto* softLimits = dynamic_cast<wxCheckBox*>(FindWindow(ID_CHECKBOX1));
        // The checkbox is the source of this setting, and the state just follows it. If the
        // checkbox is not found, the value passed is false.
        state->SetSoftLimitsOn(softLimits && softLimits->GetValue());
    }
    ApplyToolLengthComp();
    UpdateOffset(true);
    // The torch height control follows the window's button, so its setting survives a change of
    // machine.
    if (activeMachine_) activeMachine_->thc.SetEnable(guiHandler_->IsChecked(ElementThcEnable));
}

void Corvanto2Frame::InitMachine()
{
    ConnectHardware(true);
    // The operator may have chosen to quit during the connection. The window is then closing, so
    // no hotkeys are loaded and no notices are opened over it.
    if (closeState_ != CloseOpen || IsBeingDeleted()) return;
    LoadHotkeys();
    // The limit comes from the active machine's own variable, so it can be read only after
    // ConnectHardware has chosen the state.
    if (activeMachine_ && ActiveMachineState.load())
        activeMachine_->SetMaxRpm(ActiveMachineState.load()->GetVar(MaxRpmVariable));
    // The stop phase is evaluated once before the notices.
    if (BackEnd* backEnd = ActiveBackEnd.load()) runControl_->UpdateEstop(*backEnd);
    // The two notices of the start, each until the operator chooses not to see it again.
    ShowDontAnoyMsgBox(wxString::FromUTF8(Translate("Warning: It is highly recommended to read the user manual\n"
                                                    "completely before using the software. Failure to obey the\n"
                                                    "safety rules can result in serious injury or even death as\n"
                                                    "consequence of faulty or unexpected machine movement.")),
                       wxString::FromUTF8(Translate("Important information")), ReadManualMsgId, wxOK | wxCENTRE, this);
    ShowDontAnoyMsgBox(
        wxString::FromUTF8(Translate("This software version supports user accounts and access rights.\n"
                                     "To obtain accesss to the machine parameter settings it is\n"
                                     "necessary to login as administrator. (see Menu - User - login...)\n"
                                     "If you have problems, again, please read the manual. (see Menu -\n"
                                     "Help - User manual or Online help...)")),
        wxString::FromUTF8(Translate("Additional hint")), UserAccountsMsgId, wxOK | wxCENTRE, this);
}

// Reconnects on the operator's demand. Both checks come before the first change, so a refused
// command leaves the present connection as it was.
void Corvanto2Frame::MenuHardware(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuHardware");
    // The handler checks the right itself, whichever way its command came.
    if (!CheckUserRight(SECURITY::MenuConfigHardware, false)) return;
    if (IsMachineRunning()) return;
    SuspendInputDevices();
    // The machine is made safe while its modules are still open; closing them first would leave
    // nothing to send the safe state through. ConnectHardware makes the same call again, as
    // activeMachine_ still points to the real machine.
    if (realMachine_ && activeMachine_ == realMachine_.get()) realMachine_->ShutdownInOut();
    TheIoMapping.CloseModules();
    ConnectHardware(false);
    // The operator quit during the reconnection. Homing is left alone and the macro is not started
    // in a closing window, but the devices still have to be resumed.
    if (closeState_ != CloseOpen) {
        ResumeInputDevices();
        return;
    }
    // Homing does not carry over a reconnection. This depends on the real machine existing, not on
    // its being active, so it also happens when the connection ended in demo mode.
    if (realMachine_) {
        realMachine_->ClearHomedAxes();
        if (RealState) RealState->ClearFlag(AxesHomedFlag);
        realMachine_->SetOutput(HomingCompletedOutput, false);
    }
    // This start bypasses RunStartupMacro: it neither waits for the ready stop phase nor looks at
    // or sets startupMacroDone_.
    ExecuteCommandLine("CALL \"Startup.txt\"");
    ResumeInputDevices();
}

// Starts the macro only in the ready stop phase and only while it is still due, so it can be
// called freely whenever either may have changed.
void Corvanto2Frame::RunStartupMacro()
{
    if (startupMacroDone_ || runControl_->GetShownEStopState() != RunControl::EStopReady) return;
    // With StartupOnEsRel set the flag stays false, and a later call in the ready phase runs the
    // macro again. With it off, the first run sets the flag and further calls return at once.
    startupMacroDone_ = !TheGeneralConfig.StartupOnEsRel.Get();
    ExecuteCommandLine("CALL \"Startup.txt\"");
}

// Works as a small state machine advanced by repeated calls, with connectionDialog_ as its memory.
// A loss opens the dialog, later calls watch for the abort request, and a restored connection
// closes it. A loss alone does not close the back end; that takes the operator's abort.
void Corvanto2Frame::SuperviseConnection(BackEnd& backEnd)
{
    if (backEnd.IsConnectionLost()) {
        if (!connectionDialog_) {
            LogMessage(LogUserWarning, "ConectionBad !!! Show() dialog");
            connectionDialog_ = new InformeDialog(this, wxID_ANY);
            // Show does not block, unlike ShowModal, so this method can be called again while the
            // dialog is open and notice that the connection is back.
            connectionDialog_->Show();
        } else if (connectionDialog_->IsAbortRequested()) {
            // Destroy lets wxWidgets delete the window once its pending events are handled. The
            // pointer is cleared at once, because null is what marks the dialog as closed for the
            // next call.
            connectionDialog_->Destroy();
            connectionDialog_ = nullptr;
            LogMessage(LogUserWarning, "ConectionFailed ForceClose()");
            backEnd.ForceClose();
        }
    } else if (connectionDialog_) {
        LogMessage(LogUserWarning, "ConectionBad dialog closed");
        connectionDialog_->Destroy();
        connectionDialog_ = nullptr;
    }
}
