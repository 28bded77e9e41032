// The real machine as a plasma cutter, end to end against an emulated Tarvik with torch
// height control: the arc-OK input in the module's stop condition while the torch burns,
// the arc lost during a cut (the torch off once the run has ended, the next program free
// to run), and the module's height control switched by M46 and M47 with the settled
// voltage read back in automatic mode.

#include "RealMachineLinkFixture.h"

#include "core/ErrorText.h"
#include "io/IoMapping.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int PlasmaMachineType = 5;

} // namespace

// Keeps every record the module executes (with the machine's X when it came), the arc-OK
// input on bit 2 (on: the arc burns) and X's upper limit switch on bit 3.
class RealMachinePlasmaTest : public RealMachineLinkTest {
protected:
    static constexpr int ArcBit = 2;
    static constexpr int LimitBit = 3;
    static constexpr double Divider = 50.0;

    struct Seen {
        DecodedCommand record;
        double x; // the machine's X when the module took the record
    };

    EmulatedKind ModuleKind() const override { return EmulatedKind::TarvikThc; }
    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        TheGeneralConfig.MachineType = PlasmaMachineType;
        TheGeneralConfig.ThcDivider = Divider;
        TheGeneralConfig.ThcGain = 1.0;
        ASSERT_TRUE(TheIoMapping.AssignInputPin(RealMachine::ArcOkIn, FirstInputPin + ArcBit, false, ""));
        ASSERT_TRUE(TheIoMapping.AssignInputPin(RealMachine::LimitPlusIn + AxisX, FirstInputPin + LimitBit, false, ""));
        Emulator().SetInput(ArcBit, true);
        SetRecordWatcher([this](const DecodedCommand& record) {
            std::lock_guard lock(seenLock_);
            seen_.push_back({record, machine->GetCurrentPosition()[AxisX]});
            seen_.back().record.bytes = nullptr;
        });
        ASSERT_TRUE(machine->InitInOut());
        ForgetRecords();
    }
    void TearDown() override
    {
        SetRecordWatcher(nullptr);
        RealMachineLinkTest::TearDown();
    }

    std::vector<Seen> Records(LinkCmd code)
    {
        std::lock_guard lock(seenLock_);
        std::vector<Seen> found;
        for (const Seen& s : seen_)
            if (s.record.code == code) found.push_back(s);
        return found;
    }
    // The codes of every record since ForgetRecords, in order.
    std::vector<LinkCmd> Codes()
    {
        std::lock_guard lock(seenLock_);
        std::vector<LinkCmd> codes;
        for (const Seen& s : seen_) codes.push_back(s.record.code);
        return codes;
    }
    void ForgetRecords()
    {
        std::lock_guard lock(seenLock_);
        seen_.clear();
    }
    // Runs the program lines to their end; false when they did not end.
    bool Run(const std::string& lines) { return RunToEnd(Program(lines)) && WaitManualIdle(); }
    static std::string Program(const std::string& lines) { return "%\n" + lines + "M30\n"; }
    static bool Selects(const Seen& masks, int bit) { return (masks.record.select >> bit) & 1u; }

private:
    std::mutex seenLock_;
    std::vector<Seen> seen_;
};

// Once M3 has lit the torch, the arc-OK input joins the module's stop condition; M5 takes
// it out again only after the cut before it has come to a standstill, before the next move
// is sent. A router's M3 leaves the condition alone.
TEST_F(RealMachinePlasmaTest, TheArcOkInputStopsTheModuleFromM3UntilM5)
{
    ASSERT_TRUE(Run("M3\nG1 X4 F600\nM5\nG1 X8\n"));
    EXPECT_EQ(runner.lastError.load(), 0);
    // The conditions sent: the run's own at its start, then with the arc-OK input (M3),
    // then without it (M5).
    const std::vector<Seen> masks = Records(LinkCmd::StopMasks);
    const auto added = std::find_if(masks.begin(), masks.end(), [](const Seen& m) { return Selects(m, ArcBit); });
    ASSERT_NE(added, masks.end()) << "M3 adds the arc-OK input";
    EXPECT_NEAR(added->x, 0.0, 1e-9);
    ASSERT_EQ(masks.end() - added, 2) << "M5 sends the condition once more";
    const Seen& removed = *(added + 1);
    EXPECT_FALSE(Selects(removed, ArcBit)) << "M5 takes it out";
    EXPECT_NEAR(removed.x, 4.0, 0.001) << "at standstill at the end of the cut";
    EXPECT_EQ(removed.record.estopSelect, added->record.estopSelect) << "the limit switches stay";
    const std::vector<LinkCmd> codes = Codes();
    const auto last = std::find(codes.rbegin(), codes.rend(), LinkCmd::StopMasks);
    EXPECT_NE(std::find(codes.rbegin(), last, LinkCmd::Positions), last) << "the next move comes after it";
    EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], 8.0, 0.001);

    TheGeneralConfig.MachineType = 0;
    ForgetRecords();
    ASSERT_TRUE(Run("M3\nG1 X10\nM5\n"));
    for (const Seen& m : Records(LinkCmd::StopMasks)) EXPECT_FALSE(Selects(m, ArcBit)) << "a router's M3";
}

