// Run control of the main window: the code list and the button handler, the run-control
// part of the 40 ms poll (RunControl behind FrameRunHost), loading a program and
// rebuilding its preview, Start, Stop and run-from-line, and the status-bar displays.
#include "app/Corvanto2Frame.h"

#include "app/Corvanto2App.h"
#include "app/FrameRunHost.h"
#include "app/GUI_Handler.h"
#include "app/FrameIds.h"
#include "app/LoadInputGuard.h"
#include "app/ProgressUpdate.h"
#include "core/ErrorText.h"
#include "core/FillText.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MessageSink.h"
#include "core/OperatorMessage.h"
#include "coregui/MessageList.h"
#include "dialogsgui/RunFromDialog.h"
#include "import/ImportFilterLoad.h"
#include "machine/BackEnd.h"
#include "machine/CommandWord.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"
#include "machine/Transformation.h"
#include "motion/FastForward.h"
#include "motion/Simulation.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctlgui/RecentFiles.h"
#include "runctlgui/TextDisplay.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/utils.h>
#include <wx/filename.h>
#include <wx/notifmsg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <memory>

using namespace FrameIds;

namespace {

// How often the window looks whether work on another thread has ended.
constexpr int ReadPollMilliseconds = 5;

// Wakes the resting poll at every event the application handles but the ticks of timers
// and the drawing and idle processing that follow them.
class PollWaker : public wxEventFilter {
public:
    explicit PollWaker(Corvanto2Frame& frame) : frame_(frame) { wxEvtHandler::AddFilter(this); }
    ~PollWaker() override { wxEvtHandler::RemoveFilter(this); }
    PollWaker(const PollWaker&) = delete;
    PollWaker& operator=(const PollWaker&) = delete;

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_TIMER && type != wxEVT_IDLE && type != wxEVT_UPDATE_UI && type != wxEVT_PAINT &&
            type != wxEVT_ERASE_BACKGROUND)
            frame_.WakePoll();
        return Event_Skip;
    }

private:
    Corvanto2Frame& frame_;
};
// Status bar fields.
constexpr int FieldFile = 0;
constexpr int FieldUser = 1;
constexpr int FieldLine = 2;
constexpr int FieldTime = 3;
constexpr int FieldModal = 4;
// Flag bits of a machine state that the status and the buttons show.
constexpr int FlagSpindleCw = 0;
constexpr int FlagSpindleCcw = 1;
constexpr int FlagMist = 2;
constexpr int FlagFlood = 3;
constexpr int FlagContinuous = 7;
constexpr int FlagInch = 11;
constexpr int FlagIncremental = 12;
constexpr int FlagLengthCompOff = 19;
constexpr int FlagScaling = 20;
constexpr int FlagRotation = 21;
constexpr int FlagNonInterruptible = 22;
// The offset bit of a program that relies on the offset active at its start, and of a
// temporary offset.
constexpr uint32_t OffsetsActiveAtStart = 0x8000;
constexpr uint32_t OffsetsTemporary = 0x80;
// Alarm inputs.
constexpr int AlarmInput1 = 2;
constexpr int AlarmInput2 = 3;
// The elements of the button handler that run control switches.
constexpr int ElementStart = 1;
constexpr int ElementStop = 2;
constexpr int ElementRunFrom = 4;
constexpr int ElementEdit = 5;
constexpr int ElementRewind = 6;
constexpr int ElementSingleStep = 52;
constexpr int ElementSpindleCw = 7;
constexpr int ElementSpindleCcw = 8;
constexpr int ElementMist = 9;
constexpr int ElementFlood = 10;
constexpr int ElementThcShown = 41;
constexpr int ElementThcCheckBox = 42;
constexpr int ElementThcSwitch = 43;
// The output that follows the coolant buttons.
constexpr int CoolantOutput = 71;

void SetStatus(wxStatusBar* bar, int field, const std::string& text, std::string& shown)
{
    // Written only on change: an idle poll writes no widget.
    if (!bar || text == shown) return;
    shown = text;
    bar->SetStatusText(wxString::FromUTF8(text), field);
}

} // namespace

void Corvanto2Frame::BuildRunControl()
{
    // The code list takes the program list's slot on the program page.
    codeList_ = new TextDisplay(FindWindow(ID_PANEL2), ID_LISTCTRL4);
    InstallProgramList(codeList_);
    programButtons_ = std::make_unique<ProgramButtons>(*guiHandler_);
    execState_ = std::make_unique<PrgExecState>(*programButtons_);
    runHost_ = std::make_unique<FrameRunHost>(*this);
    runControl_ = std::make_unique<RunControl>(*execState_, *runHost_, manualMove_);
    promptTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (BackEnd* backEnd = ActiveBackEnd.load()) RefreshDisplays(*backEnd);
    });
    pollWaker_ = std::make_unique<PollWaker>(*this);
}

