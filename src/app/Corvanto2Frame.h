#pragma once

// The main window: the operator's whole screen and the owner of the program's run-time
// objects for its whole life. It holds the notebook with the pages "Program",
// "Jog/Setup", "Diagnostics" and "Custom", a page toolbar in place of a menu bar (the
// menu bar is kept and swapped in by the toolbar's last tool), a status bar of five
// fields, the operator message list (published as TheMessageList) with its mirrors, the
// 3D view on the program page (published as TheGCodeGrafic, and the interpreter's
// ToolPathView while the window lives), the program's interpreter
// and the simulated machine, which is the active back end
// (ActiveBackEnd, with SimState as the active view) while no hardware is connected. Every
// control, menu item, tool, timer and window event is bound to a member at construction
// (the binding table, GetBindings). Its 40 ms poll closes the splash, brings lines from
// other threads onto the screen, answers a run that pauses for the operator and hands the
// machine's position to the 3D view; a 1 s timer runs beside it.
//
// The application (Corvanto2App) creates it once, shows it and calls InitMachine; the
// toolkit destroys it after OnClose has let the close go on. Everything here runs on the
// GUI thread; the destructor stops the timers and joins the machines' worker threads
// before anything they use goes.
//
// The pages' picture buttons, lamps and value displays are registered by function number
// with the window's GUI_Handler, which switches every copy of a number together; the
// program list and the coordinate grids are slots that run control fills
// (InstallProgramList, GetCoordGrid).

#include "core/Coordinates.h"
#include "input/USB_HandWheel.h"
#include "interpreter/GCodeParser.h"
#include "runctl/ToolChangePlan.h"

#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <thread>
#include <string>
#include <utility>
#include <vector>

class FailedWriteCollector;
class GCodeGrafic;
class RemoteSupportDialog;
class BackEnd;
class CommandLines;
class FrameCommandHost;
class MdiDialog;
class wxImagePanel;
class VideoCam;
class CamDisplay;
class CamDisplayHost;
class CoordDisplay;
struct FrameCoords;
class FrameRunHost;
class FrameManualHost;
class FrameHotkeyHost;
class UserDialogs;
class HandWheel;
class wxEventFilter;
class InformeDialog;
class MachineTimer;
class FileWatch;
class FolderWatch;
class HardKeyEvent;
class RCEvent;
class USB_HandWheel;
class JogSettings;
class ManualControl;
class ManualControlHost;
class GUI_Handler;
class PrgExecState;
class ProgUpdate;
class ProgramButtons;
class RecentFiles;
class RunControl;
class TextDisplay;
class wxNotificationMessageBase;
class InterpreterRunner;
class KeyCommandTarget;
struct PendantProbe;
class MessageList;
class MessageMirror;
class RealMachine;
class Simulation;
class wxBookCtrlEvent;
class wxBoxSizer;
class wxFileDialog;
class wxFlexGridSizer;
class wxLed;
class wxListCtrl;
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxSizer;
class wxStaticBox;
class wxStaticBoxSizer;
class wxStaticText;
class wxSpinEvent;
class wxStatusBar;
class wxToolBar;
class wxToolBarToolBase;

// The file-type filters of the open-file dialog: NC programs (File/Open, the program
// page's load button, a new program) and drawings (the drawing import). They stay in
// English in every language. The programs' filter comes first, and takes the names in
// capitals as well (the file chooser tells them apart, and machines' programs often come
// so from other systems).
inline constexpr const char* NcFileWildcard =
    "DIN/ISO files (*.din;*.iso;*.nc;*.ngc;*.gcode;*.tap)|*.din;*.iso;*.nc;*.ngc;*.gcode;*.tap;*.DIN;*.ISO;*.NC;"
    "*.NGC;*.GCODE;*.TAP|Text files (*.txt)|*.txt;*.TXT|All files (*.*)|*.*";
inline constexpr const char* DrawingFileWildcard =
    "All files (*.*)|*.*|HPGL files (*.hpg;*.hpgl;*plt)|*.hpg;*.hpgl;*plt|DXF files (*.dxf)|*.dxf";

class Corvanto2Frame : public wxFrame {
public:
    // The notebook's page indices.
    enum Page { PageProgram = 0, PageJogSetup = 1, PageDiagnostics = 2, PageCustom = 3 };
    // The kind of manual action that runs (none, jog or direct move, MDI line, homing,
    // handwheel jogging).
    enum ManualMove { ManualNone = 0, ManualJog = 1, ManualMdi = 2, ManualHoming = 3, ManualHandwheel = 4 };
    // CloseState: open, shut-down by the power button pending, closing, closed.
    enum CloseStates { CloseOpen = 0, ClosePowerButton = 1, Closing = 2, Closed = 3 };

    static constexpr int MinWidth = 1110;
    static constexpr int MinHeight = 688;
    // The share (percent) of the screen's work area that a first start takes.
    static constexpr int ScreenSharePercent = 90;
    static constexpr int PollMilliseconds = 40;
    static constexpr int CounterMilliseconds = 1000;
    // The poll's interval while it rests: the simulated machine stands and nothing else
    // needs the poll (see CanPollRest), for TicksBeforeRest ticks in a row. Any event the
    // application handles (a key, a click, a command, another thread's message) brings
    // the 40 ms tick back at once. A resting tick also does the counters' work (Timer2 is
    // stopped meanwhile), so an idle window wakes once a second.
    static constexpr int RestingPollMilliseconds = CounterMilliseconds;
    static constexpr int TicksBeforeRest = 5;

    explicit Corvanto2Frame(wxWindow* parent);
    // The first show of the program's first window holds the menu bar and the toolbar out of
    // the toolkit's layout until the window is on the screen.
    bool Show(bool show = true) override;
    ~Corvanto2Frame() override;

    // The interpreter of the loaded program; the machines run programs through it.
    GCodeParser& GetParser() { return parser_; }
    Simulation* GetSimulation() const { return simulation_; }
    GCodeGrafic* GetView() const { return view_; }
    // The program's preview in the 3D view. Refused (false, nothing changes) while the
    // active machine runs a program. Loads the program as File/Open loads it (LoadNcFile);
    // false when it failed in the preview (the code list and the message list say where).
    // The estimated run time is then GetView()->GetTotalTime().
    bool PreviewProgram(const std::string& path);
    // The preview of the loaded program built again (RebuildToolpath without reloading
    // the code list); refused while the machine is busy. False when there is no program
    // or it failed in the preview.
    bool RebuildToolPath();
    // A progress dialog shows the preview rebuild above this many program lines, and the
    // run-from preparation above RunFromProgressLines.
    static constexpr int PreviewProgressLines = 2000;
    static constexpr int RunFromProgressLines = 1000;

