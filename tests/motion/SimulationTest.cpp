/*
 * Runs short programs, jogs and direct moves on the simulated machine and checks where it ends,
 * how many clock ticks that took and which state flags remain. A test body feeds SetLine, AddLine,
 * AddArc and AddCmd into the Simulation, the clock counts ticks and calls onTick, and the test
 * reads back positions, flags and the interpreter's view in SimState. A tick stands for 10 ms, so
 * lengths and speeds turn into exact tick counts. Runs go on after the starting call returns, so
 * tests wait on flags or hold the clock with HoldFrom until Release. Where a start point matters,
 * a DirectMove comes first, then the wait, then the reset of clock.ticks, so that the setup move
 * is not counted.
 */
#include "motion/Simulation.h"

#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "core/MessageSink.h"
#include "interpreter/InterpreterErrors.h"
#include "io/IoMapping.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"

#include "AssertCapture.h"
#include "SimulationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Builds a command for AddCmd. What the argument means depends on the command: seconds for G4, a
// bit mask of axes for G74, the speed for S, which is passed with -1 as its number.
CommandWord Word(char code, int number, double argument = 0.0)
{
    CommandWord word(code, number);
    word.argument = argument;
    return word;
}

} // namespace

// ---- Pacing -----------------------------------------------------------------------------

TEST_F(SimulationTest, ALineMovesOneTickOfItsFeedAtATimeAndShowsItsLineFromTheFirstTick)
{
    // The samples are taken inside onTick, which sees the position before that tick's motion is
    // applied, so the first sample is the start point and the end point is not among them.
    std::vector<double> xs;
    std::vector<int> cursors;
    clock.onTick = [&] {
        xs.push_back(machine->GetCurrentPosition()[0]);
        cursors.push_back(machine->GetCursor());
    };
    RunAndWait([](Simulation& m, const std::string*) {
        m.SetLine(7);
        m.AddLine(X(100), 25.0, false, nullptr, false);
    });

    // 100 units at 25 units/s take 4 s, which is 400 ticks of 10 ms with 0.25 units each. Sample 0
    // is therefore 0, sample 399 is 99.75, and the end is checked separately after the run.
    ASSERT_EQ(clock.ticks, 400);
    for (int i = 0; i < 400; ++i) {
        EXPECT_DOUBLE_EQ(xs[static_cast<size_t>(i)], 0.25 * i) << "tick " << i;
        EXPECT_EQ(cursors[static_cast<size_t>(i)], 7);
    }
    ExpectNear(machine->GetCurrentPosition(), X(100), 1e-12);
    EXPECT_EQ(SimState->GetCurrLine(), 7);
    ExpectNear(SimState->GetPosition(), X(100), 1e-12);
    // Masking with both bits and comparing with one of them checks two things at once: the run is
    // complete and no error was raised. Many checks below use the same pattern.
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateComplete | BackEnd::stateError), BackEnd::stateComplete);
    EXPECT_EQ(machine->GetFeed(), 0.0);
}

