#include "platform/DefaultApplication.h"

#include "platform/Process.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The association lookup is a quick query of the desktop's database; a lookup that
// hangs must not hang the caller.
constexpr std::chrono::seconds QueryLimit{5};

std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Whether the desktop associates a program with the file's type: false only when the
// desktop's database was asked and knows none. When the lookup tool itself is missing
// or fails, the opener is left to decide.
bool MayHaveApplication(const std::string& path)
{
    const ProcessOutput type = RunProcess({"xdg-mime", "query", "filetype", path}, QueryLimit);
    const std::string mime = FirstLine(type.output);
    if (type.startError != 0 || type.exitCode != 0 || mime.empty()) return true;
    const ProcessOutput app = RunProcess({"xdg-mime", "query", "default", mime}, QueryLimit);
    if (app.startError != 0 || app.exitCode != 0) return true;
    return !FirstLine(app.output).empty();
}

OpenFileResult Fail(OpenFileResult result, int code, int* error)
{
    if (error) *error = code;
    return result;
}

} // namespace

OpenFileResult OpenWithDefaultApplication(const std::string& path, int* error)
{
    if (error) *error = 0;
    if (path.empty()) return Fail(OpenFileResult::NotFound, ENOENT, error);
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) return Fail(OpenFileResult::NotFound, ec.value(), error);

    struct stat st{};
    if (stat(absolute.c_str(), &st) != 0) return Fail(OpenFileResult::NotFound, errno, error);
    if (!S_ISREG(st.st_mode)) return Fail(OpenFileResult::NotFound, EISDIR, error);
    if (access(absolute.c_str(), R_OK) != 0) return Fail(OpenFileResult::NotFound, errno, error);

    if (!MayHaveApplication(absolute)) return OpenFileResult::NoApplication;

    pid_t pid = -1;
    const int started = StartProcess({"xdg-open", absolute}, pid, StartMode::Detached);
    if (started == ENOENT) return OpenFileResult::NoApplication;
    if (started == ENOMEM || started == EAGAIN)
        return Fail(OpenFileResult::OutOfMemory, started, error);
    if (started != 0) return Fail(OpenFileResult::Failed, started, error);
    // The opener may stay until the viewer closes; nobody waits for it.
    ReleaseProcess(pid);
    return OpenFileResult::Opened;
}
