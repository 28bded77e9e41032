// The handlers of the main window's binding table. Those of the window's own commands
// (quit, language, page and view switching, the bars, clearing the messages, the size)
// are carried out here (the rights, the manuals and the keyboard in
// Corvanto2FrameRights.cpp and Corvanto2FrameWindow.cpp).
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/PageRules.h"
#include "cameragui/CamView.h"
#include "cameragui/VideoCam.h"
#include "core/AxisAssignment.h"
#include "core/CustomerData.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "coregui/ChooseLanguage.h"
#include "coregui/MessageList.h"
#include "coregui/WindowPlacement.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/AboutDialog.h"
#include "dialogsgui/GUISettings.h"
#include "dialogsgui/LogDialog.h"
#include "dialogsgui/RotateDialog.h"
#include "dialogs/RotationChoice.h"
#include "hwsetupgui/CalibPwmDialog.h"
#include "remotesupportgui/RemoteSupportDialog.h"
#include "hwsetupgui/SpindleMapDialog.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "runctl/ManualControl.h"
#include "runctlgui/TextEditor.h"
#include "remotesupport/SupportFile.h"
#include "users/UserManagement.h"

#include <wx/bookctrl.h>
#include <wx/busyinfo.h>
#include <wx/utils.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>

using namespace FrameIds;

namespace {

constexpr int PwmOutputSignal = 5;
// The machine configuration's backlash compensation mode "spindle mapping".
constexpr int BacklashBySpindleMapping = 3;

// What the refused commands wait for.
constexpr const char* HardwareDialogs = "hardware setup and test dialogs";
// The axis-cross picture of the jog arrows that the rotation dialog shows.
constexpr int RotationIconIndex = 11;

// The tool-tip settings of the GUI settings, for every tool tip of the program.
void ApplyToolTipSettings()
{
    wxToolTip::Enable(TheGuiParameters.Tool_Enable);
    wxToolTip::SetDelay(TheGuiParameters.Tool_Delay);
    wxToolTip::SetAutoPop(TheGuiParameters.Tool_AutoPop);
    wxToolTip::SetReshow(TheGuiParameters.Tool_ReShow);
}

} // namespace

// --- Program page ---

void Corvanto2Frame::ForwardToGuiHandler(wxCommandEvent& event)
{
    wxCommandEvent copy(event);
    guiHandler_->OnButton(copy);
}

void Corvanto2Frame::OnShutdownButton(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: ShutdownButton");
    // A shut-down under way is not started again. The poll closes the window once the
    // shut-down macro has ended (PollPowerOff).
    if (closeState_ > CloseOpen || IsMachineRunning()) return;
    closeState_ = ClosePowerButton;
    ExecuteCommandLine("CALL \"Shutdown.txt\"");
}

// --- Jog/Setup page ---

void Corvanto2Frame::OnRotateButton(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: RotateDialog");
    if (IsMachineRunning()) return;
    if (manualMove_ == ManualJog) DirectMove(false, AxisVector());
    MachineState* view = ActiveMachineState.load();
    if (!view) return;
    RotateDialog dialog(this);
    dialog.SetIcon(jogArrows_.GetBitmap(RotationIconIndex));
    // It opens on the rotation in force.
    dialog.SetAngle(view->GetCurrentTransformation().TransformAngle(0.0));
    if (dialog.ShowModal() != wxID_OK) return;

    bool rotationRuns = false;
    if (dialog.IsAngleChanged()) {
        RunMdiCommand(RotationCommand(dialog.GetAngle()));
        // The guards of manual actions may refuse it; they say why.
        rotationRuns = manualMove_ == ManualMdi;
        if (!rotationRuns) return;
    }
    AxisVector program = RotateDialog::CurrentProgramPosition();
    unsigned axes = 0;
    for (int id = RotationChoice::FirstRotaryAxisId; id < RotationChoice::FirstRotaryAxisId + RotationChoice::NumRotaryAxes;
         ++id) {
        if (!TheAxisAssignment.HasAxisId(id) || !dialog.IsAxisChanged(id)) continue;
        const int axis = TheAxisAssignment.GetAxisOfId(id);
        program[axis] = dialog.GetValue(id);
        axes |= 1u << axis;
    }
    if (axes == 0) return;
    if (rotationRuns) {
        // A direct move starts only when no manual action runs: it follows the line.
        pendingRotaryTarget_ = program;
        pendingRotaryAxes_ = axes;
        return;
    }
    MoveRotaryAxes(program, axes);
}

