// The real machine's manual motion on its module link, end to end against an emulated
// Tarvik: jogs (the door's speed limit, the operator's stop, shown errors, a jog away
// from an active limit switch), the three moves of a direct move, the handwheel jog from
// a scripted USB pendant, and the poll's small services: the handset display, the
// lubrication pulse and the directional mist nozzles.

#include "RealMachineLinkFixture.h"

#include "core/ErrorText.h"
#include "io/IoMapping.h"
#include "machine/PathGeometry.h"
#include "machine/SurfaceCorrection.h"
#include "machine/Transformation.h"

#include <algorithm>
#include <cmath>

namespace {

// Input pins 10..15 are the module's input bits 0..5.
constexpr int FirstInputPin = 10;

} // namespace

// Counts the handwheel loop's cycles while asked to, and opens the poll's steps to the
// tests (they run them on the worker, in a script body).
class JogMachine : public LinkedRealMachine {
public:
    using LinkedRealMachine::LinkedRealMachine;

    void SleepMs(int ms) override
    {
        if (ms == HandwheelCycleMs) {
            // How deep in the worker's stack the wheel loop sleeps (the stack grows down).
            char marker = 0;
            const auto at = reinterpret_cast<std::uintptr_t>(&marker);
            if (wheelSleepAt == 0 || at < wheelSleepAt) wheelSleepAt = at;
            ++wheelSleeps;
        }
        if (ms == HandwheelCycleMs && countCycles) ++cycles;
        if (ms == HandwheelCycleMs && stallMs > 0 && GetCurrentPosition()[AxisX] > stallFromX) {
            // The loop's thread held up once, right after it sent a velocity.
            const int stall = stallMs.exchange(0);
            stalled = stall;
            LinkedRealMachine::SleepMs(stall);
        }
        LinkedRealMachine::SleepMs(ms);
    }

    using RealMachine::CountDownLubrication;
    using RealMachine::GetLubeCounter;
    using RealMachine::GetMistOutput;
    using RealMachine::UpdateDisplay;
    using RealMachine::UpdateMistNozzles;

    std::atomic<bool> countCycles{false};
    std::atomic<int> cycles{0};
    // A stall of the handwheel loop of stallMs, once, the first cycle after X passed
    // stallFromX; `stalled` is the stall that came.
    std::atomic<std::uintptr_t> wheelSleepAt{0};
    std::atomic<int> wheelSleeps{0};
    std::atomic<int> stallMs{0};
    std::atomic<double> stallFromX{0.0};
    std::atomic<int> stalled{0};
};

class RealMachineJogTest : public RealMachineLinkTest {
protected:
    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        machine.reset();
        machine = std::make_unique<JogMachine>(&runner, timeScale);
        ASSERT_TRUE(machine->Start());
        messages_ = std::make_unique<MessageLines>();
    }
    void TearDown() override
    {
        messages_.reset();
        RealMachineLinkTest::TearDown();
    }

    JogMachine& Machine() { return static_cast<JogMachine&>(*machine); }

    static double Counts(double units) { return units * CountsPerUnit; }
    std::vector<std::string> Messages() { return messages_->Lines(); }

    // Runs `body` on the worker thread and waits for it.
    void OnWorker(std::function<void(JogMachine&)> body)
    {
        runner.body = [body](LinkedRealMachine& m) { body(static_cast<JogMachine&>(m)); };
        ASSERT_TRUE(RunToEnd(""));
        runner.body = nullptr;
    }

private:
    std::unique_ptr<MessageLines> messages_;
};

// With the door open in door mode 3, a jog asked for at 2000 units/min runs at the reduced
// 1200 units/min: 20 units/s, 0.1 units (40 counts) per 5 ms cycle.
TEST_F(RealMachineJogTest, AJogWithTheDoorOpenRunsAtTheReducedSpeed)
{
    constexpr int DoorBit = 2;
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::DoorOpen1In, FirstInputPin + DoorBit, false, ""));
    TheGeneralConfig.SafetyDoorMode = 3;
    TheGeneralConfig.ReducedSpeed = 1200.0;
    Emulator().SetInput(DoorBit, true);
    ASSERT_TRUE(machine->InitInOut());

    // The main window's I/O poll has read the door input.
    PollFresh();
    machine->JogAxis(AxisX, true, 4.0, 2000.0 / 60.0, false);
    ASSERT_TRUE(WaitManualIdle());
    const std::vector<AxisIntVector> points = StreamedPoints();
    ASSERT_GT(points.size(), 20u);
    std::int32_t widest = 0;
    for (std::size_t i = 1; i < points.size(); ++i) widest = std::max(widest, points[i][0] - points[i - 1][0]);
    EXPECT_NEAR(widest, Counts(20.0 * 0.005), 1.0);
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], 4.0, 0.01);
    EXPECT_TRUE(Messages().empty());
}

