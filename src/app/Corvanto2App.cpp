#include "app/Corvanto2App.h"

#include "app/Corvanto2Frame.h"
#include "app/ImportProgressDialog.h"
#include "app/ParameterStartup.h"
#include "app/StartupChecks.h"
#include "app/SystemOptimizer.h"
#include "core/Assert.h"
#include "core/AxisAssignment.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/LogicNetInfo.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "core/StartFiles.h"
#include "core/Parameters.h"
#include "core/TrimLogFile.h"
#include "core/UnwritableFolder.h"
#include "remotesupport/ProgramUpdate.h"
#include "core/WxString.h"
#include "coregui/ChooseLanguage.h"
#include "coregui/WindowPlacement.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkHelperPort.h"
#include "dialogsgui/AskDialogPresenter.h"
#include "importgui/DXF_Import.h"
#include "importgui/HPGL_Import.h"
#include "importgui/ImportConstruCam.h"
#include "importgui/DxfDrawPanel.h"
#include "input/Hotkeys.h"
#include "io/IoModule.h"
#include "io/IoSignalInfo.h"
#include "io/LogicArray.h"
#include "io/Modbus.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/ToolOffsetLookup.h"
#include "machine/ToolTable.h"
#include "platform/CpuLoad.h"
#include "platform/LinuxOptimizerPlatform.h"
#include "platform/Process.h"
#include "platform/SecureEnvironment.h"
#include "runctl/PrgExecState.h"
#include "users/MachineTimer.h"
#include "users/ParameterPackage.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/msgdlg.h>

#include <gtk/gtk.h>
#include <linux/capability.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

namespace {

// The system timer resolution the start-up asks for: 1 ms in units of 100 ns.
constexpr unsigned SystemTimerInterval = 10000;
// The single-instance lock in the data folder.
constexpr const char* InstanceLockName = "Corvanto2.lock";

// Failed internal checks of the engine go to the toolkit's assertion handler.
void ForwardAssert(const char* file, int line, const char* function, const char* condition, const char* message)
{
    wxTheAssertHandler ? wxOnAssert(file, line, function, condition, message) : (void)0;
}

// Operator messages of the engine raised on the GUI thread (a failed save, a fatal
// start-up problem); those of other threads go to the message list.
void ShowOperatorMessageBox(const OperatorMessage& message)
{
    wxMessageBox(ToWxString(message.text), ToWxString(message.caption), wxOK | wxCENTRE);
}

// Yes/no questions of the engine (start a program despite the errors of its preview).
bool AskOperatorQuestionBox(const OperatorQuestion& question)
{
    return wxMessageBox(ToWxString(question.text), ToWxString(question.caption), wxYES_NO | wxCENTRE) == wxYES;
}

// The modal dialogs and message boxes standing now. Their windows are children of the
// main window or live on the stack of the code that asked: the main window must not be
// destroyed under them. Each is logged when it comes and when it is answered, so the log
// tells the operator's time from the program's (the start-up benchmark reads it).
class OpenModalDialogs final : public wxModalDialogHook {
public:
    int Count() const { return static_cast<int>(open_.size()); }