// The arc lost during a cut: the module stops by itself, and the run ends with "arc-good
// signal lost during cut" (-107), the module's height control, on during the cut, off; a
// limit switch during the cut, the arc burning, is a stop like any other (-102). Either way
// the torch is off at the module once the run has ended, its PWM too, and the module no
// longer stops on the arc input: with the arc input left off, as after a real arc loss, the
// next program moves and ends without an error.
TEST_F(RealMachinePlasmaTest, AStopDuringACutEndsTheRunWithTheTorchOffAndTheNextProgramRuns)
{
    TheGeneralConfig.MinS = 0.0;
    TheGeneralConfig.MaxS = 1000.0;
    TheGeneralConfig.MinPwmDuty = 0.0;
    TheGeneralConfig.MaxPwmDuty = 100.0;
    const int spindleBit = OutputBit(SafetySignal::SpindleForwardOut);
    struct Row {
        const char* what;
        int inputBit;
        bool level;
        int error;
        bool heightControlOff; // the module's height control off once the run has ended
    };
    const Row rows[] = {
        {"arc lost", ArcBit, false, -107, true},
        {"limit switch", LimitBit, true, -102, false},
    };
    TheMachineConfig.Axes[AxisZ].MinPosition = -10.0;
    TheMachineConfig.Axes[AxisZ].MaxPosition = 10.0;
    TheMachineConfig.CheckLimits();
    machine->SetThc(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Emulator().SetInput(ArcBit, true);
        Emulator().SetInput(LimitBit, false);
        ASSERT_TRUE(Run("G90 G0 X0\nM5\n"));
        ASSERT_EQ(runner.lastError.load(), 0);
        // The torch's output, switched on as a torch macro would.
        machine->SetOutput(SafetySignal::SpindleForwardOut, true);
        PollFresh();
        runner.lastError = 0;
        // A long cut: the arc goes while its stream is still being sent, on a busy computer
        // too.
        machine->RunText(Program("S500 M3\nM46 P100 I-5 J0\nG1 X200 F600\nM5\n"));
        ASSERT_TRUE(WaitUntil([&] { return machine->GetCurrentPosition()[AxisX] > 2.0; }));
        const ModuleEmulator::Snapshot cutting = Emulator().GetSnapshot();
        ASSERT_TRUE((cutting.outputs >> spindleBit) & 1u) << "the torch burns";
        ASSERT_GT(cutting.pwmDuty, 0);
        ASSERT_TRUE(cutting.thcOn) << "the height control runs during the cut";
        Emulator().SetInput(row.inputBit, row.level);
        ASSERT_TRUE(WaitManualIdle());
        EXPECT_EQ(runner.lastError.load(), row.error);
        EXPECT_LT(machine->GetCurrentPosition()[AxisX], 199.0) << "stopped during the cut";
        EXPECT_FALSE(machine->GetOutput(SafetySignal::SpindleForwardOut));
        const ModuleEmulator::Snapshot after = Emulator().GetSnapshot();
        EXPECT_FALSE((after.outputs >> spindleBit) & 1u) << "the torch is off at the module";
        EXPECT_EQ(after.pwmDuty, 0);
        if (row.heightControlOff) {
            EXPECT_FALSE(after.thcOn) << "the height control is off at the module";
        }

        // The next program, the arc input as the stop left it (a limit switch is left).
        Emulator().SetInput(LimitBit, false);
        runner.lastError = 0;
        ASSERT_TRUE(Run("G90 G0 X50\n"));
        EXPECT_EQ(runner.lastError.load(), 0) << GetErrorText(Error_t(runner.lastError.load()));
        EXPECT_TRUE(machine->GetFlags() & BackEnd::stateComplete);
        EXPECT_NEAR(machine->GetCurrentPosition()[AxisX], 50.0, 0.001);
    }
}

// A stop before the first move of a program has run names a line of that program, not the
// line the program before ended on.
TEST_F(RealMachinePlasmaTest, AStopAtTheStartOfAProgramNamesItsOwnLine)
{
    ASSERT_TRUE(Run("G90 G0 X1\nG0 X2\nG0 X3\nG0 X4\n"));
    ASSERT_EQ(runner.lastError.load(), 0);
    Emulator().SetInput(LimitBit, true);
    ASSERT_TRUE(Run("G90 G0 X50\n"));
    EXPECT_EQ(runner.lastError.load(), -102);
    EXPECT_EQ(runner.lastErrorLine.load(), 2);
}

