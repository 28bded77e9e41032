#pragma once

// Each shipped machine set on the emulated module, as its package sets the machine up
// (machine parameters, macros, tools and variables), with a cut of its own: what the set's
// tool switches, and the module itself read back (its step counters, where it stands, its
// outputs). The tests of holds, stops and the door on every set build on this.

#include "RealMachineLinkFixture.h"

#include "core/Folders.h"
#include "io/IoMapping.h"
#include "users/ParameterPackage.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

// What a set's cut is and what its tool switches.
struct SetCut {
    const char* package;    // the set's package in the build's resources, without ".ini"
    const char* program;    // the cut, in machine coordinates from the origin
    double feed;            // of the cut (units/min), below every moving axis's speed
    std::vector<int> tools; // output signals of the tool (besides the PWM)
    bool pwm;               // the tool's power is the PWM output
    bool plasma;            // a module with torch-height control; the plate and the arc found
    bool lifts;             // the cut stands below the safe level: the stop lifts the tool
    // The tool burns where it stands (a torch, a beam): a hold longer than the cut's pierce
    // delay ends the cut by itself.
    bool burns = pwm || plasma;
};

inline std::ostream& operator<<(std::ostream& out, const SetCut& cut) { return out << cut.package; }

// The knife's valve (the knife macros' output), on a pin of its own.
inline constexpr int KnifeValve = 100;
inline constexpr int KnifeValvePin = 25;
// The plasma macros' inputs: the floating head's switch and the arc-OK signal, on the
// module's input bits 2 and 3, both found.
inline constexpr int PlateProbe = 56;
inline constexpr int PlateBit = 2;
inline constexpr int ArcOk = 57;
inline constexpr int ArcBit = 3;

inline const SetCut Cuts[] = {
    {"3-axis mill", "G0 Z-30\nS1000 M3\nG1 X150 F600\nM5\n", 600, {SafetySignal::SpindleForwardOut}, false, false,
     true},
    {"4-axis mill with rotary A", "G0 Z-30\nS1000 M3\nG1 X150 F600\nM5\n", 600, {SafetySignal::SpindleForwardOut},
     false, false, true},
    {"Gantry mill", "G0 Z-30\nS1000 M3\nG1 X150 Y20 F600\nM5\n", 600, {SafetySignal::SpindleForwardOut}, false, false,
     true},
    {"Hot-wire foam cutter", "G0 X10 Y10 U10 V10\nM3\nG1 X200 Y60 U220 V50 F300\nM5\n", 300,
     {SafetySignal::SpindleForwardOut}, false, false, false},
    {"Knife cutter", "T1 M6\nG1 Z-1 F300\nG1 X300 F1200\nM15\n", 1200, {KnifeValve}, false, false, false},
    {"Laser engraver", "T1 M6\nS500 M3\nG1 X300 F1200\nM5\n", 1200, {SafetySignal::SpindleForwardOut}, true, false,
     false},
    {"Plasma cutter", "T1 M6\nG0 Z-20\nM3\nG1 X300 F1200\nM5\n", 1200, {SafetySignal::SpindleForwardOut}, false, true,
     true},
};

