// The emulated module's motion, driven by scripted frames on a manual clock: the buffer
// drains at 200 positions per second, holds and resumes with its ramps, halts at stop
// masks, limit switches and its e-stop input, switches outputs in step, jogs by handwheel
// and holds a torch at its voltage.

#include "EmulatorFixture.h"

#include "driver/src/LinkEncodings.h"

#include <cmath>

namespace {

constexpr uint16_t HalfSpeed = 32760; // a ramp of 3276 is a tenth of it

class MotionTest : public EmulatorFixture {
protected:
    void SetUp() override
    {
        config_.switches = {
            {0, 1000, true, 3},  // home switch of axis 0: active from 1000 steps up
            {1, 3000, true, 5},  // limit+ of axis 1 at 3000 steps
        };
        Make();
        Rescom();
    }

    // Queues `count` entries moving axis `axis` by `step` each, refNums from `firstRef`,
    // ten to a frame.
    void Stream(int axis, int count, int32_t step, uint16_t firstRef = 1, int32_t from = 0)
    {
        std::vector<CommandRecord> records;
        for (int i = 1; i <= count; ++i) {
            int32_t values[6] = {};
            values[axis] = from + step * i;
            CommandRecord r;
            EncodePositions(r, static_cast<uint16_t>(firstRef + i - 1), values, 2);
            records.push_back(r);
            if (records.size() == 10 || i == count) {
                SendRecords(records);
                records.clear();
            }
        }
    }

    void SendRecords(const std::vector<CommandRecord>& records)
    {
        Frame frame = DataFrame(ack_.NextSequence(), {});
        for (const CommandRecord& r : records) frame.insert(frame.end(), r.bytes, r.bytes + r.Size());
        PutLe16(frame.data() + LinkOffLen, static_cast<uint32_t>(frame.size() - LinkHeaderBytes));
        Deliver(frame);
        Absorb();
    }

