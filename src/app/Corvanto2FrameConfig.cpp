// The main window's machine configuration: "Configuration > Machine...", and bringing the
// window and the real machine in line with a changed configuration.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "configgui/ConfigDialog.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineTypes.h"
#include "coregui/PageLayout.h"
#include "input/HandWheel.h"
#include "machine/MachineState.h"
#include "motion/RealMachine.h"
#include "runctl/ManualControl.h"
#include "runctl/RunControl.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include <wx/menu.h>
#include <wx/statbox.h>

using namespace FrameIds;

namespace {

constexpr int HomingCompletedOutput = 27;
// The stop phase that no phase equals: the next emergency-stop update applies its phase.
constexpr int NoShownEStopState = -1;

} // namespace

// Both checks return before the input devices are suspended. Past that point the only way out runs
// through ResumeInputDevices, so a new early return in between would leave the devices off. A
// cancelled dialog changes nothing here: the whole follow-up depends on wxID_OK.
void Corvanto2Frame::MenuConfigMachine(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuConfigMachine");
    if (IsMachineRunning()) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigMachine, false)) return;
    SuspendInputDevices();
    bool saved = false;
    {
        // Save applies the change and writes the files before ShowModal returns.
        ConfigDialog dialog(this, wxID_ANY);
        saved = dialog.ShowModal() == wxID_OK;
    }
    if (saved) {
        // ApplyConfiguration comes first, so the later steps work on a window that already follows
        // the changed settings.
        ApplyConfiguration();
        RefreshUserRights(true);
        ShowAxisControls();
        SetWatchDir(TheGeneralConfig.WatchFileDir.Get());
        UpdateOffset(true);
        // With StartupOnEsRel set, a saved configuration makes the macro due again. Without it, a
        // macro that has already run stays done. RunStartupMacro still waits for the ready stop
        // phase.
        if (TheGeneralConfig.StartupOnEsRel.Get()) startupMacroDone_ = false;
        RunStartupMacro();
    }
    ResumeInputDevices();
}

// The first five steps and the view's model apply in every mode. The middle block touches the real
// machine and is skipped while flag 0 is set, the same flag that ConnectHardware passes on as the
// demo choice.
void Corvanto2Frame::ApplyConfiguration()
{
    FillJogChoices();
    RefreshDisplaySettings();
    UpdateIoList();
    ApplyMachineTypeLabels();
    SetDefaultLetterValues();
    if (!TheGeneralConfig.GetFlag0()) {
        if (HandWheel* wheel = GetHandWheel()) wheel->ResetMode(false);
        // Shutting down before starting again makes the inputs and outputs come up with the
        // changed configuration.
        if (realMachine_) {
            realMachine_->ShutdownInOut();
            realMachine_->InitInOut();
        }
        runControl_->SetShownEStopState(NoShownEStopState);
        if (realMachine_) {
            // The homed axes, the output that reports them and the homed flag in RealState are
            // withdrawn together, so that none of them still claims a reference the others have
            // lost.
            realMachine_->ClearHomedAxes();
            realMachine_->SetOutput(HomingCompletedOutput, false);
        }
        if (RealState)
            for (int bit : {ManualControl::FlagHomed, ManualControl::FlagSpindleCw, ManualControl::FlagSpindleCcw,
                            ManualControl::FlagMist, ManualControl::FlagFlood})
                RealState->ClearFlag(bit);
        // The buttons are updated after the flags are cleared.
        EnableJogging();
        UpdateSpindleButtons();
        UpdateCoolantButtons();
    }
    if (view_) view_->InvalidateMachineModel();
}

void Corvanto2Frame::ApplyMachineTypeLabels()
{
    const int type = TheGeneralConfig.MachineType.Get();
    // Plasma and waterjet machines work by material instead of by tool. For either type the custom
    // panel is disabled, the trajectory button is hidden, and the menu item and box read
    // "Materials..." and "Material". Changing back to another type reverses all four.
    const bool byMaterial = type == MachineTypePlasma || type == MachineTypeWaterjet;
    if (wxWindow* custom = FindWindow(ID_PANEL4)) custom->Enable(!byMaterial);
    if (wxWindow* trajectory = FindWindow(ID_BITMAPBUTTON17)) trajectory->Show(!byMaterial);
    if (menuBar_) menuBar_->SetLabel(ID_MENU_TOOLS, byMaterial ? _("Materials...") : _("Tools..."));
    if (toolSectionBox_) toolSectionBox_->SetLabel(byMaterial ? _("Material") : _("Tool"));
    if (wxWindow* programPage = FindWindow(ID_PANEL2)) LayOutPage(programPage);
}

void Corvanto2Frame::SetDefaultLetterValues()
{
    if (!RealState) return;
    RealState->SetLetterVar('F', TheGeneralConfig.DefaultFeed.Get());
    RealState->SetLetterVar('S', TheGeneralConfig.DefaultRPM.Get());
    // The default voltage is the middle of the permitted range: limits of 100 and 140 give 120.
    RealState->SetLetterVar('V', (TheGeneralConfig.ThcMinVolt.Get() + TheGeneralConfig.ThcMaxVolt.Get()) / 2.0);
}