void Corvanto2Frame::DestroyRunControl()
{
    pollWaker_.reset();
    promptTimer_.Stop();
    // The code list lets go of the interpreter's text before anything else goes.
    if (codeList_) codeList_->SetText(nullptr);
    if (deferredStopNotice_) {
        delete deferredStopNotice_;
        deferredStopNotice_ = nullptr;
    }
}

void Corvanto2Frame::PollRunControl(BackEnd& backEnd)
{
    if (!execState_->IsRunning()) {
        backEnd.PollIo();
        // A run that run control did not start (a start-up macro, a command line of
        // another part) may pause for a question as well: it is asked for here.
        if (!backEnd.IsBusy() && (backEnd.GetFlags() & BackEnd::statePause)) runControl_->EndOfRun(backEnd, backEnd.GetCursor());
    }
    RefreshView();
    if (messageList_->IsUpdatePending()) messageList_->UpdateView();
    RefreshAlarmLamps(backEnd);
    RefreshPendingStop(backEnd);
    if (runControl_->PollProgram(backEnd)) {
        // A queued MDI text was started: the rest of this tick waits for the next one.
        --pollNesting_;
        return;
    }
    UpdateCoordValues();
    if (diagRefresh_) RefreshIoLamps();
    runControl_->UpdateEstop(backEnd);
    runControl_->SuperviseManualActions(backEnd);
    UpdateModalStatus();
    StoreMachineStateWhenChanged();
    // Two ticks without an idle event (the idle handler resets the count) wake the idle
    // processing.
    if (++idleWakeCount_ >= 2) wxWakeUpIdle();
}

bool Corvanto2Frame::CanPollRest(BackEnd& backEnd) const
{
    return &backEnd == static_cast<BackEnd*>(simulation_) && !backEnd.IsBusy() &&
           !(backEnd.GetFlags() & BackEnd::statePause) && !execState_->IsRunning() && manualMove_ == ManualNone &&
           closeState_ == CloseOpen && !connectionDialog_ && !pendant_ && !camera_ &&
           !GetHandWheel() && !LoadInputGuard::IsLoading() && !messageList_->IsUpdatePending() && view_ &&
           view_->IsPictureStanding() && !IsDropFilePending();
}

void Corvanto2Frame::PacePoll(BackEnd& backEnd)
{
    if (!timer1_.IsRunning()) return;
    if (!CanPollRest(backEnd)) {
        WakePoll();
        return;
    }
    if (restfulTicks_ < TicksBeforeRest && ++restfulTicks_ == TicksBeforeRest) {
        timer1_.Start(RestingPollMilliseconds, wxTIMER_CONTINUOUS);
        timer2_.Stop();
    }
}

bool Corvanto2Frame::IsPollResting() const { return restfulTicks_ >= TicksBeforeRest; }

void Corvanto2Frame::WakePoll()
{
    if (IsPollResting()) {
        // A stopped poll stays resting until StartTimer1 starts both timers again.
        if (!timer1_.IsRunning()) return;
        timer1_.Start(PollMilliseconds, wxTIMER_CONTINUOUS);
        timer2_.Start(CounterMilliseconds, wxTIMER_CONTINUOUS);
    }
    restfulTicks_ = 0;
}

void Corvanto2Frame::StoreMachineStateWhenChanged()
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    const auto now = std::make_tuple(state->GetCurrTool(), state->GetCurrToolPlace(), state->GetCurrToolLength(),
                                     state->GetCurrTransNum());
    if (storedMachineState_ == now) return;
    // The first look finds what the start read from the file.
    const bool first = !storedMachineState_;
    storedMachineState_ = now;
    if (first) {
        LogMessage(LogUserMessage, "machine state at start: T%d P%d length %f G%d", std::get<0>(now),
                   std::get<1>(now), std::get<2>(now), 53 + std::get<3>(now));
        return;
    }
    LogMessage(LogUserMessage, "machine state stored: T%d P%d length %f G%d", std::get<0>(now), std::get<1>(now),
               std::get<2>(now), 53 + std::get<3>(now));
    state->StoreStateVars();
}

void Corvanto2Frame::RefreshDisplays(BackEnd& backEnd)
{
    RefreshView();
    if (messageList_->IsUpdatePending()) messageList_->UpdateView();
    RefreshAlarmLamps(backEnd);
    UpdateCoordValues();
    if (diagRefresh_) RefreshIoLamps();
    UpdateModalStatus();
}

void Corvanto2Frame::SetPromptShown(bool shown)
{
    if (shown)
        promptTimer_.Start(PollMilliseconds, wxTIMER_CONTINUOUS);
    else
        promptTimer_.Stop();
}