// Motions are timed as one stream, not rounded up to whole ticks one by one. If each line took at
// least one tick, a program of many tiny lines would run far too slowly.
TEST_F(SimulationTest, TheTimeLeftInATickCarriesIntoTheNextMotion)
{
    struct Case {
        const char* name;
        std::function<void(Simulation&)> body;
        int ticks;
    };
    const std::vector<Case> cases = {
        {"ten lines of half a tick", [](Simulation& m) {
             // Each line is 0.05 units at 10 units/s, that is 5 ms or half a tick. Ten of them
             // make 50 ms, so 5 ticks are expected where rounding each one up would give 10.
             for (int i = 1; i <= 10; ++i) m.AddLine(X(0.05 * i), 10.0, false, nullptr, false);
         }, 5},
        {"a dwell of half a second", [](Simulation& m) { m.AddCmd(Word('G', 4, 0.5)); }, 50},
        {"a line ending in half a tick, then half a tick of dwell",
         [](Simulation& m) {
             m.AddLine(X(0.05), 10.0, false, nullptr, false);
             m.AddCmd(Word('G', 4, 0.005));
         }, 2},
        {"a negative dwell", [](Simulation& m) { m.AddCmd(Word('G', 4, -3.0)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine keeps its position from case to case, so it is brought back to the origin
        // first. SimState holds the program's own idea of the position and is set to match, and
        // the tick count is cleared last because the way back uses ticks too.
        machine->DirectMove(AxisVector(), 0.0, 1000.0, true);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        SimState->SetPosition(AxisVector());
        clock.ticks = 0;
        RunAndWait([&](Simulation& m, const std::string*) { c.body(m); });
        EXPECT_EQ(clock.ticks, c.ticks);
    }
}

// A rapid ignores the feed argument, here -1, and takes its time from the axis that needs longest
// at its own MaxVelocity. The other axes are slowed so that the path stays straight.
TEST_F(SimulationTest, ARapidMoveRunsAtTheSpeedOfItsMostDemandingAxis)
{
    TheMachineConfig.Axes[0].MaxVelocity = 50.0;
    TheMachineConfig.Axes[1].MaxVelocity = 20.0;
    double feed = 0.0;
    clock.onTick = [&] { feed = machine->GetFeed(); };
    // GetFeed reports units per minute while AddLine takes units per second, hence the factor 60
    // below: a path of about 100.5 units in 2 s reads as about 3015.
    RunAndWait([](Simulation& m, const std::string*) { m.AddLine(X(100, 10), -1.0, true, nullptr, false); });

    // X needs 2 s at 50 units/s, Y 0.5 s at 20.
    EXPECT_NEAR(feed, std::hypot(100.0, 10.0) / 2.0 * 60.0, 1e-9);
    EXPECT_EQ(clock.ticks, 200);
    ExpectNear(machine->GetCurrentPosition(), X(100, 10), 1e-12);
}

// A move dropped for its shortness must leave no trace at all: no tick, no change of position in
// the machine or in SimState, and no change of the current line, which stays 0 although SetLine(3)
// came before.
TEST_F(SimulationTest, MovesShorterThanTheToleranceChangeNothing)
{
    RunAndWait([](Simulation& m, const std::string*) {
        m.SetLine(3);
        m.AddLine(X(0.0002), 10.0, false, nullptr, false);
        m.AddArc(X(0.0001, 0.0001), Point3D(0.0001, 0, 0), 10.0, 2, false);
    });
    EXPECT_EQ(clock.ticks, 0);
    EXPECT_EQ(SimState->GetCurrLine(), 0);
    // A tolerance of 0.0 demands exact equality, so even a tiny drift from the dropped moves would
    // fail here.
    ExpectNear(machine->GetCurrentPosition(), AxisVector(), 0.0);
    ExpectNear(SimState->GetPosition(), AxisVector(), 0.0);
}

// Without a speed the time for a move would be endless. Such a move raises one assert, takes no
// tick and puts the machine at the target, so the motions after it start from where the program
// expects.
TEST_F(SimulationTest, AMoveWithoutSpeedIsRefusedAtOnceInsteadOfHanging)
{
    struct Case {
        const char* name;
        std::function<void(Simulation&)> body;
        AxisVector end;
        bool arc;
    };
    // The cases build on each other's end positions, so their order matters. The arc leaves the
    // machine at (0, 10), which makes Z the one axis that moves in the rapid to (0, 10, 10).
    const std::vector<Case> cases = {
        {"line at feed 0", [](Simulation& m) { m.AddLine(X(10), 0.0, false, nullptr, false); }, X(10), false},
        {"line at a negative feed", [](Simulation& m) { m.AddLine(X(5, 5), -2.0, false, nullptr, false); },
         X(5, 5), false},
        {"arc at feed 0",
         [](Simulation& m) { m.AddArc(X(0, 10), Point3D(0, 0, 0), 0.0, 2, false); }, X(0, 10), true},
        {"rapid where no moving axis may move", [](Simulation& m) {
             // With its limit at 0, Z cannot move, so the rapid has no usable speed. The changed
             // limit stays in the configuration afterwards, which is why this case stands last.
             TheMachineConfig.Axes[2].MaxVelocity = 0.0;
             m.AddLine(X(0, 10, 10), -1.0, true, nullptr, false);
         }, X(0, 10, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case lets the count be compared with exactly 1, without reports
        // carried over from the case before.
        AssertCapture asserts;
        if (c.arc) {
            // The arcs start on their circle.
            machine->DirectMove(X(10), 0.0, 1000.0, true);
            ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
            SimState->SetPosition(X(10));
        }
        clock.ticks = 0;
        RunAndWait([&](Simulation& m, const std::string*) { c.body(m); });
        EXPECT_EQ(clock.ticks, 0);
        ASSERT_EQ(asserts.Count(), 1u);
        EXPECT_EQ(asserts.Reports()[0].message, "Assert failure");
        ExpectNear(machine->GetCurrentPosition(), c.end, 1e-9);
        // Dividing a length by a speed or time of zero could leave a NaN in the feed, and a NaN
        // would go on into whatever is computed from it.
        EXPECT_FALSE(std::isnan(machine->GetFeed()));
    }
}

// The programmed 20 units/s is scaled by the override, but only up to a ceiling: 140 percent gives
// the full 28 units/s, while 200 percent gives 30 and not 40.
TEST_F(SimulationTest, TheFeedOverrideActsFromTheNextTickWithinItsCeiling)
{
    struct Case {
        double percent;
        double speed; // units/s after the change, at F 20
    };
    for (const Case c : {Case{50.0, 10.0}, Case{200.0, 30.0}, Case{140.0, 28.0}}) {
        SCOPED_TRACE(c.percent);
        // The override outlives a run, so it is put back to 100 before the machine returns to the
        // origin. Otherwise the value of the last case would still apply when the next one begins.
        machine->SetFeedOverride(100.0);
        machine->DirectMove(AxisVector(), 0.0, 1000.0, true);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        SimState->SetPosition(AxisVector());
        std::vector<double> xs;
        clock.onTick = [&] {
            xs.push_back(machine->GetCurrentPosition()[0]);
            // The change comes while the tenth sample is taken. The step from sample 8 to 9 still
            // has the old 0.2 units, and the one from 10 to 11 must have the new length; the step
            // in between is left unchecked.
            if (xs.size() == 10) machine->SetFeedOverride(c.percent);
        };
        clock.ticks = 0;
        RunAndWait([](Simulation& m, const std::string*) { m.AddLine(X(10), 20.0, false, nullptr, false); });
        // The callback refers to xs, which lives only for this pass of the loop. Left in place, it
        // would write to a destroyed vector during the DirectMove of the next pass.
        clock.onTick = nullptr;
        ASSERT_GT(xs.size(), 12u);
        EXPECT_NEAR(xs[9] - xs[8], 0.2, 1e-12);
        EXPECT_NEAR(xs[11] - xs[10], c.speed * 0.01, 1e-12);
    }
}

TEST_F(SimulationTest, AnOverrideOfZeroHoldsTheMotionUntilABreakEndsIt)
{
    clock.realMs = 1;
    clock.onTick = [&] {
        // Five ticks of 0.1 units run before the hold, so the machine has to stand at 0.5.
        if (clock.ticks == 5) machine->SetFeedOverride(0.0);
    };
    runner.body = [](Simulation& m, const std::string*) { m.AddLine(X(10), 10.0, false, nullptr, false); };
    machine->RunProgram();
    // The clock goes on ticking during a hold while the position stays put. The count passing 50
    // shows that the run is waiting inside the motion and neither ended nor stopped looking at the
    // clock.
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 50; }));
    EXPECT_NEAR(machine->GetCurrentPosition()[0], 0.5, 1e-12);
    machine->Break(false);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    // A break sets stateBreak and leaves stateComplete clear, so the two ways in which a run can
    // end are told apart by the flags. The interpreter sees the same event as UserBreakError.
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateComplete), BackEnd::stateBreak);
    EXPECT_EQ(runner.lastError, UserBreakError);
}

