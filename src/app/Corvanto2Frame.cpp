// The main window's object: its construction in order, its destruction, the poll, the
// close and the start-up steps that run on it. The bars are built in
// Corvanto2FrameBars.cpp, the bindings in Corvanto2FrameBindings.cpp and the handlers in
// Corvanto2FrameCommands.cpp.
#include "app/Corvanto2Frame.h"
#include "cameragui/CamDisplay.h"
#include "cameragui/VideoCam.h"
#include "dialogsgui/wxImagePanel.h"

#include "app/Corvanto2App.h"
#include "app/FrameCommandHost.h"
#include "app/FrameCoords.h"
#include "app/FrameHotkeyHost.h"
#include "app/FrameIds.h"
#include "remotesupport/ProgramUpdate.h"
#include "app/FrameRunHost.h"
#include "app/GUI_Handler.h"
#include "app/LoadInputGuard.h"
#include "app/PageParts.h"
#include "app/PageRules.h"
#include "app/SystemOptimizer.h"
#include "core/Assert.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/GuiThread.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MessageSink.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "coregui/FloatValidator.h"
#include "coregui/MessageList.h"
#include "coregui/MessageMirror.h"
#include "coregui/WindowPlacement.h"
#include "import/DrawingImport.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/SurfaceMapping.h"
#include "machine/ToolPathView.h"
#include "machine/Transformation.h"
#include "motion/InterpreterRunner.h"
#include "motion/RealMachine.h"
#include "motion/Simulation.h"
#include "platform/FolderWatch.h"
#include "runctl/FileWatch.h"
#include "runctl/JogSettings.h"
#include "runctl/ManualControl.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctlgui/MdiDialog.h"
#include "users/MachineTimer.h"
#include "usersgui/UserDialogs.h"
#include "view3d/GCodeGrafic.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/tooltip.h>

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

using namespace FrameIds;

namespace {

// Forgets the sizes the window's controls measured for themselves.
void ForgetMeasuredSizes(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel()) continue;
        child->InvalidateBestSize();
        ForgetMeasuredSizes(child);
    }
}

// A control measures itself when it is made, and one given a font of its own (the axis
// letters, the coordinates) then still measures in the theme's font: the toolkit applies
// the font when it first draws the window. The pages were laid out with those sizes, and
// the next layout that measures again (a configuration Save) moved their controls under
// the operator's mouse. Once the window is drawn, every control measures again and the
// pages are laid out with the sizes they keep.
void MeasureAgainOnceDrawn(wxWindow* top, wxNotebook* book, bool& measured)
{
    auto done = std::make_shared<bool>(false);
    top->Bind(wxEVT_PAINT, [top, book, done, &measured](wxPaintEvent& event) {
        event.Skip();
        if (*done) return;
        *done = true;
        top->CallAfter([top, book, &measured] {
            ForgetMeasuredSizes(top);
            top->Layout();
            for (size_t page = 0; page < book->GetPageCount(); ++page) book->GetPage(page)->Layout();
            measured = true;
        });
    });
}

// At shut-down a stopped run gets this long to unwind (its stop macro included) before
// the worker is told to quit.
constexpr auto ShutDownWait = std::chrono::seconds(3);
// The close waits in these steps while the machine is still busy, at most CloseWaitLimit.
constexpr auto CloseWaitStep = std::chrono::milliseconds(500);
constexpr auto CloseWaitLimit = std::chrono::seconds(30);
// The window's own keys of "GuiSettings.txt": the feed and spindle overrides (percent) and
// the bar shown (1 the toolbar, 0 the menu bar in its place) as the last run left them.
constexpr const char* FeedOverrideKey = "FeedOverride";
constexpr const char* SpindleOverrideKey = "SpindleOverride";
constexpr const char* ToolbarShownKey = "ShowToolbar";
// The main window's entry in the stored window placements.
constexpr int MainWindowPlacement = 0;
// Flag bits of a machine state.
constexpr int FlagConstantVelocity = 7;
// Variable that keeps the flag word across runs.
constexpr int FlagWordVariable = 939;
// The state's flags of a surface map in use, a scaling and a rotation.
constexpr int FlagMapped = 19;
constexpr int FlagScaled = 20;
constexpr int FlagRotated = 21;
// "RestoreTransformation" and "RestoreTransformation2": ask, restore without asking, ignore.
constexpr int RestoreWithoutAsking = 1;
constexpr int RestoreIgnore = 2;


bool IsBusyOrPaused(BackEnd* backEnd)
{
    return backEnd->GetFlags() & (BackEnd::stateBusy | BackEnd::statePause);
}

} // namespace