void Corvanto2Frame::RefreshAlarmLamps(BackEnd& backEnd)
{
    guiHandler_->UpdateFeedSpindleDisplay(GUI_Handler::AlarmLamp1, backEnd.GetInput(AlarmInput1) ? 1 : 0);
    guiHandler_->UpdateFeedSpindleDisplay(GUI_Handler::AlarmLamp2, backEnd.GetInput(AlarmInput2) ? 1 : 0);
}

// --- Status bar ---

void Corvanto2Frame::UpdateProgress(int line, int count, int timeKind)
{
    if (TheUserManagement) SetStatus(statusBar_, FieldUser, GetUserStatusText(*TheUserManagement), shownUser_);
    if (line <= count) SetStatus(statusBar_, FieldLine, RunControl::LineProgressText(line, count), shownProgress_);
    std::string time;
    // A program without an estimate (its preview failed) shows none.
    if (timeKind == 1 && runControl_->GetEstimatedSeconds() != RunControl::NoEstimate) {
        time = RunControl::FormatSpan("Estimated time: %H:%M:%S ", runControl_->GetEstimatedSeconds());
    } else if (timeKind == 2) {
        const auto span = runControl_->Now() - runControl_->GetRunStart();
        time = RunControl::FormatSpan("Elapsed time: %H:%M:%S ",
                                      std::chrono::duration_cast<std::chrono::seconds>(span).count());
    }
    SetStatus(statusBar_, FieldTime, time, shownTime_);
}

std::string Corvanto2Frame::ModalStatusText(uint32_t flags)
{
    const auto bit = [flags](int n) { return (flags & (uint32_t{1} << n)) != 0; };
    const std::string separator = " \u2022 ";
    std::string text = bit(FlagInch) ? "G20" : "G21";
    text += separator + (bit(FlagIncremental) ? "G91" : "G90");
    text += separator + (bit(FlagContinuous) ? "G64" : "G61");
    text += separator + (bit(FlagScaling) ? "G51" : "G50");
    text += separator + (bit(FlagRotation) ? "G68" : "G69");
    if (bit(FlagLengthCompOff)) text += separator + "L49";
    return text;
}

void Corvanto2Frame::UpdateSpindleButtons()
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    bool cw = state->TestFlag(FlagSpindleCw);
    const bool ccw = state->TestFlag(FlagSpindleCcw);
    if (!TheGeneralConfig.DisplayM4.Get()) cw = cw || ccw;
    if (cw != shownM3_) {
        shownM3_ = cw;
        guiHandler_->SetChecked(ElementSpindleCw, cw);
        guiHandler_->SetChecked(ElementThcSwitch, cw);
    }
    if (ccw != shownM4_) {
        shownM4_ = ccw;
        guiHandler_->SetChecked(ElementSpindleCcw, ccw);
    }
}

void Corvanto2Frame::UpdateCoolantButtons()
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    const bool m7 = state->TestFlag(FlagMist);
    bool m8 = state->TestFlag(FlagFlood);
    if (!TheGeneralConfig.DisplayM7.Get()) m8 = m7 || m8;
    if (m7 == shownM7_ && m8 == shownM8_) return;
    if (m7 != shownM7_) guiHandler_->SetChecked(ElementMist, m7);
    if (m8 != shownM8_) guiHandler_->SetChecked(ElementFlood, m8);
    shownM7_ = m7;
    shownM8_ = m8;
    if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->ForceOutput(CoolantOutput, m7 || m8);
}

void Corvanto2Frame::UpdateThcButtons()
{
    if (!activeMachine_) return;
    const bool on = activeMachine_->thc.IsEnabled();
    if (on != shownThc_) {
        shownThc_ = on;
        guiHandler_->SetChecked(ElementThcShown, on);
    }
    if (execState_->IsRunning()) guiHandler_->SetChecked(ElementThcCheckBox, activeMachine_->thc.GetHold());
}

void Corvanto2Frame::UpdateModalStatus()
{
    MachineState* state = ActiveMachineState.load();
    if (state) SetStatus(statusBar_, FieldModal, ModalStatusText(state->GetFlags()), shownModalStatus_);
}

void Corvanto2Frame::PrintUsedOffsets(uint32_t mask)
{
    if (mask & OffsetsActiveAtStart)
        if (MachineState* state = ActiveMachineState.load()) mask |= uint32_t{1} << state->GetCurrTransNum();
    std::string items;
    const auto add = [&items](const std::string& item) { items += (items.empty() ? "" : ", ") + item; };
    for (int n = 0; n <= 6; ++n)
        if (mask & (uint32_t{1} << n)) add("G" + std::to_string(53 + n));
    if (mask & OffsetsTemporary) add(Translate("temp. Offset"));
    if (items.empty()) items = Translate("none");
    Print(Translate("Offsets used: ") + items);
}

