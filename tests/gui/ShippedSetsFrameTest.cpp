// Every shipped machine set in the real window, as a machinist sets up the machine from
// the set's package in a fresh data folder: Home all lifts Z (the tool's lift axis) to its
// switch at the top before any other axis moves, and ends with every axis on its switch;
// the work offset the set selects is the active one after the first start and after a
// restart, and the window shows it; the job a CAM post writes for the machine (its zero
// on the stock top; on the mills with G43, tool changes and drilling) loads with its
// preview, runs to the end the dry run gives without leaving the travel, and Stop in the
// middle of a cut leaves the tool out of the material. What is checked is the simulated
// machine's own path.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "app/ParameterStartup.h"
#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"

#include <wx/choice.h>

#include <cmath>
#include <optional>
#include <sstream>

using namespace FrameIds;

namespace {

// A shipped set and the job its machine is given.
struct ShippedSet {
    const char* name;    // of the test
    const char* package; // the set's package in the resources, without ".ini"
    const char* job;     // in tests/data/interpreter/sets
    int toolChanges;     // tool changes of the job that ask the operator for the tool
    int cutLine;         // a line of the job (the cursor's count) where the tool is in the cut
    // The work Z of the tool's tip in the cut at most: the knife's head stays at its height
    // while the knife goes down on its lift, the torch cuts above the plate.
    double cutZ;
    // The work Z the tip stands at or above after a Stop in the cut: the safe level where
    // the set's stop lifts the tool, the stock top where it leaves it (the laser's focus).
    double stopZ;
    // The tools' lengths are their differences to the reference tool (G54 Z is set with
    // it): the tip stands the tool's length below the machine's Z.
    bool toolLengths;
};

std::ostream& operator<<(std::ostream& out, const ShippedSet& set) { return out << set.package; }

const ShippedSet Sets[] = {
    {"ThreeAxisMill", "3-axis mill", "3-axis-mill.cam-g43.nc", 2, 27, -20, 10, true},
    {"FourAxisMill", "4-axis mill with rotary A", "4-axis-mill.cam-g43.nc", 2, 27, -20, 10, true},
    {"GantryMill", "Gantry mill", "gantry-mill.cam-g43.nc", 2, 27, -20, 15, true},
    {"FoamCutter", "Hot-wire foam cutter", "foam-cutter.cam.nc", 0, 10, 0, 0, false},
    {"KnifeCutter", "Knife cutter", "knife-cutter.cam.nc", 0, 12, 5, 5, false},
    {"LaserEngraver", "Laser engraver", "laser-engraver.cam.nc", 0, 14, 0, 0, false},
    {"PlasmaCutter", "Plasma cutter", "plasma-cutter.cam.nc", 0, 15, 1.5, 15, false},
};

class ShippedSetsFrameTest : public MillFrameTest, public ::testing::WithParamInterface<ShippedSet> {
protected:
    std::string SetFile() const override { return SetPath(GetParam().package); }