    // Closes the dialog that stands on top as the close button of its window does: a
    // dialog of the program takes it as Cancel, a message box of the desktop's as its
    // answer without a button (Cancel, or No).
    void CloseTop()
    {
        wxDialog* dialog = open_.empty() ? nullptr : open_.back();
        if (!dialog) return;
        LogMessage(LogUserMessage, "Dialog closed from outside: %s", dialog->GetTitle().utf8_string().c_str());
        if (dialog->IsModal()) {
            dialog->Close();
            return;
        }
        // A message box runs the desktop's own loop.
        GtkWidget* widget = dialog->GetHandle();
        if (widget && GTK_IS_DIALOG(widget)) gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        open_.push_back(dialog);
        LogMessage(LogUserMessage, "Dialog: %s", dialog ? dialog->GetTitle().utf8_string().c_str() : "");
        // A window manager that holds new windows back from the focus (focus-stealing
        // prevention) may stack a dialog that appears without an operator's action below
        // the focused main window, which then looks frozen. Once the dialog stands, it is
        // raised above its parent.
        if (dialog) dialog->CallAfter([dialog] { dialog->Raise(); });
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        const auto at = std::find(open_.rbegin(), open_.rend(), dialog);
        if (at != open_.rend()) open_.erase(std::next(at).base());
        LogMessage(LogUserMessage, "Dialog answered: %s", dialog ? dialog->GetTitle().utf8_string().c_str() : "");
    }

private:
    // In the order they came; the last stands on top.
    std::vector<wxDialog*> open_;
};

OpenModalDialogs TheOpenModalDialogs;
// How often a close from outside looks again whether the modal dialogs have gone.
constexpr int CloseRetryMs = 250;
std::unique_ptr<wxTimer> TheCloseRetry;

// A request to end the program from outside (the session ends, Ctrl+C in the terminal, a
// service manager): the main window closes as if the operator closed it. Nobody may be
// there to answer, while a session end kills a program that takes too long: the modal
// dialogs that stand (a start-up notice, a question) are closed, the top one first, as
// their close buttons close them, and the end goes on once none is left. While the machine
// runs, a close would be refused: the machine is stopped as the Stop button stops it
// (through its stop macro), the request is said and logged, and the window closes (saving
// the tables) once the machine has stopped. A stop that would wait for the end of an
// operation that cannot be interrupted (for an operator's resume of a held machine who is
// not there, or for a section that may not end while a program waits for it) stops the
// machine where it stands instead, its outputs off: the program always ends, the machine
// stopped. Called from the event loop, not in the signal's context.
void CloseOnSignal(int)
{
    static bool waitingForTheMachine = false;
    const auto tryAgain = [] {
        if (!TheCloseRetry) {
            TheCloseRetry = std::make_unique<wxTimer>();
            TheCloseRetry->Bind(wxEVT_TIMER, [](wxTimerEvent&) { CloseOnSignal(0); });
        }
        if (!TheCloseRetry->IsRunning()) TheCloseRetry->StartOnce(CloseRetryMs);
    };
    if (TheOpenModalDialogs.Count() > 0) {
        TheOpenModalDialogs.CloseTop();
        return tryAgain();
    }
    // A run has ended only once the window's poll has seen the machine idle and finished it
    // (its end printed, the part counted, the offsets shown): the machine alone may already
    // be idle.
    auto* frame = dynamic_cast<Corvanto2Frame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    BackEnd* machine = ActiveBackEnd.load();
    if ((machine && machine->IsBusy()) || (frame && frame->GetExecState().IsRunning())) {
        if (!waitingForTheMachine) {
            waitingForTheMachine = true;
            LogMessage(LogUserMessageAlways,
                       "the program was asked to end while the machine runs: the machine is stopped, the "
                       "window closes once the machine has stopped");
            Print(Translate("The program was asked to end: it ends once the machine has stopped."));
            if (frame)
                frame->StopButton();
            else if (machine)
                machine->Break(false);
        }
        // A stop that waits for the end of an operation waits for the operator's resume
        // of a held machine, or for a section that may not end (its module waiting): the
        // program is to end, so the machine is stopped where it stands, its outputs off.
        if (frame && frame->IsStopDeferred()) frame->StopWhereItStands();
        return tryAgain();
    }
    if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) top->Close(false);
}

// Modules of the I/O mapping close on the link through the program's driver.
class DriverModuleCloser final : public ModuleCloser {
public:
    void CloseModule(ModuleId id) override
    {
        if (CorvaDriver* driver = TheDriver.load()) driver->CloseModule(id);
    }
};

DriverModuleCloser TheDriverModuleCloser;

} // namespace

int OpenModalDialogCount()
{
    return TheOpenModalDialogs.Count();
}

