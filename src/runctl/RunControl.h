#pragma once

// The run-control part of the main window's 40 ms poll and what belongs to it: the end of
// a program or MDI run (operator prompts, queued MDI texts, end states, stops, errors,
// completion messages), the emergency-stop tracker with its deferred actions and the
// traffic light, rewinding the program and reporting a failed run. The window owns one
// RunControl beside its PrgExecState and implements RunControlHost for everything on the
// screen and in the interpreter; the back end is passed to each call (the active one).
//
// GUI thread only. Nothing here waits for the machine: what the poll needs to know it asks
// the back end's state, and commands (Break, Resume, ForceOutput) go to its worker thread,
// which takes them at once.

#include "core/Coordinates.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>

class BackEnd;
class PrgExecState;

// The window side of run control: the code list, the buttons, the status bar, the
// interpreter of the loaded program and the other parts of the window the poll drives.
class RunControlHost {
public:
    virtual ~RunControlHost() = default;

    // The code list (TextDisplay).
    virtual void SelectLine(std::int32_t line) = 0;
    virtual void SetListMode(int mode) = 0;
    virtual void MarkError(std::int32_t line, std::int32_t column, std::int32_t length) = 0;
    virtual std::int32_t GetLineCount() = 0;
    virtual void BindCodeListSelection(bool on) = 0;

    // The on-screen buttons and status icon (GUI_Handler).
    virtual void SetChecked(int id, bool on) = 0;
    virtual void SetEnabled(int id, bool enable) = 0;
    virtual void ShowEStopState(int state) = 0;

    // The interpreter of the loaded program.
    virtual std::int32_t GetEndState() = 0;
    virtual bool IsParserErrorFree() = 0;
    virtual std::int32_t GetParserErrorCode() = 0;
    // The line (global), column and length of the recorded error.
    virtual void GetParserErrorSpan(std::int32_t& line, std::int32_t& column, std::int32_t& length) = 0;
    virtual std::string GetParserMessage() = 0;
    virtual std::int32_t GetParserCurrentLine() = 0;
    // FileParser::Rewind and the run context (0, 0).
    virtual void RewindParser() = 0;
    // The operator prompt of a paused run, modal, with input devices suspended around it;
    // true when answered.
    virtual bool ShowAskDialog() = 0;

    // The operator prompt stands: meanwhile the 40 ms poll refreshes the displays only
    // (the position, the messages, the lamps), so they show the paused machine as it is.
    virtual void SetPromptShown(bool shown) = 0;
    // The 40 ms timer, (re)started after the operator prompt.
    virtual void StartTimer1() = 0;
    // Runs a queued MDI text (a command line of the window).
    virtual void ExecuteCommandLine(const std::string& text) = 0;
    // Whether the machine may take a command line (the emergency stop, door and alarms
    // clear).
    virtual bool IsMachineReady() = 0;
    // Status bar: line progress and time (kind 1 estimated, 2 elapsed, other none).
    virtual void UpdateProgress(std::int32_t line, std::int32_t count, int timeKind) = 0;
    // An operator message.
    virtual void Print(const std::string& text) = 0;
    virtual void ClearToolPath() = 0;

    // Neighbours of the poll in the window: offsets, jog enabling, surface map, part
    // counter, the deferred-stop notice, the start-up macro, outputs and maintenance mode.
    virtual void UpdateOffset(bool force) = 0;
    virtual void RebuildIfOffsetsChanged() = 0;
    virtual void EnableJogging() = 0;
    virtual void RefreshSurfaceDisplay() = 0;
    virtual void UpdatePartCounter() = 0;
    // A program run went to its end (not a stop, an error or an MDI run): one part more
    // on the part counter.
    virtual void CountFinishedPart() = 0;
    virtual void ShowDeferredStopNotice() = 0;
    virtual void CloseNotification() = 0;
    // A stop is in force: a feed hold gives back the override it took (ManualControl).
    virtual void EndFeedHold() = 0;
    virtual void RunStartupMacro() = 0;
    virtual void AllOutputsOff() = 0;
    // Clears M3, M4, M7 and M8 in the active machine state.
    virtual void ClearSpindleAndCoolant() = 0;
    virtual void UpdateSpindleButtons() = 0;
    virtual void UpdateCoolantButtons() = 0;
    virtual void SetMaintenanceMode(bool on) = 0;
    // The end of a manual action: the park and zero toggles and the camera move (a direct
    // move) released; soft limits on after homing when the axes are homed.
    virtual bool IsDirectMoveActive() = 0;
    virtual void EndDirectMove() = 0;
    virtual void EndHoming() = 0;
    // The machine's execution phase (FrontEnd::GetExecMode of the active machine).
    virtual int GetExecMode() = 0;
    // Bit 0 of the general configuration's "DemoMode".
    virtual bool IsDemoMode() = 0;
    // The general setting "SafetyDoorMode".
    virtual int GetSafetyDoorMode() = 0;
    // Half a step of the finest axis: how far an MDI run may end from where it began
    // without counting as a move.
    virtual double GetPositionTolerance() = 0;
    // The next file of the watched drop folder when "WatchFileMode" is 4 (the processed
    // file deleted); false when none.
    virtual bool TakeNextDropFile(std::string& path) = 0;
    // Whether the program that just ran is a file of the drop folder that changed since
    // it was loaded: what ran is not what the file holds, and makes no finished part.
    virtual bool IsDropFileChanged() = 0;
    virtual void LoadNcFile(const std::string& path) = 0;
    // An MDI run (its queue included) has ended, each text to its end (completed) or not
    // (a text failed or was stopped): the MDI window takes lines again and the user-macro
    // buttons follow the selection.
    virtual void EndMdiRun(bool completed) = 0;
    // The run ended at its feed hold to light its torch, beam or jet again
    // (BackEnd::stateRelightRestart): the program goes on at once from the held line (the
    // last stop line), through the resume macro, where the tool stands.
    virtual void GoOnWhereTheToolStands() = 0;
};

