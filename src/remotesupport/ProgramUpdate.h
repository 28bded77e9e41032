#pragma once

// The program update: asks the update server over FTP (passive, 15 s to connect, 120 s a
// transfer) whether a newer package is published, downloads it with its signature into a
// private folder, verifies it and, after the program has closed in order, starts the
// configured installer with the package path as its one added argument (an argument
// vector, no shell).
//
// The server, the trusted signer certificate with its thumbprint and revocation lists, and
// the installer command are settings of the installation ("UpdateSettings.txt" in the
// machine-wide folder, else the package's in /etc/corvanto2), none built in. The two FTP
// accounts lie apart in "UpdateAccounts.txt" of the same folder, which only its owner and
// group may read (the package makes it root's and the "corvanto2" group's, whose members are
// the operators); a copy that every user can read is refused. The accounts reach libcurl in
// this process only: no log line, operator message or command line carries them.

#include "InstallerSignature.h"
#include "ProgramUpdateVersion.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* UpdateSettingsName = "UpdateSettings.txt";
inline constexpr const char* UpdateAccountsName = "UpdateAccounts.txt";
inline constexpr const char* UpdatePackageExtension = ".deb";

struct UpdateSettings {
    std::string host;            // "UpdateServerHost": host[:port] of the FTP service
    std::string releaseUser;     // accounts file: "ReleaseUser" / "ReleasePassword": official releases
    std::string releasePassword;
    std::string betaUser;        // accounts file: "BetaUser" / "BetaPassword": beta versions
    std::string betaPassword;
    // "SignerCertificate": PEM file of the trusted signer chain; "SignerThumbprint": SHA-1,
    // 40 hex digits; "SignerRevocationList": PEM file of the chain's CRLs.
    SignerTrust signer;
    std::vector<std::string> installer; // "InstallerCommand": program and its fixed arguments

    // From `path` (a key file) and the accounts file beside it; a missing file leaves its
    // fields empty, and so does an accounts file that every user may read (logged).
    static UpdateSettings Load(const std::string& path);
    // From the machine-wide folder, else from /etc/corvanto2.
    static UpdateSettings LoadInstalled();
};

// The outcome of one transfer.
struct TransferResult {
    int code = 0;        // 0 for success, else libcurl's code
    std::string reason;  // libcurl's error text when code is not 0
};

// Called during a download with the bytes so far and the expected total (0 when unknown);
// false aborts the transfer.
using TransferProgress = std::function<bool(std::int64_t now, std::int64_t total)>;

class ProgUpdate {
public:
    ProgUpdate(UpdateSettings settings, std::string programName, std::string versionText);

    void SetBeta(bool beta) { beta_ = beta; }

    // "UpdateType": 0 never (no transfer at all), 1 official releases, 2 beta versions, any
    // other keeps the account. True when the server lists a newer package. Any thread;
    // Cancel() from another thread ends a transfer in progress.
    bool StartCheck(int updateType);
    void Cancel() { cancelled_ = true; }

    bool IsUpdateAvailable() const { return newest_.available; }
    int GetInstalledNumber() const { return installed_; }
    int GetNewestNumber() const { return newest_.number; }
    const std::string& GetNewestName() const { return newest_.name; }
    // "New Update available, Version: 3.57." while an update is available, else empty.
    std::string GetUpdateText() const;

    // The package names on the server (empty when the listing failed, with the reason logged).
    std::vector<std::string> GetFTPList();

    // Downloads `name` and its signature (when the server has one) into a fresh private
    // folder (mode 0700). The local
    // path of the package on success; empty with `result` telling why otherwise (code 0
    // with a reason: the server reported success but left no file).
    std::string Download(const std::string& name, const TransferProgress& progress, TransferResult* result);

    // The signature check of a downloaded package against the configured signer.
    int Verify(const std::string& packagePath) const;

    // Removes a downloaded package, its signature and their private folder.
    static void DeleteDownload(const std::string& packagePath);

    // The installer's argument vector for a package: the configured command and the path.
    std::vector<std::string> InstallerArguments(const std::string& packagePath) const;

private:
    TransferResult Transfer(const std::string& url, std::string* body, const std::string& file,
                            const TransferProgress* progress);

    UpdateSettings settings_;
    std::string programName_;
    std::string versionText_;
    bool beta_ = false;
    int installed_ = 0;
    NewestPackage newest_;
    std::atomic<bool> cancelled_ = false;
};

// Starts `arguments` (the program is found on PATH when it has no slash) detached from this
// process, by argument vector with no shell. False with the reason when it cannot start.
bool StartInstaller(const std::vector<std::string>& arguments, std::string* problem);

// The installer that the update starts once the program has closed in order: the update
// sets it and closes the main window; the application's exit starts it last. An empty
// vector clears it. GUI thread only.
void SetPendingInstaller(std::vector<std::string> arguments);
bool HasPendingInstaller();
// Starts and clears the pending installer; true when none was pending or it started.
bool StartPendingInstaller(std::string* problem);
