// The safety state machine against an emulated module: the motion state through a real
// e-stop, the stall flag, the door transitions of the poll, the brake, the redundant
// safety circuit's start-up test and faults, and the e-stop state with its error codes.

#include "SafetyTestHost.h"

#include "core/GeneralConfig.h"
#include "machine/MachineState.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace SafetySignal;

// Drives the safety state machine by setting inputs on the emulated module and polling, then
// compares the state, the host's records and the outputs as the module has them. Tests that need
// an exact status word skip the poll and hand the word to Update themselves. Most checks are
// tables of cases run in one loop on one fixture, so state, flags, inputs and settings carry over
// from case to case. Each loop therefore sets what its cases depend on before it acts. The
// circuit's start-up test is different: its rows are consecutive steps of one run, and their order
// matters.
class SafetyStateMachineTest : public SafetyOnWire {
protected:
    // The default argument lets the test framework construct the fixture without arguments; a
    // derived fixture passes false for a module that must not stop by itself.
    explicit SafetyStateMachineTest(bool moduleStops = true) : SafetyOnWire(moduleStops) {}

    // Polls until the motion state is `state` (at most `limit` polls); the states passed.
    std::vector<uint32_t> PollUntil(uint32_t state, int limit = 400)
    {
        // Runs of the same state collapse into one entry. The starting state is recorded too if
        // the first poll still finds it, so an expected list without it also demands that the
        // first poll makes the change.
        std::vector<uint32_t> seen;
        // The state is tested before polling: a target already reached gives an empty list and no
        // poll. Running into the limit is not reported here; the list then lacks the target at its
        // end, and the caller's comparison fails.
        for (int i = 0; i < limit && safety_.GetState() != state; ++i) {
            Poll();
            if (seen.empty() || seen.back() != safety_.GetState()) seen.push_back(safety_.GetState());
        }
        return seen;
    }
    // Queues `count` positions, one step on X each, so that the module moves; a velocity
    // goes first, as before every motion (the outputs written before leave the module at
    // velocity 0, waiting for the next). The module holds the motion ten steps in, still
    // under way, so that the test's polls find it moving however late they come.
    void StartMotion(int count)
    {
        // One step is four counts, as in the positions queued below, so the hold comes at 40
        // counts. With 400 positions the last target is 1600 counts, which leaves motion pending;
        // a count of ten or less would leave none.
        tarvik_.Emulator().SetHoldTrigger([](const int32_t* counters) { return counters[0] >= 10 * 4; });
        int32_t ref = 0;
        int32_t fill = 0;
        CorvaDriver& driver = computer_.Driver();
        // A failed ASSERT returns from this helper only, which is why it has to be void; the
        // calling test goes on and fails at its own checks.
        ASSERT_TRUE(driver.SetAcceleration(module_->GetModuleId(), 1000.0, 100.0, 0.01, 2000.0, 0.0));
        ASSERT_TRUE(driver.SetVelocity(module_->GetModuleId(), 50.0));
        for (int i = 1; i <= count; ++i) {
            // Targets are absolute counts, not increments: i = 1 gives 4, i = 400 gives 1600. Y
            // and Z stay at 0.
            const int32_t values[3] = {i * 4, 0, 0};
            ASSERT_TRUE(computer_.Driver().SendPositions(module_->GetModuleId(), values, 3, &ref, &fill));
        }
    }
};

TEST_F(SafetyStateMachineTest, AnEStopWhileMovingHaltsClearsTheBufferOnceAndReturnsToIdle)
{
    // The stall flag checked at the end depends on this setting: with 0, a stop during motion
    // raises none, as the table of the next test shows.
    TheGeneralConfig.HomeAfterStop = 1;
    StartMotion(400);
    // The list has no idle entry, so the very first poll must already find the module moving.
    EXPECT_EQ(PollUntil(SafetyPlc::StateMoving), std::vector<uint32_t>{SafetyPlc::StateMoving});

    SetInput(EStopIn, true);
    EXPECT_EQ(PollUntil(SafetyPlc::StateHalting), std::vector<uint32_t>{SafetyPlc::StateHalting});
    // Halting while the stop is pressed, however long; the buffer is kept.
    Poll(10);
    EXPECT_EQ(safety_.GetState(), SafetyPlc::StateHalting);
    EXPECT_EQ(host_.bufferClears, 0);
    EXPECT_TRUE(safety_.IsStoppedByEstop());

    SetInput(EStopIn, false);
    WaitCycles(2); // the module notices the release
    // Halting, the state at the start, is missing from the list, so the first poll has to leave
    // it. Without the wait above, a poll could still see the stop pressed and put Halting in
    // front.
    const std::vector<uint32_t> expected = {SafetyPlc::StateBlocked, SafetyPlc::StateCleared, SafetyPlc::StateIdle};
    EXPECT_EQ(PollUntil(SafetyPlc::StateIdle), expected);
    Poll(5);
    EXPECT_EQ(safety_.GetState(), SafetyPlc::StateIdle);
    // Counted after five further polls in idle, so a clear repeated on each poll would show up
    // here.
    EXPECT_EQ(host_.bufferClears, 1);
    EXPECT_EQ(host_.lastLevel & 0xFFF, 0) << "the module's buffer was discarded";
    EXPECT_TRUE(safety_.TakeStallFlag());
    EXPECT_FALSE(safety_.TakeStallFlag()) << "taken once";
}