    int32_t Counter(int axis) { return emulator_->GetSnapshot().counters[axis]; }
};

TEST_F(MotionTest, AFullBufferDrainsAt200PositionsPerSecondWithItsGaugeFalling)
{
    Send({Velocity(HalfSpeed)});
    Stream(0, 512, 10);
    Poll();
    EXPECT_EQ(report_.bufGauge, 512);

    // One entry per 5 ms cycle: 200 in a second, the gauge falling as they run.
    std::vector<int> gauges;
    for (int second = 0; second < 2; ++second) {
        RunCycles(200);
        Poll();
        gauges.push_back(report_.bufGauge);
        EXPECT_EQ(report_.positions[0], 2000 * (second + 1));
        EXPECT_EQ(report_.refNum, 200 * (second + 1));
        EXPECT_TRUE(report_.flags & ModuleFlagRunning);
    }
    EXPECT_EQ(gauges, std::vector<int>({312, 112}));

    RunCycles(112);
    Poll();
    EXPECT_EQ(report_.bufGauge, 0);
    EXPECT_EQ(report_.positions[0], 5120);
    EXPECT_EQ(report_.refNum, 512);
    RunCycles(1);
    Poll();
    EXPECT_FALSE(report_.flags & ModuleFlagRunning);
    EXPECT_EQ(emulator_->GetMotionCounters().positionsRun, 512u);

    // The 513th entry of a full buffer is refused and the warning bit is set.
    Stream(0, 513, 1, 1000, 5120);
    Poll();
    EXPECT_EQ(report_.bufGauge, 512 | ModuleGaugeWarning);
    EXPECT_EQ(emulator_->GetMotionCounters().positionsRefused, 1u);
    Send({ClearBuffer()});
    Poll();
    EXPECT_EQ(report_.bufGauge, 0);
}

// The buffer running dry while a velocity is in force is an underrun, counted once per
// dry spell; a motion that ends with velocity 0 behind its last entry is none.
TEST_F(MotionTest, ABufferRunningDryInMotionCountsAnUnderrun)
{
    Send({Velocity(HalfSpeed)});
    Stream(0, 20, 10);
    RunCycles(30);
    EXPECT_EQ(emulator_->GetMotionCounters().underruns, 1u) << "dry for ten cycles: one underrun";
    Stream(0, 20, 10, 21, 200);
    Send({Velocity(0)});
    RunCycles(30);
    EXPECT_EQ(emulator_->GetMotionCounters().underruns, 1u) << "ended with velocity 0";
    EXPECT_EQ(emulator_->GetMotionCounters().positionsRun, 40u);
}

TEST_F(MotionTest, FeedOverrideZeroRampsToStandstillKeepsTheBufferAndResumes)
{
    // Half speed, ramp 3276: the rate changes by a tenth of full feed per cycle.
    Send({Acceleration(3276, 8, 0, 0), Velocity(HalfSpeed)});
    Stream(0, 100, 100);
    RunCycles(10);
    ASSERT_EQ(Counter(0), 1000);

    Send({FeedOverride(0)});
    std::vector<int32_t> steps;
    int32_t last = Counter(0);
    for (int i = 0; i < 12; ++i) {
        RunCycles(1);
        steps.push_back(Counter(0) - last);
        last = Counter(0);
    }
    EXPECT_EQ(steps, std::vector<int32_t>({90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0}));
    Poll();
    EXPECT_FALSE(report_.flags & ModuleFlagRunning);
    // Held with entries waiting: the level keeps them and the warning bit holds the stream.
    EXPECT_EQ(report_.bufGauge & 0x7FFF, 86);
    EXPECT_TRUE(report_.bufGauge & ModuleGaugeWarning);

    Send({FeedOverride(1024)});
    steps.clear();
    for (int i = 0; i < 12; ++i) {
        RunCycles(1);
        steps.push_back(Counter(0) - last);
        last = Counter(0);
    }
    EXPECT_EQ(steps, std::vector<int32_t>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100, 100}));
    Poll();
    EXPECT_FALSE(report_.bufGauge & ModuleGaugeWarning);
    RunCycles(200);
    EXPECT_EQ(Counter(0), 10000); // every entry was run, none lost in the hold
}

TEST_F(MotionTest, AStopMaskHaltsAtItsInputAndHoldsUntilTheBufferIsCleared)
{
    // Stop when input 3 (the home switch of axis 0) reads 1.
    Send({StopMasks(1u << 3, 1u << 3, 0)});
    Stream(0, 300, 10);
    RunCycles(150);
    Poll();
    EXPECT_EQ(report_.positions[0], 1000); // the first cycle on the switch
    EXPECT_TRUE(report_.flags & ModuleFlagStopMatched);
    EXPECT_FALSE(report_.flags & ModuleFlagRunning);
    EXPECT_TRUE(report_.inputs[0] & (1u << 3));
    EXPECT_EQ(report_.bufGauge, 200 | ModuleGaugeWarning);

    // The computer's clean-up: masks off, buffer cleared; the module stays where it is.
    Send({StopMasks(0, 0, 0), ClearBuffer()});
    RunCycles(5);
    Poll();
    EXPECT_EQ(report_.bufGauge, 0);
    EXPECT_EQ(report_.flags & (ModuleFlagStopMatched | ModuleFlagRunning), 0);
    EXPECT_EQ(report_.positions[0], 1000);

    // Moving off the switch with the state bit 0 (stop when it releases), as homing does.
    Send({StopMasks(1u << 3, 0, 0)});
    Stream(0, 20, -10, 400, 1000);
    RunCycles(20);
    Poll();
    EXPECT_EQ(report_.positions[0], 990);
    EXPECT_TRUE(report_.flags & ModuleFlagStopMatched);
}