Corvanto2Frame::Corvanto2Frame(wxWindow* parent)
{
    // The frame window with its minimum size, colours, icon and top sizer.
    Create(parent, wxID_ANY, wxString(ProgramName) + " Main Screen", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_FRAME_STYLE, "wxID_ANY");
    SetMinSize(wxSize(MinWidth, MinHeight));
    SetBackgroundColour(PageParts::MenuColour());
    SetIcon(wxArtProvider::GetIcon(wxART_EXECUTABLE_FILE, wxART_FRAME_ICON));
    auto* top = new wxBoxSizer(wxVERTICAL);
    guiHandler_ = std::make_unique<GUI_Handler>(this);
    // Parameter-file work a machine's worker asks for (the work offsets saved at the end of
    // a run) runs on this thread, through the application's event queue.
    SetGuiThreadPoster([](std::function<void()> work) { wxTheApp->CallAfter(std::move(work)); });

    // The widget tree, then the bars, the file dialogs, the picture lists and the timers,
    // then the bindings.
    BuildPages();
    BuildCoordDisplays();
    top->Add(FindWindow(ID_PANEL1), 1, wxEXPAND);
    SetSizer(top);
    BuildMenuBar();
    BuildPictureLists();
    timer1_.SetOwner(this, ID_TIMER1);
    BuildStatusBar();
    messagePopup_.Append(ID_MENU_CLEAR_MESSAGES, _("Clear"), wxEmptyString, wxITEM_NORMAL);
    timer2_.SetOwner(this, ID_TIMER2);
    machineTimer_ = std::make_unique<MachineTimer>();
    timer2_.Start(CounterMilliseconds);
    closeWaitTimer_.Bind(wxEVT_TIMER, &Corvanto2Frame::OnCloseWaitTimer, this);
    BuildToolBar();
    top->Fit(this);
    top->SetSizeHints(this);
    KeepMinimumSize();
    Centre(wxBOTH);
    MakeBindings();
    // The pages' buttons and displays by number, then their status pictures.
    RegisterElements();
    guiHandler_->LoadStatusIcons();
    // The code list in the program list's slot, the program state and the poll's logic.
    BuildRunControl();
    BuildCommandLines();
    // Jogging, homing, direct moves and the manual outputs, with the jog lists.
    BuildManualControl();
    // The hotkey table acts on this window from here on; the function buttons show theirs.
    ConnectHotkeys();

    // The page at start is "Program": its tool shows pressed.
    SetToolPicture(toolBar_->FindById(ID_TOOL_HOME), "tb_Home", true);
    SetTitle(wxString::Format(_("%s Main Screen"), ProgramName));
    // The support object waits for the support subsystem. The camera object only with
    // camera support on; without it every camera command finds none.
    BuildCamera();
    LoadWindowPosAndSize(this, MainWindowPlacement);
    UseTheScreen();
    KeepPlaceUntilPlaced();
    LogMessage(LogUserMessageAlways, "main window at %d,%d, %d x %d", GetPosition().x, GetPosition().y, GetSize().x,
               GetSize().y);
    AttachMessageLists();
    // The jog buttons: pressed, held and released.
    BindJogButtons();
    // Until a hardware module connects, everything runs on the simulated machine.
    StartSimulation();
    // The overrides of the last run, on the machine and their displays.
    const auto restoreOverride = [this](const char* key, double& value, int display) {
        double percent = 100.0;
        if (!GetParaDouble(GuiSettingsFile, key, percent) || !std::isfinite(percent)) return false;
        value = std::clamp(percent, PageRules::OverrideMin, PageRules::OverrideMax);
        guiHandler_->UpdateFeedSpindleDisplay(display, value);
        return true;
    };
    if (restoreOverride(FeedOverrideKey, feedOverride_, GUI_Handler::FeedOverrideDisplay))
        simulation_->SetFeedOverride(feedOverride_);
    if (restoreOverride(SpindleOverrideKey, spindleOverride_, GUI_Handler::SpindleOverrideDisplay))
        simulation_->SetSpindleOverride(spindleOverride_);
    // The 3D view shows the active machine and binds its own events.
    view_->SetMachineState(SimState);
    view_->ConnectEvents();
    TheGCodeGrafic = view_;
    // The view takes the interpreter's tool changes and tool direction while it lives.
    SetToolPathView(view_);

    StartTimer1();
    LogMessage(LogUserWarning, "Startup Version: %s", ProgramVersion);
    SetLogCategoryMask(TheGuiParameters.LogMask);
    SetLogPriority(TheGuiParameters.LogLevel);
    if (TheGeneralConfig.DefaultCv.Get() && RealState) RealState->SetFlag(FlagConstantVelocity, true);

    // The window starts with the bar the operator had last (the menu bar on a first start,
    // where a new operator looks for the commands), with the program text and the 3D view
    // shown.
    bool toolbar = false;
    GetParaBool(GuiSettingsFile, ToolbarShownKey, toolbar);
    if (toolbar)
        SetMenuBar(nullptr);
    else
        toolBar_->Hide();
    showGCode_ = true;
    show3D_ = true;
    showCam_ = false;
    camDisplaySlot_ = -1;
    UpdateToolbarImages();
    LayoutViews();
    // The controls that the machine type and the settings show or hide; the program edit
    // button stays off until a program is loaded.
    ApplyDisplaySettings();
    ApplyMachineTypeLabels();
    SetDefaultLetterValues();
    ApplyFSReplacement();
    ShowWorkOffset();
    UpdateOffset(true);
    guiHandler_->SetEnabled(5, false);
    // A horseshoe import left the window in its horseshoe mode for the next start too.
    if (std::string mode; GetParaText(UsersFile, SpecialGuiModeKey, mode) && mode == SpecialGuiModeHorseshoe)
        guiHandler_->SetGuiMode(HorseshoeGuiMode);
    RefreshJogSpeedDisplay();
    // The free jog step takes 0 to 1000; the camera view draws double-buffered.
    SetFloatValidator(FindWindow(ID_TEXTCTRL5), 0.0, JogSettings::MaxCustomStep);
    imagePanel_->SetDoubleBuffered(true);
    // The power button only where the settings ask for it.
    FindWindow(ID_BITMAPBUTTON62)->Show(TheGuiParameters.PowerButtonShow);
    wxWindow* programPage = FindWindow(ID_PANEL2);
    programPage->GetSizer()->SetSizeHints(programPage);
    FindWindow(ID_PANEL1)->Layout();
    MeasureAgainOnceDrawn(FindWindow(ID_PANEL1), notebook_, measuredOnceDrawn_);
    // "Update" stays off until the check, off the GUI thread, finds a newer release.
    updateCheckStarted_ = false;
    updateItem_->Enable(updateCheckStarted_);
    StartUpdateCheck();
    wxToolTip::Enable(TheGuiParameters.Tool_Enable);
    wxToolTip::SetDelay(TheGuiParameters.Tool_Delay);
    wxToolTip::SetAutoPop(TheGuiParameters.Tool_AutoPop);
    wxToolTip::SetReshow(TheGuiParameters.Tool_ReShow);
    remoteSupportItem_->Enable(false);
    // The rights of the current user, the soft-limit switch, the window's activation, the
    // on-screen keyboard, and last the system optimiser.
    ConnectShell();
}