// The cases differ in few settings at a time: the first two only in the homing setting, which
// decides the flag for a stop in motion. The third shows that warn mode 2 suppresses it even with
// homing after any stop, and the last that a halt caused by the alarm input raises none.
TEST_F(SafetyStateMachineTest, StallFlagFollowsTheHomingSettings)
{
    struct Case {
        const char* what;
        int warnHomeMode;
        int homeAfterStop;
        bool moving;
        uint32_t status; // at the stop
        bool alarm;
        bool stall;
    };
    const Case cases[] = {
        {"stop while moving", 0, 1, true, 0x4, false, true},
        {"stop while moving, no homing after stops", 0, 0, true, 0x4, false, false},
        {"never warn about homing", 2, 2, true, 0x4, false, false},
        {"stop while idle, homing after any stop", 1, 2, false, 0x2, false, true},
        {"stop while idle, homing after stops in motion", 0, 1, false, 0x4, false, false},
        {"alarm input while moving", 0, 2, true, 0x1, true, false},
    };
    for (const Case& c : cases) {
        TheGeneralConfig.WarnHomeMode = c.warnHomeMode;
        TheGeneralConfig.HomeAfterStop = c.homeAfterStop;
        SetInput(Alarm1In, c.alarm);
        host_.ReadModule();
        // Every case ends in Halting, so the state is forced back to the starting point of the
        // next one.
        safety_.SetState(c.moving ? SafetyPlc::StateMoving : SafetyPlc::StateIdle);
        // Update is called directly, because a poll would not take the status word from the case.
        safety_.Update(host_, module_, 10, c.status);
        EXPECT_EQ(safety_.GetState(), SafetyPlc::StateHalting) << c.what;
        // Taking the flag also resets it, so a stall of one case cannot leak into the next.
        EXPECT_EQ(safety_.TakeStallFlag(), c.stall) << c.what;
    }
}

