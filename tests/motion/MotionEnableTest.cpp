// Motion enable against an emulated module: every transition of the door and servo state
// that the motion start, the end-of-motion timer and the door unlock make, with the outputs
// each sets on the module, and the refusals.

#include "SafetyTestHost.h"

#include "core/GeneralConfig.h"
#include "core/MessageSink.h"
#include "machine/MachineState.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace SafetySignal;

// The lines the operator is told while it lives.
struct ToldLines : MessageSink {
    ToldLines() : previous(TheMessageList.exchange(this)) {}
    ~ToldLines() { TheMessageList.store(previous); }
    void AddLine(const std::string& text) override { lines.push_back(text); }
    void Clear() override {}
    MessageSink* previous;
    std::vector<std::string> lines;
};

class MotionEnableTest : public SafetyOnWire {
protected:
    MotionEnableTest() { TheGeneralConfig.BrakeDelay = 0.5; }

    // Writes the outputs (unforced) and forgets the writes.
    void SetOutputs(const std::map<int, bool>& outputs)
    {
        for (const auto& [signal, on] : outputs) host_.InternalSetOutput(signal, on, false);
        host_.TakeWritten();
    }
    // An end-of-motion timer step as the idle I/O poll makes it.
    void IdlePoll()
    {
        Poll();
        enable_.CheckEndMotionTimer();
    }
};

// The outputs before a motion start from the drives-off states, each the opposite of what
// the start sets.
const std::map<int, bool> DrivesOff = {{UnlockDoorOut, true},  {ChargePumpOut, false},
                                       {ServoEnableOut, false}, {ServoEnableInvertedOut, true},
                                       {HoldingBrakeOut, false}, {CurrentReductionOut, true},
                                       {CurrentReductionInvertedOut, false}};
// The outputs of enabled drives at full current.
const std::map<int, bool> DrivesOn = {{UnlockDoorOut, false},  {ChargePumpOut, true},
                                      {ServoEnableOut, true},  {ServoEnableInvertedOut, false},
                                      {HoldingBrakeOut, true}, {CurrentReductionOut, false},
                                      {CurrentReductionInvertedOut, true}};