// A feed hold that comes between lines (lines shorter than a tick end within the tick in
// which it came): the next line holds where it begins, feed and rapid alike, and none
// jumps to its end; with the override raised the run goes on to its end.
TEST_F(SimulationTest, AnOverrideOfZeroHoldsAMotionThatBeginsUnderIt)
{
    clock.realMs = 1;
    machine->SetFeedOverride(0.0);
    runner.body = [](Simulation& m, const std::string*) {
        // These lines last half a tick each, so several would fit into a single tick. If one of
        // them finished under the hold, the position would no longer be exactly 0 below.
        for (int i = 1; i <= 10; ++i) m.AddLine(X(0.05 * i), 10.0, false, nullptr, false);
        m.AddLine(X(5), -1.0, true, nullptr, false);
    };
    machine->RunProgram();
    // The second condition ends the wait early if the run has wrongly finished, so that the
    // failure shows in the next check with its message and not as a timeout.
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 50 || !machine->IsBusy(); }));
    EXPECT_TRUE(machine->IsBusy()) << "held, not ended";
    ExpectNear(machine->GetCurrentPosition(), AxisVector(), 0.0);

    machine->SetFeedOverride(100.0);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateComplete), BackEnd::stateComplete);
    ExpectNear(machine->GetCurrentPosition(), X(5), 1e-12);
}

// ---- Arcs -------------------------------------------------------------------------------

TEST_F(SimulationTest, AnArcRunsOnItsCircleInTheTimeOfItsLength)
{
    // The arc needs a start point on its circle, here (10, 0) around the origin, in the machine
    // and in SimState alike.
    machine->DirectMove(X(10), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    SimState->SetPosition(X(10));
    clock.ticks = 0;
    double worst = 0.0;
    clock.onTick = [&] {
        const AxisVector p = machine->GetCurrentPosition();
        // Keeps the largest distance from radius 10 over all ticks, which catches a path that
        // leaves the circle halfway even if its end is right.
        worst = std::max(worst, std::fabs(std::hypot(p[0], p[1]) - 10.0));
    };
    RunAndWait([](Simulation& m, const std::string*) {
        m.SetLine(4);
        m.AddArc(X(0, 10), Point3D(0, 0, 0), 10.0, 2, false);
    });
    // A quarter of a circle of radius 10 at 10 units/s: 1.5708 s.
    EXPECT_EQ(clock.ticks, 158);
    EXPECT_LT(worst, 1e-9);
    ExpectNear(machine->GetCurrentPosition(), X(0, 10), 1e-12);
    EXPECT_EQ(SimState->GetCurrLine(), 4);
}

TEST_F(SimulationTest, AnArcFlatterThanTheToleranceRunsAsItsChord)
{
    // Radius 1000, half a unit long: (1 - cos of its sweep) x 1000 is 1.25e-4, below the
    // tolerance; on its circle it would stray 3e-5 from the chord.
    machine->DirectMove(X(10, 5), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    SimState->SetPosition(X(10, 5));
    const double angle = 0.5 / 1000.0;
    // The centre is (10, -995), so the start (10, 5) is the top of the circle and the end lies
    // 0.0005 rad further on, counter-clockwise and towards smaller X.
    const AxisVector end = X(10 - 1000.0 * std::sin(angle), -995 + 1000.0 * std::cos(angle));
    clock.ticks = 0;
    double worst = 0.0;
    clock.onTick = [&] {
        const AxisVector p = machine->GetCurrentPosition();
        // Distance from the chord (10, 5) - end.
        const double dx = end[0] - 10.0;
        const double dy = end[1] - 5.0;
        // The cross product of the vector from the start to the point with the chord, divided by
        // the chord's length, is the distance from the chord. The bound of 1e-12 is far below the
        // 3e-5 that a true arc would give.
        worst = std::max(worst, std::fabs((p[0] - 10.0) * dy - (p[1] - 5.0) * dx) / std::hypot(dx, dy));
    };
    RunAndWait([&](Simulation& m, const std::string*) { m.AddArc(end, Point3D(10, -995, 0), 10.0, 2, false); });
    // Half a unit at 10 units/s is 50 ms, or 5 ticks.
    EXPECT_EQ(clock.ticks, 5);
    EXPECT_LT(worst, 1e-12);
    ExpectNear(machine->GetCurrentPosition(), end, 1e-12);
}

// ---- Pause, resume and break ------------------------------------------------------------

TEST_F(SimulationTest, M0PausesUntilResumeContinuesTheProgram)
{
    runner.body = [](Simulation& m, const std::string*) {
        m.AddCmd(Word('M', 0));
        m.AddLine(X(1), 10.0, false, nullptr, false);
    };
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }));
    // A paused run counts as not busy, so waiting for !IsBusy() would not tell a pause from the
    // end of the run. The tests with a pause therefore wait for statePause and later for
    // stateComplete.
    EXPECT_FALSE(machine->IsBusy());
    EXPECT_EQ(clock.ticks, 0);

    machine->Resume();
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::stateComplete) != 0; }));
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateBusy | BackEnd::statePause | BackEnd::stateBreak), 0u);
    ExpectNear(machine->GetCurrentPosition(), X(1), 1e-12);
}

