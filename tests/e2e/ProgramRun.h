#pragma once

// The real program started as a user starts it, for the end-to-end tests: its own
// process on the test's X server, with a data folder, a working folder and arguments of
// the test's choosing, its standard error kept in a file. The test watches it from
// outside: its windows (found by title with xdotool, which also presses keys in them),
// its log and its exit. Nothing is left behind: a run still going when the object goes is
// killed and collected.

#include "platform/Process.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ProgramRun {
public:
    struct Options {
        std::vector<std::string> arguments;
        // CORVANTO_DATA as the program gets it (may be relative to workingDir).
        std::string dataFolder;
        std::filesystem::path workingDir;
        // Put before the program, as a launcher would (setpriv ...).
        std::vector<std::string> launcher;
        // The program started; empty: the build's own.
        std::string program{};
    };

    explicit ProgramRun(const Options& options);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return pid_ > 0; }
    // The program's process id (-1 when it did not start).
    pid_t Pid() const { return pid_; }
    // The id of a window of this X server whose title matches the regular expression,
    // waiting up to the limit; empty when none came.
    static std::string WaitForWindow(const std::string& titleRegex, std::chrono::milliseconds limit);
    static bool WindowExists(const std::string& titleRegex);
    // The first visible window of this program (a message box shown before the main
    // window carries no title of its own), waiting up to the limit; empty when none came.
    std::string WaitForOwnWindow(std::chrono::milliseconds limit) const;
    // The program's link helper (its child process that holds the raw sockets); 0 when it
    // has none now.
    pid_t LinkHelper() const;
    // The visible windows of this program now.
    std::vector<std::string> OwnWindows() const;
    // Its main window and dialogs: the shown windows with a title that the window manager
    // places (a tooltip, an open menu or another pop-up is none of them, though the toolkit
    // may title it with the program's name).
    std::vector<std::string> OwnTitledWindows() const;
    // Answers the program's dialogs as a new operator who takes the first offer does: the
    // first machine set in "Predefined parameters", Return in every other dialog (a message
    // box has no title of its own). False when a dialog did not go.
    bool AnswerDialogs() const;
    // Answers the start's dialogs so until the log says the start is through ("PostStartupChecks
    // done"); false when it did not say so within the limit.
    bool AnswerStart(const std::filesystem::path& log, std::chrono::milliseconds limit) const;
    // What a failed wait should say first: the titles of the program's windows now and the
    // last lines of its log (a whole start-up log is long, and the lines that tell what it
    // waits for are its last).
    std::string Situation(const std::filesystem::path& log) const;
    // Whether a menu of the program stands open: a window of a menu type (a tooltip under
    // the pointer is another pop-up).
    bool MenuShown() const;
    // Opens the first menu of the main window's menu bar with F10, the pointer put aside
    // first (to the status bar, where no tooltip or menu item lies under it); F10 is typed
    // again only after 3 s without a menu. False when no menu opened within the limit.
    bool OpenMenuBar(const std::string& mainWindow, std::chrono::milliseconds limit) const;
    // Presses the key in the window ("Return", "Escape"); true when the window went.
    static bool PressKey(const std::string& windowId, const std::string& key);
    // Gives the window the keyboard and types the key there (it stays); true when typed.
    static bool TypeKey(const std::string& windowId, const std::string& key);
    static bool WaitGone(const std::string& windowId, std::chrono::milliseconds limit);
    // Makes the window the active one: through the window manager when one runs, else by
    // giving it the focus.
    static void Activate(const std::string& windowId);
    static bool IsWindowManagerRunning();
    // The window manager's stacking order of the managed windows (decimal ids, as
    // WaitForWindow gives them), the lowest first; empty without a window manager.
    static std::vector<std::string> StackingOrder();
    // True when both windows are managed and `upper` stands above `lower`.
    static bool IsAbove(const std::string& upper, const std::string& lower);

    // Asks the program to end as a session end does (SIGTERM) and waits; its exit code,
    // or nothing when it did not end within the limit.
    std::optional<int> Terminate(std::chrono::milliseconds limit);
    std::optional<int> WaitExit(std::chrono::milliseconds limit);
    std::string StandardError() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path stderrFile_;
};

// Runs an X helper (xdotool, xprop, xwininfo) with its complaints about windows that went
// in the meantime kept off our standard error.
ProcessOutput RunX(const std::vector<std::string>& argv);
// The title of a window.
std::string WindowTitle(const std::string& windowId);
// The window's type as the toolkit declares it ("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", ...).
std::string WindowType(const std::string& windowId);
// Where a window's own area stands on the screen (without the window manager's frame),
// as the X server has it; all -1 when the window is not there.
struct ScreenRect {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
    bool operator==(const ScreenRect&) const = default;
};
ScreenRect WindowRect(const std::string& windowId);
// Waits until the condition holds (asked every 50 ms); false when the limit ran out.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
// Waits until the file holds the text; false when the limit ran out. A start's warning of a
// busy processor (a machine's load, not the test's doing) is answered on the way, and a log
// that says "Init() ok" holds the text only once the start is through that warning.
bool WaitForText(const std::filesystem::path& file, const std::string& text, std::chrono::milliseconds limit);
std::string ReadWhole(const std::filesystem::path& file);
// Sets "key=value" in one of the program's settings files (lines end in CR LF), adding the
// line when the key is not there.
void SetFileKey(const std::filesystem::path& file, const std::string& key, const std::string& value);

// The main window's title: "... Main Screen" at first, then with its size.
inline const char* const MainWindowTitle = "^Corvanto2 Main";
// How long a test waits for a window or a line of the program's log: a start on a computer
// busy at twice its processors took more than 30 s.
inline constexpr std::chrono::seconds WindowWait{60};

// The build tree's folder of test pictures.
inline std::filesystem::path ArtefactsFolder()
{
    return std::filesystem::path(CORVANTO2_EXE).parent_path().parent_path() / "artefacts";
}

// "GuiSettings.txt" of an operator who has switched the two notices of the start off.
inline const char* const StartupNoticesOff = "doNotAnoy_01=1\r\ndoNotAnoy_02=1\r\n";

// Fills a data folder as an earlier run that chose English and demo mode left it, with
// the notices of the start switched off: the program starts without a dialog.
void MakeEarlierRunsDataFolder(const std::filesystem::path& folder);
// Writes "Users.txt" into the data folder as every start leaves it: the built-in users'
// records, the Default User as the last user (an empty one beside an earlier run's tables
// is damage).
void WriteEarlierRunsUsersFile(const std::filesystem::path& folder);

// Why end-to-end runs of the program cannot happen here (empty when they can): the
// program needs the right to open raw sockets and xdotool to answer its dialogs.
std::string WhyTheProgramCannotRun();