Corvanto2Frame::~Corvanto2Frame()
{
    SetGuiThreadPoster({});
    // The update check's transfer is cancelled and its thread joined before anything goes.
    StopUpdateCheck();
    // The pendant's reader thread ends first: it posts to the window and calls the machine.
    DestroyPendant();
    // So does the folder watch's thread, which posts the folder's files to the window.
    folderWatch_.reset();
    watchRetryTimer_.Stop();
    spoolLookTimer_.Stop();
    delete spoolNotice_;
    spoolNotice_ = nullptr;
    DestroyCamera();
    DisconnectShell();
    DisconnectHotkeys();
    for (wxFileDialog** dialog : {&openFileDialog_, &newFileDialog_, &updateFileDialog_}) {
        if (*dialog) (*dialog)->Destroy();
        *dialog = nullptr;
    }
    timer1_.Stop();
    timer2_.Stop();
    closeWaitTimer_.Stop();
    loadWaitTimer_.Stop();
    // The view goes first, while its window still exists on the screen: its OpenGL lists
    // can only be deleted then (the notebook would take the page's windows down before the
    // view). No idle step may reach it any more.
    if (TheGCodeGrafic == view_) TheGCodeGrafic = nullptr;
    if (GetToolPathView() == view_) SetToolPathView(nullptr);
    if (view_) view_->Destroy();
    view_ = nullptr;
    // The machine's worker thread ends before anything it uses goes.
    ShutDownSimulation();
    DestroyRunControl();
    MessageSink* list = messageList_;
    TheMessageList.compare_exchange_strong(list, nullptr);
    // A detached menu bar belongs to us; an attached one goes with the frame.
    if (menuBar_ && GetMenuBar() != menuBar_) delete menuBar_;
    menuBar_ = nullptr;
}

