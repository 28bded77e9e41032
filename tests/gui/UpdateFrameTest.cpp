// Support > "Update" in the real window against a loopback FTP server with the test
// accounts: the start-up check finds the newer release, says so among the operator
// messages and enables the command; the command downloads with a progress window, verifies
// the package, closes the window in order and leaves the recording installer to start with
// the package path as its one argument. Unsigned, tampered and other-signer packages are
// refused with their texts and deleted while the program keeps running, and so is a package
// the operator declines at the warning. The account's
// password stands in no log line and on no process's command line meanwhile.
#include "FrameFixture.h"

#include "remotesupport/InstallerSignature.h"
#include "remotesupport/ProgramUpdate.h"
#include "app/FrameIds.h"
#include "core/Folders.h"

#include "ArgvRecorder.h"
#include "DialogOperator.h"
#include "FtpStub.h"
#include "ScopedEnv.h"
#include "SigningFixtures.h"
#include "TempDir.h"

#include <wx/eventfilter.h>
#include <wx/progdlg.h>
#include <wx/menu.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

using namespace FrameIds;

namespace {

constexpr const char* UpdateFrameUser = "downloaduser";
constexpr const char* UpdateFramePassword = "Fr4me%upd$te";
constexpr const char* UpdateFramePackage = "Corvanto2_V3.57_S.deb";

// Notes the progress window of a download: its title and the highest value it showed.
class DownloadProgressWatch : public wxEventFilter {
public:
    DownloadProgressWatch() { wxEvtHandler::AddFilter(this); }
    ~DownloadProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        auto* progress = window ? dynamic_cast<wxGenericProgressDialog*>(wxGetTopLevelParent(window)) : nullptr;
        // Its gauge stands once it is shown.
        if (progress && progress->IsShown()) {
            title = progress->GetTitle().utf8_string();
            highest = std::max(highest, progress->GetValue());
        }
        return Event_Skip;
    }
    std::string title;
    int highest = -1;
};

void WriteUpdateFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Folders the update downloads into, under the temporary folder.
int UpdateDownloadFolders()
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GetTempDir(), ec))
        count += entry.path().filename().string().rfind("corvanto2-update-", 0) == 0 ? 1 : 0;
    return count;
}

class UpdateFrameTest : public Corvanto2FrameTest {
protected:
    // Before the window is built, as at an installation with "official releases": the
    // server publishes an older and a newer package, the settings point at it.
    void ConfigureMachine() override
    {
        Corvanto2FrameTest::ConfigureMachine();
        ASSERT_TRUE(signing_.Made());
        published_.Write("Corvanto2_V0.05_S.deb", "old");
        Publish("signer", std::string(2'000'000, 'p'));
        server_ = std::make_unique<FtpStub>(published_.Path(), UpdateFrameUser, UpdateFramePassword);
        ASSERT_TRUE(server_->Started());
        const std::filesystem::path folder = GetMachineDataDir();
        std::filesystem::create_directories(folder);
        WriteUpdateFile(folder / UpdateSettingsName,
                           "UpdateServerHost=" + server_->Host() + "\r\nSignerCertificate=" + signing_.Ca() +
                               "\r\nSignerThumbprint=" + signing_.Thumbprint("signer") +
                               "\r\nInstallerCommand=" + installer_.Program().string() + "\r\n");
        const auto accounts = folder / UpdateAccountsName;
        WriteUpdateFile(accounts, std::string("ReleaseUser=") + UpdateFrameUser +
                                         "\r\nReleasePassword=" + UpdateFramePassword + "\r\n");
        std::filesystem::permissions(accounts, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        TheGeneralConfig.UpdateType = 1;
        TheGeneralConfig.DemoMode = 1;
    }

    // The newest package as `signer` signed it (no signature when empty).
    void Publish(const std::string& signer, const std::string& content)
    {
        const std::string package = published_.Write(UpdateFramePackage, content).string();
        std::filesystem::remove(SignaturePathFor(package));
        if (!signer.empty()) SigningFixtures::Sign(package, signer, signing_);
    }

    bool UpdateEnabled() { return frame->GetKeptMenuBar()->IsEnabled(ID_MENU_UPDATE); }
    void RunUpdateCommand()
    {
        wxCommandEvent command(wxEVT_MENU, ID_MENU_UPDATE);
        frame->GetEventHandler()->ProcessEvent(command);
    }

    // Downloads go to a temporary folder of this test's own: other tests download beside
    // it (the same test in the whole executable's run, for one), and it counts what is left.
    TempDir temp_;
    ScopedEnv tmpdir_{"TMPDIR", temp_.Path().string()};
    SigningFixtures signing_;
    TempDir published_;
    TempDir installerDir_;
    ArgvRecorder installer_{installerDir_, "installer"};
    std::unique_ptr<FtpStub> server_;
};

TEST_F(UpdateFrameTest, ANewerReleaseIsFoundDownloadedVerifiedAndInstalledAfterAnOrderlyClose)
{
    ASSERT_TRUE(PumpUntil([&] { return UpdateEnabled(); }, std::chrono::seconds(30))) << "the start-up check found nothing";
    frame->InitMachine();
    EXPECT_TRUE(PumpUntil([&] { return Messages("New Update available, Version: 3.57."); }));

    const int foldersBefore = UpdateDownloadFolders();
    CommandLineWatch commandLines(UpdateFramePassword);
    DownloadProgressWatch progress;
    DialogOperator op;
    op.boxAnswers = {wxID_YES, wxID_YES};
    RunUpdateCommand();
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0].caption, "Proceed Update");
    EXPECT_NE(op.boxes[0].message.find("installed version is: 0.10\nThe current version is:    3.57"), std::string::npos)
        << op.boxes[0].message;
    EXPECT_EQ(op.boxes[1].caption, "Update - Warning");
    EXPECT_EQ(progress.title, "Download Update");
    // The whole package counted (the bar stands at 99 until the transfer has ended).
    EXPECT_GE(progress.highest, 99);

    // The window closes as at every close; the installer is left to start at the very end.
    ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
    frame = nullptr;
    commandLines.Stop();
    EXPECT_FALSE(commandLines.Seen()) << "the password stood on a command line";
    EXPECT_GT(commandLines.Scans(), 0);
    EXPECT_EQ(LogCount(UpdateFramePassword), 0);
    EXPECT_EQ(LogCount("OnClose() after Wait"), 1);
    EXPECT_FALSE(installer_.WasRun()) << "the installer waits for the program's end";

    ASSERT_TRUE(HasPendingInstaller());
    std::string problem;
    ASSERT_TRUE(StartPendingInstaller(&problem)) << problem;
    ASSERT_TRUE(installer_.WaitForRun());
    const std::vector<std::string> arguments = installer_.Arguments();
    ASSERT_EQ(arguments.size(), 1u);
    const std::string& path = arguments[0];
    EXPECT_EQ(std::filesystem::path(path).filename(), UpdateFramePackage);
    EXPECT_EQ(std::filesystem::file_size(path), 2'000'000u);
    struct stat folder {};
    ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(UpdateDownloadFolders(), foldersBefore + 1);
    ProgUpdate::DeleteDownload(path);
}

