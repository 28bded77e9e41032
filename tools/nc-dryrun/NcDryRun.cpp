// nc-dryrun [--max-lines N] [--max-seconds S] [--macros DIR | --package FILE] FILE: runs
// an NC program through the interpreter against a recording front end on a fresh data
// root and prints one line per motion call and dwell (see DryRunFrontEnd.h), then, when
// the run ended with an error:
//   E <program line> <error code> <error text>
// The operator messages of the run (warnings about undefined macros among them, and what
// the import of a package refused) go to standard error, one line each, after
// "message: ". --macros names the folder of the macro files (the cycles, the event macros
// around the program) of the default nine-axis machine; --package runs on the machine of
// a parameter package (a machine set), with its macro files (see DryRunMachine.h).
// An error inside a called file gives that file's own code and text, followed by
// "(<file> line <n>)"; a run ended by a limit or a signal gives -100 and the reason.
// Exit status: 0 for a clean run, 1 for a run that ended with an error or a limit, 2 when
// the program could not be run at all. SIGINT and SIGTERM end the run at the next check
// (at least every thousand lines), remove the data root and then end the tool by that
// signal; a second one ends it at once.

#include "DryRunFrontEnd.h"
#include "DryRunMachine.h"

#include "core/ErrorText.h"
#include "core/Folders.h"
#include "core/MessageSink.h"
#include "interpreter/GCodeParser.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/BackEnd.h"
#include "machine/CallBackHook.h"

#include <wx/log.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ExitClean = 0;
constexpr int ExitRunError = 1;
constexpr int ExitCannotRun = 2;

// Program lines a run may take unless told otherwise: far beyond any real program, and
// reached in seconds by one that loops without end.
constexpr long long DefaultMaxLines = 10'000'000;

struct Limits {
    long long maxLines = DefaultMaxLines; // 0: none
    double maxSeconds = 0.0;              // 0: none
};

struct Options {
    Limits limits;
    std::string macroFolder; // empty: the data root's own
    std::string package;     // empty: the nine-axis machine
};

// The operator messages of the run, on standard error.
class MessagesToStderr : public MessageSink {
public:
    MessagesToStderr() { TheMessageList = this; }
    ~MessagesToStderr() { TheMessageList = nullptr; }
    MessagesToStderr(const MessagesToStderr&) = delete;
    MessagesToStderr& operator=(const MessagesToStderr&) = delete;

    void AddLine(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    void Clear() override {}
};

// The signal that asked the run to stop, 0 while none did.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal)
{
    stopSignal = signal;
}

// The handlers reset themselves, so a second signal ends the tool at once.
void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::string SecondsText(double seconds)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, seconds);
    return std::string(text, result.ptr);
}

// Polled by the interpreter at least every thousand lines, in called files too: ends the
// run as a stop when a signal asked for it or a limit is reached, and says why.
class RunGuard : public CallBackHook {
public:
    RunGuard(const DryRunFrontEnd& frontEnd, const Limits& limits)
        : frontEnd_(frontEnd), limits_(limits), start_(std::chrono::steady_clock::now())
    {
    }

    std::int32_t Poll(std::int32_t) override
    {
        if (stopSignal != 0) {
            Stop("stopped by signal " + std::to_string(stopSignal));
        } else if (limits_.maxLines > 0 && frontEnd_.GetLinesRun() > limits_.maxLines) {
            Stop("stopped after more than " + std::to_string(limits_.maxLines) + " lines (--max-lines)");
        } else if (limits_.maxSeconds > 0.0) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
            if (elapsed.count() > limits_.maxSeconds)
                Stop("stopped after more than " + SecondsText(limits_.maxSeconds) + " s (--max-seconds)");
        }
        return 0;
    }

    // Why the run was stopped; empty when it was not.
    const std::string& Reason() const { return reason_; }

private:
    [[noreturn]] void Stop(std::string reason)
    {
        reason_ = std::move(reason);
        throw Error_t(UserBreakError);
    }

    const DryRunFrontEnd& frontEnd_;
    const Limits limits_;
    const std::chrono::steady_clock::time_point start_;
    std::string reason_;
};

void Usage(std::FILE* out)
{
    std::fputs("usage: nc-dryrun [--max-lines N] [--max-seconds S] [--macros DIR | --package FILE] FILE\n"
               "Runs the NC program through the interpreter on a fresh data root and prints its\n"
               "motion in machine coordinates:\n"
               "  L <line> <0|1 rapid> <feed> <X> <Y> <Z> <A> <B> <C> <U> <V> <W>\n"
               "  A <line> <0|1 clockwise> <normal axis> <feed> <X> .. <W> <centre X> <centre Y> <centre Z>\n"
               "  D <line> <seconds>                   a dwell\n"
               "  E <line> <error code> <error text>   when the run ends with an error\n"
               "The operator messages go to standard error, each after \"message: \".\n"
               "The run stops (E line with -100) after more than N program lines (default 10000000)\n"
               "or S seconds (default: no limit); 0 means no limit.\n"
               "--macros DIR: the folder of the macro files (cycles, the macros around a program).\n"
               "--package FILE: the machine, its configuration and macro files, of a parameter\n"
               "package (a machine set) instead of the nine-axis machine.\n",
               out);
}