void Corvanto2Frame::KeepMinimumSize()
{
    // At least MinWidth x MinHeight, and never less than the pages need with the bars
    // and the frame's borders (larger fonts, a theme's wider controls): a window at its
    // minimum cuts no control off.
    wxSize minimum(MinWidth, MinHeight);
    if (wxSizer* sizer = GetSizer()) minimum.IncTo(ClientToWindowSize(sizer->GetMinSize()));
    SetMinSize(minimum);
    wxSize size = GetSize();
    size.IncTo(GetMinSize());
    SetSize(size);
}

bool Corvanto2Frame::Show(bool show)
{
    // As the program's first window (a later start) the toolkit shows the window only once
    // the window manager has told the size of its frame, and meanwhile lays out its own box
    // of bars and client area at 2 x 1 pixels: less than the menu bar or the toolbar needs,
    // and GTK complained on standard error. The bars then join the box when the window is
    // shown (the window's sizes count them all along). A window shown at once (no window
    // manager, or the frame's size known) keeps its bars: showing them again after its
    // first layout would lay the window out a second time.
    if (show && !IsShown() && m_deferShow && WindowManagerTellsFrameExtents()) {
        for (wxWindow* bar : {static_cast<wxWindow*>(GetMenuBar()), static_cast<wxWindow*>(toolBar_)})
            if (bar && bar->IsShown() && bar->GetHandle()) {
                gtk_widget_hide(bar->GetHandle());
                barsHeld_.push_back(bar);
            }
        if (!barsHeld_.empty())
            Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
                event.Skip();
                if (event.IsShown()) ReleaseBars();
            });
    }
    const bool changed = wxFrame::Show(show);
    if (!barsHeld_.empty() && gtk_widget_get_visible(GetHandle())) ReleaseBars();
    return changed;
}

bool Corvanto2Frame::WindowManagerTellsFrameExtents() const
{
    GdkScreen* screen = gtk_widget_get_screen(GetHandle());
    return screen && GDK_IS_X11_SCREEN(screen) &&
           gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"));
}

void Corvanto2Frame::ReleaseBars()
{
    for (wxWindow* bar : barsHeld_) gtk_widget_show(bar->GetHandle());
    barsHeld_.clear();
}

void Corvanto2Frame::UseTheScreen()
{
    // A first start (no stored place) takes most of the screen the window stands on,
    // centred; a stored place is the operator's.
    if (TheGuiParameters.GetWindowGeometry(MainWindowPlacement).valid) return;
    const int index = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(static_cast<unsigned>(index >= 0 ? index : 0)).GetClientArea();
    wxSize size(area.width * ScreenSharePercent / 100, area.height * ScreenSharePercent / 100);
    size.IncTo(GetMinSize());
    SetSize(size);
    const wxSize shown = GetSize();
    Move(area.x + (area.width - shown.x) / 2, area.y + (area.height - shown.y) / 2);
}

void Corvanto2Frame::KeepPlaceUntilPlaced()
{
    // A maximised window is the window manager's to place.
    if (TheGuiParameters.GetWindowGeometry(MainWindowPlacement).maximised) return;
    placeToKeep_ = GetPosition();
    Bind(wxEVT_ACTIVATE, &Corvanto2Frame::OnActivateWhilePlacing, this);
}

void Corvanto2Frame::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    wxFrame::DoSetSize(x, y, width, height, sizeFlags);
    // A place this program sets is the one to keep.
    if (placeToKeep_) placeToKeep_ = GetPosition();
}

void Corvanto2Frame::OnActivateWhilePlacing(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive() || !IsShownOnScreen()) return;
    Unbind(wxEVT_ACTIVATE, &Corvanto2Frame::OnActivateWhilePlacing, this);
    if (!placeToKeep_) return;
    const wxPoint asked = *placeToKeep_;
    placeToKeep_.reset();
    // A window manager activates a new window once it has placed it. The toolkit may not
    // know yet where the manager put it, so the move goes to the window itself.
    if (GetPosition() != asked)
        LogMessage(LogUserMessage, "main window placed at %d,%d by the window manager, moved to %d,%d", GetPosition().x,
                   GetPosition().y, asked.x, asked.y);
    gtk_window_move(GTK_WINDOW(GetHandle()), asked.x, asked.y);
    // From here on the place is the operator's.
    LogMessage(LogUserMessageAlways, "main window placed");
}

