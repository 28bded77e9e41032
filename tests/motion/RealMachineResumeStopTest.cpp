// A Stop while the resume macro brings the tool back to the line a program goes on from,
// on every shipped set against the emulated module: the set's cut is stopped (its stop
// macro runs), then resumed from its line with the approach (the resume macro moves across
// to the line's start, switches the tool on, plunges or pierces). The module is held in the
// move across; the Stop comes there, directly or after a Pause. The macro ends where it
// stands: nothing moves on toward the work, no tool goes on, no torch pierces after the
// Stop, and the run ends stopped (its stop macro may lift, never lower).

#include "ShippedSetLinkFixture.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace {

// How far the resume variables put the line's start from where the stopped run left the
// tool, along X; the module is held halfway.
constexpr double AcrossMm = 10.0;

} // namespace

class RealMachineResumeStopTest : public ShippedSetLinkTest {
protected:
    void SetUp() override
    {
        ShippedSetLinkTest::SetUp();
        for (const int signal : GetParam().tools) toolBits_.push_back(OutputBit(signal));
        // Every tool output switched on at the module after the Stop (that was off then).
        SetRecordWatcher([this](const DecodedCommand& record) {
            if (!stopped_) return;
            for (const int bit : toolBits_) {
                const bool on = (record.code == LinkCmd::OutputSync && ((record.word[0] >> bit) & 1u) != 0) ||
                                ((record.code == LinkCmd::SetOutput || record.code == LinkCmd::UBufOutput) &&
                                 record.output == bit && record.state != 0);
                if (on && !((onAtStop_.load() >> bit) & 1u)) ++toolOnAfterStop_;
            }
            if (GetParam().pwm && record.code == LinkCmd::Pwm && record.word[0] != 0 && !pwmAtStop_) ++toolOnAfterStop_;
            if (record.code == LinkCmd::FeedOverride && record.word[0] == 0) feedHeld_ = true;
        });
        LoadTheProgram(GetParam().program);
    }

    // The cut, stopped in the middle; the line it stopped at.
    int CutAndStop()
    {
        machine->RunProgram();
        const SetCut& cut = GetParam();
        EXPECT_TRUE(WaitUntil(
            [&] {
                return PositionOf(ModuleCounters())[AxisX] > 20.0 &&
                       std::all_of(cut.tools.begin(), cut.tools.end(), [&](int s) { return ModuleOutput(s); });
            },
            30000))
            << Told();
        machine->Break(false);
        EXPECT_TRUE(EndsAsTheWindowEndsIt()) << Told();
        EXPECT_EQ(runner.lastError.load(), UserBreakError) << Told();
        return runner.lastErrorLine.load();
    }
    // A resume from `line` with the approach: the line's start is AcrossMm along X from
    // where the tool was stopped, at its height; the module holds halfway across.
    void ResumeAndHoldAcross(int line, Counters& held)
    {
        AxisVector start = mainParser.GetLastPosition();
        start[AxisX] += AcrossMm;
        MachineState& state = *RealState;
        state.SetVar(2, 0.0);
        for (int axis = 0; axis < NumAxes; ++axis) state.SetVar(3 + axis, start[axis]);
        state.SetVar(12, state.GetZLiftWithinLimits());
        const int motor = TheAxisAssignment.GetSlaveMotor(AxisX);
        const double counts = 4.0 * TheMachineConfig.Axes[AxisX].Resolution;
        const double halfway = (PositionOf(ModuleCounters())[AxisX] + AcrossMm / 2.0) * counts;
        Emulator().SetHoldTrigger([motor, halfway](const int32_t* counters) { return counters[motor] >= halfway; });
        RunFromLine(line);
        ASSERT_TRUE(WaitUntil([&] { return ModuleCounters()[static_cast<size_t>(motor)] >= halfway; }, 30000))
            << "the resume macro moves across" << Told();
        ASSERT_EQ(machine->GetExecMode(), ExecModeStartMacro);
        held = ModuleCounters();
        acrossFeed_ = std::max(GetParam().feed, RealState->GetLetterVar('F'));
        const auto snapshot = Emulator().GetSnapshot();
        onAtStop_ = snapshot.outputs;
        pwmAtStop_ = snapshot.pwmDuty != 0;
    }
    // The Stop (after a Pause when asked) and the run's end; the module released from the
    // test's hold once the Stop was taken.
    void StopInTheResume(bool pauseFirst, Counters& held)
    {
        const int line = CutAndStop();
        ASSERT_GT(line, 0);
        ASSERT_NO_FATAL_FAILURE(ResumeAndHoldAcross(line, held));
        if (pauseFirst) {
            holding_ = true;
            machine->SetFeedOverride(0.0);
        }
        stopped_ = true;
        machine->Break(false);
        // Released once the stop (or the Pause) has taken hold of the module, which then
        // ramps down where it stands.
        ASSERT_TRUE(WaitUntil([&] { return feedHeld_.load(); }, 30000)) << "the stop took no hold of the module";
        Emulator().ReleaseHold();
        ASSERT_TRUE(EndsAsTheWindowEndsIt()) << "the stopped resume ends" << Told();
    }
    // Nothing toward the work after the Stop: the cut's axes stand where they were held,
    // Z went no lower, no tool came on, and the run ended stopped with the tool off.
    void ExpectEndedWhereItStood(const Counters& held)
    {
        Counters end;
        ASSERT_TRUE(StandsStill(end));
        AxisVector moved = PositionOf(end) - PositionOf(held);
        const double zMoved = moved[AxisZ];
        moved[AxisZ] = 0.0;
        EXPECT_LE(moved.Length(), StoppingDistance(acrossFeed_)) << "moved on toward the line";
        EXPECT_GE(zMoved, -0.01) << "went down toward the work";
        EXPECT_EQ(toolOnAfterStop_.load(), 0) << "a tool went on after the Stop";
        EXPECT_EQ(runner.lastError.load(), UserBreakError) << Told();
        ExpectToolOff();
    }

    // The feed of the move across (the resume's, or the cut's when higher).
    double acrossFeed_ = 0.0;
    std::vector<int> toolBits_;
    // The module's outputs and PWM when the Stop came (the foam cutter's wire is on then).
    std::atomic<std::uint32_t> onAtStop_{0};
    std::atomic<bool> pwmAtStop_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<int> toolOnAfterStop_{0};
    // The module was given the feed override 0 since the Stop.
    std::atomic<bool> feedHeld_{false};
};

TEST_P(RealMachineResumeStopTest, AStopInTheResumeMacroEndsItWhereItStands)
{
    Counters held;
    ASSERT_NO_FATAL_FAILURE(StopInTheResume(false, held));
    ExpectEndedWhereItStood(held);
}

TEST_P(RealMachineResumeStopTest, AStopAfterAPauseInTheResumeMacroEndsItWhereItStands)
{
    Counters held;
    ASSERT_NO_FATAL_FAILURE(StopInTheResume(true, held));
    ExpectEndedWhereItStood(held);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealMachineResumeStopTest, ::testing::ValuesIn(Cuts),
                         [](const ::testing::TestParamInfo<SetCut>& info) { return std::to_string(info.index); });