    // ---- Run control (Corvanto2FrameRun.cpp) ----------------------------------------------
    // Loads a program: the code list, the title, the pre-filters, the interpreter's text,
    // then the preview (RebuildToolpath) and the estimated time. `drawing` is the drawing a
    // converter made it from, or empty. An empty path does nothing.
    void LoadNcFile(const std::string& path, const std::string& drawing);
    // ---- The watched folder (Corvanto2FrameFileWatch.cpp) -------------------------------
    // Creates the folder watch once, on the configured "WatchFileDir" (the application
    // calls it whenever its event loop is entered).
    void StartFileWatcher();
    // The watch set from the settings (the configured folder after the machine
    // configuration was confirmed).
    void SetWatchDir(const std::string& path);
    // A program was loaded (LoadNcFile); `drawing` is the file it is watched through
    // (converted output or drawing), else empty.
    void WatchLoadedFile(const std::string& program, const std::string& drawing);
    // The load of a program has ended (LoadNcFile): why it cannot run, empty when it
    // stands ready; a spool file that cannot run is set aside.
    void WatchLoadEnded(const std::string& program, const std::string& refusal);
    // With true the next event of the folder is dropped: the program's own edit saves it.
    void SetTeachIn(bool on);
    // Spool mode: a file waits for the application's idle step, which loads it.
    bool IsDropFilePending() const;
    void ProcessDropFile();
    // After a completed run: deletes the spool's file that ran and gives the next one.
    bool TakeNextDropFile(std::string& next);
    // After a completed run: the spool's file that ran changed since it was loaded.
    bool IsDropFileChanged() const;
    // The drawing a loaded program was converted from was changed: import it again.
    void ImportDrawing(const std::string& path);
    FileWatch* GetFileWatch() const { return fileWatch_.get(); }
    // The one notice naming the files the spool set aside (shown again with each file).
    void ShowSpoolNotice(const std::string& text);
    // The text of the spool's notice of the files it set aside; empty when none.
    const std::string& GetSpoolNotice() const { return spoolNoticeText_; }

    // Runs the loaded program into the 3D view against a copy of the active machine state;
    // with `reload` the code list shows the text again and a clean pass makes the program
    // ready. Not reentrant: a request during a pass (from an event the progress dialog
    // let through) becomes one more pass.
    void RebuildToolpath(bool reload);
    // The Start, Run-from and Stop commands (buttons, hotkeys).
    void StartButton();
    void StopButton();
    void ToggleStart();
    // Runs the program up to the line before the last stop line through a fast-forward
    // front end, so that its modal state, end position, feed and spindle speed are known;
    // true when the pass succeeded.
    bool PrepareRunFrom(double feed, bool startImmediately, bool rapidXY);
    // #0..#12 of the active view for the start and resume macros.
    void SetResumeVariables(const AxisVector& position, double flagsBefore, double flagsAfter, bool startImmediately,
                            bool rapidXY);
    // The deferred-stop notice, when the stop just asked for was deferred. A machine
    // standing in a feed hold stays held: its notice says that the stop takes effect at
    // the end of the operation once the feed is resumed.
    void ShowDeferredStopNotice();
    // The text of the deferred-stop notice shown for the running program; empty when none.
    const std::string& GetDeferredStopNotice() const { return deferredStopText_; }
    // A stop waits for the end of an operation that cannot be interrupted while the
    // machine stands in a feed hold: only the operator's resume lets it take effect.
    bool IsStopWaitingOnHold();
    // A stop waits for the end of an operation that cannot be interrupted (held or not).
    bool IsStopDeferred();
    // The run ended at its feed hold to light its torch, beam or jet again: the program
    // goes on from the held line at once, through the resume macro that lights the tool
    // where it stands (RunControlHost::GoOnWhereTheToolStands). After the current event.
    void GoOnWhereTheToolStands();
    // The program is asked to end and a stop waits for the end of an operation (on a held
    // machine for an operator who is not there, or for a section that may never end): the
    // machine is stopped where it stands (BackEnd::StopWhereItStands), its outputs off,
    // without the stop macro's moves. Said in the message list and the log.
    void StopWhereItStands();
    // Status bar: field 2 the line progress, field 3 the time (kind 1 estimated, 2
    // elapsed, other: empty).
    void UpdateProgress(int line, int count, int timeKind);
    void RewindProgram();
    void ReportRunError();
    void PrintUsedOffsets(uint32_t mask);
    // Status field 4: G20/G21, G90/G91, G61/G64, G50/G51, G69/G68 and L49.
    void UpdateModalStatus();
    static std::string ModalStatusText(uint32_t flags);
    // The spindle, coolant and torch-height buttons follow the active machine state; each
    // writes only what changed since its last call.
    void UpdateSpindleButtons();
    void UpdateCoolantButtons();
    void UpdateThcButtons();
    TextDisplay* GetCodeList() const { return codeList_; }
    PrgExecState& GetExecState() { return *execState_; }
    RunControl& GetRunControl() { return *runControl_; }

    // ---- Command lines, MDI and user macros (Corvanto2FrameMacros.cpp) -------------------
    // A G-code text run as a manual action: queued while an MDI run lasts, else guarded
    // (homing, not for G74; the machine state) and started as an MDI run.
    void RunMdiCommand(const std::string& text);
    // The MDI window's stop: the running text stops and waiting ones are dropped.
    void StopMdiCommand();
    // User macro n = 1..20 (hotkeys, the run button).
    void RunUserMacro(int n);
    void StopUserMacro();
    // "Open MDI": shows the MDI window (made on first use) with the focus in its field.
    void DoMdi();
    // The Custom page's list of user macros from the macro and icon folders.
    void LoadMacroButtons();
    MdiDialog* GetMdiDialog() const { return mdiDialog_; }
    CommandLines& GetCommandLines() { return *commandLines_; }
    // ---- Coordinate displays (Corvanto2FrameCoords.cpp) -----------------------------------
    // Which coordinate rows, extra rows and buttons the pages show, from the configuration;
    // run by the constructor and again after a configuration change.
    void ApplyDisplaySettings();
    void RefreshDisplaySettings();
    // The feed and speed replacement of the trajectory settings on the F and S rows.
    void ApplyFSReplacement();

    // ---- The machine configuration (Corvanto2FrameConfig.cpp) ------------------------------
    // Brings the window and the real machine in line with a changed configuration: the jog
    // lists, the displays, the I/O list, the labels of the machine type and the default F, S
    // and V; outside demo mode the real machine's I/O is started again and its homing and
    // spindle and coolant states forgotten; the 3D view rebuilds its machine model.
    void ApplyConfiguration();
    // Plasma and water-jet cutters cut by material: "Materials..." for "Tools...", the tool
    // box reads "Material", no trajectory button and no Custom page. Other types the reverse.
    void ApplyMachineTypeLabels();
    // F, S and V of the "Real" view from the configuration: the default feed, the default
    // spindle speed and the mean of the torch-height control's voltage limits.
    void SetDefaultLetterValues();
    // The poll's refresh of the block in view: position, feed, speed, voltage, load, tool.
    void UpdateCoordValues();
    double GetDisplayedFeed();
    double GetDisplayedSpindleSpeed();
    // The machine position in work coordinates. On the GUI thread it is computed now;
    // other threads (the pendants) get the one of the last refresh, whole.
    void GetWorkPosition(AxisVector& position);
    // The coordinate block of a page (0..3), null for another index.
    CoordDisplay* GetCoordDisplay(int page) const;