void Corvanto2Frame::AttachMessageLists()
{
    TheMessageList = messageList_;
    for (MessageMirror* mirror : mirrors_) mirror->Attach(messageList_);
    // A right click on any of the lists offers "Clear".
    messageList_->Bind(wxEVT_RIGHT_DOWN, &Corvanto2Frame::OnMessageListRightClick, this);
    for (MessageMirror* mirror : mirrors_) mirror->Bind(wxEVT_RIGHT_DOWN, &Corvanto2Frame::OnMessageListRightClick, this);
}

void Corvanto2Frame::StartSimulation()
{
    // The simulated machine runs programs through this window's interpreter on its worker
    // thread, on the view SimState. The real machine, on RealState, runs them through the
    // same interpreter once a module connects; until then it waits, and the simulation is
    // the active machine.
    CORVA_ASSERT_MSG(SimState, "the machine views are made before the main window");
    runner_ = std::make_unique<InterpreterRunner>(&parser_);
    realMachine_ = std::make_unique<RealMachine>(runner_.get());
    if (!realMachine_->Start()) LogMessage(LogUserError, "Corvanto2Frame: the real machine's thread did not start");
    simulation_ = new Simulation(runner_.get());
    if (!simulation_->Start()) LogMessage(LogUserError, "Corvanto2Frame: the simulated machine's thread did not start");
    // The simulated machine starts in the state the start-up read for the machine (work
    // offset, tool and its length): a start in demo mode is in the same offset as one
    // with the module.
    if (SimState && RealState) SimState->Merge(*RealState);
    simulation_->SetMachineState(SimState);
    // The start-up read the machine's state (the tool in the spindle, its length, the
    // selected work offset) into the real machine's view: the simulation, active until a
    // module connects, goes on from it.
    if (SimState && RealState && SimState != RealState) SimState->Merge(*RealState);
    if (SimState) parser_.AttachMachine(simulation_, SimState);
    ActiveMachineState = SimState;
    ActiveBackEnd = simulation_;
    activeMachine_ = simulation_;
}

