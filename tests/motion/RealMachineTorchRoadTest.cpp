// The torch machines' own road on the emulated module, with their shipped sets: the laser
// engraver's beam and the plasma cutter's torch burn where they stand.
//
// A stop or a program's end puts the tool out before anything moves: a torch or a beam
// lifted while it burns cuts on as it goes (the laser lifts too when no tool is in, #920
// 0). What is read is the module: the cycle at which it carried out the tool's output off
// and the first cycle at which Z rose.

#include "ShippedSetLinkFixture.h"

#include "motion/ToolAtStandstill.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

class RealMachineTorchRoadTest : public ShippedSetLinkTest {
protected:
    void SetUp() override
    {
        ShippedSetLinkTest::SetUp();
        toolBit_ = OutputBit(GetParam().tools.front());
        zMotor_ = TheAxisAssignment.GetSlaveMotor(AxisZ);
        // The module's cycle, and Z's counter at every cycle.
        Emulator().SetCycleObserver([this](int64_t now, const int32_t* counters, uint8_t) {
            cycle_ = now;
            const int32_t z = counters[zMotor_];
            if (watching_ && z > zFrom_ + ZRiseCounts && zUpAt_ < 0) zUpAt_ = now;
            zNow_ = z;
        });
        SetRecordWatcher([this](const DecodedCommand& record) {
            if (!watching_) return;
            const bool off = (record.code == LinkCmd::OutputSync && ((record.word[0] >> toolBit_) & 1u) == 0) ||
                             ((record.code == LinkCmd::SetOutput || record.code == LinkCmd::UBufOutput) &&
                              record.output == toolBit_ && record.state == 0);
            if (off && offAt_ < 0) offAt_ = cycle_.load();
        });
    }
    // From now on: when the tool went off and when Z rose.
    void Watch()
    {
        zFrom_ = zNow_.load();
        watching_ = true;
    }

    // Z rose by more than a few counts (the torch's height control moves it by less).
    static constexpr int32_t ZRiseCounts = 400;
    int toolBit_ = 0;
    int zMotor_ = 0;
    std::atomic<int64_t> cycle_{0};
    std::atomic<int32_t> zNow_{0};
    std::atomic<int32_t> zFrom_{0};
    std::atomic<bool> watching_{false};
    std::atomic<int64_t> offAt_{-1};
    std::atomic<int64_t> zUpAt_{-1};
};

TEST_P(RealMachineTorchRoadTest, AStopPutsTheToolOutBeforeTheLift)
{
    MessageLines messages;
    ASSERT_NO_FATAL_FAILURE(Cut());
    Watch();
    machine->Break(false);
    ASSERT_TRUE(EndsAsTheWindowEndsIt()) << Told();
    Counters end;
    ASSERT_TRUE(StandsStill(end));
    ExpectToolOff();
    ASSERT_GE(offAt_.load(), 0) << "the tool's output went off at the module";
    ASSERT_GE(zUpAt_.load(), 0) << "the stop lifted the tool";
    EXPECT_LE(offAt_.load(), zUpAt_.load()) << "lifted while the tool burned";
}

TEST_P(RealMachineTorchRoadTest, AProgramsEndPutsTheToolOutBeforeTheLift)
{
    MessageLines messages;
    // The cut's M5 left out: the end macro puts the tool out.
    std::string program = GetParam().program;
    program.erase(program.rfind("M5\n"));
    machine->RunText(std::string("%\nG17 G21 G90\n") + program + "M30\n");
    ASSERT_TRUE(WaitUntil([&] { return ModuleOutput(GetParam().tools.front()); }, 30000)) << Told();
    Watch();
    ASSERT_TRUE(WaitManualIdle(60000)) << Told();
    EXPECT_EQ(runner.lastError.load(), 0) << Told();
    ExpectToolOff();
    ASSERT_GE(offAt_.load(), 0) << "the tool's output went off at the module";
    ASSERT_GE(zUpAt_.load(), 0) << "the end lifted the tool";
    EXPECT_LE(offAt_.load(), zUpAt_.load()) << "lifted while the tool burned";
}