// Each case forces a door state, polls once and checks the result. One poll makes at most one
// transition: a door pulled open while active ends in Standstill although the stand still input is
// already on, and only the case starting from Standstill goes on to Safe.
TEST_F(SafetyStateMachineTest, DoorTransitionsOfThePoll)
{
    struct Case {
        const char* what;
        int doorMode;
        uint32_t from;
        uint32_t special;
        bool doorOpen;
        bool standStill;
        uint32_t to;
        bool lockOutput; // output 10 switched off
    };
    const Case cases[] = {
        {"no door supervision: safe -> locked", 0, SafetyPlc::DoorSafe, 0, true, true, SafetyPlc::DoorLocked, true},
        {"... and locked stays", 0, SafetyPlc::DoorLocked, 0, true, true, SafetyPlc::DoorLocked, false},
        {"safe stays while open", 2, SafetyPlc::DoorSafe, 0, true, true, SafetyPlc::DoorSafe, false},
        {"safe -> locked once closed", 2, SafetyPlc::DoorSafe, 0, false, true, SafetyPlc::DoorLocked, true},
        {"standstill -> safe at stand still", 2, SafetyPlc::DoorStandstill, 0, true, true, SafetyPlc::DoorSafe, true},
        {"standstill stays while moving", 2, SafetyPlc::DoorStandstill, 0, true, false, SafetyPlc::DoorStandstill,
         false},
        {"door pulled open while active", 2, SafetyPlc::DoorActive, 0, true, true, SafetyPlc::DoorStandstill, false},
        {"door pulled open while ready", 1, SafetyPlc::DoorReady, 0, true, true, SafetyPlc::DoorStandstill, false},
        {"door pulled open while locked", 3, SafetyPlc::DoorLocked, 0, true, true, SafetyPlc::DoorStandstill, false},
        {"maintenance mode keeps active", 2, SafetyPlc::DoorActive, SafetyPlc::FlagMaintenance, true, true,
         SafetyPlc::DoorActive, false},
        {"execution mode 3 keeps ready where the door may be open for motion", 3, SafetyPlc::DoorReady,
         SafetyPlc::FlagExecMode3, true, true, SafetyPlc::DoorReady, false},
        {"... not where the door must be closed for any motion (mode 2)", 2, SafetyPlc::DoorReady,
         SafetyPlc::FlagExecMode3, true, true, SafetyPlc::DoorStandstill, false},
        {"... (mode 1)", 1, SafetyPlc::DoorActive, SafetyPlc::FlagExecMode3, true, true, SafetyPlc::DoorStandstill,
         false},
        {"limited is left alone", 3, SafetyPlc::DoorLimited, 0, true, true, SafetyPlc::DoorLimited, false},
        {"unlocked -> safe once opened", 2, SafetyPlc::DoorUnlocked, 0, true, true, SafetyPlc::DoorSafe, false},
        {"unlocked stays while closed", 2, SafetyPlc::DoorUnlocked, 0, false, true, SafetyPlc::DoorUnlocked, false},
    };
    for (const Case& c : cases) {
        TheGeneralConfig.SafetyDoorMode = c.doorMode;
        SetInput(DoorOpen2In, c.doorOpen);
        SetInput(StandStillIn, c.standStill);
        // The output starts switched on, so that switching it off is visible in the module. That
        // write is then taken out of the record, which leaves only what the poll writes.
        host_.InternalSetOutput(UnlockDoorOut, true, false);
        host_.TakeWritten();
        safety_.SetDoorState(c.from);
        // Special flags outlast a case. The whole mask is cleared first, then the flags of this
        // case are set; a special of 0 sets nothing.
        safety_.SetFlag(SafetyPlc::SpecialMask, false);
        safety_.SetFlag(c.special, true);
        Poll();
        EXPECT_EQ(safety_.GetDoorState(), c.to) << c.what;
        const std::map<int, bool> written = host_.TakeWritten();
        // This checks whether the poll wrote the output at all, so even a redundant write of the
        // same value fails a case that expects none. The check after it covers the value.
        EXPECT_EQ(written.count(UnlockDoorOut) != 0, c.lockOutput) << c.what;
        EXPECT_EQ(ModuleOutput(UnlockDoorOut), !c.lockOutput) << c.what;
    }
}

TEST_F(SafetyStateMachineTest, BrakeFollowsTheEnableAndTheServoReadyOfZ)
{
    struct Case {
        const char* what;
        bool estop;
        bool enable;
        bool enableInverted;
        bool zReady;
        uint32_t state;
        bool released;
    };
    // Only the first case releases the brake; each of the others spoils one condition. An inverted
    // enable that is on blocks the release even though the normal enable is on as well.
    const Case cases[] = {
        {"drives enabled and ready", false, true, false, true, SafetyPlc::StateIdle, true},
        {"enable off", false, false, false, true, SafetyPlc::StateIdle, false},
        {"inverted enable on", false, true, true, true, SafetyPlc::StateIdle, false},
        {"Z drive not ready", false, true, false, false, SafetyPlc::StateIdle, false},
        {"shut down", false, true, false, true, SafetyPlc::StateIdle + SafetyPlc::StateShutDown, false},
        {"e-stop", true, true, false, true, SafetyPlc::StateHalting, false},
    };
    for (const Case& c : cases) {
        SetInput(EStopIn, c.estop);
        // The servo ready inputs follow one another by axis, so offset 2 is Z.
        SetInput(ServoReadyIn + 2, c.zReady);
        host_.InternalSetOutput(ServoEnableOut, c.enable, false);
        host_.InternalSetOutput(ServoEnableInvertedOut, c.enableInverted, false);
        // The output starts at the opposite of what is expected, so the case passes only if the
        // poll switches it. On means released.
        host_.InternalSetOutput(HoldingBrakeOut, !c.released, false);
        safety_.SetState(c.state);
        Poll();
        EXPECT_EQ(ModuleOutput(HoldingBrakeOut), c.released) << c.what;
    }
}