    // ---- Work offsets (Corvanto2FrameOffsets.cpp) ------------------------------------------
    // Everything that shows the active offset follows it (when it changed, or always with
    // force): the 3D view's transformation, the offset buttons and choices, the colours of
    // the coordinate blocks, the G43/G49 buttons, the drum position, #977.
    void UpdateOffset(bool force);
    // The offset choices' entries G54..G59 carry the offsets' comments.
    void ShowWorkOffset();
    // Sets the work zero of one axis (0..8) or of all axes (negative) at the current
    // position, in the active work offset G54..G59.
    void ResetAxis(int axis);
    // The active work offset G54..G59 takes this total offset and is stored.
    void ChangeOffsetTo(const AxisVector& offset);
    // Rebuilds the preview when the program uses an offset that changed.
    void RebuildIfOffsetsChanged();
    // The G43/G49 state of the buttons into the active view.
    void ApplyToolLengthComp();
    // ---- Program editing, recent files, tool change, axis matrix
    // (Corvanto2FrameEdit.cpp, Corvanto2FrameToolChange.cpp) ----------------------------
    // "Edit the actual program": the loaded program in the editor, then loaded again.
    void OnEditProgramButton();
    // "Create NC-File": a new program (or the teach-in file taken over) in the editor.
    void CreateNcFile();
    // When "TeachLog.txt" is in the user data folder: whether the operator takes it over.
    bool AskForTeachFile();
    // The chosen new program: the teach-in file copied there (`teach`) or a new program's
    // header, edited, and loaded when the editor saved it.
    void CreateNcFileAt(const std::string& path, bool teach);
    // Edits the file (created first when `create`) in the internal or the external
    // editor; true when the file was saved (internal) or the external editor ran.
    bool EditNcFile(const std::string& path, bool create);
    RecentFiles* GetRecentFiles() const { return recentFiles_; }
    // Changes the tool number without moving ("ToolChangeMode" 2 for one M6) and waits
    // until the machine has run it.
    void RunToolChange();
    // "Tools..." ("Materials..." on plasma and water-jet cutters): the tool list with its
    // "used tools only" filter preset (Corvanto2FrameTools.cpp). After "Save" the table is
    // saved and the 3D view, the preview and the current tool follow it; a cancelled list
    // that changed the table reads the table back from its file.
    void MenuTools(bool usedToolsOnly);

    // Post-construction step of the start-up: connects the hardware or stays in demo mode
    // on the simulated machine, then shows the start-up notices the operator has not
    // switched off. Called once by the application after the window is shown.
    void InitMachine();
    // Connects the configured module (tryFirst) or shows the hardware dialog first, then
    // makes the connected machine or, in demo mode, the simulation the active machine.
    void ConnectHardware(bool tryFirst);
    // The driver's error after a failed connection: 2 nothing to do, 8 no network card and
    // demo mode chosen, 16 no network card and quitting (the window is being closed).
    int CheckNetworkProblem();
    // The hardware selection dialog, which sets "DemoMode" itself.
    void RunHardwareDialog();
    // The hardware dialog comes with the hardware set-up dialogs: until then (and in
    // tests) the function given here stands for it; without one the dialog is missing
    // and "DemoMode" stays as it is.
    static void SetHardwareDialogRunner(std::function<void(Corvanto2Frame&)> runner);
    // CALL "Startup.txt" at the first release of the emergency stop of a connected
    // machine, or at every release with "StartupOnEsRel".
    void RunStartupMacro();
    // The poll's watch of the module link: the "Connection Problem" notice while the
    // active machine reports the connection lost, gone by itself when it returns; after
    // its "Cancel" the machine gives the connection up. Runs in nested ticks too.
    void SuperviseConnection(BackEnd& backEnd);
    InformeDialog* GetConnectionDialog() const { return connectionDialog_; }
    // Reminds of due maintenance (after start-up and at close): "Maintenance done" (or
    // "Display instructions") resets the interval, "Remind me later" leaves it.
    void ShowMaintenanceReminder();
    MachineTimer* GetMachineTimer() const { return machineTimer_.get(); }
    // The machine the interpreter drives: the real machine or, in demo mode, the
    // simulation.
    FrontEnd* GetActiveMachine() const { return activeMachine_; }
    // The diagnosis page's input and output lists: refilled from the signal mapping, and
    // the check marks of the rows in view refreshed from the active machine (the poll).
    void UpdateIoList();
    void RefreshIoLamps();
    // The jog speed and step positions, "round position" and the zero move's axis choice
    // to and from the GUI settings; saving also writes the file.
    void SaveJogSettings();
    void RestoreJogSettings();
    RealMachine* GetRealMachine() const { return realMachine_.get(); }
    // The checks of the first idle event after start-up; runs once.
    void PostStartupChecks();
    bool IsPostStartupDone() const { return postStartupDone_; }
    // The 3D view has finished its OpenGL set-up and drawn its first frame.
    bool IsGraphicReady() const;
    // Idle hooks of the application: the camera view and the pendant's display. Nothing
    // to do while no camera object or pendant exists.
    void UpdateCamera();
    // The camera object (only with camera support on) and the camera display (once the
    // camera-window toggle was used).
    VideoCam* GetCamera() const { return camera_.get(); }
    CamDisplay* GetCamDisplay() const { return camDisplay_; }
    int GetCamViewSlot() const { return camDisplaySlot_; }
    // The camera-window toggle: makes the camera display on its first use, then hides and
    // shows it (keeping its place).
    void ToggleCamDisplay();
    // The 40 ms poll counts its ticks; the idle handler resets the count. Two ticks
    // without an idle event wake the idle processing.
    void ResetIdleWakeCount() { idleWakeCount_ = 0; }
    int GetIdleWakeCount() const { return idleWakeCount_; }
    // The poll's present interval, milliseconds (0 while it is stopped).
    int GetPollInterval() const { return timer1_.IsRunning() ? timer1_.GetInterval() : 0; }
    // Something happened that the poll may have to show: a resting poll ticks at its
    // normal rate again.
    void WakePoll();
    // True while the poll ticks at its resting interval.
    bool IsPollResting() const;
    // The toolkit's own idle work goes to the shown windows only: most of the window's
    // controls lie on hidden pages, and walking them after every tick of the poll was most
    // of what an idle window cost. A page's controls get theirs once it is shown (showing
    // it wakes the idle processing).
    bool SendIdleEvents(wxIdleEvent& event) override;

    double GetFeedOverride() const { return feedOverride_; }
    double GetSpindleOverride() const { return spindleOverride_; }
    double GetThcAdjust() const { return thcAdjust_; }
    double GetJogSpeed() const;
    int GetManualMove() const { return manualMove_; }

    // The handler of the pages' picture buttons and displays, by element number.
    GUI_Handler& GetGuiHandler() const { return *guiHandler_; }

