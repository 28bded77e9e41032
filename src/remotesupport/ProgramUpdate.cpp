/*
 * Looks for a newer package on an FTP server, fetches it with its signature and passes it to an
 * installer command. StartCheck picks the account and the newest name, Download fills a fresh
 * private folder, Verify judges the package, and InstallerArguments builds the command, which the
 * pending-installer functions hold until the program ends. The caller must join these steps:
 * neither Download nor StartInstaller calls Verify. Listings and files both go through Transfer,
 * which reads the account choice and the cancel flag.
 */
#include "ProgramUpdate.h"

#include "InstallerSignature.h"

#include "core/Folders.h"
#include "core/Logging.h"
#include "core/ParaFile.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr long ConnectTimeoutSeconds = 15;
constexpr long TransferTimeoutSeconds = 120;

// curl_global_init is not thread-safe in every build of libcurl. With call_once, transfers that
// start together wait until the first has finished it.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Splits at white space and knows no quoting: the setting run "my tool" gives three words, so a
// fixed argument cannot contain a blank.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Lives on the stack of Transfer, and curl passes its address to both callbacks while the transfer
// runs. Either body or file is set, not both.
struct TransferState {
    std::string* body = nullptr;
    std::FILE* file = nullptr;
    bool writeFailed = false;
    const TransferProgress* progress = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
};

size_t WriteData(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    if (state->body) {
        state->body->append(data, bytes);
        return bytes;
    }
    if (state->file && std::fwrite(data, 1, bytes, state->file) == bytes) return bytes;
    // Any return other than the number of bytes offered makes curl end the transfer with a write
    // error.
    state->writeFailed = true;
    return 0;
}

// A non-zero return makes curl abort the transfer. Curl also calls this while no data moves, so
// Cancel can end a stalled transfer.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* state = static_cast<TransferState*>(user);
    if (state->cancelled && *state->cancelled) return 1;
    // Both the pointer and the function object are tested, because calling an empty std::function
    // throws.
    if (state->progress && *state->progress && !(*state->progress)(now, total)) return 1;
    return 0;
}

} // namespace

UpdateSettings UpdateSettings::Load(const std::string& path)
{
    UpdateSettings settings;
    ParaFile file(ParaFile::KeyFile);
    if (file.OpenPath(path)) {
        file.GetValue("UpdateServerHost", settings.host);
        file.GetValue("SignerCertificate", settings.signer.certificates);
        file.GetValue("SignerThumbprint", settings.signer.thumbprint);
        file.GetValue("SignerRevocationList", settings.signer.revocationLists);
        std::string installer;
        file.GetValue("InstallerCommand", installer);
        settings.installer = SplitWords(installer);
        std::string password;
        // The password is read only to learn that an entry exists. The log line names the files
        // and not the value.
        if (file.GetValue("ReleasePassword", password) || file.GetValue("BetaPassword", password))
            LogMessage(LogAlwaysDebug, "ProgUpdate: the passwords in %s are not used; the accounts belong in %s.",
                       path.c_str(), UpdateAccountsName);
    }

    // The accounts only from a file that not every user can read.
    const std::string accounts = (fs::path(path).parent_path() / UpdateAccountsName).string();
    struct stat status {};
    // Without an accounts file the settings read so far are returned, with no log line.
    if (::stat(accounts.c_str(), &status) != 0) return settings;
    // S_IRWXO is 0007, so a single permission for others is enough to refuse the file: 0644 fails
    // and 0640 passes. Host, signer and installer are still returned.
    if (status.st_mode & S_IRWXO) {
        LogMessage(LogAlwaysDebug, "ProgUpdate: %s is open to every user and is not used; it must be readable by its "
                              "owner and group only (chmod 0640).",
                   accounts.c_str());
        return settings;
    }
    ParaFile secrets(ParaFile::KeyFile);
    if (!secrets.OpenPath(accounts)) {
        LogMessage(LogAlwaysDebug, "ProgUpdate: %s cannot be read; updates need the \"corvanto2\" group.",
                   accounts.c_str());
        return settings;
    }
    secrets.GetValue("ReleaseUser", settings.releaseUser);
    secrets.GetValue("ReleasePassword", settings.releasePassword);
    secrets.GetValue("BetaUser", settings.betaUser);
    secrets.GetValue("BetaPassword", settings.betaPassword);
    return settings;
}