// The paused program still owns the machine. If a jog or another run got through, the rest of the
// program would continue from a position it does not know of.
TEST_F(SimulationTest, WhilePausedARunJogOrMoveIsIgnoredAndThePauseHolds)
{
    runner.body = [](Simulation& m, const std::string*) {
        m.AddCmd(Word('M', 0));
        m.AddLine(X(1), 10.0, false, nullptr, false);
    };
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }));
    // Each call returns once the paused run's poll has taken it.
    machine->JogAxis(0, true, 5.0, 10.0, false);
    machine->DirectMove(X(50), 0.0, 100.0, true);
    machine->RunText("G0 X2");
    machine->RunProgram();
    EXPECT_EQ(machine->GetFlags() & (BackEnd::statePause | BackEnd::stateBusy), BackEnd::statePause);
    // The runner was entered once, by the first RunProgram. Neither the text nor the second
    // program reached it, and they were not queued for later either.
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(clock.ticks, 0);
    ExpectNear(machine->GetCurrentPosition(), AxisVector(), 0.0);

    machine->Resume();
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::stateComplete) != 0; }));
    ExpectNear(machine->GetCurrentPosition(), X(1), 1e-12);
}

// In the end macro a break is deferred, but it must still get the run out of the pause. No Resume
// is called here, so the move to X 1 can happen only if Break itself released the wait.
TEST_F(SimulationTest, AStopDeferredDuringAPauseInAMacroLetsTheRunGoOnBusy)
{
    // Written by the run and read by the test, which go on at the same time, hence the atomic.
    std::atomic<bool> busyAfterPause{false};
    runner.body = [&](Simulation& m, const std::string*) {
        m.SetExecMode(ExecModeEndMacro);
        m.AddCmd(Word('M', 0));
        busyAfterPause = m.IsBusy();
        m.AddLine(X(1), 10.0, false, nullptr, false);
        m.SetExecMode(ExecModeProgram);
    };
    machine->RunProgram();
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }));
    machine->Break(false);
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::stateComplete) != 0; }));
    EXPECT_TRUE(busyAfterPause);
    // The deferred break does not outlast the run: once the run is complete, neither it nor a
    // plain break is left in the flags.
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateDeferredBreak | BackEnd::stateBusy), 0u);
    ExpectNear(machine->GetCurrentPosition(), X(1), 1e-12);
}

// Covers both places in which a break can find a run: waiting in a pause and in the middle of a
// motion. Both must end with the same flags and the same interpreter error.
TEST_F(SimulationTest, ABreakEndsARunWhetherPausedOrMovingAndTheNextRunClearsIt)
{
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "moving");
        clock.ticks = 0;
        clock.HoldFrom(4);
        // Cleared because the wait below looks for UserBreakError. A value left from the paused
        // case would let the wait for the moving case succeed too early.
        runner.lastError = 0;
        runner.body = [paused](Simulation& m, const std::string*) {
            if (paused) m.AddCmd(Word('M', 1));
            // The moving case gets a target of 50, so a position below 5 proves in both cases that
            // the motion was cut short.
            m.AddLine(X(paused ? 5 : 50), 10.0, false, nullptr, false);
        };
        machine->RunProgram();
        if (paused)
            ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::statePause) != 0; }));
        else
            ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 3; }));
        machine->Break(false);
        // A paused run is not busy: its end shows in the interpreter, unwound by the break.
        ASSERT_TRUE(WaitUntil([&] { return runner.lastError == UserBreakError && !machine->IsBusy(); }));
        const std::uint32_t flags = machine->GetFlags();
        EXPECT_EQ(flags & (BackEnd::stateBreak | BackEnd::stateComplete | BackEnd::statePause |
                           BackEnd::stateError),
                  BackEnd::stateBreak);
        EXPECT_LT(machine->GetCurrentPosition()[0], 5.0);
        clock.Release();
    }
    runner.body = nullptr;
    // The break flag stays after the broken run so that it can be seen; starting the next run is
    // what removes it, and an empty program is enough for that.
    RunAndWait(nullptr);
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateComplete), BackEnd::stateComplete);
}

// Deferred inside a section (M53) and in the stop or end macro; in the start or resume
// macro, which brings the tool to the work, the break takes effect at once.
TEST_F(SimulationTest, ABreakIsOnlyDeferredWhileBreaksAreInhibitedOrTheEndMacroRuns)
{
    struct Case {
        const char* name;
        bool m53;
        int execMode;
        bool deferred;
    };
    for (const Case c : {Case{"M53", true, ExecModeProgram, true}, Case{"start macro", false, ExecModeStartMacro, false},
                         Case{"end macro", false, ExecModeEndMacro, true}}) {
        SCOPED_TRACE(c.name);
        SimState->SetFlag(DeferredBreakMode, c.m53);
        clock.ticks = 0;
        // Held, the run is still under way when the break comes, and has not ended yet
        // (which drops the deferred break) when the flags are read.
        clock.HoldFrom(4);
        runner.body = [&](Simulation& m, const std::string*) {
            m.SetExecMode(c.execMode);
            // The target is relative to the current position, because the cases leave the machine
            // at different places. That gives every case the same 12.5 units at 25 units/s, which
            // is 50 ticks.
            m.AddLine(X(machine->GetCurrentPosition()[0] + 12.5), 25.0, false, nullptr, false);
            m.SetExecMode(ExecModeProgram);
        };
        machine->RunProgram();
        ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 3; }));
        machine->Break(false);
        // Exactly one of the two flags may be set: a deferred break is only remembered, an
        // immediate one ends the run. They are read while the clock is still held, as the end of
        // the run would change them.
        EXPECT_EQ((machine->GetFlags() & BackEnd::stateDeferredBreak) != 0, c.deferred);
        EXPECT_EQ((machine->GetFlags() & BackEnd::stateBreak) != 0, !c.deferred);
        clock.Release();
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        if (c.deferred) {
            // The run went on to its end; the end of the run drops the deferred break.
            EXPECT_EQ(clock.ticks, 50);
            EXPECT_EQ(machine->GetFlags() &
                          (BackEnd::stateComplete | BackEnd::stateDeferredBreak | BackEnd::stateBreak),
                      BackEnd::stateComplete);
        } else {
            EXPECT_LT(clock.ticks, 50) << "the move ended where the break found it";
            EXPECT_EQ(machine->GetFlags() & (BackEnd::stateComplete | BackEnd::stateBreak), BackEnd::stateBreak);
        }
    }
    SimState->ClearFlag(DeferredBreakMode);
}