    // The program list's slot on the program page: the program box (a static box sizer on
    // ID_PANEL2 with the button row above the list) and the list in it (ID_LISTCTRL4: a
    // report-style virtual list without header, light grey). InstallProgramList puts the
    // run control's program text view in the list's place: `list` must be a child of
    // ID_PANEL2 with the id ID_LISTCTRL4; the list it replaces is destroyed.
    wxStaticBoxSizer* GetProgramBox() const { return programBox_; }
    wxListCtrl* GetProgramList() const { return programList_; }
    void InstallProgramList(wxListCtrl* list);
    // The coordinate grids of the four pages (0 Program, 1 Jog/Setup, 2 Diagnostics, 3
    // Custom) with their page panels: the coordinate displays insert one row of cells per
    // axis before the grid's row of buttons (after the head row on the Diagnostics page).
    wxFlexGridSizer* GetCoordGrid(int index) const;
    wxPanel* GetCoordPanel(int index) const;
    // The 17 section captions that show only on windows higher than 799 pixels.
    const std::vector<wxStaticText*>& GetSectionCaptions() const { return sectionCaptions_; }

    // Overrides (percent) and the torch-height adjust: the step commands and the setters,
    // which keep the value, show it and pass it to the active machine.
    void IncreaseFeedOverride();
    void DecreaseFeedOverride();
    void SetFeedOverride(double percent);
    void IncreaseSpindleOverride();
    void DecreaseSpindleOverride();
    void SetSpindleOverride(double percent);
    void IncreaseThcAdjust();
    void DecreaseThcAdjust();
    void SetThcAdjust(double percent);
    // Jog speed steps, offset selection, the maintenance mode and the on-screen function
    // keys: the GUI handler's clicks end here; they come with run control, the
    // maintenance mode and the hotkey table.
    void IncreaseJogFeed();
    void DecreaseJogFeed();
    void SelectOffset(int offset);
    // A request to enter (right "Maintenance" and the confirmed warning) or leave the
    // maintenance mode, in which the machine may move with the safety door open.
    void OnMaintenanceMode(bool on);
    // Shows the state on the maintenance button and tells the active machine of a change.
    void SetMaintenanceMode(bool on);
    void DispatchScreenButton(int button);
    // Jogging: starts a jog of one axis (or two, axis2 >= 0) in the direction (+1 or -1)
    // at the current jog speed and step on the active machine, unless a manual move runs
    // or the machine is busy; stops a jog that one of these started.
    void Hotkey_JogStart(int axis, int direction, int speedIndex, int axis2, int direction2);
    void Hotkey_JogStop();
    void SetHandwheelSpeed(double speed) { handwheelJogSpeed_ = speed; }
    bool IsStartEnabled() const { return startEnabled_; }

    // ---- Manual control (Corvanto2FrameManual.cpp) ------------------------------------------
    // The entry points of the manual actions for buttons, hotkeys, pendants and commands:
    // each checks the right of the button that offers it and the guards of ManualControl.
    bool CheckMachineReady(bool allowMaintenance, bool allowDoorOpen);
    bool CheckHoming(bool proceed);
    void HomeAxes(int axis);
    void DirectMove(bool start, const AxisVector& target);
    void MoveToPark();
    void MoveToZero();
    void MoveToCamera(bool toCamera);
    void SetOffsetToCamera();
    void MoveAxisToZero(int axis);
    void ToggleOutput(int kind);
    void FeedHold();
    void FeedResume();
    int UnlockDoorWhenIdle();
    // Jog speed from a pendant; torch-height control on, off and toggled.
    void SetJogFeed(double speed);
    void SetThcEnabled(bool on);
    void ToggleThc();
    // The enabled state of every manual control, and which axes' jog controls show.
    void EnableJogging();
    void ShowAxisControls();
    // The jog speed and step lists from the machine configuration's tables.
    void FillJogChoices();
    void SelectJogSpeed(int position);
    void SetJogSpeed(int n);
    void SelectJogStep(int position);
    void RefreshJogSpeedDisplay();
    // The mouse pointer lies inside that jog button (edges included); false for any other id.
    bool IsInsideJogButton(wxWindowID id) const;
    ManualControl& GetManualControl() { return *manualControl_; }
    const JogSettings& GetJogSettings() const { return *jogSettings_; }

    // When the active machine is busy: tells the operator "Please stop the machine,
    // first." and returns true.
    bool IsMachineRunning();
    // Modal sections around every dialog of a command: hotkeys and pendant events pause
    // while at least one is open. They nest.
    void SuspendInputDevices();
    void ResumeInputDevices();
    int GetModalDepth() const { return modalDepth_; }
    // The hotkey table that the modal sections pause (nullptr: none).
    void SetHotkeyTable(KeyCommandTarget* hotkeys) { hotkeys_ = hotkeys; }

    // ---- USB pendant (Corvanto2FramePendant.cpp) ---------------------------------------------
    // Probes the pendants in their fixed order once after start-up and keeps the first one
    // found; its events then reach SetHandwheelJog and OnPendantHalve.
    void DetectRemoteControls();
    USB_HandWheel* GetPendant() const { return pendant_.get(); }
    // The pendant's events (ids 1 and 2): handwheel jog on and off, jog speed and step
    // while the machine is idle; keys and overrides always.
    void SetHandwheelJog(RCEvent& event);
    // The handwheel's "half" key: the axis' work coordinate is halved, with the guards and
    // the right of an axis reset.
    void OnPendantHalve(RCEvent& event);
    // Switches the handwheel mode (manual action 4) on (after the homing check, only from
    // no manual action) or off; true when it changed.
    bool HandwheelMode(bool on);
    // Ends a handwheel jog (manual-action mode 4) before an offset change or a command.
    void LeaveHandwheelMode();
    // The wheel jog's step and speed for an axis in wheel mode 0 or 1 from the machine
    // configuration; false (both unchanged) for another mode. Any thread.
    bool GetWheelJogParameters(double& step, double& speed, int axis, int mode);
    void UpdatePendantDisplay();
    // Window close: the rotary-switch warning, the display cleared, the pendant ended.
    void ClosePendant();

    // ---- Hotkeys (Corvanto2FrameHotkeys.cpp) ------------------------------------------------
    // The window hands itself to TheHotkeys, binds the input-change and pendant events and
    // reads the function buttons' assignments (construction); the table goes with the
    // window (destruction).
    void ConnectHotkeys();
    void DisconnectHotkeys();
    // All of Hotkeys.txt, once the machine is connected.
    void LoadHotkeys();
    // The 40 ms poll's share: the inputs assigned to hotkey commands.
    void PollHotkeys();
    // A jog a jog button started stops once the left mouse button is no longer held over it.
    void SuperviseMouseJog();
    // A queued input change runs its command.
    void OnHardKeyEvent(HardKeyEvent& event);
    // The function buttons 1..3 shown with their commands' labels, hidden without one.
    void UpdateFunctionKeys();

