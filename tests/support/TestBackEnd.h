#pragma once

#include "machine/BackEnd.h"
#include "machine/RecordingFrontEnd.h"
#include "machine/WorkCmd.h"
#include "machine/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A machine without hardware, for the tests of everything that operates one: a
// RecordingFrontEnd on its own worker thread behind the BackEnd interface. Commands arrive
// through SendCmd and follow the flag rules of every back end; the worker replies before
// runs, jogs, moves and homing, and takes the commands that come in meanwhile through
// Poll. A program run executes the run body (the interpreter, for the interpreter's
// tests); M0 and M1 pause it until Resume or Break. Jogs go through CalcJogTarget and
// the keep-out stop. Long actions end at once, or, while motion is held, when the test
// releases them or a stop arrives.
//
// Attach a machine-state view (SetMachineState) before jogging or running. Everything a
// test reads from another thread is atomic or under a lock. The destructor ends the
// worker thread and joins it.
class TestBackEnd : public RecordingFrontEnd, public BackEnd, public WorkerThread {
public:
    // One command as the worker took it.
    struct Command {
        std::int32_t type = 0;
        std::int32_t axis = 0;
        std::int32_t axis2 = 0;
        double value = 0.0;
        double value2 = 0.0;
        bool flag = false;
        bool flag2 = false;
        bool flag3 = false;
        AxisVector position;
        bool hasText = false;
        std::string text;
    };

    // The body of a program run, on the worker thread; `text` is null for a run of the
    // loaded program. An Error_t it throws ends the run with that error (a user break is
    // no error of the program).
    using RunBody = std::function<void(TestBackEnd& machine, const std::string* text)>;

    explicit TestBackEnd(int execLevel = ExecLevelSimulated);
    ~TestBackEnd() override;

    // Without a body a run is one long action, held like the others.
    void SetRunBody(RunBody body);
    // While on, runs, jogs, moves and homing go on until Release or a stop.
    void HoldMotion(bool on);
    // Lets the action that is held now end as if its motion were complete.
    void Release();
    // Wait at most 5 s, true when it came: until (GetFlags() & mask) == value; until no
    // run, jog, move or homing goes on.
    bool WaitForFlags(std::uint32_t mask, std::uint32_t value) const;
    bool WaitUntilIdle() const;
    // Waits (at most 5 s) until an action is held; true when one is.
    bool WaitUntilHeld() const;

    std::vector<Command> Commands() const;
    // The error that ended the last run or jog, 0 for none.
    std::int32_t LastError() const { return lastError_; }
    void SetInput(int signal, bool on);

    // BackEnd
    MachineState* GetExecutingView() override { return GetMachineState(); }
    std::int32_t Poll(std::int32_t line) override;
    bool GetInput(int signal) override;
    bool GetOutput(int signal) override;
    void InternalSetOutput(int signal, bool on, bool force) override;
    double GetFeedOverride() override { return feedOverride_; }
    double GetSpindleOverride() override { return spindleOverride_; }
    AxisVector GetCurrentPosition() override { return GetPosition(); }
    std::int32_t GetCursor() override { return GetLine(); }
    int GetEStopState() override { return -1; }

    // FrontEnd: applies the word and pauses on M0 and M1.
    void AddCmd(const CommandWord& word) override;

protected:
    void ThreadLoop() override;

private:
    void Dispatch(WorkCmd& cmd);
    void Note(const WorkCmd& cmd);
    void Run(WorkCmd& cmd);
    void Jog(WorkCmd& cmd);
    void Move(WorkCmd& cmd);
    // Waits while motion is held and not released, taking commands through Poll; a stop
    // throws out of it.
    void Hold();
    // The "motion" of a jog, move or homing: true when it ran to its end, false when a
    // stop ended it (that sets the catch bit and consumes the break).
    bool Motion();

    RunBody runBody_;
    std::atomic<bool> hold_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> acting_{false};
    std::atomic<std::int32_t> lastError_{0};
    std::atomic<double> feedOverride_{100.0};
    std::atomic<double> spindleOverride_{100.0};
    mutable std::mutex mutex_;
    std::vector<Command> commands_;
    std::map<int, bool> inputs_;
    std::map<int, bool> outputs_;
};