// --- Load and preview ---

void Corvanto2Frame::LoadNcFile(const std::string& path, const std::string& drawing)
{
    if (path.empty()) return;
    // Kept for the support request, also when the load fails afterwards.
    loadedNcFile_ = path;
    // The window takes input for looking around while the text is read and the preview
    // built; what would act is refused until the load has ended.
    const LoadInputGuard guard(*this);
    view_->AdaptResolutionToFileSize(path);
    guiHandler_->SetEnabled(ElementRewind, false);
    codeList_->SetText(nullptr);
    codeList_->SetMode(TextDisplay::ModeNormal);
    UpdateProgress(0, 0, 3);
    // The previous program's estimate goes with it.
    runControl_->SetEstimatedSeconds(RunControl::NoEstimate);
    messageList_->Clear();
    // What the spool set aside on its way here stays told beside the program it loads (the
    // log has it once already).
    for (const std::string& line : spoolLines_) messageList_->AddLine(line);
    GlobalToolTable.ClearFlags();
    statusBar_->SetStatusText(wxString::Format(_("File loaded: %s"), wxString::FromUTF8(path)), FieldFile);
    SetTitle(wxString::Format(_("%s - Program: %s"), wxString::Format(_("%s Main Screen"), ProgramName),
                              wxFileName(wxString::FromUTF8(path)).GetFullName()));
    const PreparedProgram prepared = PrepareProgramFile(path, drawing);
    WatchLoadedFile(path, prepared.watchFile);
    ReadProgramText(prepared.loadFile);
    if (const std::string why = ProgramLoadFailure(); !why.empty()) {
        // Nothing of it is there to look at or run: said so, and why, not read as a
        // program without its "%" line.
        LogMessage(LogUserMessageAlways, "LoadNcFile: %s not loaded: %s", path.c_str(), why.c_str());
        statusBar_->SetStatusText(wxString::Format(_("File not loaded: %s"), wxString::FromUTF8(path)), FieldFile);
        SetTitle(wxString::Format(_("%s Main Screen"), ProgramName));
        Print(FillText(Translate("The file %s was not loaded: %s"), {path, why}));
        // Nor does the program before stand as if it were this one.
        execState_->Clear();
        if (view_->MakeCurrent()) view_->ClearPathLists();
        WatchLoadEnded(path, why);
        return;
    }
    if (recentFiles_) recentFiles_->AddFile(path);
    guiHandler_->SetEnabled(ElementEdit, true);
    runControl_->SetLastStopLine(0);
    parser_.SetRunContext(0, 0);
    RebuildToolpath(true);
    view_->FrameProgram();
    UpdateProgress(0, codeList_->GetLineCount(), 1);
    WatchLoadEnded(path, PreviewRefusal());
}

std::string Corvanto2Frame::PreviewRefusal() const
{
    if (execState_->IsStartable()) return std::string();
    if (parser_.IsErrorFree()) return Translate("The program has no line to run after its \"%\" line.");
    int32_t line = 0, column = 0, length = 0;
    parser_.GetErrorPosition(line, column, length);
    return RunControl::FillConversions(Translate("%s line %d"),
                                       {GetErrorText(Error_t(parser_.GetErrorCode())), std::to_string(line)});
}

std::string Corvanto2Frame::ProgramLoadFailure() const
{
    const TextControl* text = parser_.GetText();
    const std::string& reason = text->GetLoadReason();
    const auto withReason = [&reason](const std::string& what) { return reason.empty() ? what : what + " (" + reason + ")"; };
    switch (text->GetErrorCode()) {
    case TextControl::kOk: return std::string();
    case TextControl::kTooLong: return Translate("it is larger than 2 GB");
    case TextControl::kNoMemory: return Translate("there is not enough memory for it");
    case TextControl::kShortRead: return withReason(Translate("it could not be read to its end"));
    case TextControl::kCannotOpen:
        return reason.empty() ? Translate("it is no regular file") : withReason(Translate("it cannot be opened"));
    }
    return withReason(Translate("it cannot be read"));
}

void Corvanto2Frame::ReadProgramText(const std::string& path)
{
    // A long file takes a while to read: the interpreter reads it on a thread of its own,
    // and is the GUI thread's again once the thread has ended.
    RunWithWindowAlive([this, &path] { parser_.NewMainText(path); });
}

void Corvanto2Frame::RunWithWindowAlive(const std::function<void()>& work)
{
    // The window goes on with its events while the work runs; the caller decides what of
    // its input it takes.
    std::atomic<bool> done{false};
    std::thread worker([&work, &done] {
        work();
        done = true;
    });
    while (!done) {
        wxTheApp->Yield(true);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(ReadPollMilliseconds));
    }
    worker.join();
}