// The test's hold: at its trigger the motion stands where it is and the status goes on
// reporting it under way; released, it goes on from there. Held, the stop masks still halt
// it, and the buffer clear that follows ends the hold.
TEST_F(MotionTest, AHeldMotionStandsReportedUnderWayUntilReleasedAndAStopStillHaltsIt)
{
    emulator_->SetHoldTrigger([](const int32_t* counters) { return counters[0] >= 500; });
    Stream(0, 300, 10);
    RunCycles(100);
    Poll();
    EXPECT_EQ(report_.positions[0], 500);
    EXPECT_EQ(report_.bufGauge, 250);
    EXPECT_TRUE(report_.flags & ModuleFlagRunning);
    EXPECT_TRUE(emulator_->GetSnapshot().motionHeld);
    emulator_->ReleaseHold();
    RunCycles(10);
    Poll();
    EXPECT_EQ(report_.positions[0], 600);
    EXPECT_EQ(report_.bufGauge, 240);

    // Held again, input 7 comes: the stop mask halts the held motion there.
    emulator_->SetHoldTrigger([](const int32_t* counters) { return counters[0] >= 700; });
    Send({StopMasks(1u << 7, 1u << 7, 0)});
    RunCycles(50);
    emulator_->SetInput(7, true);
    RunCycles(2);
    Poll();
    EXPECT_EQ(report_.positions[0], 700);
    EXPECT_TRUE(report_.flags & ModuleFlagStopMatched);
    EXPECT_FALSE(report_.flags & ModuleFlagRunning);
    Send({StopMasks(0, 0, 0), ClearBuffer()});
    EXPECT_FALSE(emulator_->GetSnapshot().motionHeld) << "the clear drops the held motion";
    Stream(0, 10, 10, 400, 700);
    RunCycles(10);
    Poll();
    EXPECT_EQ(report_.positions[0], 800);
}

TEST_F(MotionTest, ALimitSwitchSelectedForEStopEndsTheMoveWithTheEStopRamp)
{
    // Velocity 20000 and an e-stop ramp of 10000: the rate halves each cycle after the match.
    Send({Acceleration(100, 8, 0, 10000), Velocity(20000), StopMasks(0, 1u << 5, 1u << 5)});
    Stream(1, 400, 10);
    RunCycles(400);
    Poll();
    EXPECT_EQ(report_.positions[1], 3005); // on the switch at 3000, half an entry to stop
    EXPECT_TRUE(report_.flags & ModuleFlagStopMatched);
    EXPECT_FALSE(report_.flags & ModuleFlagRunning);
    EXPECT_TRUE(report_.bufGauge & ModuleGaugeWarning);
    EXPECT_EQ(report_.bufGauge & 0x7FFF, 100); // the 301st entry was cut short
}

TEST_F(MotionTest, TheEStopInputHaltsAndIsReportedUntilCleared)
{
    config_.kind = EmulatedKind::Lonvek; // e-stop on input 1
    Make();
    Rescom();
    Stream(0, 100, 10);
    RunCycles(10);
    emulator_->SetInput(1, true);
    RunCycles(10);
    Poll();
    EXPECT_EQ(report_.positions[0], 100);
    EXPECT_TRUE(report_.flags & ModuleFlagEStop);
    emulator_->SetInput(1, false);
    RunCycles(10);
    Poll();
    EXPECT_TRUE(report_.flags & ModuleFlagEStop); // latched until the computer clears
    EXPECT_EQ(report_.positions[0], 100);
    Send({ClearBuffer()});
    Poll();
    EXPECT_FALSE(report_.flags & ModuleFlagEStop);
}