mySplashScreen::mySplashScreen(bool* shown, const wxBitmap& bitmap, long splashStyle, int milliseconds,
                               wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxSplashScreen(bitmap, splashStyle, milliseconds, parent, id, pos, size, style), shown_(shown)
{
    *shown_ = true;
    Bind(wxEVT_CLOSE_WINDOW, &mySplashScreen::OnCloseWindow, this);
}

void mySplashScreen::OnCloseWindow(wxCloseEvent&)
{
    *shown_ = false;
    Destroy();
}

Corvanto2App::Corvanto2App()
{
    // Before the toolkit starts (it loads the modules its variables name): a program
    // started with a capability runs no code of its caller's choosing.
    secureCleared_ = ClearModuleVariables(IsSecureExecution());
    // The raw sockets to the hardware modules are held by the link helper, a small program of
    // its own started now, before the toolkit: the toolkit and the OpenGL driver load code
    // that the caller names in files of their own (the toolkit's settings in their home
    // folder), which must find neither a raw socket nor the right to open one in this
    // process. The helper opens one raw socket for each network card and hands this process
    // only the link's frames of the cards the driver opens. The driver opens its cards once,
    // when it is built, and every later road to a module (a scan of the hardware dialog, a
    // reconnect, a firmware transfer) uses those cards.
    linkHelperPath_ = LinkHelperPort::HelperBeside(ExecutablePath());
    linkPort_ = LinkHelperPort::Start(linkHelperPath_);
    // Root's right, or one given to the program's own file, is given up here; after the
    // helper's start, which needs it in root's bounding set.
    std::string dropProblem;
    if (!DropCapability(CAP_NET_RAW, dropProblem)) {
        // Nothing of the toolkit has run yet: the program ends here, and says why.
        std::fprintf(stderr, "%s: the right to open raw sockets (CAP_NET_RAW) cannot be given up: %s\n", ProgramName,
                     dropProblem.c_str());
        std::_Exit(EXIT_FAILURE);
    }
    // Before the working folder changes and before any other thread runs.
    MakeFolderVariablesAbsolute();
    std::error_code ec;
    startDir_ = std::filesystem::current_path(ec).string();
}

Corvanto2App::~Corvanto2App()
{
    StopDriver();
}

void Corvanto2App::StartDriver()
{
    // The operator learns at once when the helper ends while the program runs.
    linkPort_->SetEndedHandler([](const std::string& text) {
        LogMessage(LogUserMessageAlways, "%s", text.c_str());
        Print(text);
    });
    DriverSetup setup;
    setup.port = linkPort_.get();
    driver_ = std::make_unique<CorvaDriver>(setup);
    TheDriver.store(driver_.get());
    SetModuleCloser(&TheDriverModuleCloser);
}

std::string Corvanto2App::HardwareLinkProblem() const
{
    return linkPort_ ? linkPort_->Problem() : std::string();
}

void Corvanto2App::StopDriver()
{
    if (!driver_) return;
    SetModuleCloser(nullptr);
    TheDriver.store(nullptr);
    driver_.reset();
}

bool Corvanto2App::OnInit()
{
    SetAppName("corvanto2");
    SetAppDisplayName(ProgramName);
    SetAssertHandler(&ForwardAssert);
    SetOperatorMessageBox(&ShowOperatorMessageBox);
    SetOperatorQuestionBox(&AskOperatorQuestionBox);
    // A running program's questions and breakpoints (ASK..., M0, M1) ask the operator.
    InstallAskDialogs();
    // A long import conversion shows its progress.
    InstallImportProgressDialog();
    // The drawing import's "Change Segments" opens the segment editor.
    InstallSegmentEditor();
    // A DXF conversion asks the operator through the filter setup and the DXF import dialog.
    InstallDxfImportDialogs();
    // A plot's conversion asks through the HPGL import dialog.
    InstallHpglImportDialog();
    // Loading a ConstruCAM program asks how to take its feeds and speeds.
    InstallConstruCamOptionsDialog();
    mainWindow_ = nullptr;
    splash_ = nullptr;
    // Idle time goes to the application's own handler (the 3D view, the start-up checks),
    // not to each of the window's controls after every tick of the poll: none of them
    // asks for idle or update-UI events.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);

    // The hardware modules must be reachable; the check has told the operator if not.
    if (!CheckDriverService()) return false;
    StartDriver();
    InitCpuLoad();
    // The computer stays awake while the program runs; without a login manager it goes
    // on as it is (logged once the log is open).
    std::string stayAwakeProblem;
    stayAwake_.Acquire(stayAwakeProblem);

    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxTIFFHandler);
    wxImage::AddHandler(new wxTGAHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxPNMHandler);
    wxImage::AddHandler(new wxPCXHandler);
    wxImage::AddHandler(new wxXPMHandler);
    idleBound_ = false;
    postStartupDone_ = false;
    initDone_ = false;
    keyFilter_.Reset();

    // One program per data folder: the lock lives there (a second one with another data
    // folder is another installation).
    const std::string dataDir = GetUserDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    instanceChecker_ = std::make_unique<wxSingleInstanceChecker>();
    bool locked = false;
    {
        // A folder the program may not write takes no lock: that is logged below, and the
        // folder's problem is told once, with the log's.
        wxLogNull quiet;
        locked = instanceChecker_->Create(InstanceLockName, wxString::FromUTF8(dataDir));
    }
    if (locked && instanceChecker_->IsAnotherRunning()) {
        ReportStartupProblem(wxString::Format(_("%s is already running"), ProgramName), ProgramName,
                             wxOK | wxICON_ERROR);
        return false;
    }

    // Images load by paths relative to the resources folder.
    const std::string resources = GetResourcesDir();
    const bool inResources = wxSetWorkingDirectory(wxString::FromUTF8(resources));

    // The log: trimmed to its last 100000 bytes, then opened for appending.
    TrimLogFile("log.txt");
    std::string why;
    const bool logOpened = OpenLogFile(dataDir, &why);
    // A data folder the program may not write is shown once, by the folder check after the
    // start (it names each folder and why): the log's part of it goes to standard error
    // alone, and the saves that fail are lines of the message list until the close names
    // what it could not save.
    const bool folderWritable = ::access(dataDir.c_str(), W_OK) == 0;
    if (!folderWritable) SetUnwritableFolderTold(true);
    if (!logOpened) {
        // Told once; the log goes to standard error for this run.
        const wxString text = wxString::Format(_("The log file log.txt in the data folder \"%s\" cannot be written "
                                                 "(%s).\nThe program logs to standard error instead."),
                                               wxString::FromUTF8(dataDir), wxString::FromUTF8(why));
        if (folderWritable)
            ReportStartupProblem(text, _("Message"), wxOK | wxICON_WARNING);
        else
            std::fprintf(stderr, "%s\n", text.utf8_string().c_str());
    }
    LogMessage(LogUserMessageAlways, "home directory: %s", resources.c_str());
    if (!locked)
        LogMessage(LogUserMessageAlways,
                   "the single-instance lock %s cannot be made in %s: a second program is not refused",
                   InstanceLockName, dataDir.c_str());
    TheOpenModalDialogs.Register();
    if (!inResources) LogMessage(LogUserMessageAlways, "the resources folder %s cannot be entered", resources.c_str());
    if (!stayAwake_.IsHeld())
        LogMessage(LogUserMessageAlways, "the computer may sleep while the program runs: %s", stayAwakeProblem.c_str());

    LogMessage(LogUserMessageAlways, "load parameter files");
    // The machine views and the configuration's transformation nodes exist before any
    // parameter file is parsed into them. A file that can be neither loaded nor created
    // ends the program inside OpenParameterFiles.
    InitMachineStates();
    // Whether the tables are an earlier start's: then a missing one is no first start but
    // a loss, asked about before anything is made or written.
    const MainTables found = FindMainTables();
    const bool earlierTables = found.earlierStart;
    if (!ConfirmMissingTables(found)) return false;
    OpenParameterFiles();
    bool filesExisted = earlierTables;
    // A start file the program did not write is named to the operator before anything is
    // parsed from it or written over it; the operator may end the start there. A table
    // just made anew is empty as a first start's is.
    const bool tableMadeAnew = std::find(found.missing.begin(), found.missing.end(), "ParameterTable.txt") !=
                               found.missing.end();
    if (!ConfirmStartFiles(earlierTables && !tableMadeAnew)) return false;
    // A first start: the sets the program ships go where the chooser and the import
    // dialog find them.
    if (!filesExisted) InstallShippedParameterSets();
    wxString package;
    if (WasCalledWithArgument(package)) {
        // The package's parts replace those of the table files before they are parsed.
        startupProblems_ = ImportParameterPackage(package.utf8_string());
        LogMessage(LogUserMessageAlways, "parameter package imported: %s", package.utf8_string().c_str());
        filesExisted = true;
        package.clear();
    }
    if (filesExisted)
        for (std::string& problem : TheGeneralConfig.Load(ParameterTableFile, true))
            startupProblems_.push_back(std::move(problem));

    LogMessage(LogUserMessageAlways, "show splash screen");
    wxImage banner;
    {
        wxLogNull quiet;
        const wxString bannerFile = wxString::FromUTF8(GetStlDir() + "/banner.png");
        if (wxFileExists(bannerFile)) banner.LoadFile(bannerFile, wxBITMAP_TYPE_PNG);
    }
    if (banner.IsOk())
        splash_ = new mySplashScreen(&splashShown_, wxBitmap(banner), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0,
                                     nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP);
    Yield(true);

    // The hotkey table comes with the input devices; no pendant is known yet.
    TheGeneralConfig.HandwheelType = 0;
    // Stored window placements are checked against the screens that exist now.
    UseToolkitScreens();
    SetToolOffsetLookup(&GlobalToolTable);
    AddLanguageSearchPath();
    // Register pins of the mapping are checked against the Modbus table, and program
    // conditions read the logic array's nets.
    TheIoMapping.SetRegisterLookup(&TheModbus);
    SetLogicNetInfo(&TheLogicArray);
    if (filesExisted) TakeStartupProblems(ParseParameterFiles());
    // Error texts name the machine's signals and axes from here on.
    SetHardwareSignalInfo(&TheIoSignalInfo);

    // A first start, or no usable language: the operator chooses one.
    std::string language = TheGeneralConfig.Language.Get();
    if (!filesExisted || language.empty() || !LoadLanguageCatalog(language)) {
        CloseSplash();
        if (ChooseLanguage(nullptr, wxString::Format(_("%s translation"), ProgramName), language)) {
            TheGeneralConfig.Language = language;
            TheGeneralConfig.Save(ParameterTableFile, true);
            WriteOrTell(ParameterTableFile);
        }
    }
    // The hotkey table, in the language just loaded (a first start's set fills it); the
    // main window takes it over and deletes it when it goes.
    TheHotkeys = new Hotkeys();
    if (!filesExisted) {
        // A first start: the operator chooses the machine's set, which is imported. The
        // tables are parsed as a later start parses them, so both start alike.
        ParameterImport import;
        const bool chosen = ChooseDefaultParameters(import);
        TakeStartupProblems(import.GetProblems());
        if (chosen)
            TakeStartupProblems(ParseParameterFiles());
        else
            noParameterSet_ = true;
        // The maintenance interval starts now.
        MachineTimer timer;
        timer.Tick(false);
        timer.ClearMaintenance();
    }
    // The program's own folders (the macro folder of the set just chosen among them).
    for (const std::string& problem : MakeDataFolders())
        LogMessage(LogUserMessageAlways, "folder not made: %s", problem.c_str());

    LogMessage(LogUserMessageAlways, "Corvanto2App::OnInit()");
    for (const std::string& name : secureCleared_)
        LogMessage(LogUserMessageAlways, "started with a capability: %s of the caller's environment ignored", name.c_str());
    LogMessage(LogUserMessageAlways,
               "raw sockets for the network cards held by the link helper %s (process %d); this process holds none, "
               "nor CAP_NET_RAW",
               linkHelperPath_.c_str(), static_cast<int>(linkPort_->HelperPid()));
    ParameterFilesLoaded = true;
    // The rights of the logged-in user (the Default User until a login).
    userManagement_ = std::make_unique<UserManagement>(
        UsersFile, UserManagement::Clock{},
        earlierTables ? UserManagement::Tables::Earlier : UserManagement::Tables::FirstStart);
    TheUserManagement = userManagement_.get();
    // A first start writes the users' records at once: a later start that finds none,
    // not even in an emptied file, knows the file damaged.
    if (!earlierTables) userManagement_->SaveConfig(true, UsersFile);

    // The system optimiser, which the main window runs as the last step of its
    // construction and whose changes its close undoes.
    std::vector<SystemOptimizer::ServiceRow> services;
    for (const std::string& unit : SplitNameList(TheGuiParameters.OptimizerServices)) services.push_back({unit, unit});
    systemOptimizer_ = std::make_unique<SystemOptimizer>(std::make_unique<LinuxOptimizerPlatform>(), std::move(services),
                                                         SplitNameList(TheGuiParameters.OptimizerProcesses));
    TheSystemOptimizer = systemOptimizer_.get();

    keyFilter_.SetTarget(&hotkeyTarget_);
    mainWindow_ = new Corvanto2Frame(nullptr);
    mainWindow_->Bind(wxEVT_DESTROY, &Corvanto2App::OnMainWindowDestroyed, this);
    mainWindow_->Show();
    SetTopWindow(mainWindow_);
    SetSignalHandler(SIGTERM, &CloseOnSignal);
    SetSignalHandler(SIGINT, &CloseOnSignal);

    LogMessage(LogUserMessageAlways, "InitMachine()");
    mainWindow_->InitMachine();
    LogMessage(LogUserMessageAlways, "Init() ok");
    if (noParameterSet_)
        for (const std::string& line : NoParameterSetNotice()) Print(line);
    for (const std::string& problem : startupProblems_) Print(problem);
    startupProblems_.clear();

    SetSystemTimer(SystemTimerInterval);
    // Start-up is done: the 3D view may draw, from the idle handler.
    GCodeGrafic::EnableGraphicRendering();
    BindIdleHandler(true);
    const double load = GetCpuLoad();
    LogMessage(LogUserMessageAlways, "processor load during start-up: %.1f %%", load);
    if (IsCpuLoadTooHigh(load))
        wxMessageBox(wxString::Format(_("Warning!\nact. CPU-core load is: %0.f percent. Please make\nsure that you do "
                                        "not run any programs in the background!"),
                                      load),
                     _("Message"), wxOK | wxCENTRE);
    // The last user logs in again.
    if (TheUserManagement) TheUserManagement->AutoLogin();
    initDone_ = true;
    return true;
}

