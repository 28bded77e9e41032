#include "ProgramRun.h"

#include "platform/Process.h"
#include "driver/src/LinkHelper.h"
#include "driver/src/RawSocketPort.h"

#include "LateWake.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

ProcessOutput RunX(const std::vector<std::string>& argv)
{
    const int saved = dup(2);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devNull, 2);
    ProcessOutput out = RunProcess(argv, std::chrono::seconds(5));
    dup2(saved, 2);
    close(saved);
    close(devNull);
    return out;
}

namespace {

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The first window id xdotool lists for the title, or empty.
std::string FindWindow(const std::string& titleRegex)
{
    const ProcessOutput out = RunX({"xdotool", "search", "--onlyvisible", "--name", titleRegex});
    if (out.exitCode != 0) return {};
    const std::string ids = Trimmed(out.output);
    const size_t line = ids.find('\n');
    return line == std::string::npos ? ids : ids.substr(0, line);
}

// A tooltip, an open menu or another pop-up: drawn past the window manager (override-
// redirect), it never takes the keyboard; the toolkit may title it with the program's name.
bool IsPopup(const std::string& windowId)
{
    return RunX({"xwininfo", "-id", windowId}).output.find("Override Redirect State: yes") != std::string::npos;
}

// A dialog or message box (a message box has no title of its own; the splash screen has
// none either, and no key ends it).
bool IsDialog(const std::string& windowId)
{
    return WindowType(windowId).find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
}

// Whether a key typed now reaches the window: where a window manager runs, only while it
// is the active window (without one, the focus given is taken as it is).
bool TakesKeys(const std::string& windowId)
{
    return !ProgramRun::IsWindowManagerRunning() ||
           Trimmed(RunX({"xdotool", "getactivewindow"}).output) == windowId;
}

} // namespace

ProgramRun::ProgramRun(const Options& options)
{
    char pattern[] = "/tmp/corvanto-e2e-stderr-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    stderrFile_ = pattern;

    std::vector<std::string> argv = options.launcher;
    argv.push_back(options.program.empty() ? std::string(CORVANTO2_EXE) : options.program);
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) _exit(126);
        setenv("CORVANTO_DATA", options.dataFolder.c_str(), 1);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(fd, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fd);
}

ProgramRun::~ProgramRun()
{
    if (pid_ > 0 && !WaitExit(std::chrono::milliseconds(0))) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!stderrFile_.empty()) {
        std::error_code ec;
        fs::remove(stderrFile_, ec);
    }
}

std::string ProgramRun::WaitForWindow(const std::string& titleRegex, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::string id = FindWindow(titleRegex);
        if (!id.empty() || std::chrono::steady_clock::now() > end) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ProgramRun::WindowExists(const std::string& titleRegex) { return !FindWindow(titleRegex).empty(); }

bool ProgramRun::PressKey(const std::string& windowId, const std::string& key)
{
    if (windowId.empty()) return false;
    // The toolkit ignores key events sent to a window (XSendEvent): the key is typed
    // (XTEST) into the window once it has the focus. A busy program may take seconds to act
    // on a key, and a key typed again must never reach the window that comes after this
    // one (a notice it then answers unseen): a key is typed only while this window stands
    // and, where a window manager runs, is the active one, and again only after 10 s
    // without its effect.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        Activate(windowId);
        if (WaitGone(windowId, std::chrono::milliseconds(0))) return true;
        if (!TakesKeys(windowId)) {
            if (WaitGone(windowId, std::chrono::milliseconds(200))) return true;
            continue;
        }
        RunX({"xdotool", "key", "--clearmodifiers", key});
        if (WaitGone(windowId, std::chrono::seconds(10))) return true;
    }
    return WaitGone(windowId, std::chrono::milliseconds(0));
}

void ProgramRun::Activate(const std::string& windowId)
{
    if (IsWindowManagerRunning())
        RunX({"xdotool", "windowactivate", "--sync", windowId});
    else
        RunX({"xdotool", "windowfocus", "--sync", windowId});
}