// A command that arrives during a run is dropped, not queued. The single entry of the runner, the
// 50 ticks and the end at 12.5 together show that neither the text nor the jog added anything.
TEST_F(SimulationTest, ASecondRunWhileBusyIsIgnored)
{
    // Each command finds the run under way.
    clock.HoldFrom(1);
    runner.body = [](Simulation& m, const std::string*) { m.AddLine(X(12.5), 25.0, false, nullptr, false); };
    machine->RunProgram();
    machine->RunText("G0 X1");
    machine->JogAxis(0, true, 1.0, 10.0, false);
    clock.Release();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(clock.ticks, 50);
    ExpectNear(machine->GetCurrentPosition(), X(12.5), 1e-12);
}

TEST_F(SimulationTest, ATextRunHandsTheRunnerACopyOfTheText)
{
    std::string seen;
    bool hadText = false;
    // This run leaves stateComplete set, so the wait for that flag further down relies on RunText
    // having cleared it by the time it returns.
    RunAndWait(nullptr);
    runner.body = [&](Simulation&, const std::string* text) {
        hadText = text != nullptr;
        if (text) seen = *text;
    };
    {
        // The string is gone when this block ends, possibly before the runner gets to it, so the
        // run must not keep a reference to the caller's text.
        std::string text = "G1 X5 F100";
        machine->RunText(text);
    }
    ASSERT_TRUE(WaitUntil([&] { return (machine->GetFlags() & BackEnd::stateComplete) != 0; }));
    EXPECT_TRUE(hadText);
    EXPECT_EQ(seen, "G1 X5 F100");
}

// A run that fails by an error sets stateError and stateComplete together, unlike a break, which
// leaves stateComplete clear.
TEST_F(SimulationTest, AnErrorEndingTheRunIsShownInTheFlags)
{
    RunAndWait([](Simulation&, const std::string*) { throw Error_t(InterpreterError::ArcOutOfRange); });
    EXPECT_EQ(machine->GetFlags() & (BackEnd::stateError | BackEnd::stateComplete),
              BackEnd::stateError | BackEnd::stateComplete);
}

// ---- Modal commands ---------------------------------------------------------------------

TEST_F(SimulationTest, G74PutsTheMaskedAxesAtTheirReferenceAtOnce)
{
    struct Case {
        int mode;
        double expected;
    };
    for (const Case c : {Case{0, 5.0}, Case{1, -1.0}, Case{2, 90.0}, Case{3, 33.0}}) {
        SCOPED_TRACE(c.mode);
        AxisParams& x = TheMachineConfig.Axes[0];
        x.HomeSwitchMode = c.mode;
        x.MinPosition = -1.0;
        x.MaxPosition = 90.0;
        x.HomePosition = 33.0;
        machine->DirectMove(X(5, 6), 0.0, 1000.0, true);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        clock.ticks = 0;
        // Mask: X, and axis 7, which this machine does not have.
        RunAndWait([](Simulation& m, const std::string*) { m.AddCmd(Word('G', 74, 1 + 128)); });
        EXPECT_EQ(clock.ticks, 0);
        ExpectNear(machine->GetCurrentPosition(), X(c.expected, 6), 0.0);
    }
}