TEST_F(SafetyStateMachineTest, BrakeIsSettledOnlyWithADelayBelowOnePoll)
{
    // The enable stays on for all rounds, so the Z ready input alone decides when the brake is
    // released.
    host_.InternalSetOutput(ServoEnableOut, true, false);
    // A poll is 40 ms: 0.03 s is shorter and counts as settled, while 0.04 s already does not. The
    // first element names the pair type that the plain braces after it convert to.
    for (const auto& [delay, settled] : {std::pair{0.03, true}, {0.04, false}, {1.0, false}}) {
        TheGeneralConfig.BrakeDelay = delay;
        // Dropping the ready input first applies the brake again, so that each delay is tested on
        // a fresh release.
        SetInput(ServoReadyIn + 2, false);
        Poll();
        EXPECT_FALSE(safety_.IsBrakeSettled());
        SetInput(ServoReadyIn + 2, true);
        Poll(3); // the ticks are not counted down
        EXPECT_EQ(safety_.IsBrakeSettled(), settled) << "BrakeDelay " << delay;
    }
}

// The circuit's outputs switch while the e-stop is pressed: the module does not stop by
// itself here.
class SafetyCircuitTest : public SafetyStateMachineTest {
protected:
    SafetyCircuitTest() : SafetyStateMachineTest(false) {}
};

TEST_F(SafetyStateMachineTest, WithoutRedundantCircuitTheCircuitFollowsTheEStop)
{
    Poll();
    EXPECT_EQ(safety_.Circuit().circuitState, SafetyCircuit::StateRunning);
    EXPECT_TRUE(safety_.IsCircuitOk());
    SetInput(EStopIn, true);
    Poll();
    // State 0 is also where the redundant circuit's start-up test begins, and the fault test below
    // uses this way to get there.
    EXPECT_EQ(safety_.Circuit().circuitState, 0);
    EXPECT_FALSE(safety_.IsCircuitOk());
    EXPECT_EQ(safety_.GetErrorCode(host_), -101);
}

TEST_F(SafetyCircuitTest, RedundantCircuitStartUpTestAndSupervision)
{
    TheGeneralConfig.RedundantCircuit = 1;
    SetInput(EStopIn, true);
    struct Step {
        const char* what;
        int polls;
        std::map<int, bool> inputs;
        int32_t state;
        std::map<int, bool> outputs; // on the module after the step
    };
    // Inputs list only what changes and keep their values in later steps. A relay phase takes six
    // polls: five leave the state at 0 and the sixth makes it 1, six more make it 2, so state 2 is
    // reached after twelve polls without any loop closing.
    const Step steps[] = {
        {"five steps with both relays off", 5, {}, 0, {{SafetyRelay1Out, false}}},
        {"the sixth switches relay 1", 1, {}, 1, {{SafetyRelay1Out, true}, {SafetyRelay2Out, false}}},
        {"relay 1 for six steps", 6, {}, 2, {}},
        {"the operator closes loop 1", 1, {{SafetyLoop1In, true}}, 3, {{UnlockDoorOut, false}}},
        {"five steps", 5, {}, 3, {{SafetyRelay2Out, false}}},
        {"relay 2 at the sixth", 1, {}, 4, {{SafetyRelay2Out, true}}},
        {"loop 2 closes", 1, {{SafetyLoop2In, true}}, 5, {}},
        {"the e-stop is released", 1, {{EStopIn, false}}, SafetyCircuit::StateRunning, {}},
        {"loop 1 opens", 1, {{SafetyLoop1In, false}}, SafetyCircuit::StateLoopOpened,
         {{SafetyRelay1Out, false}, {SafetyRelay2Out, false}}},
        {"both loops open: the test starts again", 1, {{SafetyLoop2In, false}}, 0, {}},
    };
    for (const Step& step : steps) {
        for (const auto& [signal, on] : step.inputs) SetInput(signal, on);
        Poll(step.polls);
        EXPECT_EQ(safety_.Circuit().circuitState, step.state) << step.what;
        // No step may raise an error, including the one where loop 1 opens while running: that
        // drops both relays but does not latch, and the test can start again once both loops are
        // open.
        EXPECT_EQ(safety_.Circuit().circuitError, 0) << step.what;
        ExpectModuleOutputs(step.outputs, step.what);
        if (step.state == SafetyCircuit::StateRunning) {
            EXPECT_TRUE(safety_.IsCircuitOk()) << step.what;
        }
    }
}