void Corvanto2Frame::RebuildToolpath(bool reload)
{
    if (parser_.GetFileName().empty()) return;
    rebuildRequested_ = true;
    if (rebuildInProgress_) return;
    rebuildInProgress_ = true;
    // The pass processes events between its lines: the window takes input for looking
    // around, and refuses what would act, until the pass has ended.
    const LoadInputGuard guard(*this);
    MachineState* saved = ActiveMachineState.load();
    view_->ToolChange(saved ? saved->GetCurrTool() : 0);
    if (reload) codeList_->SetText(parser_.GetText());
    std::unique_ptr<MachineState> copy = saved ? MachineState::Copy(*saved, ".temp") : nullptr;
    parser_.AttachMachine(view_, copy.get());
    parser_.SetGuiOption(false);
    // The view's drawing may lag behind the interpreter: the window goes on with its
    // events while the pass waits for it.
    view_->SetBuildWaitHook([] { wxTheApp->Yield(true); });
    while (rebuildRequested_) {
        parser_.Rewind();
        view_->SetMachineState(copy.get());
        view_->ClearToolPath();
        const int lines = codeList_->GetLineCount();
        view_->SetLineCount(lines);
        std::unique_ptr<ProgressUpdate> progress;
        if (lines > PreviewProgressLines) {
            progress = std::make_unique<ProgressUpdate>(lines, this, true);
            parser_.SetProgressUpdate(progress.get());
        }
        rebuildRequested_ = false;
        parser_.ExecuteProgram("%");
        if (parser_.IsErrorFree() && !parser_.HoldsProgramLine()) {
            // A run would do nothing and count as a finished part: not offered.
            Print(Translate("The program has no line to run after its \"%\" line."));
            execState_->Clear();
            runControl_->SetEstimatedSeconds(RunControl::NoEstimate);
        } else if (parser_.IsErrorFree()) {
            PrintUsedOffsets(parser_.GetUsedOffsets());
            parser_.Rewind();
            if (reload) {
                execState_->SetLoaded();
            } else if (codeList_->GetMode() == TextDisplay::ModeError) {
                // Refused before and passed now (an offset or the tool changed): the
                // program starts from its beginning again; the error's mark goes.
                codeList_->SetMode(TextDisplay::ModeNormal);
                codeList_->SelectLine(1);
                runControl_->SetLastStopLine(0);
                execState_->SetReady();
                guiHandler_->SetEnabled(ElementRewind, false);
            }
            double factor = 1.0;
            if (progress && progress->GetCurrent() != 0) factor = static_cast<double>(lines) / progress->GetCurrent();
            runControl_->SetEstimatedSeconds(static_cast<std::int64_t>(view_->GetTotalTime() * factor));
        } else {
            ReportRunError();
            if (parser_.GetErrorCode() == ParseError::PercentMissing) {
                // The pass never reached a line: the path of the program before would
                // stand as if it were this one's.
                if (view_->MakeCurrent()) view_->ClearPathLists();
                Print(Translate("A program begins after a line that holds only \"%\": add that line at the top of the "
                                "file and load it again."));
            }
            execState_->Clear();
            guiHandler_->SetEnabled(ElementRewind, true);
            runControl_->SetEstimatedSeconds(RunControl::NoEstimate);
        }
        parser_.SetProgressUpdate(nullptr);
        progress.reset();
    }
    view_->SetBuildWaitHook(nullptr);
    rebuildInProgress_ = false;
    view_->SetMachineState(saved);
    // The loaded program runs on the machine; start and run-from attach it again.
    if (activeMachine_ && saved) parser_.AttachMachine(activeMachine_, saved);
    LogMessage(LogOffsetsMessage, "RebuildToolpath() UpdateOffset...");
    if (saved) saved->UpdateOffset();
    LogMessage(LogOffsetsMessage, "RebuildToolpath() Update done");
}

void Corvanto2Frame::MenuFileOpen(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: MenuFileOpen");
    if (IsMachineRunning()) return;
    SuspendInputDevices();
    wxFileDialog& dialog = GetOpenFileDialog();
    dialog.SetWildcard(_(NcFileWildcard));
    dialog.SetDirectory(FileDialogFolder(TheGuiParameters.NcFilePath));
    if (dialog.ShowModal() == wxID_OK) {
        // The folder of the program chosen (the chooser's own folder stays where it was
        // when a path is typed).
        TheGuiParameters.NcFilePath = wxFileName(dialog.GetPath()).GetPath().utf8_string();
        LoadNcFile(dialog.GetPath().utf8_string(), std::string());
    }
    ResumeInputDevices();
}

