#pragma once

// Where the loaded NC program stands: nothing loaded, ready to start, running, stopped at
// a line (and whether the machine was moved or another line chosen since), completed, or
// wrapped in an MDI line or macro run. The main window owns one; run control reads it to
// decide what Start means and whether manual controls may be used. Every change is pushed
// at once to the program-state buttons (ProgramStateButtons: the main window's button
// handler), which enable exactly one of Start, Run-from and Stop.
//
// GUI thread only.

#include <cstdint>

// The receiver of the program state: enables the one button group the state names.
class ProgramStateButtons {
public:
    // States of SetProgramState.
    static constexpr int StateStart = 1;   // Start button
    static constexpr int StateStop = 2;    // Stop button
    static constexpr int StateRunFrom = 3; // Run-from button
    static constexpr int StateResume = 4;  // Start button, resuming after a stop

    virtual ~ProgramStateButtons() = default;
    virtual void SetProgramState(int state, bool enable) = 0;
};

class PrgExecState {
public:
    // Bits of the flags word.
    static constexpr std::int32_t Ready = 1;      // loaded, can start from its beginning
    static constexpr std::int32_t Running = 2;    // a program, MDI line or macro executes
    static constexpr std::int32_t Stopped = 4;    // ended by a stop at the stop line; Start resumes
    static constexpr std::int32_t Moved = 8;      // moved by hand or offset changed while stopped
    static constexpr std::int32_t LineChosen = 16; // the operator picked a start line
    static constexpr std::int32_t Completed = 32; // the last run went to its end
    static constexpr std::int32_t Mdi = 128;      // an MDI line or macro runs; the flags are saved

    // Flags 0, then Refresh. The buttons outlive the state.
    explicit PrgExecState(ProgramStateButtons& buttons);

    void SetRunning();
    void SetStopped(std::int32_t line);
    void SetMdi();
    // Restores the saved flags when an MDI run is on; otherwise nothing.
    void EndMdi();
    void SetReady();
    // Ready, the stop line kept.
    void SetLoaded();
    // Adds Moved when stopped; otherwise nothing.
    void MarkMoved();
    // Line chosen (with Stopped) unless something runs.
    void SelectLine();
    void SetCompleted();
    // Flags 0, the stop line kept.
    void Clear();

    bool IsRunning() const { return (flags_ & Running) != 0; }
    bool NeedsRunFromChoice() const { return (flags_ & (Moved | LineChosen)) != 0; }
    bool IsStartable() const { return (flags_ & (Ready | Stopped)) != 0; }
    std::int32_t GetFlags() const { return flags_; }
    std::int32_t GetStopLine() const { return stopLine_; }

    // Pushes the state to the buttons again (the emergency-stop state may have changed).
    void Refresh();

private:
    void Set(std::int32_t flags);

    ProgramStateButtons& buttons_;
    std::int32_t flags_ = 0;
    std::int32_t savedFlags_ = 0;
    std::int32_t stopLine_ = 0;
};
