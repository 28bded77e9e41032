// The main window's user and parameter-package commands: the user dialog of the
// Configuration menu, the login and logout of the User menu, and "Export settings" and
// "Import settings" of the File menu. The user management holds the rules and asks the
// operator through the dialogs the window offers it (UserDialogs); the window pauses its
// input devices around each command and brings its controls (after an import: the
// hardware connection, the configuration, the offsets, the program and the tools) in line
// afterwards.
#include "app/Corvanto2Frame.h"

#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "coregui/DontAnoyMsgBox.h"
#include "users/ParameterPackage.h"
#include "users/UserManagement.h"
#include "usersgui/ParaFileDialog.h"
#include "view3d/GCodeGrafic.h"

#include <wx/msgdlg.h>

void Corvanto2Frame::MenuUsers(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuUsers");
    if (IsMachineRunning() || !TheUserManagement) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuConfigUser, false)) return;
    SuspendInputDevices();
    TheUserManagement->ShowUserDialog();
    ResumeInputDevices();
    // The logged-in user's own rights may have changed.
    ApplyMenuRights();
    EnableJogging();
}

void Corvanto2Frame::MenuLogin(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: Login");
    if (!TheUserManagement || !CheckUserRight(SECURITY::MenuUserLogin, false)) return;
    SuspendInputDevices();
    TheUserManagement->Login(-1);
    OnUserChanged();
    ResumeInputDevices();
}

void Corvanto2Frame::MenuLogout(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: Logout");
    if (!TheUserManagement || !CheckUserRight(SECURITY::MenuUserLogout, false)) return;
    SuspendInputDevices();
    TheUserManagement->Logout();
    OnUserChanged();
    ResumeInputDevices();
}

void Corvanto2Frame::MenuExport(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuExport");
    if (IsMachineRunning()) return;
    // The menu item follows the right; a command that comes another way is checked here.
    if (!CheckUserRight(SECURITY::MenuFileExportSettings, false)) return;
    // The jog settings of now, when they are kept, go into the exported GUI settings.
    if (TheGeneralConfig.SaveJogSettings.Get()) SaveJogSettings();
    SuspendInputDevices();
    {
        ParaFileDialog dialog(this, wxID_ANY);
        dialog.RunExport(AllParameterParts);
    }
    ResumeInputDevices();
}

void Corvanto2Frame::MenuImport(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuImport");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuFileImportSettings, false)) return;
    SuspendInputDevices();
    bool toolsImported = false;
    bool variablesImported = false;
    {
        ParaFileDialog dialog(this, wxID_ANY);
        dialog.SetTakesGuiSettings(view_ != nullptr);
        dialog.RunImport();
        // The window follows what was imported, in this order.
        const bool reconnect = dialog.NeedsReconnect();
        if (reconnect) ConnectHardware(true);
        if (dialog.NeedsGuiRefresh()) ApplyConfiguration();
        if (reconnect) ExecuteCommandLine("CALL \"Startup.txt\"");
        UpdateOffset(true);
        if (dialog.MacrosImported()) {
            // The program again, with the macros it calls; its preview shows the offsets.
            LoadNcFile(parser_.GetFileName(), "");
            LoadMacroButtons();
        } else if (dialog.OffsetsImported()) {
            UpdateOffset(true);
            ShowWorkOffset();
            RebuildToolpath(false);
        }
        toolsImported = dialog.ToolsImported();
        variablesImported = dialog.VariablesImported();
    }
    if (toolsImported) {
        if (view_) view_->UpdateToolList();
        ShowDontAnoyMsgBox(wxString::FromUTF8(Translate("A new tool list has been loaded. Changes to the\ntool "
                                                        "currently in the spindle (if any) will not\ntake place until "
                                                        "the next tool change.")),
                           wxString::FromUTF8(Translate("Important information")), NewToolListMsgId,
                           wxOK | wxCENTRE, this);
    }
    if (variablesImported) {
        const std::string text =
            TheGeneralConfig.ToolChangeMode.Get() == 1
                ? Translate("To avoid unexpected behaviour of the automatic\ntool changer or crashes because of wrong tool\n"
                  "length or diameter the values of tool related\nvariables (#900..#950) have been preserved. "
                  "If\nyou wish to update these variables, please\nperform a tool change.")
                : Translate("To avoid crashes because of wrong tool length\nor diameter the values of tool related\nvariables "
                  "(#900..#950) have been preserved. If\nyou wish to update these variables, please\nperform a "
                  "tool change.");
        ShowDontAnoyMsgBox(wxString::FromUTF8(text), wxString::FromUTF8(Translate("Important information")),
                           ToolVariablesKeptMsgId, wxOK | wxCENTRE, this);
    }
    ResumeInputDevices();
}
