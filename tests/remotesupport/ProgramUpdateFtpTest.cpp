/*
 * Runs the program update from the version check to the start of the installer. The fixture
 * publishes packages on a loopback FTP server, and ProgUpdate lists, downloads and verifies them
 * with the settings built in SetUp. Other tests cover refused logins, missing files and a server
 * that stays silent. The last one needs no server: it hands over a package path and reads back the
 * arguments the installer received.
 */
#include "remotesupport/ProgramUpdate.h"

#include "ArgvRecorder.h"
#include "FtpStub.h"
#include "SigningFixtures.h"
#include "SpawnWait.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

constexpr const char* FtpTestUser = "downloaduser";
// Holds % and $, which a URL or a shell would interpret, so the login works only if the password
// arrives unchanged.
constexpr const char* FtpTestPassword = "t3st%Pass$word";

// A loopback FTP server with published packages, and the update's settings pointing at it.
class ProgramUpdateFtpTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(signing_.Made());
        // The older package stays without a signature, which a later test relies on. Neither it
        // nor the readme may be chosen as the newest release.
        published_.Write("Corvanto2_V3.56_S.deb", "old");
        published_.Write("readme.txt", "not a package");
        const std::string package = published_.Write("Corvanto2_V3.57_S.deb", std::string(300000, 'p')).string();
        SigningFixtures::Sign(package, "signer", signing_);
        server_ = std::make_unique<FtpStub>(published_.Path(), FtpTestUser, FtpTestPassword);
        ASSERT_TRUE(server_->Started()) << "the FTP server did not start";
        settings_.host = server_->Host();
        settings_.releaseUser = FtpTestUser;
        settings_.releasePassword = FtpTestPassword;
        // The server knows one account only, so every beta login is refused.
        settings_.betaUser = "betatester";
        settings_.betaPassword = "wrong";
        settings_.signer = {signing_.Ca(), signing_.Thumbprint("signer"), {}};
        settings_.installer = {"/usr/bin/true", "--fixed"};
    }

    SigningFixtures signing_;
    TempDir published_;
    // Declared after the published folder and so destroyed before it: the folder outlives the
    // server object.
    std::unique_ptr<FtpStub> server_;
    UpdateSettings settings_;
};

TEST_F(ProgramUpdateFtpTest, FindsDownloadsAndVerifiesTheNewestRelease)
{
    // The installed version is compared as a number: V3.56 becomes 356, and the published V3.57 is
    // newer.
    ProgUpdate update(settings_, "Corvanto2", "V3.56 04-Sep-2026");
    ASSERT_TRUE(update.StartCheck(1));
    EXPECT_EQ(update.GetInstalledNumber(), 356);
    EXPECT_EQ(update.GetNewestName(), "Corvanto2_V3.57_S.deb");
    EXPECT_EQ(update.GetUpdateText(), "New Update available, Version: 3.57.");

    int calls = 0;
    std::int64_t last = 0;
    TransferResult result;
    const std::string path = update.Download(
        update.GetNewestName(),
        [&](std::int64_t now, std::int64_t) {
            ++calls;
            last = now;
            return true;
        },
        &result);
    ASSERT_FALSE(path.empty()) << result.reason;
    EXPECT_GT(calls, 0);
    // The last progress report must equal the full size of the published package, 300000 bytes.
    EXPECT_EQ(last, 300000);
    EXPECT_EQ(std::filesystem::file_size(path), 300000u);
    // The download lies in a folder open to its owner alone, so no other ordinary user can
    // exchange the package between check and installation.
    struct stat folder {};
    ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(update.Verify(path), SignatureValid);
    // The configured command comes first with its own arguments, and the package path is added at
    // the end.
    EXPECT_EQ(update.InstallerArguments(path), (std::vector<std::string>{"/usr/bin/true", "--fixed", path}));

    ProgUpdate::DeleteDownload(path);
    // The folder made for the download goes too, not just the file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
}