bool ProgramRun::IsWindowManagerRunning()
{
    return RunX({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos;
}

std::vector<std::string> ProgramRun::StackingOrder()
{
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400019, 0x400014", bottom first.
    std::vector<std::string> ids;
    const std::string text = RunX({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).output;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
        const size_t end = text.find_first_of(", \n", at);
        ids.push_back(std::to_string(std::stoul(text.substr(at, end - at), nullptr, 16)));
    }
    return ids;
}

bool ProgramRun::IsAbove(const std::string& upper, const std::string& lower)
{
    const std::vector<std::string> order = StackingOrder();
    const auto up = std::find(order.begin(), order.end(), upper);
    const auto low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
}

bool ProgramRun::TypeKey(const std::string& windowId, const std::string& key)
{
    // The window takes keys once one of its controls has the focus: Tab gives it one.
    if (windowId.empty()) return false;
    Activate(windowId);
    return RunX({"xdotool", "key", "--clearmodifiers", "Tab"}).exitCode == 0 &&
           RunX({"xdotool", "key", "--clearmodifiers", key}).exitCode == 0;
}

bool ProgramRun::WaitGone(const std::string& windowId, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // A window that was destroyed or unmapped is gone.
        const ProcessOutput info = RunX({"xwininfo", "-id", windowId});
        if (info.exitCode != 0 || info.output.find("IsViewable") == std::string::npos) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SetFileKey(const std::filesystem::path& file, const std::string& key, const std::string& value)
{
    std::string text = ReadWhole(file);
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) {
        text += key + "=" + value + "\r\n";
    } else {
        const size_t end = text.find('\r', at);
        text.replace(at, end - at, key + "=" + value);
    }
    std::ofstream(file, std::ios::binary) << text;
}

std::string WindowTitle(const std::string& windowId)
{
    return Trimmed(RunX({"xdotool", "getwindowname", windowId}).output);
}

std::string WindowType(const std::string& windowId)
{
    return RunX({"xprop", "-id", windowId, "_NET_WM_WINDOW_TYPE"}).output;
}

void WriteEarlierRunsUsersFile(const std::filesystem::path& folder)
{
    std::filesystem::copy_file(CORVANTO_EARLIER_RUN_USERS, folder / "Users.txt",
                               std::filesystem::copy_options::overwrite_existing);
}

void MakeEarlierRunsDataFolder(const std::filesystem::path& folder)
{
    for (const char* made : {"macros", "backup"}) std::filesystem::create_directories(folder / made);
    for (const char* file : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt"}) std::ofstream(folder / file);
    WriteEarlierRunsUsersFile(folder);
    std::ofstream(folder / "GuiSettings.txt") << StartupNoticesOff;
    std::ofstream(folder / "ParameterTable.txt") << "Language=English\r\nDemoMode=1\r\n";
}

ScreenRect WindowRect(const std::string& windowId)
{
    ScreenRect rect;
    const ProcessOutput info = RunX({"xwininfo", "-id", windowId});
    if (info.exitCode != 0) return rect;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
        const int value = std::atoi(line.c_str() + colon + 1);
        if (key == "Absolute upper-left X") rect.x = value;
        if (key == "Absolute upper-left Y") rect.y = value;
        if (key == "Width") rect.width = value;
        if (key == "Height") rect.height = value;
    }
    return rect;
}

std::string ProgramRun::WaitForOwnWindow(std::chrono::milliseconds limit) const
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const ProcessOutput out = RunX({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)});
        const std::string ids = Trimmed(out.output);
        if (out.exitCode == 0 && !ids.empty()) return ids.substr(0, ids.find('\n'));
        if (std::chrono::steady_clock::now() > end) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

pid_t ProgramRun::LinkHelper() const
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        bool helper = false;
        bool child = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0) helper = line.find(LinkHelperProgramName) != std::string::npos;
            if (line.rfind("PPid:", 0) == 0) child = std::atol(line.c_str() + 5) == pid_;
        }
        if (helper && child) return static_cast<pid_t>(std::atol(name.c_str()));
    }
    return 0;
}

std::vector<std::string> ProgramRun::OwnWindows() const
{
    std::vector<std::string> ids;
    const ProcessOutput own = RunX({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)});
    std::istringstream lines(own.output);
    for (std::string id; std::getline(lines, id);)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

bool ProgramRun::MenuShown() const
{
    const std::vector<std::string> ids = OwnWindows();
    return std::any_of(ids.begin(), ids.end(),
                       [](const std::string& id) { return WindowType(id).find("_MENU") != std::string::npos; });
}

bool ProgramRun::OpenMenuBar(const std::string& mainWindow, std::chrono::milliseconds limit) const
{
    const ScreenRect area = WindowRect(mainWindow);
    RunX({"xdotool", "mousemove", std::to_string(area.x + area.width - 8), std::to_string(area.y + area.height - 8)});
    const auto shown = [this] { return MenuShown(); };
    return WaitUntil(
        [&] { return shown() || (TypeKey(mainWindow, "F10") && WaitUntil(shown, std::chrono::seconds(3))); }, limit);
}

std::vector<std::string> ProgramRun::OwnTitledWindows() const
{
    std::vector<std::string> ids = OwnWindows();
    std::erase_if(ids, [](const std::string& id) { return WindowTitle(id).empty() || IsPopup(id); });
    return ids;
}

bool ProgramRun::AnswerStart(const std::filesystem::path& log, std::chrono::milliseconds limit) const
{
    return WaitUntil(
        [&] {
            AnswerDialogs();
            return ReadWhole(log).find("PostStartupChecks done") != std::string::npos;
        },
        limit);
}

