// The update's settings: the server, signer and installer from the settings file, the FTP
// accounts only from the accounts file beside it, and only while not every user may read it.
#include "remotesupport/ProgramUpdate.h"

#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The log of an update-settings test, read back after the log is closed.
class UpdateSettingsLog {
public:
    std::string Text()
    {
        file_.reset();
        return folder_.Read("log.txt");
    }

private:
    TempDir folder_;
    std::unique_ptr<ScopedLogFile> file_ = std::make_unique<ScopedLogFile>(folder_.Path(), 7, 0x10);
};

constexpr const char* UpdateSettingsText =
    "UpdateServerHost=update.example:2121\r\n"
    "SignerCertificate=/etc/corvanto2/update-signer.pem\r\n"
    "SignerThumbprint=ABCDEF0123456789abcdef0123456789ABCDEF01\r\n"
    "SignerRevocationList=/etc/corvanto2/update-signer.crl\r\n"
    "InstallerCommand=pkexec /usr/bin/apt-get install -y\r\n";
constexpr const char* UpdateAccountsText =
    "ReleaseUser=downloaduser\r\nReleasePassword=r%secret\r\nBetaUser=betatester\r\nBetaPassword=b$secret\r\n";

TEST(UpdateSettingsTest, AccountsComeOnlyFromAFileNotOpenToEveryUser)
{
    TempDir dir;
    const std::string settings = dir.Write(UpdateSettingsName, UpdateSettingsText).string();
    const auto accounts = dir.Write(UpdateAccountsName, UpdateAccountsText);
    namespace fs = std::filesystem;

    fs::permissions(accounts, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    UpdateSettings read = UpdateSettings::Load(settings);
    EXPECT_EQ(read.host, "update.example:2121");
    EXPECT_EQ(read.signer.certificates, "/etc/corvanto2/update-signer.pem");
    EXPECT_EQ(read.signer.thumbprint, "ABCDEF0123456789abcdef0123456789ABCDEF01");
    EXPECT_EQ(read.signer.revocationLists, "/etc/corvanto2/update-signer.crl");
    EXPECT_EQ(read.installer, (std::vector<std::string>{"pkexec", "/usr/bin/apt-get", "install", "-y"}));
    EXPECT_EQ(read.releaseUser, "downloaduser");
    EXPECT_EQ(read.releasePassword, "r%secret");
    EXPECT_EQ(read.betaUser, "betatester");
    EXPECT_EQ(read.betaPassword, "b$secret");

    // Readable by every user: not used, and the log says why without the secrets.
    UpdateSettingsLog log;
    fs::permissions(accounts, fs::perms::others_read, fs::perm_options::add);
    read = UpdateSettings::Load(settings);
    EXPECT_EQ(read.host, "update.example:2121");
    EXPECT_EQ(read.releaseUser, "");
    EXPECT_EQ(read.releasePassword, "");
    EXPECT_EQ(read.betaPassword, "");
    const std::string text = log.Text();
    EXPECT_NE(text.find("is open to every user and is not used"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;

    // No accounts file: no accounts, the rest as before.
    fs::remove(accounts);
    read = UpdateSettings::Load(settings);
    EXPECT_EQ(read.host, "update.example:2121");
    EXPECT_EQ(read.releasePassword, "");
}

TEST(UpdateSettingsTest, PasswordsInTheOpenSettingsFileAreNotUsed)
{
    TempDir dir;
    const std::string settings =
        dir.Write(UpdateSettingsName, "UpdateServerHost=h\r\nReleaseUser=u\r\nReleasePassword=old%secret\r\n").string();
    UpdateSettingsLog log;
    const UpdateSettings read = UpdateSettings::Load(settings);
    EXPECT_EQ(read.host, "h");
    EXPECT_EQ(read.releaseUser, "");
    EXPECT_EQ(read.releasePassword, "");
    const std::string text = log.Text();
    EXPECT_NE(text.find("are not used"), std::string::npos) << text;
    EXPECT_EQ(text.find("old%secret"), std::string::npos) << text;
}

} // namespace