    // ---- The handwheel module (Corvanto2FrameHandWheel.cpp) -------------------------------
    // The hotkey table makes the module's handwheel logic through the window's factory.
    void InstallHandWheelFactory();
    // The handwheel logic, null while none exists.
    HandWheel* GetHandWheel() const;
    // The 40 ms poll's share after the hotkey inputs; the mode reset before the window's
    // own actions (keepOverride: a program start, direct move, MDI line or user macro);
    // the feed override mode after a start (WheelFovrOnStart); the display cleared at close.
    void PollHandWheel();
    void ResetHandWheelMode(bool keepOverride);
    void HandWheelProgramStarted();
    void ShutDownHandWheel();

    // ---- Rights of the logged-in user (Corvanto2FrameRights.cpp) ----------------------------
    // Enables the menu items and page controls by the user's rights (silent checks); "Update"
    // stays disabled until the update check has found a newer release.
    void ApplyMenuRights();
    // The soft-limit switch: locked on when the configuration enforces the limits or the
    // user may not switch them off; on when forceOn or locked. Sets the boxes, the
    // pictures and the active machine state.
    void RefreshUserRights(bool forceOn);
    // The user management made another user current (login, logout, start-up).
    void OnUserChanged();
    // False for the menu commands whose dialogs or services are not built in yet, and for
    // "Update" until the update check has found a newer release.
    bool IsMenuCommandAvailable(wxWindowID id) const;

    // ---- Forwarded commands and small operations (Corvanto2FrameWindow.cpp) -----------------
    // The hotkeys' Rewind: as available as the rewind button.
    void DoRewind();
    // An extension point of the file load and some dialogs: does nothing.
    void EmptyHook();

    // View switching: true shows the toolbar and detaches the menu bar, false the reverse.
    void ShowToolbar(bool show);
    // The check states and pictures of the page and view tools follow the state.
    void UpdateToolbarImages();
    // Applies the view flags to the program page.
    void LayoutViews();
    // Starts the 40 ms poll, repeating.
    void StartTimer1();

    // The menu bar, attached or not (it is kept while the toolbar stands in its place).
    wxMenuBar* GetKeptMenuBar() const { return menuBar_; }
    wxToolBar* GetPageToolBar() const { return toolBar_; }
    wxNotebook* GetNotebook() const { return notebook_; }
    // The controls have measured themselves again once the window was first drawn, and
    // the pages are laid out with those sizes.
    bool HasMeasuredOnceDrawn() const { return measuredOnceDrawn_; }
    // The three file dialogs of the file commands: each is made when first needed (a file
    // chooser takes a tenth of a second to set up) and reused from then on, so it keeps
    // its folder; the destructor destroys them.
    wxFileDialog& GetOpenFileDialog();    // "Select NC program file"; each user sets its filter
    // The folder a file dialog starts in: the last one used when it still exists, else
    // the user's documents (the home folder without them).
    static wxString FileDialogFolder(const std::string& lastUsed);
    wxFileDialog& GetNewFileDialog();     // "New NC-File..."
    wxFileDialog& GetUpdateFileDialog();  // "Save Updatefile", "*.exe"
    // The pictures built into the program for the jog page and the user macros.
    const wxImageList& GetJogArrows() const { return jogArrows_; }
    const wxImageList& GetMacroIcons() const { return macroIcons_; }
    // The pop-up menu of the message lists ("Clear").
    wxMenu& GetMessagePopupMenu() { return messagePopup_; }
    bool IsShowingGCode() const { return showGCode_; }
    bool IsShowing3D() const { return show3D_; }
    bool IsShowingCam() const { return showCam_; }
    int GetCloseState() const { return closeState_; }

    // One entry of the binding table: a source (a control's window name, a menu item's
    // or a tool's label, or "frame" for the window's own events), its window id (or
    // wxID_ANY), the event type and the handler's name. `bind` makes the binding on the
    // frame (on == true) or removes exactly that binding and says whether it existed.
    struct Binding {
        const char* source;
        wxWindowID id;
        wxEventType type;
        const char* handler;
        bool (*bind)(Corvanto2Frame& frame, const Binding& row, bool on);
    };
    // The bindings the constructor makes, in the order it makes them.
    static const std::vector<Binding>& GetBindings();

private:
    // USB pendant: one probe (constructed, Init, connected); the frame's pendant events on
    // or off (modal sections); the pendant and its reader ended.
    std::unique_ptr<USB_HandWheel> ProbePendant(const PendantProbe& probe);
    void EnablePendantEvents(bool on);
    void DestroyPendant();
    // A pendant's jog step, shown and applied as the custom step.
    void ShowJogStep(double step);
    // The guards and the right of a work-offset change at the current position (axis
    // reset, halving): true when it may go on; the handwheel mode is left then.
    bool PrepareOffsetChange();
    // Construction steps.
    void BuildPages();
    void BuildProgramPage(wxPanel* page);
    void BuildSidePanels(wxPanel* page, wxBoxSizer* pageRow);
    void BuildCoordinatesColumn(wxPanel* page, wxBoxSizer* pageRow);
    void BuildJogPage(wxPanel* page);
    void BuildFunctionsColumn(wxPanel* page, wxBoxSizer* pageRow);
    void BuildSideColumn(int member, wxPanel* page, wxBoxSizer* pageRow);
    void BuildDiagnosticsPage(wxPanel* page);
    void BuildCustomPage(wxPanel* page);
    void RegisterElements();
    void BindJogButtons();
    void BindJogButton(wxWindow* button);
    void OnJogMouse(wxMouseEvent& event);
    void ShowSectionCaptions(bool show);
    void BuildMenuBar();
    wxMenuItem* AppendItem(wxMenu* menu, wxWindowID id, const wxString& label, const wxString& help, bool enabled);
    void BuildPictureLists();
    void BuildStatusBar();
    void BuildToolBar();
    void MakeBindings();
    void AttachMessageLists();
    // The window's minimum size (MinWidth x MinHeight, or what the pages need when that is
    // more) again, after sizers set theirs.
    void KeepMinimumSize();
    // Whether the window manager tells a window the size of its frame before it is shown (the
    // toolkit then holds the window's first show until it has).
    bool WindowManagerTellsFrameExtents() const;
    // The menu bar and the toolbar held out of the toolkit's layout join it again.
    void ReleaseBars();
    // Without a stored place: the share of the screen's work area a first start takes.
    void UseTheScreen();
    // A window manager may put a window elsewhere than the place it asked for before it
    // was mapped (openbox puts it in the screen's top left corner): the place asked for
    // last is asked again once, when the window is first activated.
    void KeepPlaceUntilPlaced();
    void OnActivateWhilePlacing(wxActivateEvent& event);
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
    void StartSimulation();

    // Sets the tool's picture from "images_cr/normal/" or "images_cr/pressed/".
    void SetToolPicture(wxToolBarToolBase* tool, const char* picture, bool pressed);
    void SelectPageByTool(int page);

    // Coordinate blocks: made on the pages' grids, chosen by the page in view.
    void BuildCoordDisplays();
    void SelectCoordDisplay(int page);
    void OnCoordDoubleClick(wxMouseEvent& event);