TEST_F(MotionEnableTest, TransitionsAndTheirOutputs)
{
    struct Row {
        const char* what;
        uint32_t from;
        int doorMode;
        bool doorOpen;
        bool xReady;
        bool permanent;
        std::map<int, bool> before;
        std::function<int32_t(MotionEnable&)> event; // the result code
        uint32_t to;
        int32_t code;
        std::map<int, bool> sets;  // written by the event, and so on the module afterwards
        bool onlyThese;            // no other output was written
        int brakeDelays;
    };
    const auto program = [](MotionEnable& e) { return e.BeginMotion(false).GetCode(); };
    const auto jog = [](MotionEnable& e) { return e.BeginMotion(true).GetCode(); };
    const auto unlock = [](MotionEnable& e) { return e.UnlockDoorCmd() ? 1 : 0; };
    const auto switchOff = [](MotionEnable& e) {
        e.ServosOff(false);
        return 0;
    };
    const auto forcedOff = [](MotionEnable& e) {
        e.ServosOff(true);
        return 0;
    };
    const auto polls = [this](int count) {
        return [this, count](MotionEnable& e) {
            e.EndMotion();
            for (int i = 0; i < count; ++i) {
                Poll();
                e.CheckEndMotionTimer();
            }
            return 0;
        };
    };
    const std::map<int, bool> startSets = DrivesOn;
    std::map<int, bool> limitedSets = DrivesOn;
    limitedSets.erase(UnlockDoorOut);
    const std::map<int, bool> offSets = {{HoldingBrakeOut, false}, {ServoEnableOut, false},
                                         {ServoEnableInvertedOut, true}, {CurrentReductionOut, true},
                                         {CurrentReductionInvertedOut, false}};
    std::map<int, bool> unlockSets = offSets;
    for (const int out : {SpindleForwardOut, SpindleReverseOut, MistCoolantOut, FloodCoolantOut})
        unlockSets[out] = false;
    unlockSets[UnlockDoorOut] = true;
    // The current is reduced already.
    unlockSets.erase(CurrentReductionOut);
    unlockSets.erase(CurrentReductionInvertedOut);
    std::map<int, bool> readyBefore = DrivesOn;
    readyBefore[CurrentReductionOut] = true;
    readyBefore[CurrentReductionInvertedOut] = false;
    std::map<int, bool> lockedBefore = DrivesOff;
    lockedBefore[UnlockDoorOut] = false;
    std::map<int, bool> unlockBefore = readyBefore;
    for (const int out : {SpindleForwardOut, SpindleReverseOut, MistCoolantOut, FloodCoolantOut})
        unlockBefore[out] = true;

    const Row rows[] = {
        {"safe: start", SafetyPlc::DoorSafe, 2, false, true, false, DrivesOff, program, SafetyPlc::DoorActive, 0,
         startSets, false, 1},
        {"standstill: start", SafetyPlc::DoorStandstill, 1, false, true, false, DrivesOff, program,
         SafetyPlc::DoorActive, 0, startSets, false, 1},
        {"locked: start", SafetyPlc::DoorLocked, 2, false, true, false, DrivesOff, program, SafetyPlc::DoorActive,
         0, startSets, false, 1},
        {"unlocked: start", SafetyPlc::DoorUnlocked, 2, false, true, false, DrivesOff, program,
         SafetyPlc::DoorActive, 0, startSets, false, 1},
        {"locked: jog with the door open in mode 3", SafetyPlc::DoorLocked, 3, true, true, false, DrivesOff, jog,
         SafetyPlc::DoorLimited, 0, limitedSets, false, 1},
        {"locked: start, drive of X not ready", SafetyPlc::DoorLocked, 2, false, false, false, DrivesOff, program,
         SafetyPlc::DoorLocked, -105,
         {{UnlockDoorOut, false}, {ChargePumpOut, true}, {ServoEnableOut, false}, {ServoEnableInvertedOut, true}},
         false, 0},
        {"ready: start", SafetyPlc::DoorReady, 2, false, true, false, readyBefore, program, SafetyPlc::DoorActive, 0,
         {{CurrentReductionOut, false}, {CurrentReductionInvertedOut, true}}, true, 0},
        {"active: 5 polls after the end", SafetyPlc::DoorActive, 2, false, true, false, DrivesOn, polls(5),
         SafetyPlc::DoorReady, 0, {{CurrentReductionOut, true}, {CurrentReductionInvertedOut, false}}, true, 0},
        {"active: 4 polls are not enough", SafetyPlc::DoorActive, 2, false, true, false, DrivesOn, polls(4),
         SafetyPlc::DoorActive, 0, {}, true, 0},
        {"limited: 5 polls after the end", SafetyPlc::DoorLimited, 3, false, true, false, DrivesOn, polls(5),
         SafetyPlc::DoorStandstill, 0, {{CurrentReductionOut, true}, {CurrentReductionInvertedOut, false}}, true,
         0},
        {"active: 60 polls after the end", SafetyPlc::DoorActive, 2, false, true, false, DrivesOn, polls(60),
         SafetyPlc::DoorLocked, 0, offSets, true, 1},
        {"active: 60 polls, drives kept enabled", SafetyPlc::DoorActive, 2, false, true, true, DrivesOn, polls(60),
         SafetyPlc::DoorReady, 0, {{CurrentReductionOut, true}, {CurrentReductionInvertedOut, false}}, true, 0},
        // The current reduction turns "limited" into "standstill", which the stand-still input
        // turns into "safe" (and a closed door into "locked"): the drives still go off.
        {"limited: 60 polls after the end, the door open", SafetyPlc::DoorLimited, 3, true, true, false, DrivesOn,
         polls(60), SafetyPlc::DoorSafe, 0, offSets, true, 1},
        {"limited: 60 polls after the end, the door closed since", SafetyPlc::DoorLimited, 3, false, true, false,
         DrivesOn, polls(60), SafetyPlc::DoorLocked, 0, offSets, true, 1},
        {"standstill, drives still enabled: switch-off", SafetyPlc::DoorStandstill, 3, true, true, false,
         readyBefore, switchOff, SafetyPlc::DoorStandstill, 0,
         {{HoldingBrakeOut, false}, {ServoEnableOut, false}, {ServoEnableInvertedOut, true}}, true, 1},
        {"standstill, drives off: no switch-off", SafetyPlc::DoorStandstill, 3, true, true, false, lockedBefore,
         switchOff, SafetyPlc::DoorStandstill, 0, {}, true, 0},
        {"limited: switch-off", SafetyPlc::DoorLimited, 3, false, true, false, DrivesOn, switchOff,
         SafetyPlc::DoorStandstill, 0, offSets, true, 1},
        {"limited: switch-off, drives kept enabled", SafetyPlc::DoorLimited, 3, false, true, true, DrivesOn,
         switchOff, SafetyPlc::DoorReady, 0, {{CurrentReductionOut, true}, {CurrentReductionInvertedOut, false}}, true,
         0},
        {"active: forced switch-off despite drives kept enabled", SafetyPlc::DoorActive, 2, false, true, true,
         DrivesOn, forcedOff, SafetyPlc::DoorLocked, 0, offSets, true, 1},
        {"ready: unlock", SafetyPlc::DoorReady, 2, false, true, true, unlockBefore, unlock, SafetyPlc::DoorUnlocked,
         1, unlockSets, true, 1},
        {"locked: unlock", SafetyPlc::DoorLocked, 2, false, true, false, lockedBefore, unlock,
         SafetyPlc::DoorUnlocked, 1, {{UnlockDoorOut, true}}, true, 0},
        {"active: no unlock", SafetyPlc::DoorActive, 2, false, true, false, DrivesOn, unlock, SafetyPlc::DoorActive,
         0, {}, true, 0},
    };
    for (const Row& row : rows) {
        TheGeneralConfig.SafetyDoorMode = row.doorMode;
        TheGeneralConfig.EnablePermanent = row.permanent;
        SetInput(DoorOpen1In, row.doorOpen);
        SetInput(ServoReadyIn, row.xReady);
        Poll();
        SetOutputs(row.before);
        safety_.SetDoorState(row.from);
        host_.TakeWritten();
        host_.delays.clear();
        host_.brakeDuringDelay.clear();

        // A fresh timer for each row.
        MotionEnable enable(safety_, host_);
        enable.CheckServoInputs();
        host_.SetMotionEnable(&enable);
        EXPECT_EQ(row.event(enable), row.code) << row.what;
        EXPECT_EQ(safety_.GetDoorState(), row.to) << row.what;
        EXPECT_EQ(enable.CheckSafetyState(), row.to == SafetyPlc::DoorLimited) << row.what;
        const std::map<int, bool> written = host_.TakeWritten();
        const std::map<int, bool>& sets = row.sets;
        if (row.onlyThese) {
            EXPECT_EQ(written, sets) << row.what;
        } else {
            for (const auto& [signal, on] : sets) {
                ASSERT_TRUE(written.count(signal)) << row.what << ": output " << signal << " not written";
                EXPECT_EQ(written.at(signal), on) << row.what << ": output " << signal;
            }
        }
        ExpectModuleOutputs(sets, row.what);
        EXPECT_EQ(host_.delays.size(), static_cast<size_t>(row.brakeDelays)) << row.what;
        // The brake is engaged through the whole delay of a switch-off.
        if (row.to == SafetyPlc::DoorLocked || row.to == SafetyPlc::DoorStandstill || row.to == SafetyPlc::DoorUnlocked) {
            for (const bool released : host_.brakeDuringDelay) {
                EXPECT_FALSE(released) << row.what;
            }
        }
        host_.SetMotionEnable(&enable_);
    }
}