std::string ProgramRun::Situation(const std::filesystem::path& log) const
{
    std::string text = "windows of the program now:";
    for (const std::string& id : OwnWindows()) text += " \"" + WindowTitle(id) + "\"";
    const std::string whole = ReadWhole(log);
    size_t from = whole.size();
    for (int lines = 0; lines < 30 && from > 0; ++lines) {
        const size_t end = whole.rfind('\n', from - 1);
        from = end == std::string::npos ? 0 : end;
    }
    return text + "\nlast lines of the log:\n" + whole.substr(from) + "\n";
}

bool ProgramRun::AnswerDialogs() const
{
    bool all = true;
    for (const std::string& id : OwnWindows()) {
        if (IsPopup(id)) continue;
        const std::string title = WindowTitle(id);
        if (title.rfind("Corvanto2 Main", 0) == 0 || (title.empty() && !IsDialog(id))) continue;
        if (title == "Predefined parameters") {
            // The tree has the focus: the first set, then OK. The keys go only to this
            // window: typed while another is active they would choose in the next one.
            Activate(id);
            if (!TakesKeys(id)) {
                all = false;
                continue;
            }
            RunX({"xdotool", "key", "--clearmodifiers", "Down", "Tab", "Return"});
            all = WaitGone(id, std::chrono::seconds(5)) && all;
        } else {
            all = PressKey(id, "Return") && all;
        }
    }
    return all;
}

std::optional<int> ProgramRun::Terminate(std::chrono::milliseconds limit)
{
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, SIGTERM);
    // Message boxes of the start-up may stand (the processor-load warning on a machine
    // with few processors, the notices of a missing pendant), one after the other: the
    // close waits for them, so each is answered as it comes.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (auto step = std::chrono::seconds(5);; step = std::chrono::seconds(1)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) return WaitExit(std::chrono::milliseconds(0));
        if (auto code = WaitExit(std::min<std::chrono::milliseconds>(left, step))) return code;
        for (const std::string& id : OwnWindows())
            if (!IsPopup(id) && WindowTitle(id).rfind("Corvanto2 Main", 0) != 0) PressKey(id, "Return");
    }
}

std::optional<int> ProgramRun::WaitExit(std::chrono::milliseconds limit)
{
    if (pid_ <= 0) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ProgramRun::StandardError() const { return ReadWhole(stderrFile_); }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    WakeLate();
    return true;
}

namespace {

// On a busy machine the start warns of the processor load, whatever the test does: a
// message box right after the log's line of the start's load (the start goes on once it is
// answered). False while a start that logged "Init() ok" is not yet through that check;
// a warning that stands is answered with its OK.
bool ThroughLoadWarning(const std::string& log)
{
    // The last start in the log counts (a log may hold several).
    const size_t started = log.rfind(" Init() ok\n");
    if (started == std::string::npos) return true;
    const size_t load = log.rfind(" processor load during start-up: ");
    if (load == std::string::npos || load < started) return false;
    // The box's line comes at once (another thread may log a line between): the start is
    // through once a whole line stands after that of its load.
    const size_t next = log.find('\n', load);
    if (next == std::string::npos || log.find('\n', next + 1) == std::string::npos) return false;
    size_t box = std::string::npos;
    for (size_t from = next, line = 0; box == std::string::npos && line < 3 && from != std::string::npos; ++line) {
        const size_t end = log.find('\n', from + 1);
        const std::string text = log.substr(from + 1, end == std::string::npos ? std::string::npos : end - from - 1);
        if (text.find(" Dialog: Message") != std::string::npos) box = from;
        from = end;
    }
    if (box == std::string::npos || log.find(" Dialog answered: Message", box) != std::string::npos) return true;
    // The box has no title of its own: the program's untitled dialog.
    const ProcessOutput own = RunX({"xdotool", "search", "--onlyvisible", "--class", "^Corvanto2$"});
    std::istringstream ids(own.output);
    for (std::string id; std::getline(ids, id);)
        if (!id.empty() && !IsPopup(id) && WindowTitle(id).empty() && IsDialog(id)) return ProgramRun::PressKey(id, "Return");
    return false;
}

} // namespace

bool WaitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::string log = ReadWhole(file);
        if (ThroughLoadWarning(log) && log.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WhyTheProgramCannotRun()
{
    if (RunX({"xdotool", "version"}).exitCode != 0)
        return "xdotool is not installed (scripts/install-deps.sh installs it)";
    // The program's link helper needs a raw socket: as root, or with the capability on its
    // file.
    std::string reason;
    if (RawSocketPort::CheckAccess(reason)) return {};
    const std::string helper = (fs::path(CORVANTO2_EXE).parent_path() / LinkHelperProgramName).string();
    if (getxattr(helper.c_str(), "security.capability", nullptr, 0) > 0) return {};
    return "the program's link helper may not open raw sockets here: run as root or grant it with "
           "'setcap cap_net_raw+ep " + helper + "'";
}