// The laser without a tool in (#920 0: its end and stop lift Z, as for a mill without a
// tool), and the plasma cutter.
INSTANTIATE_TEST_SUITE_P(
    Sets, RealMachineTorchRoadTest,
    ::testing::Values(SetCut{"Laser engraver", "T0 M6\nG0 Z-10\nS500 M3\nG1 X300 F1200\nM5\n", 1200,
                             {SafetySignal::SpindleForwardOut}, true, false, true},
                      Cuts[6]),
    [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });

// A torch or a beam at a standstill the operator ends burns one spot: held in its cut by
// Pause, or waiting at M0, once the module has stood with it on for the cut's pierce delay
// (#926: 0.5 s for the plasma cutter's first cut, none for the laser's beam) the tool goes
// off at the module and the run stays held or waiting, the operator told in the tool's own
// words. Going on lights it again where the head stands, through the set's resume macro
// (the laser's beam before the head moves on, the plasma torch by its probe and pierce),
// and the cut goes on to its end. In a feed hold the run ends at the held line to do so
// (the motion queued in the module cannot wait for a pierce), and goes on from there as
// the window starts it again.
class RealMachineTorchStandstillTest : public RealMachineTorchRoadTest {
protected:
    void SetUp() override
    {
        RealMachineTorchRoadTest::SetUp();
        // The cycle at which the cut's axes X and Y last moved (the torch's height control
        // moves Z meanwhile), at which the tool went off and on again, and X then.
        xMotor_ = TheAxisAssignment.GetSlaveMotor(AxisX);
        yMotor_ = TheAxisAssignment.GetSlaveMotor(AxisY);
        Emulator().SetCycleObserver([this](int64_t now, const int32_t* counters, uint8_t) {
            cycle_ = now;
            const std::pair<int32_t, int32_t> xy{counters[xMotor_], counters[yMotor_]};
            if (xy != lastXy_) stillSince_ = now;
            lastXy_ = xy;
            xNow_ = counters[xMotor_];
        });
        SetRecordWatcher([this](const DecodedCommand& record) {
            const bool sync = record.code == LinkCmd::OutputSync;
            const bool single = record.code == LinkCmd::SetOutput || record.code == LinkCmd::UBufOutput;
            const bool off = (sync && ((record.word[0] >> toolBit_) & 1u) == 0) ||
                             (single && record.output == toolBit_ && record.state == 0);
            const bool on = (sync && ((record.word[0] >> toolBit_) & 1u) != 0) ||
                            (single && record.output == toolBit_ && record.state != 0);
            if (off && offAt_ < 0 && watching_ && seenOn_) offAt_ = cycle_.load();
            if (on && !seenOn_) seenOn_ = true;
            else if (on && offAt_ >= 0 && onAt_ < 0) {
                onAt_ = cycle_.load();
                xAtOn_ = xNow_.load();
            }
        });
        LoadTheProgram(cutProgram_);
    }
    double PierceDelay() const { return GetParam().plasma ? 0.5 : 0.0; }
    // The tool went off at the module while it stood, after its pierce delay (the module's
    // last steps of its ramp down come cycles apart and each starts the delay anew: a beam
    // without a delay may go off within those last steps).
    void ExpectPutOutAfterItsPierceDelay(const std::vector<std::string>& told, bool hold)
    {
        ASSERT_TRUE(WaitUntil([&] { return offAt_.load() >= 0; }, 30000)) << "the tool went off" << Told();
        const double stood = static_cast<double>(offAt_ - stillSince_) * 0.005;
        if (PierceDelay() > 0.0) {
            EXPECT_GE(stood, PierceDelay() - 0.005) << "the tool stayed on for its pierce delay";
        }
        ASSERT_TRUE(WaitUntil([&] { return !ModuleOutput(GetParam().tools.front()); }, 30000));
        EXPECT_NE(machine->GetFlags() & BackEnd::stateToolOut, 0u);
        EXPECT_NE(std::find(told.begin(), told.end(), ToolOutText(hold)), told.end()) << Told();
        for (const std::string& line : told) EXPECT_EQ(line.find(" arc"), std::string::npos) << line;
    }
    // Lit again where the head stood, and the cut went on to its end.
    void ExpectLitAgainWhereItStood(int32_t x)
    {
        ASSERT_TRUE(WaitManualIdle(60000)) << Told();
        EXPECT_EQ(runner.lastError.load(), 0) << Told();
        ASSERT_GE(onAt_.load(), 0) << "the tool came on again";
        EXPECT_NEAR(xAtOn_.load(), x, 2) << "the tool was lit again where the head stood";
        EXPECT_NEAR(PositionOf(ModuleCounters())[AxisX], 300.0, 0.01) << "the cut went on to its end";
        ExpectToolOff();
    }