// A surface curving up along X (a straight line between two of its points leaves it).
class SlopedTable : public SurfaceCorrection {
public:
    static double Height(double x) { return 0.01 * x * x; }
    void Enable(bool on) override { enabled_ = on; }
    bool IsEnabled() const override { return enabled_; }
    double GetZCorrection(double x, double) const override { return enabled_ ? Height(x) : 0.0; }

private:
    std::atomic<bool> enabled_{false};
};

// Under a surface map a jog of X runs straight in program coordinates: in short pieces on
// the surface, Z rising with X, to the mapped end.
TEST_F(RealMachineJogTest, AJogOverASurfaceMapFollowsTheSurface)
{
    SlopedTable surface;
    SetSurfaceCorrection(&surface);
    struct Unmap {
        RealMachine& m;
        ~Unmap()
        {
            for (MachineState* view : {RealState, &m.Planner().Lookahead()})
                view->GetCurrentTransformation().SetMapping(false);
            SetSurfaceCorrection(nullptr);
        }
    } unmap{*machine};
    ASSERT_TRUE(machine->InitInOut());
    // The map is on in the executing view and, as after a run, in the planner's (the
    // worker idles meanwhile).
    for (MachineState* view : {RealState, &machine->Planner().Lookahead()}) {
        view->SetCurrTransNum(1);
        view->GetCurrentTransformation().SetMapping(true);
    }
    ASSERT_TRUE(machine->Planner().Trans().IsMapped());
    ClearRecords();

    machine->JogAxis(AxisX, true, 8.0, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    const std::vector<AxisIntVector> points = StreamedPoints();
    ASSERT_GT(points.size(), 100u);
    for (const AxisIntVector& p : points)
        ASSERT_NEAR(p[2], Counts(SlopedTable::Height(p[0] / CountsPerUnit)), 2.0) << "at X counts " << p[0];
    const AxisVector reached = machine->GetCurrentPosition();
    EXPECT_NEAR(reached[AxisX], 8.0, 0.01);
    EXPECT_NEAR(reached[AxisZ], SlopedTable::Height(8.0), 0.01);
    EXPECT_TRUE(Messages().empty());
}

// Not direct: up to the safe height, across at it, down to the target; W stays where it is
// without TreatWasZ. Direct: one straight line.
TEST_F(RealMachineJogTest, ADirectMoveRisesTraversesAndDescends)
{
    ASSERT_TRUE(machine->InitInOut());
    AxisVector target;
    target[AxisX] = 12.0;
    target[AxisY] = -2.0;
    target[AxisZ] = -1.0;
    const double safe = 2.0;
    machine->DirectMove(target, safe, 25.0, false);
    ASSERT_TRUE(WaitManualIdle());
    const std::vector<AxisIntVector> points = StreamedPoints();
    ASSERT_FALSE(points.empty());
    // Every point lies on one of the three legs, in their order.
    int leg = 0;
    const std::int32_t tx = RoundToInt(Counts(12.0));
    const std::int32_t ty = RoundToInt(Counts(-2.0));
    const std::int32_t sz = RoundToInt(Counts(safe));
    for (const AxisIntVector& p : points) {
        const bool up = p[0] == 0 && p[1] == 0 && p[2] >= 0 && p[2] <= sz;
        const bool across = p[2] == sz;
        const bool down = p[0] == tx && p[1] == ty && p[2] <= sz;
        if (leg == 0 && !up) leg = 1;
        if (leg == 1 && !across) leg = 2;
        ASSERT_TRUE((leg == 0 && up) || (leg == 1 && across) || (leg == 2 && down))
            << "leg " << leg << " at " << p[0] << "," << p[1] << "," << p[2];
    }
    EXPECT_EQ(leg, 2);
    const AxisVector reached = machine->GetCurrentPosition();
    EXPECT_NEAR(reached[AxisX], 12.0, 0.01);
    EXPECT_NEAR(reached[AxisY], -2.0, 0.01);
    EXPECT_NEAR(reached[AxisZ], -1.0, 0.01);

    // Direct, at feed 0: three times the largest axis speed is asked for, and the axes'
    // 50 units/s (100 counts a cycle) apply on a move long enough to reach them.
    ClearRecords();
    AxisVector back = target;
    back[AxisX] = 0.0;
    machine->DirectMove(back, safe, 0.0, true);
    ASSERT_TRUE(WaitManualIdle());
    const std::vector<AxisIntVector> line = StreamedPoints();
    ASSERT_GT(line.size(), 2u);
    std::int32_t widest = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        EXPECT_LE(line[i][2], 0) << "a direct move does not rise";
        if (i > 0) widest = std::max(widest, line[i - 1][0] - line[i][0]);
    }
    EXPECT_NEAR(widest, Counts(50.0 * 0.005), 1.0);
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], 0.0, 0.01);
    EXPECT_TRUE(Messages().empty());
}