namespace {

// Stops a run still going on the machine, giving it ShutDownWait to unwind.
void StopMachine(BackEnd* machine, const char* name)
{
    if (!IsBusyOrPaused(machine)) return;
    LogMessage(LogUserMessage, "Corvanto2Frame: stopping the %s machine", name);
    machine->Break(false);
    const auto end = std::chrono::steady_clock::now() + ShutDownWait;
    while (IsBusyOrPaused(machine) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (IsBusyOrPaused(machine))
        LogMessage(LogUserError, "Corvanto2Frame: the %s machine did not stop within %d s; ending its thread", name,
                   static_cast<int>(ShutDownWait.count()));
}

} // namespace

void Corvanto2Frame::ShutDownSimulation()
{
    // Nothing reads the machines any more: the pendant's and the hotkeys' readers have
    // been joined. The active pointer is cleared before either machine goes.
    ActiveBackEnd = nullptr;
    activeMachine_ = nullptr;
    // Each destructor tells the worker to quit, which ends a run that is still going, and
    // waits for the thread.
    if (simulation_) {
        StopMachine(simulation_, "simulated");
        delete simulation_;
        simulation_ = nullptr;
    }
    if (realMachine_) {
        StopMachine(realMachine_.get(), "real");
        realMachine_.reset();
    }
}

void Corvanto2Frame::PostStartupChecks()
{
    DetectRemoteControls();
    if (IsLogEnabled(0xDE6))
        wxMessageBox(_("Please note that the message priority in the logfile options\n"
                       "is set to debugging level. This is OK if you like to debug\n"
                       "the software. If not, you should set the priority to a higher\n"
                       "level to avoid long loading times and decreased performance\n"
                       "(see Support Menu -> Logfile options)."),
                     _("Logfile options"), wxOK | wxCENTRE, this);
    std::string folders;
    if (!CheckFolderAccess(folders))
        wxMessageBox(wxString::Format(wxString::FromUTF8(Translate("Some important files or directories don\u00b4t have\n"
                                                                   "the correct access rights:\n%s\nThe program needs "
                                                                   "this rights to work properly.")),
                                      wxString::FromUTF8(folders)),
                     _("Critical system error"), wxOK | wxCENTRE, this);
    ReportRefusedAxisMappings();
    RestoreSavedTransformation();
    if (!postStartupDone_ && TheGeneralConfig.LoadLastJob.Get()) {
        timer1_.Stop();
        const std::string& last = TheGuiParameters.recentFiles[0];
        std::error_code error;
        if (!last.empty() && std::filesystem::is_regular_file(last, error)) LoadNcFile(last, std::string());
        StartTimer1();
    }
    postStartupDone_ = true;
    ShowMaintenanceReminder();
    UpdateModalStatus();
    LogMessage(LogUserMessage, "PostStartupChecks done");
}

void Corvanto2Frame::ReportRefusedAxisMappings()
{
    // The start-up read the lead-screw maps before this window stood; a map refused there
    // is told once it does. The program works without it.
    std::string text;
    for (const SpindleMapping& map : AxisMappings)
        if (!map.GetReadRefusal().empty()) {
            Print(map.GetReadRefusal());
            text += (text.empty() ? "" : "\n") + map.GetReadRefusal();
        }
    if (!text.empty()) wxMessageBox(wxString::FromUTF8(text), _("Lead-screw map"), wxOK | wxCENTRE, this);
}

void Corvanto2Frame::RestoreSavedTransformation()
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    bool mapped = false;
    const int restoreMap = TheGeneralConfig.RestoreTransformation.Get();
    const bool offered = restoreMap != RestoreIgnore && TheSurfaceMapping.ReadFromParaFile();
    if (const std::string refusal = TheSurfaceMapping.GetReadRefusal(); !refusal.empty()) {
        Print(refusal);
        wxMessageBox(wxString::FromUTF8(refusal), _("Surface mapping"), wxOK | wxCENTRE, this);
    }
    if (offered) {
        const bool restore =
            restoreMap == RestoreWithoutAsking ||
            wxMessageBox(_("A surface mapping saved from the last session has been\nfound. Do you want to re-activate it?\n"),
                         _("Surface mapping"), wxYES_NO | wxCENTRE, this) == wxYES;
        if (restore && state->GetCurrTransNum() != 0) {
            Transformation& transformation = state->GetCurrentTransformation();
            transformation.SetMapping(true);
            mapped = transformation.IsMapped();
            state->SetFlag(FlagMapped, mapped);
            state->SetSurfaceMapping(mapped);
            UpdateOffset(true);
        }
    }
    if (mapped || !state->TransformationIsActive()) return;
    const int keepSetting = TheGeneralConfig.RestoreTransformation2.Get();
    const bool keep =
        keepSetting == RestoreWithoutAsking ||
        (keepSetting != RestoreIgnore &&
         wxMessageBox(_("A coordinate transformation (G51/G68) saved from the last\nsession has been found. Do you want to "
                        "re-activate it?\n"),
                      _("Coordinate Transformation"), wxYES_NO | wxCENTRE, this) == wxYES);
    if (keep) return;
    Transformation& transformation = state->GetCurrentTransformation();
    transformation.RemoveRotations();
    transformation.RemoveScaling();
    state->ClearFlag(FlagScaled);
    state->ClearFlag(FlagRotated);
    UpdateOffset(true);
}

bool Corvanto2Frame::IsGraphicReady() const { return view_ && view_->IsReady(); }

void Corvanto2Frame::UpdateCamera()
{
    if (camera_) camera_->Update();
}

void Corvanto2Frame::StartTimer1()
{
    if (IsPollResting()) timer2_.Start(CounterMilliseconds, wxTIMER_CONTINUOUS);
    restfulTicks_ = 0;
    timer1_.Start(PollMilliseconds, wxTIMER_CONTINUOUS);
}

bool Corvanto2Frame::IsMachineRunning()
{
    if (mdiDialog_ && mdiDialog_->IsShown()) mdiDialog_->Hide();
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd || !backEnd->IsBusy()) return false;
    // A stop asked for already waits for the end of an operation: the refusal says so, and
    // what lets the stop take effect.
    const bool pending = (backEnd->GetFlags() & BackEnd::stateDeferredBreak) != 0;
    ShowOperatorMessage({Translate("Machine running"), pending ? RunControl::PendingStopRefusal(feedOverride_ == 0.0)
                                                               : Translate("Please stop the machine, first.")});
    return true;
}

bool Corvanto2Frame::PreviewProgram(const std::string& path)
{
    // The interpreter is the machine's while it runs a program.
    BackEnd* backEnd = ActiveBackEnd.load();
    if (path.empty() || !ActiveMachineState.load() || (backEnd && backEnd->IsBusy())) return false;
    LoadNcFile(path, std::string());
    return parser_.IsErrorFree();
}

bool Corvanto2Frame::RebuildToolPath()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!ActiveMachineState.load() || (backEnd && backEnd->IsBusy()) || parser_.GetFileName().empty()) return false;
    RebuildToolpath(false);
    return parser_.IsErrorFree();
}