class RunControl {
public:
    // The manual-action modes (ManualActionMode).
    static constexpr int ManualNone = 0;
    static constexpr int ManualMove = 1;
    static constexpr int ManualMdi = 2;
    static constexpr int ManualHoming = 3;
    static constexpr int ManualHandwheel = 4;
    // Emergency-stop states (EStopState).
    static constexpr int EStopReady = 0;
    static constexpr int EStopActive = 1;
    static constexpr int EStopDisconnected = 2;
    static constexpr int EStopAlarm = 3;
    static constexpr int EStopSafetyCircuit = 4;
    static constexpr int EStopDoorOpen = 5;
    static constexpr int EStopMaintenance = 6;
    static constexpr int EStopHandwheel = 7;
    static constexpr int EStopLocked = 8;
    static constexpr int EStopDemo = -1;
    // Traffic light (TrafficLight) and its machine outputs.
    static constexpr int LightRed = 0;
    static constexpr int LightYellow = 1;
    static constexpr int LightGreen = 2;
    static constexpr int LightOutputRed = 24;
    static constexpr int LightOutputYellow = 25;
    static constexpr int LightOutputGreen = 26;
    // Deferred e-stop actions.
    static constexpr int DeferredOutputsOff = 1;
    static constexpr int DeferredRelease = -1;
    // Interpreter end states the poll tells apart.
    static constexpr std::int32_t EndStopped = 3;
    static constexpr std::int32_t EndRewound = 4;
    static constexpr std::int32_t EndExit = 5;
    static constexpr std::int32_t EndSingleStep = 6;
    // Errors that leave the program resumable at its line: a stop, the door, a cut ended
    // by a lost arc (or by a hold that kept the torch on), and a resume refused for want of
    // its approach macro (nothing ran).
    static constexpr std::int32_t ErrorUserBreak = -100;
    static constexpr std::int32_t ErrorDoorOpen = -106;
    static constexpr std::int32_t ErrorArcLost = -107;
    static constexpr std::int32_t ErrorResumeRefused = -1108;
    static bool IsResumableError(std::int32_t code);
    // Code-list modes.
    static constexpr int ListNormal = 0;
    static constexpr int ListRunning = 1;
    static constexpr int ListError = 2;
    // GUI element ids the poll switches.
    static constexpr int ElementStart = 1;
    static constexpr int ElementRewind = 6;

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The manual-action mode is the window's (its jog and homing code set it too).
    RunControl(PrgExecState& state, RunControlHost& host, int& manualMode);

    // Step 12 of the poll, while a program runs: follows the line, ends a feed hold once
    // a stop is in force (every end of a run by a stop passes here: the button, the door,
    // the e-stop, a limit, an alarm, an unanswered question), and handles the end of the
    // run once the back end is idle. True when the tick is to end at once (a queued MDI
    // text was started).
    bool PollProgram(BackEnd& backEnd);
    // The end of a run, the back end found idle (line: its cursor). True as above. Only a
    // run that went to its end prints "Completed at" and "Elapsed time"; a stopped one
    // prints "Stopped at" (a program with its line), one ended by an error "Ended by an
    // error at", a single step nothing.
    bool EndOfRun(BackEnd& backEnd, std::int32_t line);
    // The emergency-stop tracker, every tick.
    void UpdateEstop(BackEnd& backEnd);
    // Door supervision of manual moves and the end of direct moves and homing (steps
    // after the e-stop tracker).
    void SuperviseManualActions(BackEnd& backEnd);
    // Back to line 1, ready to start.
    void RewindProgram();
    // How a run with a recorded interpreter error ended.
    void ReportRunError();