// The operator's stop ends a continuous jog where the machine came to stand, without a
// message; the catch bit keeps the interpreter's poll from throwing for it. An error of
// the jog's own (here the tool changer's keep-out box) is shown.
TEST_F(RealMachineJogTest, TheOperatorsStopIsQuietAndOtherErrorsAreShown)
{
    ASSERT_TRUE(machine->InitInOut());
    machine->JogAxis(AxisY, true, 0.0, 10.0, false);
    ASSERT_TRUE(WaitUntil([&] { return machine->GetCurrentPosition()[AxisY] > 0.5; }));
    machine->StopJog();
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_TRUE(machine->GetFlags() & BackEnd::stateCatch);
    EXPECT_TRUE(Messages().empty());
    // The stream goes on from where the machine stands.
    const double stopped = machine->GetCurrentPosition()[AxisY];
    EXPECT_GT(stopped, 0.5);
    machine->JogAxis(AxisY, true, 1.0, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisY], stopped + 1.0, 0.01);

    // Inside the keep-out box with the soft limits on: nothing moves, and the operator
    // is told why.
    TheGeneralConfig.AtcHasKeepout = true;
    TheGeneralConfig.AtcKeepoutMin = Point3D(-50.0, -50.0, -50.0);
    TheGeneralConfig.AtcKeepoutMax = Point3D(50.0, 50.0, 50.0);
    RealState->SetSoftLimitsOn(true);
    const double before = machine->GetCurrentPosition()[AxisX];
    machine->JogAxis(AxisX, true, 2.0, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], before, 0.001);
    const std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], GetErrorText(Error_t(KeepoutCollisionError)));
    TheGeneralConfig.AtcHasKeepout = false;
}

// X is driven by motor 1 and its lower limit switch (input 20 + 1) is active, so the
// module stands on its stop condition. A jog of X away from the switch watches only the
// switches ahead and moves; one towards it watches X's own switch and is stopped at
// once, with the message.
TEST_F(RealMachineJogTest, AJogLeavesAnActiveLimitSwitchButDoesNotRunIntoIt)
{
    TheAxisAssignment.Build(MotorAxisIds{2, 1, 3, 4, 5, 0, 0, 0, 0}, AxisLayoutSettings{});
    constexpr int LimitBit = 3;
    ASSERT_EQ(TheAxisAssignment.GetSlaveMotor(AxisX), 1);
    ASSERT_TRUE(TheIoMapping.AssignInputPin(20 + 1, FirstInputPin + LimitBit, false, ""));
    ASSERT_TRUE(machine->InitInOut());
    Emulator().SetInput(LimitBit, true);
    ASSERT_TRUE(WaitUntil([&] { return (Emulator().GetSnapshot().flags & 0x8) != 0; }));
    // The main window's I/O poll has seen the module stand on it.
    PollFresh();

    machine->JogAxis(AxisX, true, 1.0, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], 1.0, 0.01);
    EXPECT_TRUE(Messages().empty());

    // The machine's own condition is back and stops the module on the switch again.
    ASSERT_TRUE(WaitUntil([&] { return (Emulator().GetSnapshot().flags & 0x8) != 0; }));
    PollFresh();
    machine->JogAxis(AxisX, false, 5.0, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_GT(machine->GetCurrentPosition()[AxisX], 0.5) << "stopped at the switch's condition";
    const std::vector<std::string> lines = Messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), GetErrorText(Error_t(-102)));
}