void Corvanto2Frame::EndRotation(bool completed)
{
    if (pendingRotaryAxes_ == 0) return;
    const unsigned axes = pendingRotaryAxes_;
    pendingRotaryAxes_ = 0;
    if (!completed) {
        LogMessage(LogUserMessage, "Rotation did not complete: the rotary axes stay");
        Print(Translate("The rotation did not complete: the rotary axes were not moved."));
        return;
    }
    MoveRotaryAxes(pendingRotaryTarget_, axes);
}

bool Corvanto2Frame::MoveRotaryAxes(const AxisVector& program, unsigned axes)
{
    BackEnd* backEnd = ActiveBackEnd.load();
    MachineState* view = ActiveMachineState.load();
    bool started = false;
    if (backEnd && view) {
        AxisVector target = backEnd->GetCurrentPosition();
        const AxisVector machine = view->GetCurrentTransformation().ToMachine(program);
        for (int axis = 0; axis < NumAxes; ++axis)
            if (axes & (1u << axis)) target[axis] = machine[axis];
        started = manualControl_->DirectMove(true, target, true);
    }
    if (!started) {
        LogMessage(LogUserMessage, "Rotation: the rotary axes could not be moved");
        Print(Translate("The rotary axes could not be moved."));
    }
    return started;
}

// --- Side columns, Diagnostics and Custom pages ---

void Corvanto2Frame::OnOffsetButton(wxCommandEvent& event) { SelectOffset(event.GetInt()); }

// --- Menus ---

void Corvanto2Frame::MenuImportDrawing(wxCommandEvent&)
{
    // The menu item and the tool follow the right; a command that comes another way is
    // checked here.
    if (!CheckUserRight(SECURITY::MenuFileOpenDrawing, false)) return;
    ImportDrawing(std::string());
}

void Corvanto2Frame::MenuQuit(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: Quit");
    if (!CheckUserRight(SECURITY::MenuFileQuit, false)) return;
    // The close handler decides: it refuses while the machine runs.
    Close(false);
}

void Corvanto2Frame::MenuCameras(wxCommandEvent&)
{
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigCamera, false)) return;
    SuspendInputDevices();
    if (camera_) {
        CamView dialog(this, *camera_, wxID_ANY);
        LoadWindowPosAndSize(&dialog, CamConfigSizeId);
        if (dialog.ShowModal() == wxID_OK) {
            dialog.ReleaseDisplay();
            camera_->SaveConfig(GuiSettingsFile);
        }
        SaveWindowPosAndSize(&dialog, CamConfigSizeId);
    } else if (wxMessageBox(_("The camera module is deactivated.\nDo you wish to aktivate it?"), _("Camera module"),
                            wxYES_NO) == wxYES) {
        // Written with the GUI settings when the window closes; the next start makes the
        // camera object.
        TheGuiParameters.CAMSUPPORT = true;
        wxMessageBox(_("Please restart the software to\nactivate the camera module."), _("Camera module"), wxOK);
    }
    ResumeInputDevices();
}

void Corvanto2Frame::MenuLanguage(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuLanguage");
    if (IsMachineRunning()) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigLanguage, false)) return;
    SuspendInputDevices();
    std::string language = TheGeneralConfig.Language.Get();
    if (ChooseLanguage(nullptr, wxString::Format(_("%s translation"), ProgramName), language)) {
        TheGeneralConfig.Language = language;
        TheGeneralConfig.Save(ParameterTableFile, true);
        // A choice that could not be saved is told instead; it stays for the next save.
        if (WriteOrTell(ParameterTableFile))
            wxMessageBox(_("The language has been changed. However, text in\nopen windows won't be updated until "
                           "the next\nrestart of the software."),
                         _("Language selection"), wxOK | wxCENTRE, this);
    }
    ResumeInputDevices();
}

