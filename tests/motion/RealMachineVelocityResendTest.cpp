// The module waits for the next velocity after an output sent on its own (the driver
// follows it with velocity 0): the real machine must send its velocity again before the
// next motion. Against an emulated Tarvik: an output switched by the machine between two
// moves of the same speed lets the second move run to its end; the same output sent
// behind the machine's back (so that it does not know the module's velocity is 0, as a
// machine that forgot to re-send it would) leaves the module standing, reporting that it
// stopped by itself.

#include "RealMachineLinkFixture.h"

#include "driver/src/ModuleFrames.h"
#include "io/IoMapping.h"

namespace {

constexpr double FeedRate = 10.0; // units/s

} // namespace

class RealMachineVelocityResendTest : public RealMachineLinkTest {
protected:
    // The module's output bit of the mist output.
    static int MistBit()
    {
        const OutputSignal* output = TheIoMapping.GetOutput(SafetySignal::MistCoolantOut);
        const IoModuleBase* module = output->modules[0];
        return module->GetOutputBit(output->pins[0].GetPinNumber() - module->GetFirstPin());
    }
};

TEST_F(RealMachineVelocityResendTest, TheNextMotionAfterAnOutputSentOnItsOwnRuns)
{
    const struct {
        const char* name;
        bool byTheMachine; // else behind its back
        bool reachesTheEnd;
    } cases[] = {
        {"switched by the machine", true, true},
        {"sent behind the machine's back", false, false},
    };
    ASSERT_TRUE(machine->InitInOut());
    const int bit = MistBit();
    ASSERT_GE(bit, 0);
    double start = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three moves of one speed along X; the output goes between the second and third,
        // while the first two still stream.
        runner.body = [&](LinkedRealMachine& m) {
            m.AddLine(Axes({start + 10}), FeedRate, false, nullptr, false);
            m.AddLine(Axes({start + 20}), FeedRate, false, nullptr, false);
            if (c.byTheMachine) {
                m.InternalSetOutput(SafetySignal::MistCoolantOut, true, false);
            } else {
                int32_t ref = 0;
                TheDriver.load()->SetOutput(TheIoMapping.GetPrimaryModule()->GetModuleId(), static_cast<uint8_t>(bit), true, &ref, false);
            }
            m.AddLine(Axes({start + 30}), FeedRate, false, nullptr, false);
            m.EndProgram();
        };
        // The module's report of a stop by itself lasts only until the machine clears its
        // buffer, a poll or two: it is watched on every cycle the module runs, which a
        // sampling test thread kept off a busy processor misses.
        std::atomic<bool> waited{false};
        Emulator().SetCycleObserver([&](std::int64_t, const std::int32_t*, std::uint8_t flags) {
            if (flags & ModuleFlagSelfStop) waited = true;
        });
        machine->RunText("");
        const int32_t end = RoundToInt((start + 30) * CountsPerUnit);
        const bool reached = WaitUntil(
            [&] { return Emulator().GetSnapshot().counters[0] == end && !machine->IsBusy(); }, 2000);
        Emulator().SetCycleObserver(nullptr);
        EXPECT_EQ(reached, c.reachesTheEnd) << "at " << Emulator().GetSnapshot().counters[0] << " of " << end;
        EXPECT_EQ(waited.load(), !c.reachesTheEnd) << "the module reported that it stopped by itself";
        EXPECT_TRUE(Emulator().GetSnapshot().outputs & (1u << bit));
        if (!reached) {
            machine->Break(true);
            ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }, 5000));
        }
        runner.body = nullptr;
        start = machine->GetCurrentPosition()[AxisX];
    }
}
