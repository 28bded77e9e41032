// Program files of the main window: editing the loaded program and creating a new one in
// the program's G-code editor or in the external editor of the GUI settings, taking over
// the teach-in file as a new program, and the recent-files menu of the file menu.
#include "app/Corvanto2Frame.h"

#include "core/ExternalEditor.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "platform/Process.h"
#include "runctl/ProgramEditing.h"
#include "runctlgui/GCodeEditor.h"
#include "runctlgui/RecentFiles.h"
#include "runctlgui/RichTextDisplay.h"
#include "runctlgui/TextDisplay.h"
#include "users/UserManagement.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <filesystem>

void Corvanto2Frame::EditProgram(wxCommandEvent&) { OnEditProgramButton(); }

void Corvanto2Frame::OpenTeachFile(wxCommandEvent&) { CreateNcFile(); }

void Corvanto2Frame::OnEditProgramButton()
{
    LogMessage(LogUserMessage, "UserAction: EditProgram");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuFileOpenNC, false)) return;
    const std::string path = parser_.GetFileName();
    if (path.empty()) return;
    SuspendInputDevices();
    // Saving the file is no outside change of the loaded program: the watched folder
    // drops its event.
    SetTeachIn(true);
    // Nothing saved, nothing to drop: the next outside save counts.
    if (!EditNcFile(path, false)) SetTeachIn(false);
    LoadNcFile(path, std::string());
    ResumeInputDevices();
}

void Corvanto2Frame::CreateNcFile()
{
    LogMessage(LogUserMessage, "UserAction: CreateNcFile");
    if (IsMachineRunning()) return;
    if (!CheckUserRight(SECURITY::MenuFileCreateNC, false)) return;
    SuspendInputDevices();
    const bool teach = AskForTeachFile();
    wxFileDialog& dialog = GetNewFileDialog();
    // Where the last new program went, else where programs were last opened.
    dialog.SetDirectory(FileDialogFolder(newFileFolder_.empty() ? TheGuiParameters.NcFilePath : newFileFolder_));
    if (dialog.ShowModal() == wxID_OK) {
        newFileFolder_ = wxFileName(dialog.GetPath()).GetPath().utf8_string();
        CreateNcFileAt(dialog.GetPath().utf8_string(), teach);
    }
    ResumeInputDevices();
}

bool Corvanto2Frame::AskForTeachFile()
{
    std::error_code ec;
    if (!std::filesystem::exists(GetUserDataDir() + "/" + TeachFileName, ec)) return false;
    return wxMessageBox(_("Teach in program file found\nDo you want to load it?"), _("Create NC-File"),
                        wxYES_NO | wxCENTRE, this) == wxYES;
}

void Corvanto2Frame::CreateNcFileAt(const std::string& path, bool teach)
{
    if (path.empty()) return;
    // A teach-in file that cannot be copied stays; the new program starts empty then.
    if (teach) teach = TakeOverTeachFile(GetUserDataDir() + "/" + TeachFileName, path);
    if (EditNcFile(path, !teach)) LoadNcFile(path, std::string());
}

bool Corvanto2Frame::EditNcFile(const std::string& path, bool create)
{
    if (UsesExternalEditor(TheGuiParameters)) {
        if (create) CreateProgramFile(path, ProgramName, LocalTimeNow());
        pid_t pid = 0;
        if (StartExternalEditor(TheGuiParameters, path, &pid) != 0) return false;
        // The window waits for the editor, painting but taking no input meanwhile.
        const wxWindowDisabler noInput;
        RunWithWindowAlive([pid] { WaitProcess(pid); });
        return true;
    }

    codeList_->SetText(nullptr);
    UpdateProgress(0, 0, 3);
    GCodeEditor editor(this, true, wxID_ANY, EditorWindowSizeId);
    bool saved = false;
    // A program that cannot be read opens no editor: its Save would replace the program
    // with nothing.
    if (!editor.GetView()->LoadFile(path, create)) {
        if (!parser_.GetFileName().empty()) codeList_->SetText(parser_.GetText());
        wxMessageBox(wxString::Format(_("The file %s could not be read."), wxString::FromUTF8(path)), _("Error"),
                     wxOK | wxCENTRE | wxICON_ERROR, this);
        return false;
    }
    // A save that fails leaves the file as it was; the editor opens again with the text,
    // so that nothing typed is lost, until it is saved or the operator gives up.
    while (!saved && editor.ShowModal() == wxID_OK) {
        std::string error;
        saved = SaveProgramText(path, editor.GetView()->GetText().utf8_string(), &error);
        if (!saved)
            wxMessageBox(wxString::Format(_("The file %s could not be saved:\n%s"), wxString::FromUTF8(path),
                                          wxString::FromUTF8(error)),
                         _("Error"), wxOK | wxCENTRE | wxICON_ERROR, this);
    }
    // Without a new file the loaded program shows again.
    if (!saved && !parser_.GetFileName().empty()) codeList_->SetText(parser_.GetText());
    return saved;
}