void Corvanto2Frame::MenuCalibPwm(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuCalibPwm");
    if (IsMachineRunning()) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigPWM, false)) return;
    SuspendInputDevices();
    {
        CalibPwmDialog dialog(this, wxID_ANY);
        // The calibration works on unscaled speeds, whatever the operator's override right;
        // the override stays at 100 % afterwards.
        spindleOverride_ = 100.0;
        guiHandler_->UpdateFeedSpindleDisplay(GUI_Handler::SpindleOverrideDisplay, spindleOverride_);
        if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->SetSpindleOverride(spindleOverride_);
        if (dialog.ShowModal() == wxID_OK) dialog.Apply();
    }
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->SetAnalogOutput(PwmOutputSignal, 0.0);
    ResumeInputDevices();
}

void Corvanto2Frame::MenuSpindleMapping(wxCommandEvent&)
{
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuConfigMapping, false)) return;
    SuspendInputDevices();
    bool saved = false;
    {
        // The dialog edits the nine maps in place.
        SpindleMapDialog dialog(this, wxID_ANY);
        saved = dialog.ShowModal() == wxID_OK;
    }
    if (saved) {
        WriteAxisMappings(SpindleMappingFile);
        WriteOrTell(SpindleMappingFile);
        if (IsAnyAxisBacklashEnabled()) {
            TheMachineConfig.BacklashEna = BacklashBySpindleMapping;
            TheMachineConfig.SaveAxes(ParameterTableFile);
            WriteOrTell(ParameterTableFile);
        }
    } else {
        // Every edit is thrown away.
        ReadAxisMappings(SpindleMappingFile);
    }
    ResumeInputDevices();
}

void Corvanto2Frame::MenuGuiSettings(wxCommandEvent&)
{
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuConfigGUISet, false)) return;
    SuspendInputDevices();
    {
        // Save has written the pages into the settings and saved them.
        GUISettings dialog(this);
        if (dialog.ShowModal() == wxID_OK) {
            FindWindow(ID_BITMAPBUTTON62)->Show(TheGuiParameters.PowerButtonShow);
            wxWindow* programPage = FindWindow(ID_PANEL2);
            programPage->GetSizer()->SetSizeHints(programPage);
            FindWindow(ID_PANEL1)->Layout();
            // With the power button shown, Quit gives way to it.
            ApplyMenuRights();
            closeState_ = CloseOpen;
        }
    }
    ApplyToolTipSettings();
    ResumeInputDevices();
}

void Corvanto2Frame::MenuRemoteSupport(wxCommandEvent&)
{
    if (!remoteSupportDialog_) remoteSupportDialog_ = new RemoteSupportDialog(this, wxID_ANY);
    remoteSupportDialog_->Show();
    remoteSupportDialog_->Raise();
}
void Corvanto2Frame::MenuUpdate(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: Update");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuSupportUpdates, false)) return;
    SuspendInputDevices();
    RunUpdate();
    ResumeInputDevices();
}

void Corvanto2Frame::MenuSupport(wxCommandEvent&)
{
    wxBusyCursor busy;
    LogMessage(LogUserMessage, "UserAction: Support");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuSupportRequest, false)) return;
    SuspendInputDevices();
    TextEditor editor(this);
    editor.SetTitle(_("Please describe the problem in detail:"));
    if (editor.ShowModal() == wxID_OK)
        CreateSupportFile(ComposeSupportRequest(ReadCustomerData(), editor.GetTextField()->GetValue().utf8_string()));
    ResumeInputDevices();
}