    // The back end's part of the poll.
    friend class FrameRunHost;
    friend class FrameCommandHost;
    friend class FrameDrawingImportHost;
    friend class FrameHandWheelHost;
    // Builds the run-control objects (the code list in the program list's slot, the
    // program state, the poll logic).
    void BuildRunControl();
    void DestroyRunControl();
    // The run-control part of the poll (steps after the splash).
    void PollRunControl(BackEnd& backEnd);
    // True when the poll has nothing to watch: the simulated machine stands (no run, no
    // manual action, no pause), no pendant, handwheel or camera is read, no load, build or
    // message waits, the 3D view's picture stands and the window is open. A real module
    // is always watched: its inputs change on their own.
    bool CanPollRest(BackEnd& backEnd) const;
    // After a tick: rests the poll or brings it back to its normal rate.
    void PacePoll(BackEnd& backEnd);
    // The displays of the poll (position, feed and speed, live path, messages, alarm
    // lamps, modal state), alone: what a tick refreshes while an operator prompt stands.
    void RefreshDisplays(BackEnd& backEnd);
    void RefreshAlarmLamps(BackEnd& backEnd);
    // While a stop waits for the end of an operation that cannot be interrupted, the status
    // line says so (and the message list, at the start and whenever the machine is held or
    // goes on); cleared once the wait is over.
    void RefreshPendingStop(BackEnd& backEnd);
    // The status line's text of a pending stop (empty: none; the file's text comes back).
    void ShowPendingStop(const std::string& status);
    // Writes the active machine's tool (number, place, length) and selected work offset to
    // the variable file once they differ from what was last written, so that a restart,
    // or a start after a crash, finds them as they were.
    void StoreMachineStateWhenChanged();
    // The prompt of a paused run stands, or no longer: the displays' timer runs meanwhile.
    void SetPromptShown(bool shown);
    // Runs a command line on the active machine now (a queued MDI text, a macro of the
    // window); a "G79" only with a known tool changer state.
    void ExecuteCommandLine(const std::string& text);
    // The command lines after the run control; the user-macro list filled.
    void BuildCommandLines();
    // The end of an MDI run (the poll): the MDI window takes lines again.
    void EndMdiRun();
    // The code list follows line clicks (false while a program runs).
    void BindCodeListSelection(bool on) { codeListBound_ = on; }
    // Whether the resume macro that a start from `startLine` needs (none for a single-step
    // continuation) is in the macro folder; otherwise the operator is told which macro is
    // missing and what to do.
    bool CheckResumeMacro(int startLine, bool singleStep);
    // A tool change from the main screen whose command lines ended: one that did not go
    // through (failed or stopped) puts back the tool held before it.
    void EndToolChange(bool completed);
    // A rotation whose G68/G69 line ended: the rotary axes chosen with it move now, or the
    // operator is told they did not.
    void EndRotation(bool completed);
    // A direct move of the rotary axes in `axes` (bits of logical axes) to their values in
    // `program` (program coordinates); the other axes stay. False (the operator told) when
    // no move started.
    bool MoveRotaryAxes(const AxisVector& program, unsigned axes);
    // The active view holds the tool of before a change to `wanted` again (the display
    // and the 3D view follow), and the operator is told.
    void PutBackTool(const HeldTool& before, int wanted);
    // Manual control's objects (Corvanto2FrameManual.cpp).
    friend class FrameManualHost;
    void BuildManualControl();
    static bool IsInsideButton(const wxWindow* button, int x, int y);
    // The interpreter's main text from the file, read without stopping the window.
    void ReadProgramText(const std::string& path);
    // Why the program text just read could not be loaded (translated); empty when it was.
    std::string ProgramLoadFailure() const;
    // Why the program just loaded and previewed cannot be started (translated): its
    // preview's error and line, or that it has no line to run; empty when it can.
    std::string PreviewRefusal() const;
    // Runs `work` on a thread of its own; the window goes on with its events until it has
    // ended (what input it takes meanwhile is the caller's to decide).
    void RunWithWindowAlive(const std::function<void()>& work);
    // The machine's position for the 3D view's live path. Once the view has shown its
    // first frame (the logo), the live path starts at the machine's position, which
    // brings the machine into the view.
    void RefreshView();
    // Stops what the simulation runs, waits (limited) until it is idle and destroys it,
    // which ends its worker thread; the real machine likewise.
    void ShutDownSimulation();