TEST_F(UpdateFrameTest, RefusedPackagesAreDeletedWithTheirTextsAndTheProgramKeepsRunning)
{
    ASSERT_TRUE(PumpUntil([&] { return UpdateEnabled(); }, std::chrono::seconds(30)));
    const int foldersBefore = UpdateDownloadFolders();
    {
        // No at the warning after the download: nothing is installed and the package goes.
        DialogOperator op;
        op.boxAnswers = {wxID_YES, wxID_NO};
        RunUpdateCommand();
        ASSERT_EQ(op.boxes.size(), 2u);
        EXPECT_EQ(op.boxes[1].caption, "Update - Warning");
        EXPECT_EQ(UpdateDownloadFolders(), foldersBefore) << "the package answered No to is deleted";
        EXPECT_FALSE(HasPendingInstaller());
        EXPECT_TRUE(frame->IsShown());
    }
    struct Case {
        const char* what;
        const char* signer;
        bool tamper;
        const char* text;
    } const cases[] = {
        {"unsigned", "", false, "File is not signed."},
        {"one byte changed", "signer", true, "Signature invalid - file may have been modified."},
        {"another signer", "other", false, "Signature valid, but signed by an unexpected certificate."},
    };
    for (const Case& c : cases) {
        Publish(c.signer, std::string(100'000, 'q'));
        if (c.tamper) published_.Write(UpdateFramePackage, std::string(99'999, 'q') + "r");
        DialogOperator op;
        op.boxAnswers = {wxID_YES, wxID_YES, wxID_OK};
        RunUpdateCommand();
        ASSERT_EQ(op.boxes.size(), 3u) << c.what;
        EXPECT_EQ(op.boxes[2].caption, "Update: Signature Check Failed") << c.what;
        EXPECT_NE(op.boxes[2].message.find(std::string("could not be verified:\n\n") + c.text), std::string::npos)
            << c.what << ": " << op.boxes[2].message;
        EXPECT_EQ(UpdateDownloadFolders(), foldersBefore) << c.what << ": the download is deleted";
        EXPECT_FALSE(HasPendingInstaller()) << c.what;
        EXPECT_TRUE(frame->IsShown()) << c.what;
        EXPECT_TRUE(UpdateEnabled()) << c.what;
    }
    EXPECT_FALSE(installer_.WasRun());
    EXPECT_EQ(LogCount(UpdateFramePassword), 0);
}

} // namespace