void Corvanto2Frame::MenuLogfileOptions(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: LogfileOptions");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuSupportLogfile, false)) return;
    SuspendInputDevices();
    LogDialog dialog(this);
    dialog.SetCategoryMask(TheGuiParameters.LogMask);
    dialog.SetPriority(TheGuiParameters.LogLevel);
    if (dialog.ShowModal() == wxID_OK) {
        const int mask = dialog.GetCategoryMask();
        // A stored level outside the choice shows no entry; left so, it stays as it was
        // (no selection would read as -1, whose low bits let every level through).
        const int level = dialog.GetPriority() >= 0 ? dialog.GetPriority() : TheGuiParameters.LogLevel;
        // In force before the file is written, whatever the write's outcome.
        SetLogCategoryMask(mask);
        SetLogPriority(level);
        TheGuiParameters.LogMask = mask;
        TheGuiParameters.LogLevel = level;
        TellIfNotSaved(TheGuiParameters.Save(GuiSettingsFile), GuiSettingsFile);
    }
    ResumeInputDevices();
}

void Corvanto2Frame::MenuAbout(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: About");
    if (!CheckUserRight(SECURITY::MenuHelpAbout, false)) return;
    AboutDialog dialog(this);
    const CustomerData owner = ReadCustomerData();
    dialog.GetUserNameField()->AppendText(wxString::FromUTF8(owner.name));
    dialog.GetAddressField()->AppendText(wxString::FromUTF8(owner.address));
    dialog.GetEmailField()->AppendText(wxString::FromUTF8(owner.email));
    dialog.GetVersionField()->AppendText(wxString::FromUTF8(ProgramVersion));
    dialog.ShowModal();
}

void Corvanto2Frame::MenuShowToolbar(wxCommandEvent&) { ShowToolbar(true); }

void Corvanto2Frame::OnClearMessages(wxCommandEvent&)
{
    // The mirrors show the same ring, so they empty with it.
    messageList_->Clear();
}

void Corvanto2Frame::OnMessageListRightClick(wxMouseEvent& event)
{
    // At the click: the list's point on the screen, in the frame's coordinates.
    wxPoint at = event.GetPosition();
    if (auto* list = dynamic_cast<wxWindow*>(event.GetEventObject())) at = ScreenToClient(list->ClientToScreen(at));
    PopupMenu(&messagePopup_, at);
}

// --- Toolbar ---

void Corvanto2Frame::OnToolHome(wxCommandEvent&) { SelectPageByTool(PageProgram); }
void Corvanto2Frame::OnToolJog(wxCommandEvent&) { SelectPageByTool(PageJogSetup); }
void Corvanto2Frame::OnToolCustom(wxCommandEvent&) { SelectPageByTool(PageCustom); }
void Corvanto2Frame::OnToolDiag(wxCommandEvent&) { SelectPageByTool(PageDiagnostics); }

void Corvanto2Frame::OnToolGCode(wxCommandEvent&)
{
    showGCode_ = !showGCode_;
    LayoutViews();
}

void Corvanto2Frame::OnToolCam(wxCommandEvent&)
{
    showCam_ = !showCam_;
    LayoutViews();
}

void Corvanto2Frame::OnToolGrafic(wxCommandEvent&)
{
    show3D_ = !show3D_;
    LayoutViews();
}

void Corvanto2Frame::OnToolImport(wxCommandEvent& event) { MenuImportDrawing(event); }
void Corvanto2Frame::OnToolShowMenu(wxCommandEvent&) { ShowToolbar(false); }

// --- The frame ---

void Corvanto2Frame::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetSize();
    // Narrower and lower than its minimum the window is only while the toolkit shows it as
    // the program's first window (a later start): a few pixels until the window manager has
    // told the size of its frame (a screen smaller than the window's minimum cuts one side
    // at most). Laid out there, the notebook and its pages got negative sizes and GTK
    // complained on standard error: the window keeps the layout it has until it has a size.
    if (size.x < GetMinSize().x && size.y < GetMinSize().y) return;
    SetTitle(wxString::Format(_("Corvanto2 Mainscreen @%dx%d"), size.GetWidth(), size.GetHeight()));
    // Low windows gain the captions' lines.
    ShowSectionCaptions(PageRules::ShowSectionCaptions(size.GetHeight()));
    event.Skip();
}