TEST_F(MotionEnableTest, TheTimerSwitchesOffOnceAndStops)
{
    SetOutputs(DrivesOn);
    safety_.SetDoorState(SafetyPlc::DoorActive);
    enable_.EndMotion();
    for (int poll = 1; poll <= 30; ++poll) IdlePoll();
    enable_.EndMotion(); // a second end: the count goes on
    EXPECT_EQ(enable_.GetNoMotionTime(), 31);
    for (int poll = 31; poll <= 60; ++poll) IdlePoll();
    EXPECT_EQ(safety_.GetDoorState(), SafetyPlc::DoorLocked);
    EXPECT_EQ(enable_.GetNoMotionTime(), 0);
    EXPECT_EQ(host_.delays.size(), 1u) << "the checks inside the brake delay did not act again";
    host_.TakeWritten();
    for (int poll = 0; poll < 70; ++poll) IdlePoll();
    EXPECT_TRUE(host_.TakeWritten().empty());
    EXPECT_FALSE(ModuleOutput(HoldingBrakeOut));
    EXPECT_FALSE(ModuleOutput(ServoEnableOut));
}

TEST_F(MotionEnableTest, RefusalsLeaveTheOutputsAlone)
{
    struct Case {
        const char* what;
        bool operative;
        int doorMode;
        bool manual;
        int32_t code;
    };
    const Case cases[] = {
        {"link not operative", false, 2, true, -1201},
        {"door open, mode 2, program", true, 2, false, -106},
        {"door open, mode 1, jog", true, 1, true, -106},
        {"door open, mode 3, program line", true, 3, false, -106},
    };
    SetInput(DoorOpen1In, true);
    host_.ReadModule();
    for (const Case& c : cases) {
        TheGeneralConfig.SafetyDoorMode = c.doorMode;
        safety_.SetMode(c.operative ? SafetyPlc::ModeOperative : 0x10);
        SetOutputs(DrivesOff);
        safety_.SetDoorState(SafetyPlc::DoorLocked);
        EXPECT_EQ(enable_.BeginMotion(c.manual).GetCode(), c.code) << c.what;
        EXPECT_TRUE(host_.TakeWritten().empty()) << c.what;
        EXPECT_EQ(safety_.GetDoorState(), SafetyPlc::DoorLocked) << c.what;
    }

    // A jog's refusal is shown to the operator.
    ToldLines messages;
    TheGeneralConfig.SafetyDoorMode = 2;
    EXPECT_FALSE(enable_.BeginMotionChecked());
    EXPECT_EQ(messages.lines, std::vector<std::string>{"safety door is open"});
}