TEST_F(MotionTest, OutputsSwitchInStepAtTheirReferenceNumbers)
{
    Stream(0, 20, 5);
    CommandRecord setOutput;
    EncodeSetOutput(setOutput, 21, 3, true);
    CommandRecord pwm;
    EncodePwm(pwm, 22, 0x8000, 0x200);
    CommandRecord single;
    EncodeUBufOutput(single, 20, true);
    Send({setOutput, pwm, single});
    RunCycles(19);
    ModuleEmulator::Snapshot s = emulator_->GetSnapshot();
    EXPECT_EQ(s.refNum, 19);
    EXPECT_EQ(s.outputs, 0u);
    EXPECT_EQ(s.pwmDuty, 0);
    RunCycles(1);
    s = emulator_->GetSnapshot();
    EXPECT_EQ(s.refNum, 22); // the last entry, then the three records behind it
    EXPECT_EQ(s.outputs, (1u << 3) | (1u << 20));
    EXPECT_EQ(s.pwmDuty, 0x8000);
    EXPECT_EQ(s.pwmAnalogue, 0x200);

    // An output word sent on its own takes effect in the next cycle and keeps bit 20.
    CommandRecord sync;
    EncodeOutputSync(sync, 23, 0x00F0);
    Send({sync, Velocity(0)});
    RunCycles(1);
    s = emulator_->GetSnapshot();
    EXPECT_EQ(s.outputs, 0x00F0u | (1u << 20));
    EXPECT_EQ(s.refNum, 23);
}