int Corvanto2App::OnExit()
{
    SetAskPresenter(nullptr);
    TheOpenModalDialogs.Unregister();
    TheCloseRetry.reset();
    // The toolkit has destroyed the main window, which has ended the machines' threads.
    // The views go, and with them the parameter files, while the log is still open.
    ShutDownMachineStates();
    TheUserManagement = nullptr;
    userManagement_.reset();
    TheSystemOptimizer = nullptr;
    systemOptimizer_.reset();
    StopDriver();
    // A verified update's installer starts last, once everything is saved and closed.
    std::string problem;
    if (!StartPendingInstaller(&problem)) LogMessage(LogAlwaysWarning, "ProgUpdate: %s", problem.c_str());
    CloseLogFile();
    return 0;
}

int Corvanto2App::FilterEvent(wxEvent& event) { return keyFilter_.Filter(event); }

void Corvanto2App::TakeStartupProblems(const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems)
        if (std::find(startupProblems_.begin(), startupProblems_.end(), problem) == startupProblems_.end())
            startupProblems_.push_back(problem);
}

void Corvanto2App::CloseSplash()
{
    if (!splashShown_) splash_ = nullptr;
    if (!splash_) return;
    splash_->Destroy();
    splash_ = nullptr;
    // Once the main window is up, the poll calls this from its timer: processing events
    // there could destroy the window under its own handler, so the splash then simply
    // goes with the next idle time.
    if (!mainWindow_) Yield(true);
}