class ShippedSetLinkTest : public RealMachineLinkTest, public ::testing::WithParamInterface<SetCut> {
protected:
    EmulatedKind ModuleKind() const override
    {
        return GetParam().plasma ? EmulatedKind::TarvikThc : EmulatedKind::Tarvik;
    }
    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        // The set as a first start takes it from its package, into a fresh configuration: an
        // axis the set leaves out keeps no value of the fixture's.
        for (AxisParams& axis : TheMachineConfig.Axes) axis = AxisParams();
        ParameterImport import;
        const std::string path = std::string(CORVANTO_SHIPPED_SETS) + "/" + GetParam().package + ".ini";
        ASSERT_TRUE(import.ImportParameters(path, PartMachineParameters | PartMacros | PartToolList |
                                                      PartUserVariables))
            << path;
        EXPECT_TRUE(import.GetProblems().empty()) << import.GetProblems().front();
        TheMachineConfig.CheckLimits();
        RealState->SetSoftLimitsOn(false);
        // The letters' values the window gives a fresh machine.
        RealState->SetLetterVar('F', TheGeneralConfig.DefaultFeed.Get());
        RealState->SetLetterVar('S', TheGeneralConfig.DefaultRPM.Get());
        ASSERT_TRUE(TheIoMapping.AssignOutputPin(KnifeValve, KnifeValvePin, "knife valve"));
        if (GetParam().plasma) {
            ASSERT_TRUE(TheIoMapping.AssignInputPin(PlateProbe, FirstInputPin + PlateBit, false, ""));
            ASSERT_TRUE(TheIoMapping.AssignInputPin(ArcOk, FirstInputPin + ArcBit, false, ""));
            Emulator().SetInput(PlateBit, true);
            Emulator().SetInput(ArcBit, true);
        }
        // The module's counters as the cut's override reaches it: where the hold began.
        Emulator().SetCycleObserver([this](int64_t, const int32_t* counters, uint8_t) {
            std::lock_guard lock(countersLock_);
            std::copy(counters, counters + MotionUnit::MaxAxes, lastCounters_.begin());
        });
        SetRecordWatcher([this](const DecodedCommand& record) {
            if (record.code != LinkCmd::FeedOverride || record.word[0] != 0) return;
            std::lock_guard lock(countersLock_);
            if (!holdFrom_) holdFrom_ = lastCounters_;
        });
        ASSERT_TRUE(machine->InitInOut());
        // The machine the programs' and macros' input and output words read.
        ActiveBackEnd = machine.get();
    }
    void TearDown() override
    {
        // A run a failed test left going ends with the machine, before the runner lets go
        // of the interpreter it reads again at the run's end.
        machine.reset();
        runner.main = nullptr;
        ActiveBackEnd = nullptr;
        Emulator().SetCycleObserver(nullptr);
        SetRecordWatcher(nullptr);
        RealMachineLinkTest::TearDown();
        TheGeneralConfig = GeneralConfig();
    }

    using Counters = std::array<int32_t, MotionUnit::MaxAxes>;
    Counters ModuleCounters()
    {
        const auto snapshot = Emulator().GetSnapshot();
        Counters counters;
        std::copy(std::begin(snapshot.counters), std::end(snapshot.counters), counters.begin());
        return counters;
    }
    // The machine position of the module's counters: each axis from its first motor.
    static AxisVector PositionOf(const Counters& counters)
    {
        AxisVector at;
        for (int axis = 0; axis < NumAxes; ++axis) {
            const int motor = TheAxisAssignment.GetSlaveMotor(axis);
            if (motor < 0 || motor >= MotionUnit::MaxAxes) continue;
            at[axis] = counters[static_cast<size_t>(motor)] /
                       (4.0 * TheMachineConfig.Axes[static_cast<size_t>(axis)].Resolution);
        }
        return at;
    }
    // The machine position the module stands at: the same counters over a few of its cycles
    // (each poll on a status it sent after the one before).
    bool StandsStill(Counters& at)
    {
        at = ModuleCounters();
        int same = 0;
        return WaitUntil(
            [&] {
                PollFresh();
                const Counters now = ModuleCounters();
                same = now == at ? same + 1 : 0;
                at = now;
                return same >= 20;
            },
            20000);
    }
    bool ModuleOutput(int signal)
    {
        return ((Emulator().GetSnapshot().outputs >> OutputBit(signal)) & 1u) != 0;
    }
    // The set's stopping distance from the cut's feed with the slowest acceleration of its
    // axes, and what the module moves in the two cycles the override may come into.
    static double StoppingDistance(double feedPerMinute)
    {
        double slowest = 1e9;
        for (int axis = 0; axis < NumAxes; ++axis)
            if (TheAxisAssignment.HasAxis(axis))
                slowest = std::min(slowest, TheMachineConfig.Axes[static_cast<size_t>(axis)].WorkAcceler.Get());
        const double v = feedPerMinute / 60.0;
        return v * v / (2.0 * slowest) + 2.0 * v * 0.005;
    }

    // Runs the set's cut until the tool is on at the module and the machine well into the
    // cut.
    void Cut() { Cut(GetParam().program); }
    // The same with another program of the set (its cut in some other frame).
    void Cut(const std::string& program)
    {
        const SetCut& cut = GetParam();
        machine->RunText(std::string("%\nG17 G21 G90\n") + program + "M30\n");
        ASSERT_TRUE(WaitUntil(
            [&] {
                return PositionOf(ModuleCounters())[AxisX] > 20.0 &&
                       std::all_of(cut.tools.begin(), cut.tools.end(), [&](int s) { return ModuleOutput(s); });
            },
            30000))
            << "X " << PositionOf(ModuleCounters())[AxisX] << ", error " << runner.lastError.load() << " line "
            << runner.lastErrorLine.load() << Told();
        ASSERT_TRUE(machine->IsBusy());
        if (cut.pwm) {
            ASSERT_NE(Emulator().GetSnapshot().pwmDuty, 0);
        }
        std::lock_guard lock(countersLock_);
        holdFrom_.reset();
    }
    // The set's program (in machine coordinates from the origin) loaded into `mainParser`,
    // which the machine's program runs execute as the window's interpreter: attached,
    // rewound, and kept from run to run (a resume takes what the stopped run left).
    void LoadTheProgram(const std::string& program)
    {
        std::ofstream(root_.Path() / "cut.nc") << std::string("%\nG17 G21 G90\n") + program + "M30\n";
        mainParser.NewMainText((root_.Path() / "cut.nc").string());
        mainParser.AttachMachine(machine.get(), RealState);
        mainParser.Rewind();
        runner.main = &mainParser;
    }
    // The loaded program from `line`, as the window starts it again there: attached again
    // (the view's variables, the resume macro's #2 among them, go to the interpreter).
    void RunFromLine(int line)
    {
        mainParser.AttachMachine(machine.get(), RealState);
        mainParser.SetRunContext(line, 0);
        machine->RunProgram();
    }
    // The module holds the motion once X has reached `mm` (machine coordinates), still
    // reporting it under way, until the test releases it or the buffer is cleared: a test
    // that acts there acts however late a busy computer lets it look.
    void HoldTheModuleAtX(double mm)
    {
        const int motor = TheAxisAssignment.GetSlaveMotor(AxisX);
        const double counts = mm * 4.0 * TheMachineConfig.Axes[static_cast<size_t>(AxisX)].Resolution;
        Emulator().SetHoldTrigger([motor, counts](const int32_t* counters) { return counters[motor] >= counts; });
    }
    // Cut, then Pause, and the module stands: where it stands.
    void CutAndHold(Counters& held)
    {
        ASSERT_NO_FATAL_FAILURE(Cut());
        holding_ = true;
        machine->SetFeedOverride(0.0);
        ASSERT_TRUE(StandsStill(held)) << "the hold holds";
    }
    // How far the module ran along the cut from where the override of 0 % (Pause's, or the
    // stop's own hold) reached it to where it stands. Z is left out: no set cuts along it,
    // and the stop's lift or the torch's height control move it.
    double RunOn(const Counters& standing)
    {
        std::optional<Counters> from;
        {
            std::lock_guard lock(countersLock_);
            from = holdFrom_;
        }
        EXPECT_TRUE(from.has_value()) << "the override reached the module";
        if (!from) return 1e9;
        AxisVector run = PositionOf(standing) - PositionOf(*from);
        run[AxisZ] = 0.0;
        return run.Length();
    }
    // What the operator was told, for a failure's report.
    static std::string Told()
    {
        std::string text;
        if (auto* lines = dynamic_cast<MessageLines*>(TheMessageList.load()))
            for (const std::string& line : lines->Lines()) text += "\n  " + line;
        return text;
    }
    // The window gives the override from before the hold back once the run stops (the
    // stop macro moves at it), and the run ends.
    bool EndsAsTheWindowEndsIt()
    {
        const auto stopping = [&] {
            return (machine->GetFlags() & (BackEnd::stateBreak | BackEnd::stateStopping)) != 0 || !machine->IsBusy();
        };
        if (!WaitUntil(stopping, 30000)) return false;
        machine->SetFeedOverride(100.0);
        return WaitManualIdle(30000);
    }
    // Every tool output of the set off at the module and in the program, its PWM too.
    void ExpectToolOff()
    {
        for (const int signal : GetParam().tools) {
            EXPECT_FALSE(ModuleOutput(signal)) << "tool output " << signal;
            EXPECT_FALSE(machine->GetOutput(signal)) << "the program shows " << signal;
        }
        EXPECT_EQ(Emulator().GetSnapshot().pwmDuty, 0) << "the PWM";
    }

    GCodeParser mainParser;
    std::mutex countersLock_;
    Counters lastCounters_{};
    std::optional<Counters> holdFrom_;
    // Pause has been given.
    std::atomic<bool> holding_{false};
};