void Corvanto2Frame::Rewind(wxCommandEvent&)
{
    LogMessage(LogUserMessage, "UserAction: Rewind");
    BackEnd* backEnd = ActiveBackEnd.load();
    if (backEnd && !backEnd->IsBusy()) RewindProgram();
}

void Corvanto2Frame::RewindProgram() { runControl_->RewindProgram(); }

void Corvanto2Frame::ReportRunError() { runControl_->ReportRunError(); }

void Corvanto2Frame::OnCodeListSelect(wxListEvent& event)
{
    if (!codeListBound_ || execState_->IsRunning()) return;
    const int line = static_cast<int>(event.GetIndex()) + 1;
    // The view goes before the code list when the window closes; the list still reports.
    if (view_) view_->SetToolOnCursor(line);
    if (line == codeList_->GetSelectedLine()) return;
    codeList_->SelectLine(line);
    runControl_->SetLastStopLine(line);
    LogMessage(LogUserMessage, "UserAction: CodeListLine=%d", line);
    UpdateProgress(line, codeList_->GetLineCount(), 1);
    execState_->SelectLine();
    guiHandler_->SetEnabled(ElementRewind, true);
}

// --- Start, stop, run from a line ---

void Corvanto2Frame::OnStartStopButton(wxCommandEvent& event)
{
    switch (guiHandler_->FindElementOfWindow(event)) {
    case ElementStart:
    case ElementRunFrom: StartButton(); break;
    case ElementStop: StopButton(); break;
    default: break;
    }
}

void Corvanto2Frame::ToggleStart()
{
    if (!guiHandler_->IsEnabled(ElementStart)) return;
    guiHandler_->ToggleChecked(ElementStart);
    wxCommandEvent event(wxEVT_BUTTON);
    guiHandler_->CopyElementWindowId(event, ElementStart);
    OnStartStopButton(event);
}

void Corvanto2Frame::StartButton()
{
    LogMessage(LogUserMessage, "UserAction: StartButton");
    if (!guiHandler_->HasRight(GUI_Handler::RightOf(ElementStart))) return;
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd || backEnd->IsBusy()) return;
    codeList_->SetMode(TextDisplay::ModeRunning);
    const auto refuse = [this] {
        guiHandler_->SetChecked(ElementStart, false);
        codeList_->SetMode(TextDisplay::ModeNormal);
    };
    // The guards of the manual actions, for every way Start is reached: homing, then the
    // machine's state (no maintenance mode, no open door), then the preview's errors.
    if (!CheckHoming(true) || !CheckMachineReady(false, false) || !parser_.ShowPreviewErrors()) {
        refuse();
        return;
    }
    MachineState* state = ActiveMachineState.load();
    const bool singleStep = guiHandler_->IsChecked(ElementSingleStep);
    const int startLine = runControl_->GetLastStopLine();
    if (execState_->NeedsRunFromChoice()) {
        SuspendInputDevices();
        int choice = RunFromCancelled;
        bool rapidXY = false;
        {
            RunFromDialog dialog(this);
            choice = dialog.Run(execState_->GetFlags());
            rapidXY = dialog.GetRapidXY();
        }
        const int stopLine = execState_->GetStopLine();
        ResumeInputDevices();
        if (choice == RunFromCursorOnly) {
            LogMessage(LogUserMessage, "ResetCursor: runFrom=%d currLine=%d", startLine, parser_.GetCurrentLine());
            codeList_->SelectLine(stopLine);
            refuse();
            execState_->SetStopped(stopLine);
            runControl_->SetLastStopLine(stopLine);
            return;
        }
        // Both ways of starting go through the resume macro: it approaches the line, or
        // (start immediately, #2) only restores what the line needs.
        // A chosen line needs its approach in single step as well.
        if ((choice != RunFromRetract && choice != RunFromImmediate) || !CheckResumeMacro(startLine, false)) {
            refuse();
            return;
        }
        if (!PrepareRunFrom(RunFromDialog::GetFeedOrDefault(), choice == RunFromImmediate, rapidXY)) return;
    } else {
        // A resume at the stop line needs the resume macro as well.
        if (!CheckResumeMacro(startLine, singleStep)) {
            refuse();
            return;
        }
        // Going on where the tool went out in a feed hold starts at once from where it
        // stands: the resume macro lights the tool there (#2 1).
        SetResumeVariables(parser_.GetLastPosition(), 0.0, state ? static_cast<double>(state->GetFlags()) : 0.0,
                           startWhereTheToolStands_, false);
        runFromFeed_ = 0.0;
        parser_.SetRunFrom(0.0);
    }
    BindCodeListSelection(false);
    execState_->SetRunning();
    if (activeMachine_ && state) parser_.AttachMachine(activeMachine_, state);
    runControl_->BeginProgramRun(*backEnd);
    parser_.SetRunContext(runControl_->GetLastStopLine(), 0);
    parser_.SetProgressUpdate(nullptr);
    parser_.SetGuiOption(singleStep);
    StartTimer1();
    guiHandler_->SetEnabled(ElementRewind, false);
    ResetHandWheelMode(true);
    backEnd->RunProgram();
    HandWheelProgramStarted();
}