void Corvanto2Frame::OnTimer1(wxTimerEvent&)
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (closeState_ > Closing || !backEnd) return;
    LogMessage(LogUserDebug, "OnTimer1 enter");
    SuperviseConnection(*backEnd);
    // A dialog or message box opened from within a tick runs a nested event loop in which
    // further ticks arrive: they return here.
    if (pollNesting_ > 0) {
        LogMessage(LogUserInfo, "Timer1 Handler nested call!");
        return;
    }
    ++pollNesting_;
    if (auto* app = dynamic_cast<Corvanto2App*>(wxTheApp)) app->CloseSplash();
    if (IsPollResting()) TickMachineTimer();
    PollRunControl(*backEnd);
    PollHotkeys();
    SuperviseMouseJog();
    PollPowerOff(*backEnd);
    PacePoll(*backEnd);
    if (pollNesting_ > 0) --pollNesting_;
    LogMessage(LogUserDebug, "OnTimer1 exit");
}

void Corvanto2Frame::PollPowerOff(BackEnd& backEnd)
{
    if (!TheGuiParameters.PowerButtonShow || closeState_ != ClosePowerButton || backEnd.IsBusy()) return;
    LogMessage(LogUserMessage, "ShutdownButton: the shut-down macro has ended");
    Close(true);
}

void Corvanto2Frame::RefreshView()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd || !view_->IsReady()) return;
    if (!liveViewStarted_) {
        liveViewStarted_ = true;
        view_->ClearToolPath();
    }
    view_->NewToolPath(backEnd->GetCurrentPosition(), !backEnd->IsBusy());
}

void Corvanto2Frame::OnTimer2(wxTimerEvent&)
{
    TickMachineTimer();
}

void Corvanto2Frame::OnClose(wxCloseEvent& event)
{
    LogMessage(LogUserMessage, "UserAction: OnClose");
    const bool resumed = closeResume_;
    closeResume_ = false;
    // With the power button in use only its flow closes the window.
    wxWindow* powerButton = FindWindow(ID_BITMAPBUTTON62);
    if (event.CanVeto() && powerButton && powerButton->IsShown() && TheGuiParameters.PowerButtonShow &&
        closeState_ != ClosePowerButton) {
        event.Veto();
        return;
    }
    // A program being loaded has the window's interpreter and processes the window's
    // events while it builds its preview: the window goes once the load has ended.
    if (event.CanVeto() && LoadInputGuard::IsLoading()) {
        LogMessage(LogUserMessage, "OnClose() waiting for the load");
        event.Veto();
        closeWaitTimer_.StartOnce(static_cast<int>(CloseWaitStep.count()));
        return;
    }
    BackEnd* backEnd = ActiveBackEnd.load();
    if (manualMove_ == ManualHandwheel && backEnd) backEnd->StopJog();
    if (event.CanVeto() && !resumed && (closeState_ > ClosePowerButton || IsMachineRunning())) {
        event.Veto();
        return;
    }
    if (closeState_ < Closing) {
        closeState_ = Closing;
        closeSaves_ = std::make_unique<FailedWriteCollector>();
        // The power-off flow has started the shut-down macro already.
        if (!TheGuiParameters.PowerButtonShow) ExecuteCommandLine("CALL \"Shutdown.txt\"");
        ClosePendant();
        ShowMaintenanceReminder();
        ShutDownHandWheel();
    }
    if (backEnd && backEnd->IsBusy()) {
        if (event.CanVeto()) {
            // The shut-down macro (or what else runs) ends on the machine's thread while
            // the window stays responsive; the wait timer closes again once it is idle.
            LogMessage(LogUserMessage, "OnClose() waiting");
            event.Veto();
            closeWaitTimer_.StartOnce(static_cast<int>(CloseWaitStep.count()));
            return;
        }
        // A close that cannot be refused (the session ends) waits here for the run to
        // end, at most CloseWaitLimit; after that the destructor stops it.
        const auto end = std::chrono::steady_clock::now() + CloseWaitLimit;
        while (backEnd->IsBusy() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(CloseWaitStep);
            LogMessage(LogUserMessage, "OnClose() waiting");
        }
        if (backEnd->IsBusy())
            LogMessage(LogUserError, "OnClose(): the machine is still busy after %d s; it is stopped",
                       static_cast<int>(CloseWaitLimit.count()));
    }
    closeWaitTimer_.Stop();
    loadWaitTimer_.Stop();
    SuspendInputDevices();
    LogMessage(LogUserMessage, "OnClose() after Wait");
    timer1_.Stop();
    closeState_ = Closed;
    // The modules are left safe: drives and every output off, then closed.
    if (realMachine_) realMachine_->ShutdownInOut();

    // What the machine's worker handed over to this thread and the event loop has not run
    // yet (a session that ends takes the program out of its loop first): the last tool's
    // use time, the work offsets of the run's end.
    RunHandedOverWork();
    // What the operator may have changed is written back.
    SaveWindowPosAndSize(this, MainWindowPlacement);
    // The window's own keys of the GUI settings.
    // A feed hold is the run's state, not the operator's override: the one it took back is kept.
    const double heldFeed = manualControl_ ? manualControl_->GetHeldFeedOverride() : 0.0;
    SetParaDouble(GuiSettingsFile, FeedOverrideKey, heldFeed > 0.0 ? heldFeed : feedOverride_);
    SetParaDouble(GuiSettingsFile, SpindleOverrideKey, spindleOverride_);
    SetParaBool(GuiSettingsFile, ToolbarShownKey, GetMenuBar() == nullptr);
    if (mdiDialog_) SaveWindowPosAndSize(mdiDialog_, MdiWindowSizeId);
    if (camDisplay_) SaveWindowPosAndSize(camDisplay_, CamDisplaySizeId);
    if (TheGeneralConfig.SaveJogSettings.Get()) SaveJogSettings();
    if (MachineState* state = ActiveMachineState.load()) {
        state->SetVar(FlagWordVariable, static_cast<double>(state->GetFlags()));
        state->WriteChangedVars();
    }
    TellIfNotSaved(TheGuiParameters.Save(GuiSettingsFile), GuiSettingsFile);
    TellIfNotSaved(TheSurfaceMapping.WriteToParaFile(), SpindleMappingFile);
    // Every table still unsaved is tried now, while the operator can be told: one message
    // names what could not be saved (a data folder the program may not write fails them all).
    WriteModifiedParameterFiles(closeSaves_.get());
    ParaFile::SyncFile();
    if (closeSaves_) {
        const std::string unsaved = closeSaves_->Text();
        closeSaves_.reset();
        if (!unsaved.empty()) {
            LogMessage(LogUserError, "%s", unsaved.c_str());
            ShowOperatorMessage({Translate("System error!"), unsaved, false});
        }
    }
    // Last: what the system optimiser changed at start-up goes back.
    if (TheSystemOptimizer) TheSystemOptimizer->RestoreSystem();
    event.Skip();
}

