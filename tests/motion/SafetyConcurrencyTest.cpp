// The safety state machine between the machine's worker and the GUI thread: the worker
// steps it and moves the door state while the GUI switches maintenance mode and asks for
// the e-stop state, the safety status and the door query, as its 40 ms poll does.

#include "motion/MotionEnable.h"
#include "motion/SafetyHost.h"
#include "motion/SafetyStateMachine.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "io/IoModule.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

// Inputs and outputs in atomics: the worker writes outputs, both threads read.
class AtomicHost : public SafetyHost {
public:
    bool GetInput(int signal) override { return inputs[static_cast<size_t>(signal)].load(); }
    bool GetOutput(int signal) override { return outputs[static_cast<size_t>(signal)].load(); }
    void InternalSetOutput(int signal, bool on, bool) override
    {
        if (!IsWorkerThread()) ++foreignWrites;
        outputs[static_cast<size_t>(signal)].store(on);
    }
    void SetOutput(int signal, bool on) override
    {
        ++commands;
        outputs[static_cast<size_t>(signal)].store(on);
    }
    bool IsWorkerThread() const override { return std::this_thread::get_id() == worker.load(); }
    bool ClearBuffer(ModuleId) override
    {
        ++clears;
        return true;
    }
    void DoPollIo(bool) override {}
    void WaitBrakeDelay(double) override {}
    void SleepMs(int) override {}
    std::int32_t Poll(std::int32_t) override { return 0; }
    MachineState* GetExecutingView() override { return nullptr; }

    std::array<std::atomic<bool>, 100> inputs{};
    std::array<std::atomic<bool>, 100> outputs{};
    std::atomic<std::thread::id> worker{};
    std::atomic<int> commands{0};
    std::atomic<int> clears{0};
    std::atomic<int> foreignWrites{0}; // written at once by a thread other than the worker
};

TEST(SafetyConcurrencyTest, GuiQueriesAndMaintenanceSwitchDuringTheWorkersSteps)
{
    TheGeneralConfig = GeneralConfig();
    // Quiet: the maintenance switch logs every change.
    const int32_t logLevel = LogLevel.exchange(0);
    TheGeneralConfig.SafetyDoorMode = 2;
    TheGeneralConfig.HomeAfterStop = 1;
    AtomicHost host;
    SafetyPlc safety;
    MotionEnable enable(safety, host);
    const std::unique_ptr<IoModuleBase> module = CreatePinModel(KindTarvik);
    safety.SetMode(SafetyPlc::ModeOperative);

    constexpr int Steps = 20000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        host.worker.store(std::this_thread::get_id());
        const uint32_t statuses[] = {0x1, 0x1, 0x4, 0x0, 0x0, 0x0};
        const uint32_t doors[] = {SafetyPlc::DoorActive, SafetyPlc::DoorReady, SafetyPlc::DoorLocked};
        for (int step = 0; step < Steps; ++step) {
            host.inputs[SafetySignal::DoorOpen1In].store(step % 7 == 0);
            safety.Update(host, module.get(), 0, statuses[step % 6]);
            safety.SetDoorState(doors[step % 3]);
        }
        done.store(true);
    });

    int takenStalls = 0;
    bool maintenance = false;
    while (!done.load()) {
        maintenance = !maintenance;
        enable.SetMaintenanceMode(maintenance);
        const int state = safety.GetEStopState(host);
        EXPECT_GE(state, SafetyPlc::EStopClear);
        EXPECT_LE(state, SafetyPlc::EStopLocked);
        (void)enable.GetSafetyStatus();
        (void)enable.CheckSafetyState();
        if (safety.TakeStallFlag()) ++takenStalls;
    }
    worker.join();

    // The worker's changes of the state word never undid the GUI's switch.
    EXPECT_EQ(safety.TestFlag(SafetyPlc::FlagMaintenance), maintenance);
    EXPECT_TRUE(safety.IsOperative());
    EXPECT_GT(host.clears.load(), 0);
    // Stalls were reported to the GUI thread, which sent the output as a command.
    EXPECT_GT(host.commands.load() + takenStalls, 0);
    EXPECT_EQ(host.foreignWrites.load(), 0);
    TheGeneralConfig = GeneralConfig();
    LogLevel = logLevel;
}

} // namespace