    // The offset each of the window's offset choices shows.
    std::vector<int> ShownOffsets()
    {
        std::vector<int> shown;
        for (wxWindowID id : {ID_CHOICE2, ID_CHOICE3, ID_CHOICE4})
            if (auto* choice = dynamic_cast<wxChoice*>(frame->FindWindow(id))) shown.push_back(choice->GetSelection());
        return shown;
    }
    // As the program starts again on the same data folder.
    void RestartProgram()
    {
        CloseFrame();
        Restart();
        ParseParameterFiles();
        frame = new Corvanto2Frame(nullptr);
        frame->Show();
    }
    // Z, the lift axis; -1 on a machine without one.
    static int LiftAxis() { return TheAxisAssignment.GetAxisOfLetter('Z'); }
    // Where an axis's homing ends: the end of its travel where its switch is; nothing for
    // an axis without a switch.
    static std::optional<double> HomeEnd(int axis)
    {
        const AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(axis)];
        switch (a.HomeSwitchMode.Get()) {
        case 1: return a.MinPosition.Get();
        case 2: return a.MaxPosition.Get();
        case 3:
        case 4: return a.HomePosition.Get();
        default: return std::nullopt;
        }
    }
    static std::string Text(const AxisVector& p)
    {
        std::ostringstream s;
        for (int axis : MachineAxes()) s << TheAxisAssignment.GetAxisName(axis) << p[axis] << " ";
        return s.str();
    }
    // The positions outside the travel of their machine's axes.
    static std::vector<std::string> OutsideTheTravel(const std::vector<AxisVector>& path)
    {
        std::vector<std::string> outside;
        for (const AxisVector& p : path)
            for (int axis : MachineAxes()) {
                const AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(axis)];
                if (p[axis] < a.MinPosition.Get() - 1e-6 || p[axis] > a.MaxPosition.Get() + 1e-6)
                    outside.push_back(Text(p));
            }
        return outside;
    }
    // The work Z of the tool's tip where the machine stands.
    double TipZ(int z)
    {
        const double length = GetParam().toolLengths ? ActiveMachineState.load()->GetCurrToolLength() : 0.0;
        return Machine().GetCurrentPosition()[z] - TheMachineConfig.WorkOffsets[0].Get()[z] - length;
    }
    std::string Job() const { return TestDataPath(std::string("interpreter/sets/") + GetParam().job).string(); }
    // The tool changes of the job are answered with OK.
    void AnswerToolChanges(DialogOperator& op) const
    {
        for (int change = 0; change < GetParam().toolChanges; ++change)
            op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    }
};

} // namespace

TEST_P(ShippedSetsFrameTest, HomeAllLiftsZFirstThenTakesEveryAxisToItsSwitch)
{
    RunInDemoMode();
    // 20 mm from each switch, inside the travel.
    AxisVector start;
    for (int axis : MachineAxes())
        if (const std::optional<double> end = HomeEnd(axis))
            start[axis] = *end + (*end > TheMachineConfig.Axes[static_cast<size_t>(axis)].MinPosition.Get() ? -20 : 20);
    MoveTo(start);
    ASSERT_FALSE(ActiveMachineState.load()->TestFlag(HomedFlag));
    HoldingClock& clock = UseHoldingClock();
    clock.TakePath();
    ASSERT_TRUE(Click(ID_BITMAPBUTTON24)) << "the program page's home-all button";
    ASSERT_TRUE(PumpUntil([&] { return frame->GetManualMove() == Corvanto2Frame::ManualNone && !Machine().IsBusy(); },
                          std::chrono::seconds(30)))
        << MessageLines();
    const std::vector<AxisVector> path = clock.TakePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(ActiveMachineState.load()->TestFlag(HomedFlag)) << MessageLines();
    // Every axis with a switch ends on it; the others stay.
    const AxisVector end = Machine().GetCurrentPosition();
    for (int axis : MachineAxes())
        EXPECT_NEAR(end[axis], HomeEnd(axis).value_or(start[axis]), 1e-6) << TheAxisAssignment.GetAxisName(axis);

    const int z = LiftAxis();
    if (z < 0) return; // the foam cutter's wire has nothing to lift
    // Z rises to the top before any other axis leaves where it stood.
    const double top = HomeEnd(z).value_or(0);
    EXPECT_NEAR(top, TheMachineConfig.Axes[static_cast<size_t>(z)].MaxPosition.Get(), 1e-9) << "the switch at the top";
    bool rose = false;
    for (const AxisVector& p : path) {
        bool othersMoved = false;
        for (int axis : MachineAxes())
            if (axis != z && std::abs(p[axis] - start[axis]) > 1e-6) othersMoved = true;
        if (othersMoved) {
            ASSERT_NEAR(p[z], top, 1e-6) << "another axis moved before Z was up: " << Text(p);
            break;
        }
        if (p[z] > start[z] + 1.0) rose = true;
        ASSERT_GE(p[z], start[z] - 1e-6) << "Z went down: " << Text(p);
    }
    EXPECT_TRUE(rose) << "Z moved up to its switch";
}