// Maintenance mode lets motion start with the door open in every door mode. A section whose
// stop is deferred (M53) does so only where the door may be open for motion (mode 3): it
// defers the operator's stop, it does not switch the door off.
TEST_F(MotionEnableTest, DoorOpenIsAcceptedInMaintenanceModeAndUnderM53WhereTheDoorMayBeOpen)
{
    TempDataRoot root;
    MachineState view("Real");
    host_.view = &view;
    SetInput(DoorOpen1In, true);
    const struct {
        int doorMode;
        bool maintenance;
        bool m53;
        int32_t code;
    } cases[] = {
        {2, true, false, 0},   {1, true, false, 0},    {2, false, true, -106}, {1, false, true, -106},
        {3, false, true, 0},   {2, false, false, -106}, {3, false, false, -106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.doorMode << (c.maintenance ? " maintenance" : "")
                                        << (c.m53 ? " M53" : ""));
        TheGeneralConfig.SafetyDoorMode = c.doorMode;
        enable_.SetMaintenanceMode(c.maintenance);
        view.SetFlag(DeferredBreakMode, c.m53);
        SetOutputs(DrivesOff);
        Poll();
        safety_.SetDoorState(SafetyPlc::DoorLocked);
        const Error_t result = enable_.BeginMotion(false);
        EXPECT_EQ(result.GetCode(), c.code);
        if (c.code == 0) {
            EXPECT_TRUE(safety_.IsMotionEnabled());
            if (c.doorMode != 3) {
                EXPECT_FALSE(ModuleOutput(UnlockDoorOut)) << "the door is locked";
            }
            enable_.ServosOff(true);
        } else {
            EXPECT_FALSE(safety_.IsMotionEnabled());
        }
    }
}