// The wheel's velocity loop in real time. The module goes on at the velocity last sent
// until the loop's next cycle, but no longer than its hold, after which it ramps down by
// itself: however long the loop's thread is held up, X stops before its soft limit.
class RealMachineRealTimeJogTest : public RealMachineJogTest, public ::testing::WithParamInterface<int> {
protected:
    RealMachineRealTimeJogTest() { timeScale = 1.0; }
};

// A USB pendant scripted through SetHandWheelPos, filter time 250 ms. One count moves X by
// one step; turned far past the soft limit X stops at the last whole step inside it, with
// the loop's thread held up (the parameter, ms) once on the way there; a stop is taken
// within four cycles and switches the module's handwheel mode off first.
TEST_P(RealMachineRealTimeJogTest, AScriptedHandwheelMovesStopsAtTheSoftLimitAndEndsWithinFourCycles)
{
    TheGeneralConfig.HandwheelType = RealMachine::UsbHandwheel;
    TheMachineConfig.WheelFilterTime = 250;
    TheMachineConfig.WheelAccFactor = 100.0;
    TheMachineConfig.Axes[AxisX].MaxPosition = 1.05;
    ASSERT_TRUE(machine->InitInOut());
    // From X 0.04, the start snaps to the step grid: the wheel's zero is X 0.
    machine->JogAxis(AxisX, true, 0.04, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    std::uint32_t count = 1000;
    std::uint32_t ticks = 0;
    const auto turn = [&](int counts) {
        for (int k = 0; k < std::abs(counts); ++k) {
            count += counts > 0 ? 1 : -1;
            ticks += 100000;
            machine->SetHandWheelPos(count, ticks, ticks);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    machine->SetHandWheelPos(count, ticks, ticks);
    const std::uint64_t wheelRecords = WheelRecords();
    machine->HandWheelJog(true, AxisX, 0.1, 5.0, true);
    ASSERT_TRUE(WaitUntil([&] { return Emulator().GetSnapshot().handwheelActive; }));
    ASSERT_TRUE(WaitUntil([&] { return WheelRecords() > wheelRecords; })) << "the wheel jog's loop did not start";
    EXPECT_TRUE(machine->IsHandWheelJogActive());
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(machine->GetCurrentPosition()[AxisX]) < 0.002; }));

    turn(1);
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(machine->GetCurrentPosition()[AxisX] - 0.1) < 0.002; }));

    // Twenty counts more would reach 2.1: the target is held inside the limit at 1.05
    // (at whole counts while the wheel pushes past it, the spread counts still arriving
    // after that stay below the next count), and X stops there. The module's X is watched
    // on every cycle it runs; the loop stalls on its way, where X runs fast.
    std::atomic<std::int32_t> highest{0};
    Emulator().SetCycleObserver([&](std::int64_t, const std::int32_t* counters, std::uint8_t) {
        if (counters[0] > highest.load()) highest = counters[0];
    });
    Machine().stallFromX = 0.5;
    Machine().stallMs = GetParam();
    turn(20);
    EXPECT_TRUE(WaitUntil([&] { return machine->GetCurrentPosition()[AxisX] >= 1.0 - 0.003; }, 20000))
        << "X stands at " << machine->GetCurrentPosition()[AxisX];
    // A while longer: X goes no further.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Emulator().SetCycleObserver(nullptr);
    EXPECT_EQ(Machine().stalled.load(), GetParam()) << "the stall did not come";
    EXPECT_LE(highest.load(), Counts(1.05)) << "X reached " << highest.load() / CountsPerUnit;

    Machine().cycles = 0;
    Machine().countCycles = true;
    machine->HandWheelJog(false, 0, 0.0, 0.0, true);
    Machine().countCycles = false;
    EXPECT_LE(Machine().cycles.load(), 4);
    EXPECT_FALSE(machine->IsHandWheelJogActive());
    EXPECT_FALSE(Emulator().GetSnapshot().handwheelActive);
    EXPECT_FALSE(machine->IsBusy());
    EXPECT_TRUE(Messages().empty());

    // The stream goes on from where the wheel left the machine.
    const double left = machine->GetCurrentPosition()[AxisX];
    machine->JogAxis(AxisX, false, 0.5, 10.0, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], left - 0.5, 0.01);
}