TEST_P(ShippedSetsFrameTest, TheSetsWorkOffsetIsActiveAndShownAfterTheFirstStartAndARestart)
{
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "after the first start");
        if (restarted) RestartProgram();
        ASSERT_NE(ActiveMachineState.load(), nullptr);
        EXPECT_EQ(ActiveMachineState.load()->GetCurrTransNum(), 1) << "G54";
        EXPECT_EQ(ShownOffsets(), (std::vector<int>{1, 1, 1}));
        // A move in program coordinates lands at the set's G54.
        MarkHomed();
        frame->RunMdiCommand("G90 G0 X0 Y0");
        ASSERT_TRUE(PumpUntil([&] { return Idle(); })) << MessageLines();
        const AxisVector at = Machine().GetCurrentPosition();
        const AxisVector g54 = TheMachineConfig.WorkOffsets[0].Get();
        EXPECT_NEAR(at[0], g54[0], 1e-6);
        EXPECT_NEAR(at[1], g54[1], 1e-6);
    }
}

TEST_P(ShippedSetsFrameTest, TheCamJobRunsInsideTheTravelAndStopLeavesTheToolOutOfTheMaterial)
{
    const std::string job = Job();
    frame->LoadNcFile(job, "");
    ASSERT_EQ(frame->GetCodeList()->GetMode(), TextDisplay::ModeNormal) << MessageLines();
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    EXPECT_FALSE(frame->GetView()->GetPathLists().empty()) << "the path is drawn";
    EXPECT_FALSE(Messages("Warning")) << MessageLines();
    MarkHomed();
    HoldingClock& clock = UseHoldingClock(40);
    InstallAskDialogs();

    // The whole job: it ends where the dry run ends, and the machine never left the travel.
    {
        DialogOperator op;
        AnswerToolChanges(op);
        ASSERT_TRUE(Click(ID_BITMAPBUTTON4)) << "Start";
        ASSERT_TRUE(PumpUntil([&] { return Idle() && Messages("Completed at: "); }, std::chrono::seconds(60)))
            << MessageLines();
        EXPECT_TRUE(op.steps.empty()) << "every tool change was asked and answered";
    }
    EXPECT_FALSE(Messages("Warning")) << MessageLines();
    const std::vector<AxisVector> path = clock.TakePath();
    ASSERT_FALSE(path.empty());
    const std::vector<std::string> outside = OutsideTheTravel(path);
    EXPECT_TRUE(outside.empty()) << outside.size() << " positions outside the travel, the first " << outside.front();
    ExpectNear(Machine().GetCurrentPosition(), DryRunEnd(job, SetFile()), 1e-4);

    // Again, stopped in the middle of a cut.
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    clock.holdWhen = [&machine = Machine(), line = GetParam().cutLine] { return machine.GetCursor() >= line; };
    clock.hold.Hold();
    {
        DialogOperator op;
        AnswerToolChanges(op);
        ASSERT_TRUE(Click(ID_BITMAPBUTTON4)) << "Start";
        ASSERT_TRUE(PumpUntil([&] { return Machine().GetCursor() >= GetParam().cutLine || Idle(); },
                              std::chrono::seconds(60)));
        ASSERT_FALSE(Idle()) << "the run went on to its hold";
        const int z = LiftAxis();
        if (z >= 0) {
            EXPECT_LE(TipZ(z), GetParam().cutZ + 1e-6) << "in the cut: " << Text(Machine().GetCurrentPosition());
        }
        ASSERT_TRUE(Click(ID_BITMAPBUTTON7)) << "Stop";
        clock.hold.Release();
        ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << MessageLines();
        EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Stopped);
        if (z >= 0) {
            EXPECT_GE(TipZ(z), GetParam().stopZ - 1e-6)
                << "out of the material: " << Text(Machine().GetCurrentPosition());
        }
        EXPECT_TRUE(OutsideTheTravel(clock.TakePath()).empty());
    }
    SaveScreenshot(frame);
}

INSTANTIATE_TEST_SUITE_P(Sets, ShippedSetsFrameTest, ::testing::ValuesIn(Sets),
                         [](const ::testing::TestParamInfo<ShippedSet>& info) { return info.param.name; });