// The end macros (execution mode 3: the lift of a stop or of a program's end) move with the
// door open only where the door mode lets motion run with it open (3); in modes 1 and 2
// their moves are refused, and the operator is told that the tool stays where it stands.
TEST_F(MotionEnableTest, TheEndMacrosMoveWithTheDoorOpenOnlyWhereItMayBeOpen)
{
    ToldLines messages;
    SetInput(DoorOpen1In, true);
    safety_.SetFlag(SafetyPlc::FlagExecMode3, true);
    const struct {
        int doorMode;
        int32_t code;
        uint32_t door;
    } cases[] = {{1, -106, SafetyPlc::DoorLocked}, {2, -106, SafetyPlc::DoorLocked}, {3, 0, SafetyPlc::DoorLimited}};
    for (const auto& c : cases) {
        TheGeneralConfig.SafetyDoorMode = c.doorMode;
        messages.lines.clear();
        SetOutputs(DrivesOff);
        safety_.SetDoorState(SafetyPlc::DoorLocked);
        host_.ReadModule();
        EXPECT_EQ(enable_.BeginMotion(false).GetCode(), c.code) << "mode " << c.doorMode;
        EXPECT_EQ(safety_.GetDoorState(), c.door) << "mode " << c.doorMode;
        const std::vector<std::string> told = {
            "The safety door is open: the tool is not lifted at the end of the run."};
        EXPECT_EQ(messages.lines, c.code ? told : std::vector<std::string>{}) << "mode " << c.doorMode;
        enable_.ServosOff(true);
    }
    safety_.SetFlag(SafetyPlc::FlagExecMode3, false);
}

TEST_F(MotionEnableTest, ADriveThatStaysNotReadyIsNamedAfterTwentyTries)
{
    SetInput(ServoReadyIn + 1, false); // motor 1: Y
    safety_.SetDoorState(SafetyPlc::DoorLocked);
    const Error_t result = enable_.BeginMotion(false);
    EXPECT_EQ(result.GetCode(), -105);
    EXPECT_EQ(result.GetDetail(), 0b10u);
    EXPECT_EQ(host_.interpreterPolls, 20);
    EXPECT_EQ(host_.sleptMs, 20 * 50);
    EXPECT_EQ(safety_.GetDoorState(), SafetyPlc::DoorLocked);
    EXPECT_FALSE(ModuleOutput(ServoEnableOut));
    EXPECT_TRUE(ModuleOutput(ServoEnableInvertedOut));

    // A stop pending during the wait unwinds the start.
    host_.breakPending = true;
    EXPECT_THROW(enable_.BeginMotion(false), Error_t);
}

// The servo-ready inputs are numbered by motor: X driven by motor 3 reports on input 13,
// and the start-up check finds it there (not on input 10, the axis's number).
TEST_F(MotionEnableTest, ServoReadyInputsAreFoundByMotor)
{
    TheAxisAssignment.Build(MotorAxisIds{0, 0, 0, 1, 0, 0, 0, 0, 0}, AxisLayoutSettings{});
    for (int motor = 0; motor < 3; ++motor) TheIoMapping.UnassignInput(ServoReadyIn + motor);
    ASSERT_TRUE(TheIoMapping.AssignInputPin(ServoReadyIn + 3, SafetyInputPins.at(EStopIn), false, ""));
    enable_.CheckServoInputs();
    EXPECT_TRUE(enable_.IsServoCheckDone());
    EXPECT_TRUE(enable_.GetSwitchCheckResult());
    // WaitServosReady reads the same input.
    SetInput(EStopIn, false);
    Poll();
    EXPECT_EQ(enable_.WaitServosReady(), 0u) << "input 13 reads on while the e-stop loop is closed";
}

TEST_F(MotionEnableTest, DrivesReportingThroughTheEStopLoopWaitForTheModule)
{
    // Servo ready of Z (the last axis) on the e-stop's pin.
    TheIoMapping.UnassignInput(ServoReadyIn + 2);
    ASSERT_TRUE(TheIoMapping.AssignInputPin(ServoReadyIn + 2, SafetyInputPins.at(EStopIn), false, ""));
    enable_.CheckServoInputs();
    EXPECT_TRUE(enable_.GetSwitchCheckResult());
    EXPECT_TRUE(enable_.IsServoCheckDone());
    // A stop state the module does not leave here.
    safety_.SetState(SafetyPlc::StateIdle + SafetyPlc::StateShutDown);
    safety_.SetDoorState(SafetyPlc::DoorLocked);
    const Error_t result = enable_.BeginMotion(false);
    EXPECT_EQ(host_.interpreterPolls, 20) << "waited for the stop state to end";
    EXPECT_EQ(result.GetCode(), 0) << "only the wait for the module ran out";
    EXPECT_EQ(result.GetDetail(), 0u);
}

} // namespace