TEST_F(SimulationTest, HomingMovesEachAxisInTurnToWhereItsSwitchPutsItAtItsHomingSpeed)
{
    // Z first (order 0: Z, X, Y, A): Z has its switch at the upper end, X at the lower
    // end, Y none (declared at its home position), A is left out of homing all.
    MessageLines messages;
    TheMachineConfig.HomingOrder = 0;
    struct AxisHoming {
        int mode;
        double refVelocity;
        bool excluded;
    };
    const AxisHoming axes[] = {{1, 20.0, false}, {0, 10.0, false}, {2, 25.0, false}, {3, 5.0, true}};
    for (int axis = 0; axis < 4; ++axis) {
        AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
        params.HomeSwitchMode = axes[axis].mode;
        params.RefVelocity = axes[axis].refVelocity;
        params.HomeExclude = axes[axis].excluded;
        params.HomePosition = 7.0;
    }
    machine->DirectMove(Vec(50, 40, 20, 3), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    // The machine must start as not homed, or the check of the flag after the homing would prove
    // nothing.
    ASSERT_FALSE(SimState->TestFlag(HomedFlag));

    std::vector<AxisVector> path;
    clock.onTick = [&] { path.push_back(machine->GetCurrentPosition()); };
    // -1 has every bit set and asks for all axes, whereas the call near the end passes 1 << 2 for
    // Z alone.
    machine->HomeAxes(-1);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    clock.onTick = nullptr;
    ExpectNear(machine->GetCurrentPosition(), Vec(0, 7, 100, 7), 1e-12);
    EXPECT_TRUE(SimState->TestFlag(HomedFlag));
    EXPECT_TRUE(machine->GetOutput(27)) << "machine homed";
    // Z's 80 up at 25/s (320 ticks), then X's 50 down at 20/s (250 ticks): Z reaches its
    // end before X moves; Y and A, declared, never move on the way.
    ASSERT_EQ(path.size(), 320u + 250u);
    // (A tick shows the position at its start.)
    EXPECT_NEAR(path[320][2], 100.0, 1e-9);
    EXPECT_NEAR(path[320][0], 50.0, 1e-9);
    EXPECT_LT(path[321][0], 50.0);
    for (const AxisVector& p : path) {
        EXPECT_EQ(p[1], 40.0);
        EXPECT_EQ(p[3], 3.0);
    }
    // Only the axes that travel to a switch are announced, in the order in which they move.
    EXPECT_EQ(messages.Lines(), (std::vector<std::string>{"Homing axis Z", "Homing axis X"}));

    // One axis alone moves that axis; the machine stays homed.
    machine->DirectMove(Vec(50, 40, 20, 3), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    machine->HomeAxes(1 << 2);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    ExpectNear(machine->GetCurrentPosition(), Vec(50, 40, 100, 3), 1e-12);
}

// The homed flag may be set only by a homing that went through for all its axes. One that is
// stopped, or that meets an axis it cannot home, must leave the flag clear.
TEST_F(SimulationTest, AHomingThatIsStoppedOrRefusedLeavesTheMachineNotHomed)
{
    MessageLines messages;
    for (int axis = 0; axis < 4; ++axis) {
        AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
        params.HomeSwitchMode = 1;
        params.RefVelocity = 10.0;
    }
    // Stopped on the way.
    machine->DirectMove(Vec(50, 40, 20, 3), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    clock.ticks = 0;
    // Ten ticks at 10 units/s cover about 1 unit, so Z, which starts at 20, cannot have reached
    // its lower end when the stop arrives.
    clock.HoldFrom(10);
    machine->HomeAxes(-1);
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks >= 10; }));
    machine->StopJog();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    clock.Release();
    EXPECT_FALSE(SimState->TestFlag(HomedFlag));
    EXPECT_GT(machine->GetCurrentPosition()[2], 0.0) << "it stopped on the way";

    // An axis of an unknown switch mode is refused: not homed, and told.
    TheMachineConfig.Axes[0].HomeSwitchMode = 9;
    machine->HomeAxes(-1);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_FALSE(SimState->TestFlag(HomedFlag));
    EXPECT_TRUE(messages.Has("Homing axis X refused: unknown home switch mode 9", MessageLines::Whole));
}

// The spindle's speed is signed: positive after M3, negative after M4 and 0 after M5. The tool's
// highest speed limits its size in both directions.
TEST_F(SimulationTest, TheSpindleFollowsSAndM3M4M5WithinTheToolsHighestSpeed)
{
    RunAndWait([](Simulation& m, const std::string*) {
        m.AddCmd(Word('S', -1, 1000));
        m.AddCmd(Word('M', 3));
    });
    EXPECT_EQ(machine->GetSpindleSpeed(), 1000.0);
    EXPECT_TRUE(SimState->TestFlag(SpindleCwFlag));

    machine->SetMaxRpm(800.0);
    machine->SetSpindleOverride(150.0);
    EXPECT_EQ(machine->GetSpindleOverride(), 80.0); // 1000 x 80 % = the tool's 800
    RunAndWait([](Simulation& m, const std::string*) {
        m.AddCmd(Word('S', -1, 1200));
        m.AddCmd(Word('M', 4));
    });
    // 1200 at 80 percent would be 960, so the tool's limit of 800 cuts in once more. The override
    // itself is left at 80.
    EXPECT_EQ(machine->GetSpindleSpeed(), -800.0);
    EXPECT_EQ(machine->GetSpindleOverride(), 80.0);
    RunAndWait([](Simulation& m, const std::string*) { m.AddCmd(Word('M', 5)); });
    EXPECT_EQ(machine->GetSpindleSpeed(), 0.0);
}

// WaitIdle copies the position reached by the machine into SimState, where the interpreter reads
// it. SetMotionStart stores the point and the tag, and its second argument shows up as the letter
// variable G.
TEST_F(SimulationTest, WaitIdleAndMotionStartWriteTheView)
{
    machine->DirectMove(X(12, 3, 4), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    machine->WaitIdle();
    ExpectNear(SimState->GetPosition(), X(12, 3, 4), 1e-12);
    machine->SetMotionStart(Point3D(1, 2, 3), 2, 9);
    EXPECT_EQ(SimState->GetMotionStart().y, 2.0);
    EXPECT_EQ(SimState->GetMotionTag(), 9);
    EXPECT_EQ(SimState->GetLetterVar('G'), 2.0);
}

// ---- Jog and direct move ----------------------------------------------------------------

TEST_F(SimulationTest, ADirectMoveLiftsToTheSafeHeightUnlessToldNotTo)
{
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        machine->DirectMove(AxisVector(), 0.0, 1000.0, true);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        std::vector<AxisVector> path;
        clock.onTick = [&] { path.push_back(machine->GetCurrentPosition()); };
        machine->SetLine(5);
        machine->DirectMove(X(100, 0, 10), 50.0, 100.0, direct);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        clock.onTick = nullptr;
        // SetLine(5) came before, so this shows that a direct move clears the cursor and does not
        // pass for a line of the program.
        EXPECT_EQ(machine->GetCursor(), 0);
        ExpectNear(machine->GetCurrentPosition(), X(100, 0, 10), 1e-12);
        double highest = 0.0;
        for (const AxisVector& p : path) highest = std::max(highest, p[2]);
        if (direct) {
            // The path is about 100.5 units long, so 100 ticks are not enough and a 101st is
            // begun.
            EXPECT_EQ(path.size(), 101u); // |(100, 0, 10)| at 100 units/s
            EXPECT_LE(highest, 10.0);
        } else {
            EXPECT_GT(highest, 49.0);
            // Up and down at Z's 50 units/s, across at the safe height at 100.
            EXPECT_EQ(path.size(), 100u + 100u + 80u);
        }
    }
}