UpdateSettings UpdateSettings::LoadInstalled()
{
    // The machine-wide folder's copy (a local change), else the package's.
    const std::string local = GetMachineDataDir() + "/" + UpdateSettingsName;
    std::error_code ec;
    // The local file replaces the packaged one as a whole, with no merging of values. Load then
    // looks for the accounts beside the file it was given, so a local settings file needs its
    // accounts file in the same folder.
    if (fs::is_regular_file(local, ec)) return Load(local);
    return Load(std::string("/etc/corvanto2/") + UpdateSettingsName);
}

ProgUpdate::ProgUpdate(UpdateSettings settings, std::string programName, std::string versionText)
    : settings_(std::move(settings)), programName_(std::move(programName)), versionText_(std::move(versionText))
{
}

bool ProgUpdate::StartCheck(int updateType)
{
    if (updateType == 0) return false;
    if (updateType == 1) beta_ = false;
    if (updateType == 2) beta_ = true;
    if (settings_.host.empty()) {
        LogMessage(LogAlwaysDebug, "ProgUpdate: no update server configured.");
        return false;
    }
    // A failed listing and one without packages look alike here, and both count as no update.
    const std::vector<std::string> names = GetFTPList();
    if (names.empty()) return false;
    installed_ = InstalledVersionNumber(versionText_);
    newest_ = FindNewestVersion(names, programName_, installed_);
    return newest_.available;
}

std::string ProgUpdate::GetUpdateText() const { return newest_.available ? UpdateText(newest_.number) : std::string(); }

std::vector<std::string> ProgUpdate::GetFTPList()
{
    std::string listing;
    // The trailing slash makes curl list a directory instead of fetching a file.
    const TransferResult result = Transfer("ftp://" + settings_.host + "/", &listing, {}, nullptr);
    if (result.code != 0) {
        LogMessage(LogAlwaysDebug, "ProgUpdate::GetFTPList failed: %s", result.reason.c_str());
        return {};
    }
    std::vector<std::string> names = ParseFileListing(listing, UpdatePackageExtension);
    LogMessage(LogAlwaysDebug, "ProgUpdate::GetFTPList: %d files found.", static_cast<int>(names.size()));
    return names;
}

std::string ProgUpdate::Download(const std::string& name, const TransferProgress& progress, TransferResult* result)
{
    TransferResult local;
    TransferResult& out = result ? *result : local;
    // Clears what an earlier call left in the caller's result, since a leftover reason would count
    // as a failure below.
    out = {};
    // A name from the server's listing, never a path.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        out.code = -1;
        out.reason = "invalid package name";
        return {};
    }
    std::string folder = GetTempDir() + "/corvanto2-update-XXXXXX";
    // mkdtemp replaces the six X characters in the string's own buffer, so folder holds the real
    // path from here on.
    if (!mkdtemp(folder.data())) {
        out.code = -1;
        out.reason = "cannot create a private download folder";
        return {};
    }
    const std::string package = folder + "/" + name;
    out = Transfer("ftp://" + settings_.host + "/" + name, nullptr, package, &progress);
    std::error_code ec;
    if (out.code == 0) {
        // A package published without its signature still arrives: the check refuses it as
        // unsigned and the operator reads why.
        const std::string signature = SignaturePathFor(package);
        // No progress is passed for the signature, so the caller sees one run of numbers, the
        // package's. Cancel still works through the flag that Transfer sets up.
        out = Transfer("ftp://" + settings_.host + "/" + name + ".p7s", nullptr, signature, nullptr);
        // Transfer creates the local file before it asks the server, so an absent signature leaves
        // an empty file to remove. Any other error, such as a timeout, fails the whole download
        // and the package is deleted too.
        if (out.code == CURLE_REMOTE_FILE_NOT_FOUND) {
            fs::remove(signature, ec);
            out = {};
        }
    }
    if (out.code == 0 && !fs::is_regular_file(package, ec)) out.reason = "the server sent no file";
    // The reason is tested as well as the code, because a transfer that left no file keeps code 0.
    if (out.code != 0 || !out.reason.empty()) {
        LogMessage(LogAlwaysDebug, "ProgUpdate::FTPDownload failed: %s", out.reason.c_str());
        fs::remove_all(folder, ec);
        return {};
    }
    return package;
}

int ProgUpdate::Verify(const std::string& packagePath) const
{
    return VerifySignature(packagePath, settings_.signer);
}

void ProgUpdate::DeleteDownload(const std::string& packagePath)
{
    std::error_code ec;
    fs::remove(packagePath, ec);
    // Errors go to ec and are ignored, so an absent signature or a second call does not throw.
    fs::remove(SignaturePathFor(packagePath), ec);
    const fs::path folder = fs::path(packagePath).parent_path();
    // Only the private folder Download made, never a folder of someone else's.
    if (folder.filename().string().rfind("corvanto2-update-", 0) == 0) fs::remove_all(folder, ec);
}