// A regular file that can be read; anything else (a FIFO would block the read for good,
// a folder has no text) is refused before the run.
bool IsReadableRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

void PrintError(GCodeParser& parser)
{
    int32_t line = 0;
    int32_t column = 0;
    int32_t length = 0;
    parser.GetErrorPosition(line, column, length);
    const int32_t code = parser.GetErrorCode();
    const GCodeParser::FileFailure& cause = parser.GetFileFailure();
    if (code == InterpreterError::SubprogramFailed && cause.code != 0) {
        std::fprintf(stdout, "E %d %d %s (%s line %d)\n", line, cause.code, GetErrorText(Error_t(cause.code)).c_str(),
                     cause.file.c_str(), cause.line);
    } else {
        std::fprintf(stdout, "E %d %d %s\n", line, code, GetErrorText(Error_t(code)).c_str());
    }
}

int Run(const std::string& path, const Options& options)
{
    const Limits& limits = options.limits;
    if (!IsReadableRegularFile(path)) {
        std::fprintf(stderr, "nc-dryrun: %s is no readable regular file\n", path.c_str());
        return ExitCannotRun;
    }
    // The import of a package reports what it refused as operator messages.
    MessagesToStderr messages;
    std::unique_ptr<DryRunMachine> made =
        options.package.empty() ? std::make_unique<DryRunMachine>() : std::make_unique<DryRunMachine>(options.package);
    DryRunMachine& machine = *made;
    if (!machine.IsReady()) {
        if (!options.package.empty())
            std::fprintf(stderr, "nc-dryrun: %s is no package that can be read\n", options.package.c_str());
        else
            std::fputs("nc-dryrun: cannot create a temporary data folder\n", stderr);
        return ExitCannotRun;
    }
    if (!options.macroFolder.empty()) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(options.macroFolder, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) {
            std::fprintf(stderr, "nc-dryrun: %s is no folder\n", options.macroFolder.c_str());
            return ExitCannotRun;
        }
        SetMacroDir(folder.string());
    }
    DryRunFrontEnd frontEnd(stdout);
    frontEnd.SetMachineState(machine.View());
    RunGuard guard(frontEnd, limits);
    int status = ExitClean;
    {
        GCodeParser parser;
        parser.NewMainText(path);
        parser.AttachMachine(&frontEnd, machine.View());
        parser.SetProgressUpdate(&guard);
        parser.Rewind();
        parser.ExecuteProgram("%");
        if (!guard.Reason().empty()) {
            int32_t line = 0, column = 0, length = 0;
            parser.GetErrorPosition(line, column, length);
            std::fprintf(stdout, "E %d %d %s\n", line, UserBreakError, guard.Reason().c_str());
            status = ExitRunError;
        } else if (!parser.IsErrorFree()) {
            PrintError(parser);
            status = ExitRunError;
        }
    }
    std::fflush(stdout);
    return status;
}

bool ParseCount(std::string_view text, long long& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool ParseSeconds(std::string_view text, double& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    // Long programs print a line per move: fully buffered, whatever stdout is.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // The diagnostic log and the operator messages would go to the terminal; the motion
    // is all the dry run reports.
    wxLog::EnableLogging(false);
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        Usage(stdout);
        return ExitClean;
    }
    Options options;
    Limits& limits = options.limits;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--max-lines" && hasValue && ParseCount(argv[i + 1], limits.maxLines)) {
            ++i;
        } else if (arg == "--max-seconds" && hasValue && ParseSeconds(argv[i + 1], limits.maxSeconds)) {
            ++i;
        } else if (arg == "--macros" && hasValue && options.macroFolder.empty() && options.package.empty()) {
            options.macroFolder = argv[++i];
        } else if (arg == "--package" && hasValue && options.package.empty() && options.macroFolder.empty()) {
            options.package = argv[++i];
        } else if (path.empty() && !arg.starts_with("--")) {
            path = arg;
        } else {
            Usage(stderr);
            return ExitCannotRun;
        }
    }
    if (path.empty()) {
        Usage(stderr);
        return ExitCannotRun;
    }
    CatchStopSignals();
    const int status = Run(path, options);
    if (stopSignal != 0) {
        // Everything is cleaned up: end as the signal would have ended the tool.
        std::signal(stopSignal, SIG_DFL);
        std::raise(stopSignal);
    }
    return status;
}
