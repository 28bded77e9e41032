#pragma once

// The application object: the program's start-up and exit, and the application-wide
// hooks. OnInit checks the environment (the right to reach the hardware modules, a second
// instance), keeps the computer awake, prepares the data folder and the log, loads the
// parameter files, shows the splash screen, lets a first start choose a language, builds
// the main window (Corvanto2Frame) and lets it connect the hardware; OnExit closes the
// log after the toolkit has destroyed the main window. The module driver is built right
// after the check of the hardware right and ended at exit. The hooks hand keys to the hotkey
// table (FilterEvent) and drive the idle work of the main window (OnIdle).
//
// The toolkit creates the one object at program load (wxIMPLEMENT_APP in Main.cpp).
// Everything here runs on the GUI thread.

#include "app/FrameHotkeyHost.h"
#include "app/KeyEventFilter.h"
#include "platform/StayAwake.h"

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/splash.h>

#include <memory>
#include <string>
#include <vector>

class Corvanto2Frame;
class CorvaDriver;
class LinkHelperPort;
class SystemOptimizer;
class UserManagement;

// The splash screen: a toolkit splash window that tells the application when it goes, so
// that the application never touches it afterwards.
class mySplashScreen : public wxSplashScreen {
public:
    // shown is set true now and false when the window receives its close event.
    mySplashScreen(bool* shown, const wxBitmap& bitmap, long splashStyle, int milliseconds, wxWindow* parent,
                   wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

private:
    void OnCloseWindow(wxCloseEvent& event);

    bool* shown_;
};

// How many modal dialogs and message boxes stand now (counted once the application has
// started). The main window is not destroyed under one of them.
int OpenModalDialogCount();

class Corvanto2App : public wxApp {
public:
    // Before the toolkit starts: starts the link helper, which holds the raw sockets to the
    // hardware modules, gives up the right to open raw sockets where this process holds it
    // (a program that cannot give it up ends here, on standard error), makes the folder
    // variables absolute and remembers the working folder the program was started in,
    // before anything changes it.
    Corvanto2App();
    ~Corvanto2App() override;

    // The start-up sequence; false ends the program without the event loop and OnExit.
    bool OnInit() override;
    // Writes "end of log" and closes the log; returns 0.
    int OnExit() override;
    // Every event passes here first: keys go to the hotkey table (KeyEventFilter).
    int FilterEvent(wxEvent& event) override;
    // Each event loop entered with the main window in place starts its folder watch (the
    // first time only).
    void OnEventLoopEnter(wxEventLoopBase* loop) override;

    // Closes the splash screen when it is still there. Before the main window exists it
    // then lets the toolkit process pending events, so that it disappears at once.
    void CloseSplash();
    // Why the hardware modules cannot be reached: the link helper's problem at the start;
    // empty when it holds its sockets.
    std::string HardwareLinkProblem() const;
    // The link helper's program file.
    const std::string& LinkHelperPath() const { return linkHelperPath_; }
    // The first command-line argument, which names a parameter package to import: true
    // when it names something that exists; a path that names nothing is reported to the
    // operator. path receives the argument (a relative one taken inside the folder the
    // program was started in).
    bool WasCalledWithArgument(wxString& path);
    // Asks for the system timer resolution in units of 100 ns. Linux timers are
    // high-resolution already: nothing to set.
    void SetSystemTimer(unsigned interval);
    // Binds (true) or unbinds OnIdle on the application's idle event.
    void BindIdleHandler(bool bind);
    bool IsInitDone() const { return initDone_; }

private:
    void OnIdle(wxIdleEvent& event);
    // The main window went: no hook may touch it any more.
    void OnMainWindowDestroyed(wxWindowDestroyEvent& event);
    // Shows a start-up problem to the operator and writes it to standard error too (the
    // program may have been started from a terminal).
    static void ReportStartupProblem(const wxString& text, const wxString& caption, long style);
    // The hardware-right check; false (after its message) when the modules cannot be
    // reached.
    bool CheckDriverService();
    // Parses the open parameter files into the in-memory model.
    // Builds the module driver (TheDriver), which opens the network cards and starts its
    // threads; and ends it again (idempotent).
    void StartDriver();
    void StopDriver();

    bool idleBound_ = false;
    mySplashScreen* splash_ = nullptr;
    bool splashShown_ = false;
    Corvanto2Frame* mainWindow_ = nullptr;
    bool postStartupDone_ = false;
    bool initDone_ = false;
    std::unique_ptr<wxSingleInstanceChecker> instanceChecker_;
    KeyEventFilter keyFilter_;
    // The filter hands keys to the hotkey table (TheHotkeys) while it exists.
    HotkeyTableTarget hotkeyTarget_;
    StayAwake stayAwake_;
    std::string startDir_;
    // The module variables of the caller's environment cleared for a start with a capability.
    std::vector<std::string> secureCleared_;
    // A first start went on without a machine set.
    bool noParameterSet_ = false;
    // What the start-up refused of the parameters (a package's keys, a folder outside the
    // parameter folder) and what it read but cannot work (a home switch tolerance outside
    // its range): the message list shows it once it stands.
    std::vector<std::string> startupProblems_;
    // Adds the problems not yet among startupProblems_ (a package imported at the start
    // reports what parsing its tables then finds again).
    void TakeStartupProblems(const std::vector<std::string>& problems);
    // The link helper, started before the toolkit, which holds the raw sockets and carries the
    // link's frames of the driver's cards (this process holds no raw socket).
    std::string linkHelperPath_;
    std::unique_ptr<LinkHelperPort> linkPort_;
    std::unique_ptr<CorvaDriver> driver_;
    std::unique_ptr<UserManagement> userManagement_;
    std::unique_ptr<SystemOptimizer> systemOptimizer_;
};

wxDECLARE_APP(Corvanto2App);