INSTANTIATE_TEST_SUITE_P(, RealMachineRealTimeJogTest, ::testing::Values(0, 300, 1000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("NoStall") : "Stall" + std::to_string(info.param) + "ms";
                         });

// A wheel jog started again from its own loop's poll (another axis, another step) goes
// on in the same loop: the loop sleeps no deeper in the worker's stack after five
// restarts, each takes its new axis, and one stop ends it.
TEST_F(RealMachineJogTest, AWheelJogStartedAgainRunsOnInTheSameLoop)
{
    TheGeneralConfig.HandwheelType = RealMachine::UsbHandwheel;
    TheMachineConfig.WheelAccFactor = 100.0;
    TheMachineConfig.WheelFilterTime = 0;
    ASSERT_TRUE(machine->InitInOut());
    std::uint32_t count = 1000;
    machine->SetHandWheelPos(count, 0, 0);
    machine->HandWheelJog(true, AxisX, 0.1, 5.0, true);
    ASSERT_TRUE(WaitUntil([&] { return Machine().wheelSleeps.load() > 2; }));
    const std::uintptr_t first = Machine().wheelSleepAt;
    std::uint32_t ticks = 0;
    for (int restart = 1; restart <= 5; ++restart) {
        const int axis = restart % 2 == 1 ? AxisY : AxisX;
        const double from = machine->GetCurrentPosition()[axis];
        machine->HandWheelJog(true, axis, 0.1 * restart, 5.0, false);
        ASSERT_TRUE(machine->IsHandWheelJogActive()) << restart;
        const int sleeps = Machine().wheelSleeps;
        ASSERT_TRUE(WaitUntil([&] { return Machine().wheelSleeps.load() > sleeps + 2; })) << restart;
        // One count moves the new axis by the new step.
        ticks += 100000;
        machine->SetHandWheelPos(++count, ticks, ticks);
        EXPECT_TRUE(WaitUntil([&] {
            return std::fabs(machine->GetCurrentPosition()[axis] - (from + 0.1 * restart)) < 0.003;
        })) << "restart " << restart << " axis " << axis << " at " << machine->GetCurrentPosition()[axis];
    }
    EXPECT_EQ(first - Machine().wheelSleepAt.load(), 0u) << "the loop runs nested";
    machine->HandWheelJog(false, 0, 0.0, 0.0, true);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_FALSE(machine->IsHandWheelJogActive());
    EXPECT_FALSE(Emulator().GetSnapshot().handwheelActive);
    EXPECT_TRUE(Messages().empty());
}

// The handset's display message as the module receives it: FF 01 00 for an empty text,
// else FF 02 00 and at most 57 characters through the handset's table.
TEST_F(RealMachineJogTest, TheHandsetDisplayGetsItsMessageBytes)
{
    EmulatorConfig config;
    config.kind = EmulatedKind::Zemt4;
    config.mac = ModuleMacB;
    ModuleEmulator& handset = AddModule(config);
    ListModules(TheIoMapping, {ModuleMacB});
    ASSERT_EQ(TheIoMapping.CheckModulesOpen(), KindTarvik);
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::EStopIn, EStopPin, true, ""));
    TheIoMapping.CloseModules();
    TheGeneralConfig.HandwheelType = RealMachine::ModuleHandwheel;
    ASSERT_TRUE(machine->InitInOut());

    struct Case {
        std::string text;
        std::string bytes;
    };
    const std::string seventy(70, 'x');
    const std::vector<Case> cases = {
        {"", std::string("\xFF\x01\x00", 3)},
        {"X 12.5", std::string("\xFF\x02\x00", 3) + "X 12.5"},
        // A, O and U with diaeresis (UTF-8), the degree sign and the German sharp s.
        {"\xC3\x84\xC3\x96\xC3\x9C\xC2\xB0\xC3\x9F", std::string("\xFF\x02\x00\x8E\x99\x9A\xDF\xE7", 8)},
        {seventy, std::string("\xFF\x02\x00", 3) + std::string(57, 'x')},
    };
    for (const Case& c : cases) {
        machine->SetHandWheelLeds(0x1234);
        machine->SetHandWheelText(c.text);
        OnWorker([](JogMachine& m) { m.UpdateDisplay(); });
        TheDriver.load()->Flush(TheIoMapping.GetPrimaryModule()->GetModuleId(), true);
        ASSERT_TRUE(WaitUntil([&] { return handset.GetSnapshot().displayText == c.bytes; })) << c.text;
        EXPECT_EQ(handset.GetSnapshot().displaySelector, 0x1234);
    }
    // Unchanged: nothing is sent again.
    EXPECT_TRUE(WaitUntil([&] { return handset.GetSnapshot().displayText == cases.back().bytes; }));
}

