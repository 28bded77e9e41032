#include "runctl/RunControl.h"

#include "core/ErrorText.h"
#include "core/Error_t.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "machine/BackEnd.h"
#include "runctl/PrgExecState.h"

#include <cctype>
#include <charconv>
#include <ctime>

namespace {

std::string TwoDigits(std::int64_t value)
{
    std::string text = std::to_string(value < 0 ? 0 : value);
    if (text.size() < 2) text.insert(0, 1, '0');
    return text;
}

int LightOutput(int light)
{
    switch (light) {
    case RunControl::LightRed: return RunControl::LightOutputRed;
    case RunControl::LightYellow: return RunControl::LightOutputYellow;
    default: return RunControl::LightOutputGreen;
    }
}

} // namespace

RunControl::RunControl(PrgExecState& state, RunControlHost& host, int& manualMode)
    : state_(state), host_(host), clock_([] { return std::chrono::system_clock::now(); }), manualMode_(manualMode)
{
}

std::string RunControl::FormatClock(const std::string& pattern, std::int64_t hours, int minutes, int seconds)
{
    // The pattern comes from the language catalog: only %H, %M, %S and %% are filled in,
    // nothing is read as a printf format.
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char c = pattern[i + 1];
            if (c == 'H' || c == 'M' || c == 'S' || c == '%') {
                out += c == 'H' ? TwoDigits(hours) : c == 'M' ? TwoDigits(minutes) : c == 'S' ? TwoDigits(seconds) : "%";
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string RunControl::FormatSpan(const char* english, std::int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    return FormatClock(Translate(english), seconds / 3600, static_cast<int>(seconds / 60 % 60),
                       static_cast<int>(seconds % 60));
}

std::string RunControl::FormatTimeOfDay(const char* english, std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    return FormatClock(Translate(english), local.tm_hour, local.tm_min, local.tm_sec);
}

std::string RunControl::FillConversions(const std::string& pattern, std::initializer_list<std::string> values)
{
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[j])) || pattern[j] == '.')) ++j;
        if (j < pattern.size() && (pattern[j] == 'd' || pattern[j] == 'f' || pattern[j] == 's') && next != values.end()) {
            out += *next++;
            i = j;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string RunControl::LineProgressText(std::int32_t line, std::int32_t count)
{
    if (count == 0) return {};
    char percent[32];
    const auto end = std::to_chars(percent, percent + sizeof percent, line * 100.0 / count, std::chars_format::fixed, 2);
    return FillConversions(Translate("Line %d/%d = %1.2f%% "),
                           {std::to_string(line), std::to_string(count), std::string(percent, end.ptr)});
}

std::string RunControl::PendingStopStatus(bool held)
{
    // Short enough for the status line's field, which cuts a longer text in its middle.
    return held ? Translate("Stop pending: resume the feed to end the operation")
                : Translate("Stop pending: stops at the end of the operation");
}

std::string RunControl::PendingStopText(bool held)
{
    std::string text = Translate("Stop pending: the current operation (a section protected with M53, or a macro) "
                                 "cannot be interrupted; the machine stops at its end.");
    if (held)
        text += " " + Translate("The machine is held: resume the feed (Feed resume, or raise the feed override) to "
                                "run to that end. In urgent cases use the emergency stop.");
    return text;
}

std::string RunControl::PendingStopRefusal(bool held)
{
    return PendingStopText(held) + "\n" +
           (held ? Translate("Try again once the machine has stopped.")
                 : Translate("Please wait: try again once the machine has stopped."));
}

void RunControl::BeginProgramRun(BackEnd& backEnd)
{
    runStart_ = Now();
    trafficLight_ = LightGreen;
    // The green output is switched now, while the back end is idle: from the poll's next
    // tick on, its worker runs the program and answers a command only at its next own
    // poll, which held that tick up for milliseconds.
    ApplyTrafficLight(backEnd);
}

void RunControl::BeginMdiRun(const AxisVector& position)
{
    manualMode_ = ManualMdi;
    mdiStartPos_ = position;
    runStart_ = Now();
    state_.SetMdi();
}

bool RunControl::PollProgram(BackEnd& backEnd)
{
    if (!state_.IsRunning()) return false;
    const std::int32_t line = backEnd.GetCursor();
    // Not before: a deferred stop leaves a held machine held; the hold would turn into
    // the motion of the section the stop waits for. Nor when the run ends to light its
    // tool again: the operator's resume has ended the hold.
    const std::uint32_t running = backEnd.GetFlags();
    if ((running & (BackEnd::stateBreak | BackEnd::stateStopping)) && !(running & BackEnd::stateRelightRestart))
        host_.EndFeedHold();
    if (manualMode_ != ManualMdi) {
        host_.SelectLine(line);
        host_.UpdateProgress(line, host_.GetLineCount(), 2);
    }
    host_.UpdateOffset(false);
    if (backEnd.IsBusy()) return false;
    return EndOfRun(backEnd, line);
}

bool RunControl::EndOfRun(BackEnd& backEnd, std::int32_t line)
{
    bool rewound = false;
    const std::uint32_t flags = backEnd.GetFlags();
    if (flags & BackEnd::statePause) {
        // The program waits for the operator: while the question is shown the poll only
        // refreshes the displays, then the run goes on or is broken off.
        host_.SetPromptShown(true);
        const bool answered = host_.ShowAskDialog();
        host_.SetPromptShown(false);
        if (answered)
            backEnd.Resume();
        else
            backEnd.Break(false);
        host_.StartTimer1();
        return false;
    }
    if (manualMode_ != ManualMdi && (flags & BackEnd::stateRelightRestart)) {
        // Neither a stop nor an end: the torch, beam or jet went out in the feed hold and
        // the feed was resumed; the run goes on from the held line once the tool is lit
        // again there. Nothing is printed, counted or given back.
        LogMessage(LogBufferInfo, "Relight GetCursor=%d", line);
        state_.SetStopped(line);
        lastStopLine_ = line;
        host_.SelectLine(line);
        host_.GoOnWhereTheToolStands();
        return false;
    }
    RunOutcome outcome = RunOutcome::Completed;
    if (manualMode_ == ManualMdi) {
        // A text that failed or was stopped ends the MDI run: what was queued behind it
        // counted on it (the measurement after a tool change).
        outcome = (flags & BackEnd::stateError)  ? RunOutcome::Failed
                  : (flags & BackEnd::stateBreak) ? RunOutcome::Stopped
                                                  : RunOutcome::Completed;
        if (!mdiQueue_.empty()) {
            // A queued text starts only on a machine that may take it; a stop condition
            // since it was queued drops the rest of the queue.
            if (outcome == RunOutcome::Completed && host_.IsMachineReady()) {
                const std::string next = mdiQueue_.front();
                mdiQueue_.pop_front();
                LogMessage(LogBufferInfo, "MDI StartMacro() nextCmd queued");
                host_.ExecuteCommandLine(next);
                return true;
            }
            LogMessage(LogBufferInfo, "MDI queue dropped: %s (%zu texts)",
                       outcome == RunOutcome::Completed ? "the machine is not ready" : "the last text did not end",
                       mdiQueue_.size());
            mdiQueue_.clear();
        }
        state_.EndMdi();
        const AxisVector moved = backEnd.GetCurrentPosition() - mdiStartPos_;
        if (moved.Length() > host_.GetPositionTolerance()) state_.MarkMoved();
        host_.RebuildIfOffsetsChanged();
        host_.UpdateOffset(true);
    } else if (flags & BackEnd::stateComplete) {
        switch (host_.GetEndState()) {
        case EndStopped:
            LogMessage(LogBufferInfo, "StopProgram GetCursor=%d", line);
            state_.SetStopped(line);
            break;
        case EndRewound:
            LogMessage(LogBufferInfo, "stateComplete M30 rewind");
            RewindProgram();
            rewound = true;
            break;
        case EndExit:
        case EndSingleStep:
            LogMessage(LogBufferInfo, "EXIT GetCursor=%d", line);
            ++line;
            host_.SelectLine(line);
            state_.SetStopped(line);
            lastStopLine_ = line;
            break;
        default: {
            state_.SetCompleted();
            LogMessage(LogBufferInfo, "stateComplete GetCursor=%d", line);
            const std::int32_t current = host_.GetParserCurrentLine();
            host_.SelectLine(current);
            LogMessage(LogBufferInfo, "stateComplete CurrLineNum=%d", current);
            break;
        }
        }
        outcome = ProgramOutcome(flags);
    } else {
        LogMessage(LogBufferInfo, "StopProgram GetCursor=%d", line);
        state_.SetStopped(line);
        outcome = ProgramOutcome(flags);
    }
    if (!state_.IsRunning()) FinishRun(outcome, rewound);
    return false;
}

RunControl::RunOutcome RunControl::ProgramOutcome(std::uint32_t flags)
{
    if (!host_.IsParserErrorFree() || (flags & BackEnd::stateError)) {
        const std::int32_t code = host_.GetParserErrorCode();
        return IsResumableError(code) && code != ErrorResumeRefused ? RunOutcome::Stopped : RunOutcome::Failed;
    }
    // The machine went idle without its end (a stop), or the interpreter ended stopped.
    if (!(flags & BackEnd::stateComplete) || host_.GetEndState() == EndStopped) return RunOutcome::Stopped;
    if (host_.GetEndState() == EndSingleStep) return RunOutcome::SingleStep;
    return RunOutcome::Completed;
}

void RunControl::FinishRun(RunOutcome outcome, bool rewound)
{
    host_.SetChecked(ElementStart, false);
    host_.SetEnabled(ElementRewind, !rewound);
    const bool mdi = manualMode_ == ManualMdi;
    if (mdi) {
        manualMode_ = ManualNone;
        host_.EndMdiRun(outcome == RunOutcome::Completed);
    } else if (!host_.IsParserErrorFree()) {
        ReportRunError();
    } else {
        host_.SetListMode(ListNormal);
    }
    // Only a run that went to its end says it was completed; a stop or an error says so
    // instead.
    const auto now = Now();
    switch (outcome) {
    case RunOutcome::Completed:
        host_.Print(FormatTimeOfDay("Completed at: %H:%M:%S ", now));
        host_.Print(FormatSpan("Elapsed time: %H:%M:%S ",
                               std::chrono::duration_cast<std::chrono::seconds>(now - runStart_).count()));
        break;
    case RunOutcome::Stopped: {
        std::string text = FormatTimeOfDay("Stopped at: %H:%M:%S ", now);
        if (!mdi) text += FillConversions(Translate("line %d"), {std::to_string(state_.GetStopLine())});
        host_.Print(text);
        break;
    }
    case RunOutcome::Failed: host_.Print(FormatTimeOfDay("Ended by an error at: %H:%M:%S ", now)); break;
    case RunOutcome::SingleStep: break;
    }
    // A part is finished when its program ran to its end (and the file is still what ran).
    if (!mdi && outcome == RunOutcome::Completed && !host_.IsDropFileChanged()) host_.CountFinishedPart();
    if (outcome != RunOutcome::SingleStep) host_.UpdatePartCounter();
    host_.UpdateOffset(true);
    host_.EnableJogging();
    host_.RefreshSurfaceDisplay();
    if (trafficLight_ == LightGreen) trafficLight_ = LightYellow;
    host_.BindCodeListSelection(true);
    host_.CloseNotification();
    // Only a program that ran to its end makes way for the next file of the drop folder
    // (which deletes this one).
    std::string next;
    if (!mdi && outcome == RunOutcome::Completed && host_.TakeNextDropFile(next)) host_.LoadNcFile(next);
}

bool RunControl::IsResumableError(std::int32_t code)
{
    return code == ErrorUserBreak || code == ErrorDoorOpen || code == ErrorArcLost || code == ErrorResumeRefused;
}

void RunControl::ReportRunError()
{
    std::int32_t line = 0, column = 0, length = 0;
    host_.GetParserErrorSpan(line, column, length);
    const std::int32_t code = host_.GetParserErrorCode();
    if (IsResumableError(code)) {
        state_.SetStopped(line);
        host_.SetListMode(ListNormal);
        host_.SelectLine(line);
        host_.Print(FillConversions(Translate("%s line %d"), {GetErrorText(Error_t(code)), std::to_string(line)}));
        lastStopLine_ = line;
        return;
    }
    state_.Clear();
    host_.MarkError(line, column, length);
    host_.SelectLine(line);
    host_.Print(host_.GetParserMessage());
}

void RunControl::RewindProgram()
{
    host_.RewindParser();
    host_.ClearToolPath();
    host_.SetListMode(ListNormal);
    host_.SelectLine(1);
    host_.SetEnabled(ElementRewind, false);
    state_.SetReady();
    rewound_ = true;
    lastStopLine_ = 0;
    host_.UpdateProgress(0, host_.GetLineCount(), 1);
}

void RunControl::UpdateEstop(BackEnd& backEnd)
{
    int s = backEnd.GetEStopState();
    if (s == EStopReady && manualMode_ == ManualHandwheel) s = EStopHandwheel;
    if (s != shownEStop_) {
        if (!host_.IsDemoMode()) host_.ShowEStopState(s);
        if (s != EStopReady && shownEStop_ <= EStopReady) {
            // A stop condition begins: queued MDI texts are dropped.
            mdiQueue_.clear();
            if (s == EStopDoorOpen || s == EStopAlarm) {
                const int phase = host_.GetExecMode();
                // A running program is stopped, in every door mode: the machine switches
                // the outputs off itself as it stops on the door or the alarm. Switched off
                // from here, behind its back, they would leave the module waiting in the cut
                // while a section whose stop is deferred streams on.
                if (state_.IsRunning() && backEnd.IsBusy() && phase != 3 &&
                    (host_.GetSafetyDoorMode() > 0 || s == EStopAlarm)) {
                    LogMessage(LogUserMessage, "***StopProgram Phase=%d", phase);
                    backEnd.Break(false);
                    host_.ShowDeferredStopNotice();
                } else if (!maintenanceMode_) {
                    deferredAction_ = DeferredOutputsOff;
                }
            } else {
                deferredAction_ = DeferredOutputsOff;
            }
        } else if (s == EStopReady && shownEStop_ != EStopReady) {
            deferredAction_ = DeferredRelease;
            if (maintenanceMode_) host_.SetMaintenanceMode(false);
        }
        LogMessage(LogUserError, "UpdateEstop deferred estop=%d", s);
        host_.EnableJogging();
        if (s == EStopReady || s == EStopMaintenance || s == EStopHandwheel || s == EStopDemo) {
            trafficLight_ = LightYellow;
            LogMessage(LogUserMessage, "TrafficLight yellow");
        } else {
            trafficLight_ = LightRed;
            LogMessage(LogUserMessage, "TrafficLight red");
        }
        // The program-state buttons follow the new state.
        shownEStop_ = s;
        state_.Refresh();
    }
    shownEStop_ = s;
    if (deferredAction_ != 0 && manualMode_ == ManualNone) {
        LogMessage(LogUserError, "UpdateEstop AllOutputsOff deferredEstop=%d", deferredAction_);
        if (deferredAction_ == DeferredOutputsOff) {
            backEnd.Break(false);
            host_.AllOutputsOff();
            host_.ClearSpindleAndCoolant();
        }
        host_.EnableJogging();
        if (deferredAction_ == DeferredRelease) host_.RunStartupMacro();
        deferredAction_ = 0;
        host_.UpdateSpindleButtons();
        host_.UpdateCoolantButtons();
    }
    if (deferredAction_ != 0) LogMessage(LogUserInfo, "Defered estop action=%d", manualMode_);
    ApplyTrafficLight(backEnd);
}

void RunControl::SuperviseManualActions(BackEnd& backEnd)
{
    const int doorMode = host_.GetSafetyDoorMode();
    if (shownEStop_ == EStopDoorOpen &&
        (manualMode_ == ManualMove || manualMode_ == ManualHoming || manualMode_ == ManualHandwheel) &&
        (doorMode == 2 || (doorMode == 3 && (manualMode_ == ManualHoming || !backEnd.CheckSafetyState())))) {
        LogMessage(LogUserMessage, "EStatusDoor StopJog()");
        backEnd.StopJog();
    }
    if (manualMode_ == ManualMove && host_.IsDirectMoveActive()) {
        if (!backEnd.IsBusy()) {
            LogMessage(LogUserMessage, "DirectMove reached destination");
            manualMode_ = ManualNone;
            host_.EndDirectMove();
        }
    } else if (manualMode_ == ManualHoming && !backEnd.IsBusy()) {
        LogMessage(LogUserMessage, "Homing completed");
        manualMode_ = ManualNone;
        host_.EnableJogging();
        host_.ClearToolPath();
        host_.EndHoming();
    }
}

void RunControl::ApplyTrafficLight(BackEnd& backEnd)
{
    if (trafficLight_ == trafficLightOutput_) return;
    if (trafficLightOutput_ >= 0) backEnd.ForceOutput(LightOutput(trafficLightOutput_), false);
    backEnd.ForceOutput(LightOutput(trafficLight_), true);
    trafficLightOutput_ = trafficLight_;
}