bool Corvanto2App::WasCalledWithArgument(wxString& path)
{
    path.clear();
    if (argc > 1) path = wxString::FromUTF8(ResolveStartArgument(argv[1].utf8_string(), startDir_));
    if (path.empty()) return false;
    LogMessage(LogUserMessageAlways, "argument: %s", path.utf8_string().c_str());
    if (PathNamesSomething(path.utf8_string())) return true;
    ReportStartupProblem(wxString::Format(_("Program was called with invalid argument: %s\nParameters will default to "
                                            "previous settings."),
                                          path),
                         _("Message"), wxOK | wxCENTRE);
    return false;
}

void Corvanto2App::SetSystemTimer(unsigned interval)
{
    LogMessage(LogUserMessageAlways, "SystemTimer: %0.1fus asked; Linux timers are high-resolution, nothing to set",
               interval / 10.0);
}

void Corvanto2App::BindIdleHandler(bool bind)
{
    if (bind && !idleBound_)
        Bind(wxEVT_IDLE, &Corvanto2App::OnIdle, this);
    else if (!bind && idleBound_)
        Unbind(wxEVT_IDLE, &Corvanto2App::OnIdle, this);
    idleBound_ = bind;
}

void Corvanto2App::OnIdle(wxIdleEvent& event)
{
    // A window that has closed is destroyed at the end of this idle time: nothing more is
    // started in it (the start-up checks show message boxes on it).
    if (!mainWindow_ || IsScheduledForDestruction(mainWindow_)) return;
    mainWindow_->UpdateCamera();
    mainWindow_->UpdatePendantDisplay();
    // A frame of a large path drawn in slices: the next one at the next idle step.
    if (TheGCodeGrafic && TheGCodeGrafic->OnIdle()) event.RequestMore();
    // Nor once its close has begun (a close waiting for the machine destroys the window
    // from its timer, which must not find a start-up notice standing on it).
    if (!postStartupDone_ && mainWindow_->IsGraphicReady() && initDone_ &&
        mainWindow_->GetCloseState() < Corvanto2Frame::Closing) {
        postStartupDone_ = true;
        mainWindow_->PostStartupChecks();
    }
    // A file dropped into the spool folder loads once the post-start step has run.
    if (postStartupDone_ && mainWindow_->IsDropFilePending()) mainWindow_->ProcessDropFile();
    if (mainWindow_) mainWindow_->ResetIdleWakeCount();
}

void Corvanto2App::OnEventLoopEnter(wxEventLoopBase* loop)
{
    wxApp::OnEventLoopEnter(loop);
    if (mainWindow_ && !IsScheduledForDestruction(mainWindow_)) mainWindow_->StartFileWatcher();
}

void Corvanto2App::OnMainWindowDestroyed(wxWindowDestroyEvent& event)
{
    if (event.GetEventObject() == mainWindow_) mainWindow_ = nullptr;
    event.Skip();
}

void Corvanto2App::ReportStartupProblem(const wxString& text, const wxString& caption, long style)
{
    std::fprintf(stderr, "%s: %s\n", caption.utf8_string().c_str(), text.utf8_string().c_str());
    wxMessageBox(text, caption, style);
}

bool Corvanto2App::CheckDriverService()
{
    // The helper has said, before the toolkit started, whether it holds its sockets.
    if (linkPort_->Problem().empty()) return true;
    const std::string problem = RawSocketProblemText(linkPort_->Problem(), linkHelperPath_);
    ReportStartupProblem(wxString::FromUTF8(problem), _("CorvaDriver Error"), wxOK | wxICON_ERROR);
    return false;
}