void Corvanto2Frame::GoOnWhereTheToolStands()
{
    // After the poll that found the run's end: the start runs its own checks and dialogs.
    CallAfter([this] {
        LogMessage(LogUserMessage, "the tool went out in the feed hold: the program goes on from line %d where it "
                   "stands", runControl_->GetLastStopLine());
        startWhereTheToolStands_ = true;
        StartButton();
        startWhereTheToolStands_ = false;
    });
}

bool Corvanto2Frame::CheckResumeMacro(int startLine, bool singleStep)
{
    if (!GCodeParser::StartsWithResume(startLine, singleStep) || !GCodeParser::FindResumeMacro().empty()) return true;
    const std::string folder = GetMacroDir();
    LogMessage(LogUserMessage, "Start refused: %s missing in %s", GCodeParser::ResumeMacroFile, folder.c_str());
    Print(RunControl::FillConversions(Translate("Start from line %d refused: the resume macro %s is missing in %s"),
                                      {std::to_string(startLine), GCodeParser::ResumeMacroFile, folder}));
    SuspendInputDevices();
    ShowOperatorMessage(
        {Translate("Resume macro missing"),
         RunControl::FillConversions(
             Translate("The program cannot be continued at line %d: the resume macro %s is missing in the macro "
                       "folder\n%s\n\nIt brings the tool safely to that line (retract, move, plunge). Add it with "
                       "Configuration > Macros... (\"NC-Program resume/continue\"), or rewind the program and start "
                       "it from its beginning."),
             {std::to_string(startLine), GCodeParser::ResumeMacroFile, folder})});
    ResumeInputDevices();
    return false;
}

void Corvanto2Frame::StopButton()
{
    LogMessage(LogUserMessage, "UserAction: StopButton");
    // Texts waiting behind a running MDI line are dropped with it.
    runControl_->ClearMdiQueue();
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd || !backEnd->IsBusy()) return;
    // A feed hold is given back by the poll once the stop is in force (not when it is
    // deferred: the machine would cut on to the section's end).
    backEnd->Break(false);
    guiHandler_->SetEnabled(ElementRewind, false);
    ShowDeferredStopNotice();
}

bool Corvanto2Frame::IsStopWaitingOnHold()
{
    return feedOverride_ == 0.0 && IsStopDeferred();
}

bool Corvanto2Frame::IsStopDeferred()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    return backEnd && (backEnd->GetFlags() & BackEnd::stateDeferredBreak);
}

void Corvanto2Frame::StopWhereItStands()
{
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd || !backEnd->IsBusy()) return;
    LogMessage(LogUserMessageAlways,
               "the stop waits for the end of an operation: it is stopped where it stands, its outputs off");
    Print(Translate("The program is to end while a stop waits for the end of an operation: the machine is stopped "
                    "where it stands, its outputs off, without the stop macro's moves."));
    backEnd->StopWhereItStands();
}

void Corvanto2Frame::RefreshPendingStop(BackEnd& backEnd)
{
    const bool waiting = (backEnd.GetFlags() & BackEnd::stateDeferredBreak) != 0;
    const bool held = feedOverride_ == 0.0;
    const std::string status = waiting ? RunControl::PendingStopStatus(held) : std::string();
    if (status == shownPendingStop_) return;
    if (waiting) Print(RunControl::PendingStopText(held));
    ShowPendingStop(status);
}

void Corvanto2Frame::ShowPendingStop(const std::string& status)
{
    if (status == shownPendingStop_) return;
    // Pushed over the file's text, which comes back when the wait is over (a text set while
    // pushed would take the file's place on the toolkit's stack).
    if (!shownPendingStop_.empty()) statusBar_->PopStatusText(FieldFile);
    if (!status.empty()) statusBar_->PushStatusText(wxString::FromUTF8(status), FieldFile);
    shownPendingStop_ = status;
}

void Corvanto2Frame::ShowDeferredStopNotice()
{
    MachineState* state = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    const bool held = feedOverride_ == 0.0 && backEnd && (backEnd->GetFlags() & BackEnd::stateDeferredBreak);
    if (!held && (!state || !state->TestFlag(FlagNonInterruptible))) return;
    const wxString text =
        held ? _("The current operation cannot be interrupted.\nThe machine stays held: the stop takes effect at "
                 "the end of the operation, once the feed is resumed.\nIn urgent cases use the emergency stop.")
             : _("The current operation cannot be interrupted.\nThe machine will stop after completion.\nIn urgent "
                 "cases use the emergency stop.");
    if (!deferredStopNotice_)
        deferredStopNotice_ = new wxNotificationMessage(_("Deferred Stop"), text, this, wxICON_INFORMATION);
    else
        deferredStopNotice_->SetMessage(text);
    deferredStopText_ = text.utf8_string();
    deferredStopNotice_->Show(wxNotificationMessage::Timeout_Auto);
}

