// The main window's support request and program update: the bundle's questions and folder
// choice, the start-up update check on a thread of its own, and the download, check and
// hand-over of a new release to the installer after the program has closed in order.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"

#include "remotesupport/InstallerSignature.h"
#include "remotesupport/ProgramUpdate.h"
#include "remotesupport/SupportFile.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/ParaFile.h"
#include "users/UserManagement.h"

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <filesystem>

using namespace FrameIds;

namespace {

// Gathers a support archive and carries a program update from the first check to the installer.
// The check runs on a worker thread that hands its result back through the GUI queue, and only a
// positive result opens the way to the update itself. That update passes a chain of gates, and a
// package that is declined or fails its check is deleted. Only a verified one is registered before
// the window closes. All message texts go through one helper that turns the translated UTF-8 text
// into a wxString.
wxString Tr(const char* english) { return wxString::FromUTF8(Translate(english)); }

} // namespace

// Asks first and writes last, so cancelling the folder choice leaves no file behind. The request
// text goes into the archive together with the log and, if the user agrees, the loaded NC program.
void Corvanto2Frame::CreateSupportFile(const std::string& request)
{
    // Stays empty when no program is loaded, its file no longer exists or the user declines.
    std::string ncFile;
    std::error_code ec;
    // The error_code form returns false for a missing or unreadable path instead of throwing, and
    // the question is then skipped.
    if (!loadedNcFile_.empty() && std::filesystem::is_regular_file(loadedNcFile_, ec) &&
        wxMessageBox(Tr("Do you want to send the actual loaded NC-file for debugging purpose?"), Tr("Send G-Code File"),
                     wxYES_NO) == wxYES)
        ncFile = loadedNcFile_;
    const std::string address = ReadSupportAddress(DealerFile);
    wxMessageBox(wxString::Format(Tr("Please choose a folder on a local drive to save\nthe supportfile.zip. You have "
                                     "to send this file as attachment to the\nfollowing email address: %s"),
                                  wxString::FromUTF8(address)),
                 _("Message"), wxOK | wxCENTRE);
    wxDirDialog chooser(this);
    if (chooser.ShowModal() != wxID_OK) return;
    std::string problem;
    // Filled by position: target folder, request text, log file, NC file.
    if (!WriteSupportArchive({chooser.GetPath().utf8_string(), request, GetUserDataDir() + "/log.txt", ncFile},
                             &problem)) {
        LogMessage(LogAlwaysWarning, "CreateSupportFile failed: %s", problem.c_str());
        wxMessageBox(wxString::Format(Tr("The support file could not be written:\n%s"), wxString::FromUTF8(problem)),
                     Tr("Support Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    Print(Translate("All information stored successfully."));
    Print(Translate("Please send the supportfile.zip to: "));
    Print(address);
}

// Reads the update type on the GUI thread and gives the worker a copy. An earlier thread must have
// been joined before this runs again, since assigning to a joinable std::thread terminates the
// program.
void Corvanto2Frame::StartUpdateCheck()
{
    update_ = std::make_unique<ProgUpdate>(UpdateSettings::LoadInstalled(), ProgramName,
                                           std::string("V") + ProgramVersion);
    const int updateType = TheGeneralConfig.UpdateType.Get();
    // Type 0 starts no thread. The updater object exists all the same, but updateCheckStarted_ is
    // not set here, so RunUpdate keeps returning early.
    if (updateType == 0) return;
    // Up to the transfer limits with a server that does not answer: the window does not
    // wait; the result comes back through the GUI queue.
    updateCheck_ = std::thread([this, updateType] {
        const bool found = update_->StartCheck(updateType);
        // The worker touches no window itself; CallAfter runs the handler on the GUI thread.
        CallAfter([this, found] { OnUpdateCheckDone(found); });
    });
}

// Cancels before joining, as the join blocks until StartCheck returns. It must run before the
// frame goes away, because the thread uses the frame and update_. A call without a running check
// does nothing.
void Corvanto2Frame::StopUpdateCheck()
{
    if (update_) update_->Cancel();
    if (updateCheck_.joinable()) updateCheck_.join();
}

// Runs on the GUI thread. The worker has little left to do after queuing this call, so the join is
// short; it is skipped if StopUpdateCheck has already joined.
void Corvanto2Frame::OnUpdateCheckDone(bool found)
{
    if (updateCheck_.joinable()) updateCheck_.join();
    // Holds whether an update was found, not merely that a check ran; RunUpdate relies on it.
    updateCheckStarted_ = found;
    menuBar_->Enable(ID_MENU_UPDATE, found && CheckUserRight(SECURITY::MenuSupportUpdates, true));
    // Once the connect flow has run, it names the update at each later connect.
    if (found && connectDone_) Print(update_->GetUpdateText());
}

void Corvanto2Frame::RunUpdate()
{
    if (!update_ || !updateCheckStarted_ || !update_->IsUpdateAvailable()) return;
    // Versions are whole numbers in hundredths: 215 is shown as 2.15.
    const wxString question =
        wxString::Format(Tr("Your installed version is: %.2f\nThe current version is:    %.2f\n\nDo you want to download "
                            "and install the update?"),
                         update_->GetInstalledNumber() / 100.0, update_->GetNewestNumber() / 100.0);
    // Without an installer nothing can be installed: said before anything is downloaded.
    if (update_->InstallerArguments({}).size() < 2) {
        wxMessageBox(Tr("No installer command is configured for updates."), Tr("Update Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (wxMessageBox(question, Tr("Proceed Update"), wxYES_NO | wxICON_QUESTION, this) != wxYES) return;

    const std::string name = update_->GetNewestName();
    std::string path;
    TransferResult result;
    {
        // The inner block ends the modal progress window before any of the message boxes below
        // opens.
        wxProgressDialog progress(Tr("Download Update"), wxString::FromUTF8(name), 100, this,
                                  wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
        progress.Pulse(wxString());
        path = update_->Download(
            name,
            [&progress](std::int64_t now, std::int64_t total) {
                // With an unknown total the bar only pulses, which also avoids a division by zero.
                // The returned value is false once the user presses Cancel, and that is how
                // Download learns of it.
                if (total <= 0) return progress.Pulse(wxString());
                // Stops at 99, since reaching the maximum of 100 would finish the dialog while the
                // transfer is still going on. With 50 of 200 bytes, 50 * 99 / 200 gives 24. The
                // product is formed in 64 bits before the cast.
                return progress.Update(static_cast<int>(now * 99 / total), wxString());
            },
            &result);
        // Reaching the maximum hides the dialog, after a failed transfer as well.
        progress.Update(100, wxString());
    }
    if (path.empty()) {
        wxMessageBox(wxString::Format(Tr("Download failed:\n%s"), wxString::FromUTF8(result.reason)), Tr("Update Error"),
                     wxOK | wxICON_ERROR, this);
        return;
    }

    if (wxMessageBox(
            Tr("'Never change a running system!'\nPlease only perform updates if the software or the support team "
               "tells you\nto do so or if you are sure the update fixes a problem you encountered.\nMake sure you've "
               "made a backup of the whole system including all\nparameter settings so you could restore the original "
               "version in the case\nsomething goes wrong or if the update doesn't behave as expected.\nDo you still "
               "want to proceed with the update?"),
            Tr("Update - Warning"), wxYES_NO | wxICON_WARNING, this) != wxYES) {
        // Not installed now, the package has no use left.
        ProgUpdate::DeleteDownload(path);
        return;
    }
    // Must stay ahead of SetPendingInstaller: every result other than SignatureValid deletes the
    // package and ends the update.
    const int check = update_->Verify(path);
    if (check != SignatureValid) {
        LogMessage(LogAlwaysDebug, "ProgUpdate: signature check of %s failed: %d", name.c_str(), check);
        ProgUpdate::DeleteDownload(path);
        wxMessageBox(wxString::Format(Tr("The downloaded update could not be verified:\n\n%s\n\nThe file will be "
                                         "deleted. Please try again or contact support."),
                                      Tr(GetSignatureResultText(check))),
                     Tr("Update: Signature Check Failed"), wxOK | wxICON_ERROR, this);
        return;
    }
    const std::vector<std::string> installer = update_->InstallerArguments(path);
    // The program closes as at every close; the application's exit starts the installer.
    LogMessage(LogAlwaysDebug, "ProgUpdate: %s verified, installing after the program has closed", name.c_str());
    // Set before Close, because the installer is started from the application's exit.
    SetPendingInstaller(installer);
    Close();
}