// The arc lost when the cut's whole stream has been sent and the program waits at M5 for
// the machine to stand: the module stops by itself short of the cut's end, and the run
// ends with the arc's error as during the stream; it never goes on as if the cut had
// been made.
TEST_F(RealMachinePlasmaTest, AnArcLostWhileTheProgramWaitsAtM5EndsTheRun)
{
    const int spindleBit = OutputBit(SafetySignal::SpindleForwardOut);
    ASSERT_TRUE(Run("G90 G0 X0\nM5\n"));
    machine->SetOutput(SafetySignal::SpindleForwardOut, true);
    PollFresh();
    runner.lastError = 0;
    // 6 mm at 600 mm/min fit the module's buffer whole. The module holds the cut 1 mm in,
    // so that it still runs when the program waits at M5, however late the test looks.
    Emulator().SetHoldTrigger([](const std::int32_t* counters) { return counters[0] > CountsPerUnit; });
    machine->RunText(Program("S500 M3\nG1 X6 F600\nM5\nG0 X30\n"));
    ASSERT_TRUE(WaitUntil([&] {
        return machine->Planner().State().inWaitLoop.load() && machine->Planner().State().lastOutPos[AxisX] > 5.999 &&
               Emulator().GetSnapshot().motionHeld && machine->GetCurrentPosition()[AxisX] > 1.0;
    })) << "the program waits at M5 while the cut runs";
    ASSERT_LT(machine->GetCurrentPosition()[AxisX], 4.0);
    ASSERT_TRUE((Emulator().GetSnapshot().outputs >> spindleBit) & 1u) << "the torch burns";
    Emulator().SetInput(ArcBit, false);
    ASSERT_TRUE(WaitManualIdle());
    EXPECT_EQ(runner.lastError.load(), -107);
    EXPECT_LT(machine->GetCurrentPosition()[AxisX], 5.0) << "stopped during the cut, and no further move";
    EXPECT_FALSE(machine->GetOutput(SafetySignal::SpindleForwardOut)) << "off once the run has ended";
    EXPECT_FALSE((Emulator().GetSnapshot().outputs >> spindleBit) & 1u) << "at the module too";
}

// M46 switches the module's height control on with the set voltage (divided down to the
// module's input) and the Z limits in steps; M47 switches it off. In automatic voltage mode
// (the hold flag) the module settles on the voltage it finds, and M47 reads that back into
// the set voltage and #981.
TEST_F(RealMachinePlasmaTest, M46AndM47SwitchTheModulesHeightControl)
{
    struct Row {
        const char* what;
        bool automatic;
        const char* program;
        double setVolts;    // at the module's input
        double readBack;    // #981 afterwards, -1: unchanged
    };
    // The emulated torch reads 2 V at the surface, where Z stands.
    const Row rows[] = {
        {"set voltage", false, "M3\nM46 P100 I-5 J0\nG1 X4 F600\nM47\nM5\n", 2.0, -1.0},
        {"automatic voltage", true, "M3\nM46 P0 I-5 J0\nG1 X8 F600\nM47\nM5\n", 0.0, 2.0 * Divider},
    };
    TheMachineConfig.Axes[AxisZ].MinPosition = -10.0;
    TheMachineConfig.Axes[AxisZ].MaxPosition = 10.0;
    TheMachineConfig.CheckLimits();
    machine->SetThc(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ForgetRecords();
        RealState->SetVar(981, 42.0);
        machine->thc.SetHold(row.automatic);
        ASSERT_TRUE(Run(row.program));
        EXPECT_EQ(runner.lastError.load(), 0);
        const std::vector<Seen> thc = Records(LinkCmd::Thc);
        ASSERT_EQ(thc.size(), 2u);
        const ThcRecord& on = thc[0].record.thc;
        EXPECT_EQ(on.mode, ThcModeOn);
        EXPECT_EQ(on.automatic, row.automatic ? 1 : 0);
        if (!row.automatic) {
            EXPECT_EQ(on.setPoint, static_cast<int>(row.setVolts * 409.5));
        }
        EXPECT_EQ(on.lower, static_cast<int>(-5.0 * CountsPerUnit));
        EXPECT_EQ(on.upper, 0);
        EXPECT_NEAR(thc[0].x, 0.0, 1e-9) << "switched on before the cut";
        EXPECT_EQ(thc[1].record.thc.mode, ThcModeOff);
        EXPECT_GT(thc[1].x, 3.999) << "switched off after the cut";
        if (row.readBack < 0.0) {
            EXPECT_EQ(RealState->GetVar(981), 42.0);
        } else {
            EXPECT_NEAR(RealState->GetVar(981), row.readBack, 0.1);
            EXPECT_FALSE(machine->thc.GetHold()) << "the hold ends with the read-back";
        }
        ASSERT_TRUE(Run("G0 X0\n"));
    }
}