void Corvanto2Frame::SetResumeVariables(const AxisVector& position, double flagsBefore, double flagsAfter,
                                        bool startImmediately, bool rapidXY)
{
    MachineState* state = ActiveMachineState.load();
    if (!state) return;
    state->SetVar(0, flagsAfter);
    state->SetVar(1, flagsBefore);
    state->SetVar(2, (startImmediately ? 1.0 : 0.0) + (rapidXY ? 2.0 : 0.0));
    for (int axis = 0; axis < NumAxes; ++axis) state->SetVar(3 + axis, position[axis]);
    state->SetVar(12, state->GetZLiftWithinLimits());
}

bool Corvanto2Frame::PrepareRunFrom(double feed, bool startImmediately, bool rapidXY)
{
    const int stopLine = runControl_->GetLastStopLine();
    LogMessage(LogTrajectoryMessage, "PrepareRunFrom line=%d", stopLine);
    MachineState* state = ActiveMachineState.load();
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!state || !backEnd) return false;
    const uint32_t flagsBefore = state->GetFlags();
    FastForward fastForward(&parser_);
    fastForward.SetMachineState(state);
    parser_.AttachMachine(&fastForward, state);
    parser_.Rewind();
    bool ok = true;
    // The tracked end position starts where the machine stands.
    fastForward.StartAt(backEnd->GetCurrentPosition());
    AxisVector end = backEnd->GetCurrentPosition();
    if (stopLine > 1) {
        parser_.SetRunContext(0, stopLine - 1);
        std::unique_ptr<ProgressUpdate> progress;
        if (codeList_->GetLineCount() > RunFromProgressLines) {
            // The pass ends at the line before the start line: that is its whole, for the
            // gauge and the remaining time; and it says what it does.
            progress = std::make_unique<ProgressUpdate>(stopLine - 1, this);
            progress->SetTitle(wxString::Format(_("Run from line %d"), stopLine));
            progress->SetText(wxString::Format(_("Following the program up to line %d..."), stopLine));
            progress->wxWindow::Update();
            parser_.SetProgressUpdate(progress.get());
        }
        parser_.ExecuteProgram("%");
        ok = parser_.IsErrorFree();
        if (ok) {
            execState_->SetLoaded();
        } else {
            ReportRunError();
            Print(RunControl::FormatTimeOfDay("Ended by an error at: %H:%M:%S ", runControl_->Now()));
            execState_->Clear();
            guiHandler_->SetChecked(ElementStart, false);
            codeList_->SetMode(TextDisplay::ModeNormal);
        }
        parser_.SetProgressUpdate(nullptr);
        progress.reset();
        LogMessage(LogTrajectoryMessage, "PrepareRunFrom G=%f", state->GetLetterVar('G'));
        fastForward.GetEndPosition(end);
        LogMessage(LogTrajectoryMessage, "PrepareRunFrom pos: X%f Y%f Z%f", end[0], end[1], end[2]);
    }
    // The pass set the spindle and coolant of the start line in the machine's view; the
    // resume macro switches them on (#0) once the tool has its approach. Until then, and
    // after a refused pass, they stay as they were: the view's flags drive the outputs.
    const uint32_t flagsAfter = state->GetFlags();
    constexpr uint32_t outputFlags =
        (1u << FlagSpindleCw) | (1u << FlagSpindleCcw) | (1u << FlagMist) | (1u << FlagFlood);
    state->SetFlags((flagsAfter & ~outputFlags) | (static_cast<uint32_t>(flagsBefore) & outputFlags));
    runFromFeed_ = state->GetLetterVar('F');
    if (ok) state->SetLetterVar('F', feed);
    if (activeMachine_) parser_.AttachMachine(activeMachine_, state);
    parser_.SetRunFrom(runFromFeed_, true);
    // The spindle speed of the start line, only after a pass that succeeded.
    if (ok && activeMachine_) {
        CommandWord speed('S', -1);
        speed.argument = state->GetLetterVar('S');
        activeMachine_->AddCmd(speed);
    }
    if (ok)
        SetResumeVariables(state->GetCurrentTransformation().ToProgram(end), static_cast<double>(flagsBefore),
                           static_cast<double>(flagsAfter), startImmediately, rapidXY);
    return ok;
}