    // Start of a program run (StartButton, before the back end is told to run): the run's
    // start time and the green light, whose output is switched at once.
    void BeginProgramRun(BackEnd& backEnd);
    // Start of an MDI run: mode 2, its start position and time, and the state wrapped.
    void BeginMdiRun(const AxisVector& position);
    // A text for when the MDI run ends; the queue is emptied by any stop condition.
    void QueueMdi(const std::string& text) { mdiQueue_.push_back(text); }
    // A stop (the Stop button, the MDI window's stop, the macro stop, feed hold) drops
    // the texts still waiting.
    void ClearMdiQueue() { mdiQueue_.clear(); }

    int GetManualMode() const { return manualMode_; }
    void SetManualMode(int mode) { manualMode_ = mode; }
    int GetShownEStopState() const { return shownEStop_; }
    void SetShownEStopState(int state) { shownEStop_ = state; }
    int GetDeferredAction() const { return deferredAction_; }
    int GetTrafficLight() const { return trafficLight_; }
    int GetTrafficLightOutput() const { return trafficLightOutput_; }
    // The hardware connection writes the outputs again.
    void ResetTrafficLightOutput() { trafficLightOutput_ = -1; }
    bool IsMaintenanceMode() const { return maintenanceMode_; }
    void SetMaintenanceModeFlag(bool on) { maintenanceMode_ = on; }
    std::int32_t GetLastStopLine() const { return lastStopLine_; }
    void SetLastStopLine(std::int32_t line) { lastStopLine_ = line; }
    bool IsRewound() const { return rewound_; }
    void SetRewound(bool rewound) { rewound_ = rewound; }
    const std::deque<std::string>& GetMdiQueue() const { return mdiQueue_; }
    std::chrono::system_clock::time_point GetRunStart() const { return runStart_; }
    // The loaded program's estimated run time, whole seconds; NoEstimate while none is
    // known (nothing loaded, or its preview failed).
    static constexpr std::int64_t NoEstimate = -1;
    void SetEstimatedSeconds(std::int64_t seconds) { estimatedSeconds_ = seconds; }
    std::int64_t GetEstimatedSeconds() const { return estimatedSeconds_; }
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    std::chrono::system_clock::time_point Now() const { return clock_(); }

    // A translated pattern with its %d, %f and %s conversions (digits and a point allowed
    // between) replaced by the values in order and "%%" by a percent sign: a catalog's
    // text is never a printf format.
    static std::string FillConversions(const std::string& pattern, std::initializer_list<std::string> values);
    // "Line %d/%d = %1.2f%% " for count > 0 (translated), else empty.
    static std::string LineProgressText(std::int32_t line, std::int32_t count);
    // A stop waits for the end of an operation that cannot be interrupted (a section the
    // program protects with M53, a macro): what the window says while it waits, in the
    // status line (short) and in the message list; `held`: the machine stands in a feed
    // hold, which only the operator ends. The refusal of an action (the window's close
    // among them) adds when to try again. Translated.
    static std::string PendingStopStatus(bool held);
    static std::string PendingStopText(bool held);
    static std::string PendingStopRefusal(bool held);
    // A translated pattern with %H, %M and %S (two digits at least) filled in.
    static std::string FormatClock(const std::string& pattern, std::int64_t hours, int minutes, int seconds);
    // "Elapsed time: %H:%M:%S " and the like for a span of whole seconds.
    static std::string FormatSpan(const char* english, std::int64_t seconds);
    // "Completed at: %H:%M:%S " with the local time of `when`.
    static std::string FormatTimeOfDay(const char* english, std::chrono::system_clock::time_point when);

private:
    // How a run ended, for its end message.
    enum class RunOutcome { Completed, Stopped, Failed, SingleStep };
    // How the loaded program's run ended, from the back end's flags and the interpreter.
    RunOutcome ProgramOutcome(std::uint32_t flags);
    // The messages and displays after a run ended (program or MDI).
    void FinishRun(RunOutcome outcome, bool rewound);
    void ApplyTrafficLight(BackEnd& backEnd);

    PrgExecState& state_;
    RunControlHost& host_;
    Clock clock_;
    int& manualMode_;
    int shownEStop_ = EStopDemo;
    int deferredAction_ = 0;
    int trafficLight_ = LightRed;
    int trafficLightOutput_ = -1;
    bool maintenanceMode_ = false;
    bool rewound_ = false;
    std::int32_t lastStopLine_ = 0;
    std::deque<std::string> mdiQueue_;
    AxisVector mdiStartPos_;
    std::chrono::system_clock::time_point runStart_;
    std::int64_t estimatedSeconds_ = NoEstimate;
};