TEST_F(SafetyCircuitTest, RedundantCircuitFaultsLatch)
{
    struct Case {
        const char* what;
        std::vector<std::map<int, bool>> polls; // inputs before each poll
        int32_t error;
    };
    // Each map is one poll with the inputs set before it. The third case holds twelve empty maps,
    // just enough polls to reach state 2; its error of 0 marks that the faulty input follows in
    // the loop below.
    const Case cases[] = {
        {"loop 1 closed at the first step", {{{SafetyLoop1In, true}}}, 1},
        {"loop 2 closed at the first step", {{{SafetyLoop2In, true}}}, 5},
        {"loop 2 closed with loop 1 still open", std::vector<std::map<int, bool>>(12), 0},
    };
    for (const Case& c : cases) {
        // State 0: the e-stop pressed without the redundant circuit.
        TheGeneralConfig.RedundantCircuit = 0;
        // The previous case ended latched in the faulted state. One poll with the redundant
        // circuit off, the stop pressed and both loops open brings the circuit back to 0; the
        // ASSERT stops the test if it does not, since the polls that follow count from there.
        SetInput(EStopIn, true);
        SetInput(SafetyLoop1In, false);
        SetInput(SafetyLoop2In, false);
        Poll();
        ASSERT_EQ(safety_.Circuit().circuitState, 0) << c.what;
        TheGeneralConfig.RedundantCircuit = 1;
        for (const std::map<int, bool>& inputs : c.polls) {
            for (const auto& [signal, on] : inputs) SetInput(signal, on);
            Poll();
        }
        if (c.error == 0) { // state 2 now: loop 2 first is a cross connection
            EXPECT_EQ(safety_.Circuit().circuitState, 2) << c.what;
            SetInput(SafetyLoop2In, true);
            Poll();
            EXPECT_EQ(safety_.Circuit().circuitError, 6) << c.what;
        } else {
            EXPECT_EQ(safety_.Circuit().circuitError, c.error) << c.what;
        }
        EXPECT_EQ(safety_.Circuit().circuitState, SafetyCircuit::StateFaulted) << c.what;
        ExpectModuleOutputs({{SafetyRelay1Out, false}, {SafetyRelay2Out, false}}, c.what);
        // Latched: released e-stop, loops as at a normal start, no way back.
        SetInput(EStopIn, false);
        SetInput(SafetyLoop1In, false);
        SetInput(SafetyLoop2In, false);
        Poll(8);
        EXPECT_EQ(safety_.Circuit().circuitState, SafetyCircuit::StateFaulted) << c.what;
        // The code is -200 minus the circuit error: 1 gives -201 and 5 gives -205. The third case
        // carries 0 in the table but faults with 6, hence -206.
        const int32_t expected = c.error == 0 ? -206 : -200 - c.error;
        EXPECT_EQ(safety_.GetErrorCode(host_), expected) << c.what;
    }
}