TEST_F(ProgramUpdateFtpTest, ARefusedLoginOrAMissingFileIsNoUpdateAndNamesNoPassword)
{
    // The beta account's password is wrong: no listing, no update.
    ProgUpdate beta(settings_, "Corvanto2", "V3.56 04-Sep-2026");
    EXPECT_FALSE(beta.StartCheck(2));
    EXPECT_FALSE(beta.IsUpdateAvailable());
    EXPECT_EQ(beta.GetUpdateText(), "");

    ProgUpdate update(settings_, "Corvanto2", "V3.56 04-Sep-2026");
    EXPECT_FALSE(update.StartCheck(0)) << "never: no transfer at all";
    TransferResult result;
    // A failed download gives an empty path, with the cause in the result. The reason may be shown
    // to users, so it must not repeat the password.
    EXPECT_EQ(update.Download("Corvanto2_V9.99_S.deb", {}, &result), "");
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.reason.find(FtpTestPassword), std::string::npos) << result.reason;
    EXPECT_EQ(update.Download("../etc/passwd", {}, &result), "") << "a listed name is never a path";

    // Published without a signature: it arrives, and the check calls it unsigned.
    const std::string unsigned_ = update.Download("Corvanto2_V3.56_S.deb", {}, &result);
    ASSERT_FALSE(unsigned_.empty()) << result.reason;
    // A missing signature does not fail the download; it is left to Verify to report it.
    EXPECT_FALSE(std::filesystem::exists(SignaturePathFor(unsigned_)));
    EXPECT_EQ(update.Verify(unsigned_), SignatureMissing);
    ProgUpdate::DeleteDownload(unsigned_);

    // The wrong password is also the word searched for in the reason below. The file asked for is
    // one the first test downloads, so only the login can fail.
    settings_.releasePassword = "refused";
    ProgUpdate refused(settings_, "Corvanto2", "V3.56 04-Sep-2026");
    EXPECT_EQ(refused.Download("Corvanto2_V3.57_S.deb", {}, &result), "");
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.reason.find("refused"), std::string::npos) << result.reason;
}

TEST_F(ProgramUpdateFtpTest, ACheckAgainstAServerThatNeverAnswersEndsWhenCancelled)
{
    // A socket that listens but never answers: the kernel accepts, nobody greets.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the kernel picks a free one, and getsockname reads it back for the
    // settings.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    settings_.host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    ProgUpdate update(settings_, "Corvanto2", "V3.56 04-Sep-2026");
    // StartCheck blocks, so it needs a thread of its own. Without launch::async the call could be
    // deferred, and wait_for would then never report a timeout.
    auto check = std::async(std::launch::async, [&update] { return update.StartCheck(1); });
    EXPECT_EQ(check.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << "the server answers nothing";
    // Called from this thread while StartCheck is still waiting in the other.
    update.Cancel();
    // Far below the transfer limits (15 s to connect).
    ASSERT_EQ(check.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(check.get());
    close(listener);
}

} // namespace

namespace {

TEST(ProgramUpdateInstaller, StartsTheConfiguredInstallerWithThePackageAsOneArgument)
{
    TempDir dir;
    const ArgvRecorder installer(dir, "installer");
    UpdateSettings settings;
    // No fixed arguments here, so the package must be the only one recorded.
    settings.installer = {installer.Program().string()};
    const ProgUpdate update(settings, "Corvanto2", "V3.56");
    // A path with blanks, quotes and a semicolon stays one argument: no shell sees it.
    const std::string package = (dir.Path() / "it's; a \"package\" $(x).deb").string();
    SetPendingInstaller(update.InstallerArguments(package));
    ASSERT_TRUE(HasPendingInstaller());
    std::string problem;
    ASSERT_TRUE(StartPendingInstaller(&problem)) << problem;
    EXPECT_FALSE(HasPendingInstaller());
    // The installer runs as a process of its own, so its record has to be awaited before the
    // arguments are read.
    ASSERT_TRUE(installer.WaitForRun());
    EXPECT_EQ(installer.Arguments(), (std::vector<std::string>{package}));

    // A program that cannot be started is reported to the caller, with a reason.
    EXPECT_FALSE(StartInstaller({(dir.Path() / "absent").string(), package}, &problem));
    EXPECT_FALSE(problem.empty());
    // With an empty installer setting the list holds the package alone. It must be refused, or the
    // package itself would be taken for the program to run.
    EXPECT_FALSE(StartInstaller({package}, &problem)) << "no installer configured";
    // Having nothing to start counts as success, so callers need not ask HasPendingInstaller
    // first.
    EXPECT_TRUE(StartPendingInstaller(&problem)) << "nothing pending";
}

} // namespace