    // --- Handlers of the binding table ---
    // Program page (run control).
    void OnStartStopButton(wxCommandEvent& event);
    void Rewind(wxCommandEvent& event);
    void MenuFileOpen(wxCommandEvent& event);
    void EditProgram(wxCommandEvent& event);
    void OnCodeListSelect(wxListEvent& event);
    void ForwardToGuiHandler(wxCommandEvent& event);
    void ManualToolChange(wxCommandEvent& event);
    void OnTrajectoryButton(wxCommandEvent& event);
    void OnM3Button(wxCommandEvent& event);
    void OnM4Button(wxCommandEvent& event);
    void OnM7Button(wxCommandEvent& event);
    void OnM8Button(wxCommandEvent& event);
    void OpenMdi(wxCommandEvent& event);
    void OnHomeAllButton(wxCommandEvent& event);
    // The home button of an axis row of the Diagnostics page: that axis.
    void OnHomeAxisButton(wxCommandEvent& event);
    void OnShutdownButton(wxCommandEvent& event);
    void OnResetAxisButton(wxCommandEvent& event);
    void OnLengthCompButton(wxCommandEvent& event);
    // Jog/Setup page.
    void OnJogSpeedList(wxCommandEvent& event);
    void OnJogStepEntry(wxCommandEvent& event);
    void ReadJogStepEntry(wxCommandEvent& event);
    void OnJogStepList(wxCommandEvent& event);
    void OnJogFeedSpinUp(wxSpinEvent& event);
    void OnJogFeedSpinDown(wxSpinEvent& event);
    void OnRotateButton(wxCommandEvent& event);
    void OnParkPosButton(wxCommandEvent& event);
    void OnZeroPosButton(wxCommandEvent& event);
    // Side columns, Diagnostics and Custom pages.
    void OnOffsetButton(wxCommandEvent& event);
    void OnSoftLimits(wxCommandEvent& event);
    void OnOutputToggled(wxCommandEvent& event);
    void OnPwmDoubleClick(wxCommandEvent& event);
    void OnResetUserTimer(wxCommandEvent& event);
    void OnResetPartCounter(wxCommandEvent& event);
    void OnUserMacroSelected(wxListEvent& event);
    void OnUserMacroDeselected(wxListEvent& event);
    void OnUserMacroActivated(wxListEvent& event);
    void OnRunUserMacroButton(wxCommandEvent& event);
    void OnStopUserMacroButton(wxCommandEvent& event);
    void OnNotebookPageChange(wxBookCtrlEvent& event);
    // Menus.
    void OpenTeachFile(wxCommandEvent& event);
    void MenuImportDrawing(wxCommandEvent& event);
    void MenuImport(wxCommandEvent& event);
    void MenuExport(wxCommandEvent& event);
    void MenuQuit(wxCommandEvent& event);
    void MenuConfigMachine(wxCommandEvent& event);
    void MenuOffset(wxCommandEvent& event);
    void OnMenuTools(wxCommandEvent& event);
    void MenuHardware(wxCommandEvent& event);
    void MenuModbus(wxCommandEvent& event);
    void MenuCameras(wxCommandEvent& event);
    void MenuHotkeys(wxCommandEvent& event);
    void MenuMacros(wxCommandEvent& event);
    void MenuUsers(wxCommandEvent& event);
    void MenuLanguage(wxCommandEvent& event);
    void MenuCalibPwm(wxCommandEvent& event);
    void MenuAxisScale(wxCommandEvent& event);
    void MenuSpindleMapping(wxCommandEvent& event);
    void MenuGuiSettings(wxCommandEvent& event);
    void MenuLogin(wxCommandEvent& event);
    void MenuLogout(wxCommandEvent& event);
    void MenuRemoteSupport(wxCommandEvent& event);
    void MenuUpdate(wxCommandEvent& event);
    void MenuSupport(wxCommandEvent& event);
    // The support request and the program update (Corvanto2FrameSupport.cpp).
    void CreateSupportFile(const std::string& request);
    void RunUpdate();
    void StartUpdateCheck();
    void StopUpdateCheck();
    void OnUpdateCheckDone(bool found);
    void MenuLogfileOptions(wxCommandEvent& event);
    void MenuUserManual(wxCommandEvent& event);
    void MenuReferenceManual(wxCommandEvent& event);
    void MenuAbout(wxCommandEvent& event);
    void MenuShowToolbar(wxCommandEvent& event);
    void OnClearMessages(wxCommandEvent& event);
    // Timers.
    void OnTimer1(wxTimerEvent& event);
    void OnTimer2(wxTimerEvent& event);
    // Timer2's work: the machine timer ticked with the busy state, the total and user times
    // shown, the machine's travel added and a due lubrication pulse started.
    void TickMachineTimer();
    // The statistics of the Diagnostics page: the total and user run times, and the part
    // counter (#919) as a whole number.
    void ShowRunTimes();
    void UpdatePartCounter();
    // A program run went to its end: one more part (#919).
    void CountFinishedPart();
    // Toolbar.
    void OnToolHome(wxCommandEvent& event);
    void OnToolJog(wxCommandEvent& event);
    void OnToolCustom(wxCommandEvent& event);
    void OnToolDiag(wxCommandEvent& event);
    void OnToolGCode(wxCommandEvent& event);
    void OnToolCam(wxCommandEvent& event);
    void OnToolGrafic(wxCommandEvent& event);
    void OnToolImport(wxCommandEvent& event);
    void OnToolKeyboard(wxCommandEvent& event);
    void OnToolShowMenu(wxCommandEvent& event);
    // The frame itself.
    void OnClose(wxCloseEvent& event);
    // Closes again once the machine is idle (the close waits without blocking).
    void OnCloseWaitTimer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);
    // Bound on the message lists by the constructor, not through the table.
    void OnMessageListRightClick(wxMouseEvent& event);
    // Bound on the window by the constructor: losing the activation stops a jog.
    void OnActivate(wxActivateEvent& event);
    // Bound on the four status pictures: a double click while the hardware is
    // disconnected (or in demo mode, when the configuration asks for it) reconnects.
    void OnStatusDoubleClick(wxMouseEvent& event);
    // The on-screen keyboard: the configured program, started once per run.
    void InitOnScreenKeyboard();
    // The last construction steps: the window's own events, the keyboard, the soft-limit
    // switch, the rights of the current user and the system optimiser; and, at
    // destruction, the user management's link back to the window.
    void ConnectShell();
    void DisconnectShell();

    // Declared first: destroyed after the machines that run programs through it.
    GCodeParser parser_;
    std::unique_ptr<InterpreterRunner> runner_;

    // Pages, the 3D view and the lists.
    std::unique_ptr<GUI_Handler> guiHandler_;
    wxNotebook* notebook_ = nullptr;
    bool measuredOnceDrawn_ = false;
    // The bars held out of the toolkit's layout until the window is shown.
    std::vector<wxWindow*> barsHeld_;
    // The program page's sizers that the view switching resizes, and the program list.
    wxBoxSizer* leftColumn_ = nullptr;
    wxBoxSizer* viewColumn_ = nullptr;
    wxStaticBoxSizer* programBox_ = nullptr;
    wxBoxSizer* buttonRow_ = nullptr;
    wxListCtrl* programList_ = nullptr;
    wxImagePanel* imagePanel_ = nullptr;
    wxStaticText* programTitle_ = nullptr;
    // Coordinate grids and their pages, by page (0 Program .. 3 Custom).
    wxFlexGridSizer* coordGrids_[4] = {};
    wxPanel* coordPanels_[4] = {};
    // The lamps of the switches (program page and Jog/Setup page, by element number) and
    // the alarm lamps of the four status blocks.
    std::vector<std::pair<int, wxLed*>> switchLamps_;
    std::vector<wxLed*> alarmLamps1_;
    std::vector<wxLed*> alarmLamps2_;
    std::vector<wxStaticText*> sectionCaptions_;
    // The box of the program page's tool section, labelled after the machine type.
    wxStaticBox* toolSectionBox_ = nullptr;
    // The jog button whose press started the running jog; none when no button did.
    wxWindow* jogMouseButton_ = nullptr;
    GCodeGrafic* view_ = nullptr;
    bool liveViewStarted_ = false;
    MessageList* messageList_ = nullptr;
    std::vector<MessageMirror*> mirrors_;
    // Bars and their members.
    wxMenuBar* menuBar_ = nullptr;
    wxMenuItem* updateItem_ = nullptr;
    wxMenuItem* remoteSupportItem_ = nullptr;
    // Made at the first remote-support command and kept; destroyed with the frame.
    RemoteSupportDialog* remoteSupportDialog_ = nullptr;
    wxToolBar* toolBar_ = nullptr;
    wxStatusBar* statusBar_ = nullptr;
    wxMenu messagePopup_;
    // The file dialogs of the file commands, made on first use and reused.
    wxFileDialog* openFileDialog_ = nullptr;
    wxFileDialog* newFileDialog_ = nullptr;
    wxFileDialog* updateFileDialog_ = nullptr;
    // The pictures built into the program: jog arrows (32 x 32) and macro icons (64 x 64).
    wxImageList jogArrows_;
    wxImageList macroIcons_;
    wxTimer timer1_;
    wxTimer timer2_;
    // Ticks while a close waits for the machine to become idle.
    wxTimer closeWaitTimer_;
    // Ticks while the system optimiser waits for the processor load to settle after
    // start-up; the window is usable meanwhile and its status bar says what it waits for.
    wxTimer loadWaitTimer_;
    bool loadWaitEnded_ = false;
    void OnLoadWaitTimer(wxTimerEvent& event);
    bool closeResume_ = false;

    // Tells the lead-screw maps that the start-up refused to read (message box and list).
    void ReportRefusedAxisMappings();
    // The surface map and the coordinate transformation saved by the previous run:
    // restored, asked about or dropped as the general configuration says; a map the
    // file's sizes refuse is told instead.
    void RestoreSavedTransformation();
    // Makes the simulation (demo) or the real machine the active machine, with its view.
    void SelectActiveMachine(bool demo);

    Simulation* simulation_ = nullptr;
    // The machine of the hardware modules: made and started with the simulation, idle and
    // inactive until a module connects.
    std::unique_ptr<RealMachine> realMachine_;
    // The active one of the two (ActiveBackEnd is its BackEnd side).
    FrontEnd* activeMachine_ = nullptr;
    bool startupMacroDone_ = false;
    // The shown "Connection Problem" notice, or null.
    InformeDialog* connectionDialog_ = nullptr;
    // The operating-time and maintenance counters, ticked by Timer2.
    std::unique_ptr<MachineTimer> machineTimer_;
    // The counters' seconds the run-time fields show (total, user).
    std::optional<std::pair<std::int64_t, std::int64_t>> shownRunSeconds_;
    // The dialogs of the user accounts, offered to the user management while the window
    // stands.
    std::unique_ptr<UserDialogs> userDialogs_;

    double feedOverride_ = 100;
    double spindleOverride_ = 100;
    double thcAdjust_ = 100;
    double handwheelJogSpeed_ = 0;
    int manualMove_ = ManualNone;
    // The rotary axes of a rotation, moved once its G68/G69 line has ended (none: 0).
    AxisVector pendingRotaryTarget_;
    unsigned pendingRotaryAxes_ = 0;
    bool startEnabled_ = false;
    bool diagRefresh_ = false;
    bool showGCode_ = true;
    bool show3D_ = true;
    bool showCam_ = false;
    int camDisplaySlot_ = -1;
    // The place the window asked for until the window manager has placed it.
    std::optional<wxPoint> placeToKeep_;
    bool updateCheckStarted_ = false;
    // The update: its object, the start-up check's thread, and whether the connect flow
    // has run (it names a found update from then on; before, the check's end does).
    std::unique_ptr<ProgUpdate> update_;
    std::thread updateCheck_;
    bool connectDone_ = false;
    // The NC program last asked to load, for the support request.
    std::string loadedNcFile_;
    bool postStartupDone_ = false;
    int closeState_ = CloseOpen;
    // From the start of the close to its saves: the saves that fail are told once, together.
    std::unique_ptr<FailedWriteCollector> closeSaves_;
    int idleWakeCount_ = 0;
    int pollNesting_ = 0;
    // Ticks in a row that found nothing for the poll to do (up to TicksBeforeRest).
    int restfulTicks_ = 0;
    // Wakes the poll at every event the application handles while the window stands.
    std::unique_ptr<wxEventFilter> pollWaker_;
    // The watched folder: the engine of the modes, the folder's watch (its thread hands
    // complete files over as batches) and the batches waiting while a program loads.
    std::unique_ptr<FileWatch> fileWatch_;
    std::unique_ptr<FolderWatch> folderWatch_;
    std::vector<std::pair<int, std::string>> watchEvents_;
    wxTimer watchRetryTimer_;
    // Ends the spool's wait for a file whose writer cannot be seen.
    wxTimer spoolLookTimer_;
    // The one notice naming the files the spool set aside.
    wxNotificationMessageBase* spoolNotice_ = nullptr;
    std::string spoolNoticeText_;
    // The message list's lines of the files the spool set aside since a program last
    // loaded: a load empties the list, and they stand in it again with the next program.
    std::vector<std::string> spoolLines_;
    void OnFolderEvents();
    void OnWatchRetryTimer(wxTimerEvent& event);
    // The power button's shut-down, a step of the poll: the window closes once the
    // shut-down macro has ended.
    void PollPowerOff(BackEnd& backEnd);
    // While an operator prompt of a paused run stands: the displays are refreshed by a
    // timer of their own (the poll's tick is held inside the prompt's modal loop, and
    // the toolkit does not fire a timer again inside its own handler).
    wxTimer promptTimer_;
    int modalDepth_ = 0;
    // The USB pendant (none found: null) and the guard of its axis changes.
    std::unique_ptr<USB_HandWheel> pendant_;
    bool handwheelEventGuard_ = false;
    // Coordinate displays and work offsets.
    std::unique_ptr<FrameCoords> coords_;
    // Program editing: the recent-files menu and the folder of the last new program.
    RecentFiles* recentFiles_ = nullptr;
    std::string newFileFolder_;
    KeyCommandTarget* hotkeys_ = nullptr;
    std::unique_ptr<FrameHotkeyHost> hotkeyHost_;
    // The on-screen keyboard's program and whether it has been started.
    struct KeyboardLaunch {
        std::string program;
        bool started = false;
    } oskLaunch_;
    // Run control.
    TextDisplay* codeList_ = nullptr;
    std::unique_ptr<ProgramButtons> programButtons_;
    std::unique_ptr<PrgExecState> execState_;
    std::unique_ptr<FrameRunHost> runHost_;
    std::unique_ptr<RunControl> runControl_;
    std::unique_ptr<JogSettings> jogSettings_;
    std::unique_ptr<ManualControlHost> manualHost_;
    std::unique_ptr<ManualControl> manualControl_;
    bool rebuildRequested_ = false;
    bool rebuildInProgress_ = false;
    bool codeListBound_ = true;
    double runFromFeed_ = 0.0;
    // The tool held before a tool change whose command lines still run, and the tool
    // it changes to.
    std::optional<HeldTool> toolBeforeChange_;
    int toolWanted_ = 0;
    wxNotificationMessageBase* deferredStopNotice_ = nullptr;
    std::string deferredStopText_;
    // StartButton goes on where the tool went out in a feed hold (GoOnWhereTheToolStands).
    bool startWhereTheToolStands_ = false;
    // The pending stop's text in the status line (pushed over the file's), empty while no
    // stop waits.
    std::string shownPendingStop_;
    std::string shownModalStatus_;
    std::string shownProgress_;
    std::string shownUser_;
    std::string shownTime_;
    bool shownM3_ = false, shownM4_ = false, shownM7_ = false, shownM8_ = false, shownThc_ = false;
    // The tool and work offset as last written to the variable file, or as the start read
    // them (number, place, length, offset number); none before the first poll.
    std::optional<std::tuple<int, int, double, int>> storedMachineState_;
    // Command lines, the MDI window (a child of the window, made on first use).
    std::unique_ptr<FrameCommandHost> commandHost_;
    std::unique_ptr<CommandLines> commandLines_;
    MdiDialog* mdiDialog_ = nullptr;
    // The camera object, made at start when camera support is on; the camera display.
    std::unique_ptr<VideoCam> camera_;
    std::unique_ptr<CamDisplayHost> camDisplayHost_;
    CamDisplay* camDisplay_ = nullptr;
    void BuildCamera();
    void DestroyCamera();
};