void Corvanto2Frame::OnCloseWaitTimer(wxTimerEvent&)
{
    BackEnd* backEnd = ActiveBackEnd.load();
    // A modal box standing on the window (it lives on its caller's stack) is answered first.
    if ((backEnd && backEnd->IsBusy()) || OpenModalDialogCount() > 0 || LoadInputGuard::IsLoading()) {
        LogMessage(LogUserMessage, "OnClose() waiting");
        closeWaitTimer_.StartOnce(static_cast<int>(CloseWaitStep.count()));
        return;
    }
    closeResume_ = true;
    Close(false);
}

void Corvanto2Frame::SaveJogSettings()
{
    const JogSettings& jog = *jogSettings_;
    TheGuiParameters.JogSpeedIndex = jog.GetSpeedPosition();
    TheGuiParameters.JogSpeedValue = jog.GetSpeed();
    TheGuiParameters.JogStepIndex = jog.GetStepPosition();
    if (auto* round = dynamic_cast<wxCheckBox*>(FindWindow(ID_CHECKBOX3))) TheGuiParameters.JogRound = round->GetValue();
    if (auto* axes = dynamic_cast<wxChoice*>(FindWindow(ID_CHOICE5))) TheGuiParameters.JogOnlyXY = axes->GetSelection();
    TellIfNotSaved(TheGuiParameters.Save(GuiSettingsFile), GuiSettingsFile);
}

void Corvanto2Frame::RestoreJogSettings()
{
    // The positions are checked against the lists when these are filled, which also
    // takes the speed of the restored position.
    jogSettings_->SetPositions(TheGuiParameters.JogSpeedIndex, TheGuiParameters.JogStepIndex);
    if (auto* round = dynamic_cast<wxCheckBox*>(FindWindow(ID_CHECKBOX3))) round->SetValue(TheGuiParameters.JogRound);
    auto* axes = dynamic_cast<wxChoice*>(FindWindow(ID_CHOICE5));
    if (axes && TheGuiParameters.JogOnlyXY >= 0 && TheGuiParameters.JogOnlyXY < static_cast<int>(axes->GetCount()))
        axes->SetSelection(TheGuiParameters.JogOnlyXY);
}
