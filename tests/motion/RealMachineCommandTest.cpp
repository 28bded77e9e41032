// Modal commands of a program on the real machine, end to end against an emulated
// Tarvik: the pause of M0, the deferred stop of M53 P0, the dwell and an M word that
// reaches the executing view where its motion ends.

#include "RealMachineLinkFixture.h"

#include <algorithm>
#include <mutex>

namespace {

// Counts of the end points of the moves below (400 counts per unit).
constexpr std::int32_t X5 = 2000;
constexpr std::int32_t X20 = 8000;
// One cycle's step at the planned speed of F600 (1.5 x 10 units/s), in counts.
constexpr std::int32_t CycleStepCounts = 30;

} // namespace

using RealMachineCommandTest = RealMachineLinkTest;

// M0 waits for standstill: the module stands on the end of the move before it with its
// buffer empty; Resume carries on with the rest of the program.
TEST_F(RealMachineCommandTest, M0PausesAtStandstillAndResumes)
{
    ASSERT_TRUE(machine->InitInOut());
    machine->RunText("%\nG1 X5 F600\nM0\nG1 X10\nM30\n");
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }));
    const auto paused = Emulator().GetSnapshot();
    EXPECT_EQ(paused.counters[0], X5);
    EXPECT_EQ(paused.positionsBuffered, 0);
    EXPECT_EQ(paused.flags & RealMachine::StatusMoving, 0u);
    machine->Resume();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy() && (machine->GetFlags() & BackEnd::statePause) == 0; }));
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_EQ(Emulator().GetSnapshot().counters[0], 2 * X5);
}

// A stop while stops are deferred waits for M53 P0, which first lets the machine come to
// a standstill at the end of the move before it and then ends the run with the user
// break.
TEST_F(RealMachineCommandTest, M53P0EndsADeferredStopAfterStandstill)
{
    ASSERT_TRUE(machine->InitInOut());
    std::atomic<bool> gate{false};
    std::atomic<bool> looping{false};
    std::atomic<bool> passed{false};
    std::int32_t counterAtBreak = -1;
    runner.body = [&](LinkedRealMachine& m) {
        // The view has deferral on before any stop can come (the change of M53 P1 reaches
        // it with the stream).
        RealState->SetFlag(DeferredBreakMode);
        CommandWord defer('M', 53);
        defer.subCode = 1;
        m.AddCmd(defer);
        m.AddLine(Axes({20}), 10.0, false, nullptr, false);
        looping = true;
        while (!gate) {
            m.Poll(m.GetLine());
            m.SleepMs(5);
        }
        try {
            m.AddCmd(CommandWord('M', 53));
        } catch (const Error_t&) {
            counterAtBreak = Emulator().GetSnapshot().counters[0];
            throw;
        }
        passed = true;
    };
    machine->RunText("");
    ASSERT_TRUE(WaitUntil([&] { return looping.load(); }));
    machine->Break(false);
    EXPECT_TRUE(machine->GetFlags() & BackEnd::stateDeferredBreak);
    EXPECT_TRUE(machine->IsBusy()) << "the program goes on";
    gate = true;
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_FALSE(passed);
    EXPECT_EQ(runner.lastError, UserBreakError);
    EXPECT_EQ(counterAtBreak, X20) << "the move before M53 P0 ran to its end first";
}

// G4 between two moves: the first runs to its end, the machine stands for the dwell, and
// the second starts from a standstill.
TEST_F(RealMachineCommandTest, G4StopsDwellsAndStartsANewPolyline)
{
    ASSERT_TRUE(machine->InitInOut());
    // Every cycle of the module, as it runs (a test thread that samples can be kept off the
    // processor for longer than the dwell on a busy computer).
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::int32_t>> samples; // module cycle, X counter
    Emulator().SetCycleObserver([&](std::int64_t cycle, const std::int32_t* counters, std::uint8_t) {
        const std::lock_guard lock(mutex);
        samples.emplace_back(cycle, counters[0]);
    });
    ASSERT_TRUE(RunToEnd("%\nG64 G1 X5 F600\nG4 P0.5\nG1 X10\nM30\n"));
    Emulator().SetCycleObserver(nullptr);
    EXPECT_EQ(runner.lastError, 0);
    const auto first = std::find_if(samples.begin(), samples.end(), [](const auto& s) { return s.second == X5; });
    const auto last = std::find_if(samples.begin(), samples.end(), [](const auto& s) { return s.second > X5; });
    ASSERT_NE(first, samples.end());
    ASSERT_NE(last, samples.end());
    const double stood = static_cast<double>((last - 1)->first - first->first) * 0.005;
    EXPECT_GE(stood, 0.45) << "seconds at X5";
    EXPECT_EQ(Emulator().GetSnapshot().counters[0], 2 * X5);
}

// An M word after a move travels with the motion: the executing view gets it when the
// module reaches the move's end, not when the interpreter passes it.
TEST_F(RealMachineCommandTest, AnMWordReachesTheViewWhereItsMotionEnds)
{
    ASSERT_TRUE(machine->InitInOut());
    RealState->ClearFlag(CoolantM7Flag);
    bool earlyFlag = false;
    bool seen = false;
    machine->RunText("%\nG1 X20 F600\nM7\nG1 X25\nM30\n");
    while (machine->IsBusy()) {
        // The flag first, then the counter: X only grows, so a counter read after the flag
        // short of X20 shows the flag was up before X20. Read the other way round, a
        // thread put off between the two reads sees an old counter beside a new flag.
        const bool flag = RealState->TestFlag(CoolantM7Flag);
        const std::int32_t counter = Emulator().GetSnapshot().counters[0];
        // The change is filed at the move's last position, which may lie a step short of
        // X20, and the module reports that reference from the step before on.
        if (flag && counter < X20 - 2 * CycleStepCounts) earlyFlag = true;
        seen = seen || flag;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(runner.lastError, 0);
    EXPECT_TRUE(seen || RealState->TestFlag(CoolantM7Flag));
    EXPECT_FALSE(earlyFlag) << "M7 reached the view before X20";
}