std::vector<std::string> ProgUpdate::InstallerArguments(const std::string& packagePath) const
{
    std::vector<std::string> arguments = settings_.installer;
    // The path is one element of its own, so blanks in it need no quoting.
    arguments.push_back(packagePath);
    return arguments;
}

// Runs one FTP request, into memory when body is given and otherwise into file. A local file that
// cannot be created gives code -1, which no libcurl code uses.
TransferResult ProgUpdate::Transfer(const std::string& url, std::string* body, const std::string& file,
                                    const TransferProgress* progress)
{
    InitCurlOnce();
    TransferResult result;
    TransferState state;
    state.body = body;
    state.progress = progress;
    state.cancelled = &cancelled_;
    if (!body) {
        // Created for this user only, also if the folder were not private.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || !(state.file = ::fdopen(fd, "wb"))) {
            // fdopen takes over the descriptor only when it succeeds, so after a failure it is
            // still ours to close.
            if (fd >= 0) ::close(fd);
            result.code = -1;
            result.reason = "cannot create " + file;
            return result;
        }
    }
    CURL* curl = curl_easy_init();
    char error[CURL_ERROR_SIZE] = "";
    // Chosen anew for each transfer: beta_ must not change between the listing and the download,
    // or the package is sought with the other account.
    const std::string& user = beta_ ? settings_.betaUser : settings_.releaseUser;
    const std::string& password = beta_ ? settings_.betaPassword : settings_.releasePassword;
    // Stays in place when curl_easy_init returns null, so that case is reported as a failure and
    // the file is still closed below.
    CURLcode code = CURLE_FAILED_INIT;
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(curl, CURLOPT_FTPPORT, nullptr); // passive
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
        // This limits the whole transfer, not the idle time: a package that needs more than 120
        // seconds fails however steadily it arrives.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, TransferTimeoutSeconds);
        // Keeps curl from using signals for its timeouts, which do not mix with transfers on
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
        // Curl calls the progress function only with this option off, and Cancel depends on that
        // call.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
        // Asks for bare names, one a line, without sizes and dates.
        if (body) curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
        code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
    }
    // fclose writes out the last buffered bytes, so a full disk may show only here. An error that
    // curl reported earlier is kept.
    if (state.file && std::fclose(state.file) != 0 && code == CURLE_OK) code = CURLE_WRITE_ERROR;
    if (state.writeFailed && code == CURLE_OK) code = CURLE_WRITE_ERROR;
    result.code = static_cast<int>(code);
    // The buffer stays empty when the failure was found only at fclose, and curl's general text
    // for the code stands in.
    if (code != CURLE_OK) result.reason = error[0] ? error : curl_easy_strerror(code);
    return result;
}

bool StartInstaller(const std::vector<std::string>& arguments, std::string* problem)
{
    // The least is a program and the package path. One entry means that no command was configured,
    // and argv[0] would then be the package itself.
    if (arguments.size() < 2) {
        if (problem) *problem = "no installer command configured";
        return false;
    }
    std::vector<char*> argv;
    // The strings are not copied: the pointers are good because arguments outlives the call. The
    // cast only meets the old signature.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that it outlives this program's end.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 stands for a new group whose number is the child's own process id.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // The error number is the return value and not errno. Zero tells that the installer started,
    // not that it succeeded.
    const int error = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        if (problem) *problem = std::string("cannot start ") + argv[0] + ": " + std::strerror(error);
        return false;
    }
    return true;
}

namespace {
// A static inside a function is built on first use, so the order in which other globals are set up
// does not matter.
std::vector<std::string>& PendingInstaller()
{
    static std::vector<std::string> arguments;
    return arguments;
}
} // namespace

void SetPendingInstaller(std::vector<std::string> arguments) { PendingInstaller() = std::move(arguments); }

bool HasPendingInstaller() { return !PendingInstaller().empty(); }

bool StartPendingInstaller(std::string* problem)
{
    if (PendingInstaller().empty()) return true;
    // Taken out before the start, so a failed start leaves nothing pending and a second call
    // returns true without starting anything. The clear is needed because a moved-from vector is
    // not guaranteed to be empty.
    const std::vector<std::string> arguments = std::move(PendingInstaller());
    PendingInstaller().clear();
    return StartInstaller(arguments, problem);
}