// An output command sent on its own is followed by velocity 0 (as the driver sends it):
// the motion then waits for the next velocity. Entries that come without one stand in the
// buffer, and the module reports that it stopped by itself (flag 0x4), until a velocity
// comes (even behind them); entries behind a new velocity run straight on.
TEST_F(MotionTest, AfterACommandSentOnItsOwnTheMotionWaitsForTheNextVelocity)
{
    CommandRecord output;
    EncodeSetOutput(output, 11, 3, true);
    CommandRecord pwm;
    EncodePwm(pwm, 11, 0x4000, 0x100);
    CommandRecord sync;
    EncodeOutputSync(sync, 11, 0x0008);
    const struct {
        const char* name;
        CommandRecord command;
        bool velocityAgain; // the next velocity comes before the entries
    } cases[] = {
        {"output, velocity again", output, true},
        {"output, no velocity", output, false},
        {"PWM, no velocity", pwm, false},
        {"output word, no velocity", sync, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        Rescom();
        Send({Velocity(HalfSpeed)});
        Stream(0, 10, 10);
        Send({c.command});
        Send({Velocity(0)});
        if (c.velocityAgain) Send({Velocity(HalfSpeed)});
        Stream(0, 10, 10, 12, 100);
        RunCycles(30);
        Poll();
        if (c.velocityAgain) {
            EXPECT_EQ(Counter(0), 200);
            EXPECT_EQ(report_.bufGauge, 0);
            EXPECT_FALSE(report_.flags & ModuleFlagSelfStop);
            continue;
        }
        EXPECT_EQ(Counter(0), 100) << "the entries behind velocity 0 ran";
        EXPECT_EQ(report_.bufGauge, 10);
        EXPECT_EQ(report_.flags & (ModuleFlagSelfStop | ModuleFlagRunning), ModuleFlagSelfStop);
        EXPECT_EQ(report_.refNum, 11) << "the command ran in step";

        Send({Velocity(0)});
        RunCycles(5);
        EXPECT_EQ(Counter(0), 100) << "velocity 0 again lets nothing run";
        Send({Velocity(HalfSpeed)});
        RunCycles(11);
        Poll();
        EXPECT_EQ(Counter(0), 200) << "the velocity behind the waiting entries lets them run";
        EXPECT_FALSE(report_.flags & ModuleFlagSelfStop);
        EXPECT_EQ(emulator_->GetSnapshot().velocityWord, HalfSpeed);
    }
}

// A position where the axes stand already needs no velocity: after velocity 0 the host's
// position at the stream's start (as homing sends it before its move's velocity) is taken
// at once, and the module never reports that it stopped by itself for it.
TEST_F(MotionTest, APositionWhereTheAxesStandIsTakenWithoutAVelocity)
{
    Send({Velocity(HalfSpeed)});
    Stream(0, 10, 10);
    Send({Velocity(0)});
    RunCycles(30);
    ASSERT_EQ(Counter(0), 100);

    Stream(0, 1, 0, 11, 100);
    Poll();
    EXPECT_FALSE(report_.flags & ModuleFlagSelfStop);
    RunCycles(2);
    Poll();
    EXPECT_FALSE(report_.flags & ModuleFlagSelfStop);
    EXPECT_EQ(report_.bufGauge, 0);
    EXPECT_EQ(report_.refNum, 11);

    // A position elsewhere still waits for the velocity.
    Stream(0, 1, 10, 12, 100);
    RunCycles(2);
    Poll();
    EXPECT_EQ(report_.flags & (ModuleFlagSelfStop | ModuleFlagRunning), ModuleFlagSelfStop);
    Send({Velocity(HalfSpeed)});
    RunCycles(5);
    EXPECT_EQ(Counter(0), 110);
}

TEST_F(MotionTest, HandwheelJogMovesAtTheGivenVelocityAndStops)
{
    CommandRecord start;
    EncodeHandwheelJog(start, 1 << 29, 5, 16); // half of full speed per cycle of acceleration
    const int32_t steps[6] = {1280, 0, -640, 0, 0, 0}; // 1000 and -500 steps/s at full speed
    CommandRecord targets;
    EncodeHandwheelPositions(targets, 1 << 30, steps, 3);
    Send({start, targets});
    RunCycles(10);
    // 2.5 steps per cycle more each cycle up to 5: 2.5 + 9 x 5 on axis 0, half of it on axis 2.
    EXPECT_EQ(Counter(0), 48);
    EXPECT_EQ(Counter(2), -24);
    Poll();
    EXPECT_TRUE(report_.flags & ModuleFlagRunning);

    CommandRecord stop;
    EncodeHandwheelJog(stop, 0, 0, 0);
    Send({stop});
    RunCycles(5);
    const int32_t stopped = Counter(0);
    EXPECT_EQ(stopped, 50); // 47.5 + 2.5 while slowing down
    RunCycles(5);
    EXPECT_EQ(Counter(0), stopped);
    EXPECT_FALSE(emulator_->GetSnapshot().handwheelActive);
}

TEST_F(MotionTest, TheTorchHeightLoopHoldsTheArcVoltageWithinItsLimits)
{
    // The emulated torch reads 2 V at the surface and 1 V more per 1000 steps of height.
    config_.kind = EmulatedKind::TarvikThc;
    config_.thcVoltsAtSurface = 2.0;
    config_.thcVoltsPerStep = 0.001;
    Make();
    Rescom();
    ThcSettings thc;
    thc.on = true;
    thc.axis = 2;
    thc.factor = 1.0;
    thc.setPointVolts = 3.0;
    thc.secondVolts = 0.02;
    thc.lower = -10000;
    thc.upper = 600;
    thc.velocity = 2000;
    thc.acceleration = 20000;
    const auto send = [&](const ThcSettings& settings) {
        ThcRecord record;
        ASSERT_TRUE(EncodeThcRecord(settings, record));
        CommandRecord r;
        EncodeThc(r, record);
        Send({r});
    };

    // The voltage asks for 1000 steps of height; the upper limit stops the torch at 600.
    send(thc);
    RunCycles(200);
    EXPECT_EQ(Counter(2), 600);

    // Automatic mode holds the voltage found when it starts; switched off, the module
    // keeps that voltage as parameter word 4 (1/409.6 V).
    thc.automatic = true;
    thc.upper = 10000;
    thc.on = false;
    send(thc);
    thc.on = true;
    send(thc);
    RunCycles(100);
    EXPECT_EQ(Counter(2), 600);
    thc.on = false;
    send(thc);
    EXPECT_EQ(emulator_->ParameterWord(4), static_cast<uint32_t>((2.0 + 0.001 * 600) * 409.6));

    // Within wide limits it settles at the set voltage.
    thc.automatic = false;
    thc.on = true;
    send(thc);
    RunCycles(600);
    EXPECT_NEAR(emulator_->GetSnapshot().arcVolts, 3.0, 0.03);
    EXPECT_TRUE(emulator_->GetSnapshot().thcOn);
}

} // namespace