TEST_F(RealMachineJogTest, TheLubricationOutputIsOnForThePulseLessOnePoll)
{
    constexpr int LubePin = 25;
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(RealMachine::LubricationOut, LubePin, ""));
    ASSERT_TRUE(machine->InitInOut());
    // LubePulsSecs 0 gives one poll; 0.1 s is trunc(3.5) = 3 polls long, on for two.
    for (const auto& [pulseSeconds, pulsePolls] : {std::pair{0.0, 1}, std::pair{0.1, 2}}) {
        const double seconds = pulseSeconds;
        const int onPolls = pulsePolls;
        TheGeneralConfig.LubePulsSecs = seconds;
        machine->StartLubrication();
        std::vector<bool> states;
        OnWorker([&](JogMachine& m) {
            for (int k = 0; k < 5; ++k) {
                m.CountDownLubrication();
                states.push_back(m.GetOutput(RealMachine::LubricationOut));
            }
        });
        std::vector<bool> expected(5, false);
        std::fill(expected.begin(), expected.begin() + onPolls, true);
        EXPECT_EQ(states, expected) << "LubePulsSecs " << seconds;
        EXPECT_EQ(Machine().GetLubeCounter(), 0);
    }
}

// The nozzle facing the travel is on; the one that is on keeps its sector 5 degrees wider
// at both ends. With MistNozzles 1 only the X nozzles are used.
TEST_F(RealMachineJogTest, TheMistNozzleFollowsTheTravelWithHysteresis)
{
    const std::vector<std::pair<int, int>> nozzles = {{RealMachine::MistXPlusOut, 25},
                                           {RealMachine::MistXMinusOut, 27},
                                           {RealMachine::MistYPlusOut, 28},
                                           {RealMachine::MistYMinusOut, 29}};
    for (const auto& [signal, pin] : nozzles) ASSERT_TRUE(TheIoMapping.AssignOutputPin(signal, pin, ""));
    ASSERT_TRUE(machine->InitInOut());
    RealState->SetFlag(CoolantM7Flag);

    struct Step {
        double angle; // degrees; negative: no movement
        int on;       // the nozzle on afterwards, 0 none
    };
    const auto run = [&](double sectorHalf, const std::vector<Step>& steps, const char* what) {
        OnWorker([&](JogMachine& m) {
            m.Planner().State().mistSectorHalf = sectorHalf;
            for (const Step& step : steps) {
                AxisVector delta;
                if (step.angle >= 0.0) {
                    delta[AxisX] = std::cos(step.angle * M_PI / 180.0);
                    delta[AxisY] = std::sin(step.angle * M_PI / 180.0);
                }
                if (step.on < 0) RealState->ClearFlag(CoolantM7Flag);
                m.UpdateMistNozzles(delta);
                const int want = std::max(step.on, 0);
                EXPECT_EQ(m.GetMistOutput(), want) << what << " at " << step.angle;
                for (const auto& nozzle : nozzles)
                    EXPECT_EQ(m.GetOutput(nozzle.first), nozzle.first == want)
                        << what << " at " << step.angle << " #" << nozzle.first;
            }
        });
    };
    run(45.0,
        {{10.0, 20}, {44.0, 20}, {51.0, 22}, {44.0, 22}, {39.0, 20}, {180.0, 21}, {-1.0, 21}, {270.0, 23},
         {350.0, 20}, {10.0, -1}},
        "four nozzles");
    RealState->SetFlag(CoolantM7Flag);
    run(90.0, {{0.0, 20}, {90.0, 20}, {180.0, 21}, {90.0, 21}, {270.0, 20}, {90.0, 20}}, "X nozzles only");
}
