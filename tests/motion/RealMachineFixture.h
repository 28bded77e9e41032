#pragma once

#include "machine/CommandWord.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"
#include "machine/WorkCmd.h"
#include "motion/ProgramRunner.h"
#include "motion/RealMachine.h"

#include "SimulationFixture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// The real machine with what the tests need to see of its seams: the calls into motion
// enable and the outputs are counted, and motion enable's timer can be read. The state
// word can be set as the handwheel jog would set it; the safety state machine (`safety`)
// is the test's to set.
class ProbedRealMachine : public RealMachine {
public:
    using RealMachine::RealMachine;
    ~ProbedRealMachine() override { StopThread(); }

    void EndMotion() override
    {
        ++endMotions;
        RealMachine::EndMotion();
    }
    void InternalSetOutput(int signal, bool on, bool force) override
    {
        std::lock_guard lock(mutex);
        outputs.push_back({signal, on, force});
    }
    std::vector<std::tuple<int, bool, bool>> Outputs()
    {
        std::lock_guard lock(mutex);
        return outputs;
    }
    void ClearOutputs()
    {
        std::lock_guard lock(mutex);
        outputs.clear();
    }
    void MarkHandWheelJog() { SetFlags(stateHandWheel | stateBusy); }
    // The end-of-motion timer (worker data: read it while the worker waits).
    std::int32_t NoMotionTime() { return Enable().GetNoMotionTime(); }

    std::atomic<int> endMotions{0};

private:
    std::mutex mutex;
    std::vector<std::tuple<int, bool, bool>> outputs;
};

using MachineScript = ScriptRunnerOf<RealMachine>;

// The real machine on the configuration of the path tests, on RealState, which is the
// active view; its worker runs.
class RealMachineTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        Apply();
        ActiveMachineState = RealState;
        machine = std::make_unique<ProbedRealMachine>(&script);
        ASSERT_TRUE(machine->Start());
    }
    void TearDown() override
    {
        machine.reset();
        StateChange::Init();
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }

    // A program that polls like the interpreter between lines until the test opens the
    // gate (or a stop unwinds it); then it runs `after`.
    void RunUntilGate(std::function<void(RealMachine&)> before = {}, std::function<void(RealMachine&)> after = {})
    {
        gate = false;
        running = false;
        script.body = [this, before, after](RealMachine& m, const std::string*) {
            if (before) before(m);
            running = true;
            while (!gate) {
                m.Poll(m.GetLine());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (after) after(m);
        };
        machine->RunProgram();
        ASSERT_TRUE(WaitUntil([&] { return running.load(); }));
    }
    void WaitForIdle()
    {
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy() && !(machine->GetFlags() & BackEnd::statePause); }));
    }

    std::uint32_t Flags() { return machine->GetFlags(); }

    MachineScript script;
    MessageLines messages;
    std::unique_ptr<ProbedRealMachine> machine;
    std::atomic<bool> gate{false};
    std::atomic<bool> running{false};
};