    // The set's cut: on to X 300 with the tool lit, at F1200.
    std::string cutProgram_ = GetParam().program;
    int xMotor_ = 0;
    int yMotor_ = 0;
    std::pair<int32_t, int32_t> lastXy_{};
    std::atomic<int64_t> stillSince_{0};
    std::atomic<int64_t> onAt_{-1};
    // The tool's output went on at the module (the cut's own M3).
    std::atomic<bool> seenOn_{false};
    std::atomic<int32_t> xNow_{0};
    std::atomic<int32_t> xAtOn_{0};
};

TEST_P(RealMachineTorchStandstillTest, AHoldPutsTheToolOutAndTheResumeLightsItWhereTheHeadStands)
{
    MessageLines messages;
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil(
        [&] { return PositionOf(ModuleCounters())[AxisX] > 20.0 && ModuleOutput(GetParam().tools.front()); }, 30000))
        << Told();
    Watch();
    holding_ = true;
    machine->SetFeedOverride(0.0);
    Counters held;
    ASSERT_TRUE(StandsStill(held));
    ASSERT_NO_FATAL_FAILURE(ExpectPutOutAfterItsPierceDelay(messages.Lines(), true));
    EXPECT_TRUE(machine->IsBusy()) << "the run stays held";

    // Resumed: the run ends at the held line, nothing lifted, to be started again there.
    machine->SetFeedOverride(100.0);
    ASSERT_TRUE(WaitManualIdle(30000)) << Told();
    EXPECT_NE(machine->GetFlags() & BackEnd::stateRelightRestart, 0u);
    EXPECT_EQ(runner.lastError.load(), UserBreakError);
    Counters ended;
    ASSERT_TRUE(StandsStill(ended));
    for (const int axis : {AxisX, AxisY, AxisZ})
        EXPECT_NEAR(PositionOf(ended)[axis], PositionOf(held)[axis], 0.01) << "axis " << axis << ": moved";
    EXPECT_FALSE(ModuleOutput(GetParam().tools.front()));

    // As the window goes on: from the held line, at once where the tool stands (#2 1).
    const int line = machine->GetCursor();
    ASSERT_GT(line, 0);
    RealState->SetVar(2, 1.0);
    RunFromLine(line);
    ExpectLitAgainWhereItStood(held[static_cast<size_t>(xMotor_)]);
}

// M0 in the cut, the tool lit: the question stands, the tool goes out after its pierce
// delay; the operator's OK lights it again where the head stands before the cut goes on.
TEST_P(RealMachineTorchStandstillTest, AWaitAtM0PutsTheToolOutAndGoingOnLightsItWhereTheHeadStands)
{
    MessageLines messages;
    cutProgram_.insert(cutProgram_.find("G1 X300"), "G1 X100 F1200\nM0\n");
    LoadTheProgram(cutProgram_);
    Watch();
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }, 30000)) << Told();
    Counters waiting;
    ASSERT_TRUE(StandsStill(waiting));
    ASSERT_NO_FATAL_FAILURE(ExpectPutOutAfterItsPierceDelay(messages.Lines(), false));
    EXPECT_NE(machine->GetFlags() & BackEnd::statePause, 0u) << "the program still waits";
    machine->Resume();
    ExpectLitAgainWhereItStood(waiting[static_cast<size_t>(xMotor_)]);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineTorchStandstillTest, ::testing::Values(Cuts[5], Cuts[6]),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });
