// A USB pendant's reader thread stores the wheel while the worker reads it for the
// handwheel loop, and another thread starts lubrication pulses while the worker's poll
// counts them down; the GUI reads the wheel words meanwhile.

#include "motion/RealMachine.h"

#include "RealMachineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class WheelProbe : public ProbedRealMachine {
public:
    using ProbedRealMachine::ProbedRealMachine;
    using RealMachine::CountDownLubrication;
    using RealMachine::GetLubeCounter;
    using RealMachine::UpdateHandwheel;
};

} // namespace

TEST_F(RealMachineTest, ThePendantWritesTheWheelWhileTheWorkerReadsIt)
{
    machine.reset();
    machine = std::make_unique<WheelProbe>(&script);
    ASSERT_TRUE(machine->Start());
    TheGeneralConfig.HandwheelType = RealMachine::UsbHandwheel;
    TheGeneralConfig.LubePulsSecs = 0.2;

    constexpr std::uint32_t Writes = 20000;
    std::atomic<bool> done{false};
    std::atomic<bool> ordered{true};
    script.body = [&](RealMachine& m, const std::string*) {
        auto& probe = static_cast<WheelProbe&>(m);
        std::int32_t last = 0;
        while (!done) {
            probe.UpdateHandwheel();
            probe.CountDownLubrication();
            // The pendant only counts up: a word read whole never goes back.
            const std::int32_t count = probe.GetHandWheelValue(0);
            if (count < last || probe.GetLubeCounter() < 0) ordered = false;
            last = count;
            std::this_thread::yield();
        }
    };
    machine->RunProgram();
    std::thread pendant([&] {
        for (std::uint32_t i = 1; i <= Writes; ++i) {
            machine->SetHandWheelPos(i, i, i);
            if (i % 1000 == 0) machine->StartLubrication();
        }
    });
    std::thread gui([&] {
        std::int32_t last = 0;
        while (!done) {
            const std::int32_t count = machine->GetHandWheelValue(0);
            if (count < last) ordered = false;
            last = count;
            std::this_thread::yield();
        }
    });
    pendant.join();
    ASSERT_TRUE(WaitUntil([&] { return machine->GetHandWheelValue(0) == static_cast<std::int32_t>(Writes); }));
    done = true;
    gui.join();
    WaitForIdle();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(machine->GetHandWheelValue(1), static_cast<std::int32_t>(Writes));
    EXPECT_EQ(machine->GetHandWheelValue(2), static_cast<std::int32_t>(Writes));
}
