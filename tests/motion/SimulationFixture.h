#pragma once

#include "core/Error_t.h"
#include "core/MessageSink.h"
#include "io/IoMapping.h"
#include "machine/MachineState.h"
#include "motion/ProgramRunner.h"
#include "motion/Simulation.h"
#include "motion/TickClock.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"
#include "TickHold.h"
#include "LateWake.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A clock that counts the ticks and lets the test look at the machine at each one. It
// sleeps `realMs` of real time per tick (0: none). A test that acts while a motion runs
// holds the motion from a tick on (HoldFrom): from there each tick waits for a command to
// the worker (TickHold.h), until the test releases the hold.
class CountingClock : public TickClock {
public:
    void Sleep(int) override
    {
        ++ticks;
        if (onTick) onTick();
        if (worker && hold.IsOn() && ticks >= holdFrom) hold.Wait(*worker);
        if (realMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(realMs));
    }
    // Counted from the tick count as it stands when the motion reaches it.
    void HoldFrom(int tick)
    {
        holdFrom = tick;
        hold.Hold();
    }
    void Release() { hold.Release(); }

    std::atomic<int> ticks{0};
    std::atomic<int> realMs{0};
    // Runs on the worker thread at every tick; set it before the motion starts.
    std::function<void()> onTick;
    // The machine whose commands end a hold; set with the machine, before it starts.
    const WorkerThread* worker = nullptr;

private:
    std::atomic<int> holdFrom{0};
    TickHold hold;
};

// Waits in steps of 1 ms until the condition holds, at most `ms` steps; true when it held.
template <typename Condition>
bool WaitUntil(Condition condition, int ms = 5000)
{
    for (int i = 0; i < ms; ++i) {
        if (condition()) {
            WakeLate();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The operator messages, as the main window's list would show them.
class MessageLines : public MessageSink {
public:
    MessageLines() { TheMessageList = this; }
    ~MessageLines() { TheMessageList = nullptr; }
    void AddLine(const std::string& text) override
    {
        std::lock_guard lock(mutex);
        lines.push_back(text);
    }
    void Clear() override {}
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
    // Whether a line holds the text: anywhere in it, as the whole line, or at its start.
    enum Match { Within, Whole, Start };
    bool Has(const std::string& text, Match match = Within)
    {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            switch (match) {
            case Whole: return line == text;
            case Start: return line.rfind(text, 0) == 0;
            case Within: break;
            }
            return line.find(text) != std::string::npos;
        });
    }
    // The lines once at least `count` have come (a machine may tell an error after it has
    // gone idle).
    std::vector<std::string> WaitLines(std::size_t count)
    {
        WaitUntil([&] { return Lines().size() >= count; });
        return Lines();
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// The interpreter of the tests: the body drives the machine's FrontEnd operations on the
// worker thread as a program would. Like the interpreter, it catches the errors of the run
// and tells whether one (other than a stop) ended it. The texts of text runs are kept.
template <typename Machine>
class ScriptRunnerOf : public ProgramRunner {
public:
    using Body = std::function<void(Machine& machine, const std::string* text)>;

    RunEnd Run(FrontEnd& machine, const std::string* text) override
    {
        runs++;
        if (text) {
            std::lock_guard lock(mutex);
            texts.push_back(*text);
        }
        try {
            if (body) body(static_cast<Machine&>(machine), text);
        } catch (const Error_t& e) {
            lastError = e.GetCode();
            return e.GetCode() == UserBreakError ? RunEnd::Stopped : RunEnd::Error;
        }
        return RunEnd::Normal;
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(mutex);
        return texts;
    }
    Body body;
    std::atomic<int> runs{0};
    std::atomic<int> lastError{0};

private:
    std::mutex mutex;
    std::vector<std::string> texts;
};
using ScriptRunner = ScriptRunnerOf<Simulation>;

// Makes the machine the active back end, whose signals the conditions of a program read,
// for the scope.
class ActiveMachineScope {
public:
    explicit ActiveMachineScope(BackEnd* machine) { ActiveBackEnd = machine; }
    ~ActiveMachineScope() { ActiveBackEnd = nullptr; }
    ActiveMachineScope(const ActiveMachineScope&) = delete;
    ActiveMachineScope& operator=(const ActiveMachineScope&) = delete;
};

// The simulated machine on the fresh configuration of the geometry tests (X, Y, Z, A;
// position tolerance 0.0005), running on its worker thread with the simulated view, which
// is the active one. The I/O mapping tables hold the standard signals only.
class SimulationTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        ResetIoMapping();
        Apply();
        ActiveMachineState = SimState;
        machine = std::make_unique<Simulation>(&runner, &clock);
        clock.worker = machine.get();
        machine->SetMachineState(SimState);
        ASSERT_TRUE(machine->Start());
    }
    void TearDown() override
    {
        machine.reset();
        ActiveMachineState = RealState;
        ResetIoMapping();
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }

    // The tables as at program load: no modules, the standard signals.
    static void ResetIoMapping()
    {
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }

    // Runs the body as a program and waits for its end.
    void RunAndWait(ScriptRunner::Body body)
    {
        runner.body = std::move(body);
        machine->RunProgram();
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    }

    static AxisVector X(double x, double y = 0.0, double z = 0.0) { return Vec(x, y, z); }

    CountingClock clock;
    ScriptRunner runner;
    std::unique_ptr<Simulation> machine;
};
