// The handlers of the main window's binding table. Those of the window's own commands
// (quit, language, page and view switching, the bars, clearing the messages, the size)
// are carried out here (the rights, the manuals and the keyboard in
// Corvanto2FrameRights.cpp and Corvanto2FrameWindow.cpp); those whose controls, dialogs
// or services belong to subsystems not built into the program yet refuse through
// ReportUnavailable, naming what they wait for. Their menu items and tools are disabled meanwhile (Corvanto2FrameBars.cpp).
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/PageRules.h"
#include "camera/CamView.h"
#include "camera/VideoCam.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "coregui/ChooseLanguage.h"
#include "coregui/MessageList.h"
#include "coregui/WindowPlacement.h"
#include "hwsetup/CalibPwmDialog.h"
#include "hwsetup/SpindleMapDialog.h"
#include "machine/BackEnd.h"
#include "machine/SpindleMapping.h"
#include "users/UserManagement.h"

#include <wx/bookctrl.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/toolbar.h>

using namespace FrameIds;

namespace {

constexpr int32_t LogUserAction = 19;
constexpr int PwmOutputSignal = 5;
// The machine configuration's backlash compensation mode "spindle mapping".
constexpr int BacklashBySpindleMapping = 3;

// What the refused commands wait for.
constexpr const char* DrawingImport = "drawing import filters";
constexpr const char* HardwareDialogs = "hardware setup and test dialogs";
constexpr const char* GuiDialogs = "GUI settings and small dialogs";
constexpr const char* Support = "support, remote support and update subsystem";

} // namespace

// --- Program page ---

void Corvanto2Frame::ForwardToGuiHandler(wxCommandEvent& event)
{
    wxCommandEvent copy(event);
    guiHandler_->OnButton(copy);
}

void Corvanto2Frame::OnShutdownButton(wxCommandEvent&)
{
    LogMessage(LogUserAction, "UserAction: ShutdownButton");
    // A shut-down under way is not started again. The poll closes the window once the
    // shut-down macro has ended (PollPowerOff).
    if (closeState_ > CloseOpen || IsMachineRunning()) return;
    closeState_ = ClosePowerButton;
    ExecuteCommandLine("CALL \"Shutdown.txt\"");
}

// --- Jog/Setup page ---

void Corvanto2Frame::OnRotateButton(wxCommandEvent&) { ReportUnavailable("RotateButton", GuiDialogs); }

// --- Side columns, Diagnostics and Custom pages ---

void Corvanto2Frame::OnOffsetButton(wxCommandEvent& event) { SelectOffset(event.GetInt()); }

// --- Menus ---

void Corvanto2Frame::MenuImportDrawing(wxCommandEvent&) { ReportUnavailable("MenuImportDrawing", DrawingImport); }

void Corvanto2Frame::MenuQuit(wxCommandEvent&)
{
    LogMessage(LogUserAction, "UserAction: Quit");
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
    LogMessage(LogUserAction, "UserAction: MenuLanguage");
    if (IsMachineRunning()) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigLanguage, false)) return;
    SuspendInputDevices();
    std::string language = TheGeneralConfig.Language.Get();
    if (ChooseLanguage(nullptr, wxString::Format(_("%s translation"), ProgramName), language)) {
        TheGeneralConfig.Language = language;
        TheGeneralConfig.Save(ParameterTableFile, true);
        ParameterTableFile.Write();
        wxMessageBox(_("The language has been changed. However, text in\nopen windows won't be updated until the "
                       "next\nrestart of the software."),
                     _("Language selection"), wxOK | wxCENTRE, this);
    }
    ResumeInputDevices();
}

void Corvanto2Frame::MenuCalibPwm(wxCommandEvent&)
{
    LogMessage(LogUserAction, "UserAction: MenuCalibPwm");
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
        SpindleMappingFile.Write();
        if (IsAnyAxisBacklashEnabled()) {
            TheMachineConfig.BacklashEna = BacklashBySpindleMapping;
            TheMachineConfig.SaveAxes(ParameterTableFile);
            ParameterTableFile.Write();
        }
    } else {
        // Every edit is thrown away.
        ReadAxisMappings(SpindleMappingFile);
    }
    ResumeInputDevices();
}

void Corvanto2Frame::MenuGuiSettings(wxCommandEvent&) { ReportUnavailable("MenuGuiSettings", GuiDialogs); }
void Corvanto2Frame::MenuRemoteSupport(wxCommandEvent&) { ReportUnavailable("MenuRemoteSupport", Support); }
void Corvanto2Frame::MenuUpdate(wxCommandEvent&) { ReportUnavailable("MenuUpdate", Support); }
void Corvanto2Frame::MenuSupport(wxCommandEvent&) { ReportUnavailable("MenuSupport", Support); }
void Corvanto2Frame::MenuLogfileOptions(wxCommandEvent&) { ReportUnavailable("LogfileOptions", GuiDialogs); }

void Corvanto2Frame::MenuAbout(wxCommandEvent&) { ReportUnavailable("About", GuiDialogs); }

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

void Corvanto2Frame::OnToolImport(wxCommandEvent&) { ReportUnavailable("MenuImportDrawing", DrawingImport); }
void Corvanto2Frame::OnToolShowMenu(wxCommandEvent&) { ShowToolbar(false); }

// --- The frame ---

void Corvanto2Frame::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetSize();
    SetTitle(wxString::Format(_("Corvanto2 Mainscreen @%dx%d"), size.GetWidth(), size.GetHeight()));
    // Low windows gain the captions' lines.
    ShowSectionCaptions(PageRules::ShowSectionCaptions(size.GetHeight()));
    event.Skip();
}