TEST_F(SimulationTest, AJogMovesOneStepOrUntilStopped)
{
    machine->JogAxis(1, true, 2.5, 25.0, false);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    ExpectNear(machine->GetCurrentPosition(), X(0, 2.5), 1e-12);
    EXPECT_EQ(clock.ticks, 10);

    // The first jog has already used 10 ticks and the count is not reset, so holding from tick 21
    // gives the second jog some 10 ticks to move in.
    clock.HoldFrom(21);
    // A step of 0.0 means no fixed length: the jog goes on until StopJog.
    machine->JogTwoAxes(0, true, 1, true, 0.0, 10.0, false);
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 20; }));
    machine->StopJog();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    clock.Release();
    const AxisVector p = machine->GetCurrentPosition();
    EXPECT_GT(p[0], 0.0);
    EXPECT_LT(p[0], 50.0);
    // Y started from the 2.5 of the first jog. Both axes must have covered the same distance,
    // wherever the stop caught them.
    EXPECT_NEAR(p[1] - 2.5, p[0], 1e-9);
    EXPECT_EQ(machine->GetCurrentFeed(), 0.0);
}

// ---- Direct queries ---------------------------------------------------------------------

// No pin is simulated: an input reads as a pin of 0 would, that is its invert flag in the
// mapping tables, and the emergency stop never reads active.
TEST_F(SimulationTest, InputsReadTheirInvertFlagAndMissingSignalsReadOff)
{
    // The third argument is the invert flag. Two user inputs that differ in it show that the
    // reading follows the flag and not the pin.
    ASSERT_TRUE(TheIoMapping.AssignInput(120, IoPin(IoPin::LogicNet, 3), true, "door closed"));
    ASSERT_TRUE(TheIoMapping.AssignInput(121, IoPin(IoPin::LogicNet, 4), false, "clamp"));
    struct Case {
        const char* what;
        int signal;
        bool reads;
    };
    for (const Case c : {
             Case{"emergency stop, inverted by default", 1, false},
             Case{"air pressure OK, inverted by default", 8, true},
             Case{"tool length probe, not inverted", 4, false},
             Case{"user input, inverted", 120, true},
             Case{"user input, not inverted", 121, false},
             Case{"user input that does not exist", 130, false},
             Case{"below the signal numbers", -1, false},
             Case{"above the signal numbers", NumSignals, false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(machine->GetInput(c.signal), c.reads);
    }

    // The flag is read anew at every call: a change in the tables shows at once.
    ASSERT_TRUE(TheIoMapping.AssignInput(4, IoPin(), true, ""));
    EXPECT_TRUE(machine->GetInput(4));
    TheIoMapping.UnassignInput(120);
    // The input was inverted and read as on a moment ago. Once it is unassigned it must read off,
    // so a missing signal is not treated as an inverted 0.
    EXPECT_FALSE(machine->GetInput(120));
    // The emergency stop stays off whatever its flag says.
    ASSERT_TRUE(TheIoMapping.AssignInput(1, IoPin(), false, ""));
    EXPECT_FALSE(machine->GetInput(1));
}

// The output states live in the mapping tables, where the I/O panel reads them; a signal
// that does not exist is neither created nor read as on.
TEST_F(SimulationTest, OutputsKeepTheirStateInTheMappingTables)
{
    EXPECT_FALSE(machine->GetOutput(12));
    machine->SetOutput(12, true);
    EXPECT_TRUE(machine->GetOutput(12));
    // Looks into the table directly, because GetOutput on the machine alone could be satisfied by
    // a private copy of the state that nobody else sees.
    EXPECT_TRUE(TheIoMapping.GetOutput(12)->isOn);
    machine->SetOutput(12, false);
    EXPECT_FALSE(machine->GetOutput(12));
    EXPECT_FALSE(TheIoMapping.GetOutput(12)->isOn);
    // A forced output (the coolant toggled during a run) lands in the same table.
    machine->ForceOutput(8, true);
    EXPECT_TRUE(machine->GetOutput(8));
    machine->ForceOutput(8, false);
    EXPECT_FALSE(machine->GetOutput(8));

    const IoPin lamp(IoPin::LogicNet, 5);
    ASSERT_TRUE(TheIoMapping.AssignOutput(150, lamp, "lamp"));
    machine->SetOutput(150, true);
    EXPECT_TRUE(machine->GetOutput(150));
    // A user output goes with its last pin, and its state with it.
    TheIoMapping.UnassignOutput(150, lamp);
    EXPECT_FALSE(machine->GetOutput(150));

    // 150 has just lost its pin, the others never had an entry or lie outside the signal numbers.
    // Setting them must do nothing, and the null pointer shows that no entry was made on the way.
    for (const int missing : {150, 1500, -1, NumSignals}) {
        SCOPED_TRACE(missing);
        machine->SetOutput(missing, true);
        EXPECT_FALSE(machine->GetOutput(missing));
        EXPECT_EQ(TheIoMapping.GetOutput(missing), nullptr);
    }
}

TEST_F(SimulationTest, TheMachineHasNoEmergencyStopAndIsAlwaysAvailable)
{
    EXPECT_EQ(machine->GetEStopState(), -1);
    EXPECT_EQ(machine->GetExecLevel(), ExecLevelSimulated);
    EXPECT_TRUE(machine->IsAvailable(0));
}

// ---- Knife, distorting transformations and the keep-out box ------------------------------

TEST_F(SimulationTest, TheKnifeTurnsTheShortWayAndFollowsTheArcTangent)
{
    TheGeneralConfig.MachineType = MachineTypeKnifeCutter;
    SetAxis(5, 360.0, 1000.0, -100000.0, 100000.0, 90.0);
    TheMachineConfig.CheckLimits();
    SetTangentialTool(true);
    std::vector<double> cs;
    clock.onTick = [&] { cs.push_back(machine->GetCurrentPosition()[5]); };

    // From C 0 to C 350 the knife turns 10 degrees backwards.
    RunAndWait([](Simulation& m, const std::string*) {
        m.AddLine(WithAxis(X(10), 5, 350.0), -1.0, true, nullptr, true);
    });
    ASSERT_FALSE(cs.empty());
    // The turn runs from 0 down to -10, so no sample may be positive. Only after the motion is the
    // angle given as the programmed 350, which is the same direction.
    for (double c : cs) EXPECT_LE(c, 0.0);
    EXPECT_EQ(machine->GetCurrentPosition()[5], 350.0);

    // A counter-clockwise quarter from (10, 0): the knife stands at the tangent, 90
    // degrees ahead of the point's angle.
    cs.clear();
    std::vector<AxisVector> points;
    clock.onTick = [&] { points.push_back(machine->GetCurrentPosition()); };
    RunAndWait([](Simulation& m, const std::string*) {
        m.WaitIdle();
        m.AddArc(X(0, 10), Point3D(0, 0, 0), 10.0, 2, false);
    });
    ASSERT_GT(points.size(), 2u);
    for (const AxisVector& p : points) {
        const double angle = std::atan2(p[1], p[0]) * RadToDeg;
        // This holds from the first sample on: at (10, 0) the point's angle is 0 and the knife
        // already stands at 90, not at the 350 left by the rapid.
        EXPECT_NEAR(p[5], angle + 90.0, 1e-6);
    }

    // Not in the XY plane: refused as the interpreter's error.
    RunAndWait([](Simulation& m, const std::string*) {
        // The plane argument is 0 here, while the arcs in the XY plane pass 2.
        m.AddArc(X(0, 10, 10), Point3D(0, 10, 0), 10.0, 0, false);
    });
    EXPECT_EQ(runner.lastError, InterpreterError::KnifeArcNotXY);
    EXPECT_NE(machine->GetFlags() & BackEnd::stateError, 0u);
    SetTangentialTool(false);
}

// Stretching X by 2 turns the circle of radius 10 into an ellipse with half axes 20 and 10. That
// is no longer an arc, so it is run as many short straight pieces.
TEST_F(SimulationTest, UnderUnequalScalingAnArcRunsInPiecesOfOneTickOnItsImage)
{
    SimState->SetCurrTransNum(1);
    ASSERT_TRUE(SimState->GetCurrentTransformation().SetScaling(2.0, 1.0, 1.0, Point3D()));
    ASSERT_TRUE(SimState->GetCurrentTransformation().IsDistortedOrMapped());
    machine->DirectMove(X(20), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    // WaitIdle brings the machine's position back through the transformation, so X 20 on the
    // machine becomes X 10 in the program, the point where the arc has to start.
    machine->WaitIdle();
    ExpectNear(SimState->GetPosition(), X(10), 1e-9);
    clock.ticks = 0;
    double worst = 0.0;
    clock.onTick = [&] {
        const AxisVector p = machine->GetCurrentPosition();
        // Dividing by the half axes maps the ellipse onto the unit circle, so the distance from 1
        // measures how far a point strays. The bound is looser than for a true arc because the
        // pieces are chords.
        worst = std::max(worst, std::fabs(std::hypot(p[0] / 20.0, p[1] / 10.0) - 1.0));
    };
    RunAndWait([](Simulation& m, const std::string*) { m.AddArc(X(0, 10), Point3D(0, 0, 0), 10.0, 2, false); });
    EXPECT_LT(worst, 1e-3);
    // The image, a quarter of an ellipse of 20 by 10, is 24.2 units long at 10 units/s.
    EXPECT_GE(clock.ticks, 235);
    EXPECT_LE(clock.ticks, 250);
    ExpectNear(machine->GetCurrentPosition(), X(0, 10), 1e-9);
    EXPECT_EQ(machine->GetFlags() & BackEnd::stateError, 0u);
}

// Z starts at 60 and is jogged downwards. The jog must be refused before the first tick, leaving
// the machine where it is, and the operator must learn why.
TEST_F(SimulationTest, AJogIntoTheKeepoutBoxFromItsBorderIsToldToTheOperator)
{
    SetKeepout();
    MessageLines messages;
    machine->DirectMove(X(20, 30, 60), 0.0, 1000.0, true);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    clock.ticks = 0;
    machine->JogAxis(2, false, 5.0, 10.0, false);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    EXPECT_EQ(clock.ticks, 0);
    ExpectNear(machine->GetCurrentPosition(), X(20, 30, 60), 1e-12);
    // The message may arrive after the machine has gone idle, so the test waits for one line
    // before it looks at the text.
    ASSERT_EQ(messages.WaitLines(1).size(), 1u);
    EXPECT_EQ(messages.Lines()[0], "Collision with ATC keepout area");

    // A stopped jog says nothing.
    clock.HoldFrom(6);
    machine->JogAxis(0, true, 0.0, 10.0, false);
    ASSERT_TRUE(WaitUntil([&] { return clock.ticks > 5; }));
    machine->StopJog();
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    clock.Release();
    // Still the one line from the refused jog: ending a jog by StopJog is normal and must not be
    // reported as a collision.
    EXPECT_EQ(messages.Lines().size(), 1u);
}