TEST_F(SafetyStateMachineTest, EStopStatePriorityAndErrorCodes)
{
    TempDataRoot root;
    MachineState view("Active");
    // The lock variable is set on this local view, so the view has to be the active machine state
    // during the test. The previous pointer is kept for restoring.
    MachineState* previous = ActiveMachineState.exchange(&view);
    struct Case {
        const char* what;
        bool operative;
        bool estop;
        bool locked; // #941
        bool maintenance;
        int doorMode;
        bool doorOpen;
        bool alarm1;
        bool alarm2;
        bool redundant;
        int state;
        int32_t error;
        uint32_t word;
    };
    // The state names one condition, in this order: link, e-stop, #941, maintenance with an open
    // door, open door, alarms, circuit. In door mode 3 the open door drops behind alarms and
    // circuit. The word collects conditions instead: an open door alone gives 0x20 and an alarm
    // alone 0x08, together 0x28. Without a link it is just 0x04, whatever else is set.
    const Case cases[] = {
        {"all clear", true, false, false, false, 2, false, false, false, false, 0, 0, 0x01},
        {"maintenance alone is no alarm", true, false, false, true, 2, false, false, false, false, 0, 0, 0x01},
        {"link not operative", false, true, true, true, 2, true, true, false, false, 2, -1201, 0x04},
        {"e-stop before everything else", true, true, true, true, 2, true, true, false, false, 1, -101, 0x17A},
        {"#941 locks", true, false, true, true, 2, true, true, false, false, 8, -103, 0x168},
        {"maintenance with the door open", true, false, false, true, 2, true, false, false, false, 6, -1202, 0x60},
        {"door open", true, false, false, false, 2, true, true, false, false, 5, -106, 0x28},
        {"door open in mode 3 yields to an alarm", true, false, false, false, 3, true, true, false, false, 3, -103,
         0x28},
        {"door open in mode 3", true, false, false, false, 3, true, false, false, false, 5, -106, 0x20},
        {"door not supervised", true, false, false, false, 0, true, false, false, false, 0, 0, 0x01},
        {"alarm 2", true, false, false, false, 2, false, false, true, false, 3, -104, 0x08},
        {"circuit not ready", true, false, false, false, 2, false, false, false, true, 4, -200, 0x10},
        {"an alarm before the circuit", true, false, false, false, 2, false, true, false, true, 3, -103, 0x18},
        {"door open in mode 3 after the circuit", true, false, false, false, 3, true, false, false, true, 4, -200,
         0x30},
    };
    for (const Case& c : cases) {
        TheGeneralConfig.SafetyDoorMode = c.doorMode;
        TheGeneralConfig.RedundantCircuit = c.redundant ? 1 : 0;
        view.SetVar(SafetyPlc::LockVariable, c.locked ? 1.0 : 0.0);
        safety_.SetFlag(SafetyPlc::FlagMaintenance, c.maintenance);
        SetInput(EStopIn, c.estop);
        SetInput(DoorOpen1In, c.doorOpen);
        SetInput(Alarm1In, c.alarm1);
        SetInput(Alarm2In, c.alarm2);
        // An e-stop case may leave another motion state behind, so each case starts from idle.
        safety_.SetState(SafetyPlc::StateIdle);
        Poll();
        // The mode changes only after the poll and goes back at the end of the loop, so every poll
        // runs with an operative link, including that of the case without one.
        safety_.SetMode(c.operative ? SafetyPlc::ModeOperative : 0x10);
        EXPECT_EQ(safety_.GetEStopState(host_), c.state) << c.what;
        EXPECT_EQ(safety_.GetAlarmWord(), c.word) << c.what;
        EXPECT_EQ(safety_.GetErrorCode(host_), c.error) << c.what;
        safety_.SetMode(SafetyPlc::ModeOperative);
    }
    // The view is a local variable, so the global pointer must be put back before it goes out of
    // scope.
    ActiveMachineState.store(previous);
}

TEST_F(SafetyStateMachineTest, AStallClearsTheHomedStateOnceFromEitherThread)
{
    TempDataRoot root;
    MachineState view("Active");
    MachineState* previous = ActiveMachineState.exchange(&view);
    TheGeneralConfig.HomeAfterStop = 1;
    for (const bool onWorker : {true, false}) {
        view.SetFlag(HomedFlag);
        host_.InternalSetOutput(HomedOut, true, false);
        // On at the module before the stall (else the check below could see the module
        // before this change reached it).
        ASSERT_TRUE(ModuleOutput(HomedOut));
        host_.TakeWritten();
        // Cleared after the set-up, so that the count below covers only what this round's stall
        // sends.
        host_.commands.clear();
        host_.onWorker = onWorker;
        host_.ReadModule();
        safety_.SetState(SafetyPlc::StateIdle);
        // Status 0x1 takes the machine from idle to moving; only a halt out of motion raises the
        // stall with this homing setting.
        safety_.Update(host_, module_, 0, 0x1);
        safety_.Update(host_, module_, 0, 0x4); // moving -> halting: steps may be lost
        // Called for its side effect: asking for the e-stop state takes the stall flag and clears
        // the homed flag and output. Update alone only raises the stall.
        safety_.GetEStopState(host_);
        EXPECT_FALSE(view.TestFlag(HomedFlag));
        EXPECT_FALSE(ModuleOutput(HomedOut));
        // The worker writes the output itself; another thread sends the command.
        EXPECT_EQ(host_.commands.size(), onWorker ? 0u : 1u);
        // Homed again without a new stall: if the flag had survived the first query, the second
        // would clear this as well.
        view.SetFlag(HomedFlag);
        safety_.GetEStopState(host_);
        EXPECT_TRUE(view.TestFlag(HomedFlag)) << "reported once";
    }
    ActiveMachineState.store(previous);
}

} // namespace
