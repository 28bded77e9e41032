/*
 * Checks that FastForward follows a program's moves to their end position without moving anything,
 * while modal commands take effect in the MachineState attached to it. The first tests feed lines,
 * arcs and commands straight to the tracker, with and without a work offset, and on knife and
 * milling machines. The later ones let a real GCodeParser drive it through the lines before a
 * chosen start line. In both, the machine state is attached before the first move, and each
 * fixture restores the global configuration it changed.
 */
#include "motion/FastForward.h"

#include "core/GeneralConfig.h"
#include "core/MachineTypes.h"
#include "interpreter/GCodeParser.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"

#include <gtest/gtest.h>

namespace {

class FastForwardTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        // The configuration is global, so it is reset before every test, and Apply follows so that
        // the reset cannot undo what it sets.
        TheGeneralConfig = GeneralConfig();
        Apply();
    }
    void TearDown() override
    {
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }
    static AxisVector End(const FastForward& tracker)
    {
        AxisVector end;
        tracker.GetEndPosition(end);
        return end;
    }
};

} // namespace

TEST_F(FastForwardTest, FollowsTheTransformedEndPointsWithoutMotion)
{
    // No parser is needed here, as the test makes the calls a parser would make.
    FastForward tracker(nullptr);
    tracker.SetMachineState(SimState);
    EXPECT_TRUE(tracker.IsFastForward());
    EXPECT_EQ(tracker.GetExecLevel(), ExecLevelSimulated);
    ExpectNear(End(tracker), AxisVector(), 0.0);

    SimState->SetCurrTransNum(1);
    SimState->SetCurrOffsetVec(Vec(10, 20, 5));
    // Programmed points have the offset added: (1,2,3) + (10,20,5) = (11,22,8). The next line ends
    // at (14,20,5), which shows that targets are absolute and not added to the previous end.
    tracker.AddLine(Vec(1, 2, 3), -1, true, nullptr, false);
    ExpectNear(End(tracker), Vec(11, 22, 8), 1e-12);
    tracker.AddLine(Vec(4, 0, 0), 20.0, false, nullptr, false);
    ExpectNear(End(tracker), Vec(14, 20, 5), 1e-12);
    // The offset is zero in the fourth axis, so its 30 arrives unchanged.
    tracker.AddArc(Vec(0, 4, 1, 30), Point3D(0, 0, 0), 20.0, 2, false);
    ExpectNear(End(tracker), Vec(10, 24, 6, 30), 1e-12);

    // Modal commands change only the view; a dwell and a pause do not wait.
    CommandWord m3('M', 3);
    tracker.AddCmd(m3);
    CommandWord dwell('G', 4);
    dwell.argument = 1000.0;
    tracker.AddCmd(dwell);
    tracker.AddCmd(CommandWord('M', 0));
    EXPECT_TRUE(SimState->TestFlag(SpindleCwFlag));
    ExpectNear(End(tracker), Vec(10, 24, 6, 30), 1e-12);

    tracker.SetMotionStart(Point3D(1, 2, 3), 2, 77);
    EXPECT_EQ(SimState->GetMotionStart().z, 3.0);
    // The start point is taken over into the view, but the tag passed with it is not.
    EXPECT_NE(SimState->GetMotionTag(), 77);
}

TEST_F(FastForwardTest, OnAKnifeCutterAnArcLeavesTheKnifeAlongItsEndTangent)
{
    struct Case {
        int machineType;
        AxisVector start;
        AxisVector end;
        bool clockwise;
        double c;
        bool offset; // under a work offset of (10, 20)
    };
    // The counter-clockwise arc reaches (0,10) heading towards -X, which is 180 degrees. The
    // clockwise one reaches (10,0) heading towards -Y, which is -90; the expected -450 is the same
    // heading one full turn further, so angles are not reduced to a single turn. An offset shifts
    // the whole arc and must leave the angle alone.
    const Case cases[] = {
        {MachineTypeKnifeCutter, Vec(10, 0), Vec(0, 10), false, 180.0, false},
        {MachineTypeKnifeCutter, Vec(0, 10), Vec(10, 0), true, -450.0, false},
        {MachineTypeKnifeCutter, Vec(10, 0), Vec(0, 10), false, 180.0, true},
        {MachineTypeKnifeCutter, Vec(0, 10), Vec(10, 0), true, -450.0, true},
        {MachineTypeMilling, Vec(10, 0), Vec(0, 10), false, 7.0, false},
        {MachineTypeMilling, Vec(0, 10), Vec(10, 0), true, 7.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.machineType << (c.clockwise ? " cw" : " ccw")
                                        << (c.offset ? " offset" : ""));
        TheGeneralConfig.MachineType = c.machineType;
        SimState->SetCurrTransNum(c.offset ? 1 : 0);
        if (c.offset) SimState->SetCurrOffsetVec(Vec(10, 20));
        const AxisVector shift = c.offset ? Vec(10, 20) : AxisVector();
        FastForward tracker(nullptr);
        tracker.SetMachineState(SimState);
        // AddArc is given only the end and the centre, so this move puts the tracker at the arc's
        // start.
        tracker.AddLine(c.start, -1, true, nullptr, false);
        AxisVector end = c.end;
        // The 7.0 is a marker: a knife cutter must replace it with the tangent angle, a milling
        // machine must keep it as programmed.
        end[5] = 7.0;
        tracker.AddArc(end, Point3D(0, 0, 0), 10.0, 2, c.clockwise);
        const AxisVector result = End(tracker);
        EXPECT_NEAR(result[0], c.end[0] + shift[0], 1e-12);
        EXPECT_NEAR(result[1], c.end[1] + shift[1], 1e-12);
        EXPECT_NEAR(result[5], c.c, 1e-9);
    }
}

namespace {

// A run from a chosen line is prepared as the main window prepares it: its interpreter
// runs the program up to the line before the start against a tracker on the active view,
// seeded with the machine's position, and the tracker tells where the machine must be.
class RunFromTest : public FastForwardTest {
protected:
    void SetUp() override
    {
        FastForwardTest::SetUp();
        ActiveMachineState = SimState;
        // The knife (tool 1) is in the spindle when the program starts.
        GlobalToolTable.Clear();
        ToolRecord knife;
        knife.numT = 1;
        knife.type = 13;
        GlobalToolTable.InsertOrReplace(knife);
        SimState->SetVar(920, 1.0);
        // The programs below ask for S1200, well under this limit.
        TheGeneralConfig.MaxS = 30000.0;
    }
    void TearDown() override
    {
        GlobalToolTable.Clear();
        // The global pointer is put back before the base class cleans up, so that it no longer
        // names SimState by then.
        ActiveMachineState = RealState;
        FastForwardTest::TearDown();
    }

    // Runs the program up to the line before startLine and returns the tracker's end position. The
    // parser sends its moves to the tracker, and both work on the same view, so positions and
    // modal state stay in step.
    AxisVector Prepare(const std::string& program, int startLine, const AxisVector& machinePosition)
    {
        GCodeParser parser;
        parser.NewMainText(root_.Write("part.nc", program).string());
        FastForward tracker(&parser);
        // The pointer is atomic and is loaded once, so that tracker and parser are sure to get the
        // same view.
        MachineState* view = ActiveMachineState.load();
        tracker.SetMachineState(view);
        parser.AttachMachine(&tracker, view);
        parser.Rewind();
        // Seeding has to come before the run: an axis the skipped lines never name keeps the
        // machine's position.
        tracker.AddLine(machinePosition, -1, true, nullptr, false);
        parser.SetRunContext(0, startLine - 1);
        parser.ExecuteProgram("%");
        EXPECT_TRUE(parser.IsErrorFree()) << parser.GetMessage();
        return End(tracker);
    }
};

} // namespace

TEST_F(RunFromTest, TheInterpreterIsCarriedThroughTheSkippedLinesToTheStartState)
{
    struct Case {
        const char* name;
        int machineType;
        const char* program; // the run starts at line 6
        AxisVector end;
    };
    const Case cases[] = {
        {"knife, counter-clockwise quarter", MachineTypeKnifeCutter,
         "%\nG0 X10 Y0 Z5\nM3 S1200\nG1 Z1 F600\nG3 X0 Y10 I-10 J0\nG0 X50 Y50\n",
         WithAxis(Vec(0, 10, 5), 5, 180.0)},
        {"knife, clockwise quarter", MachineTypeKnifeCutter,
         "%\nG0 X0 Y10 Z5\nM3 S1200\nG1 Z1 F600\nG2 X10 Y0 I0 J-10\nG0 X50 Y50\n",
         WithAxis(Vec(10, 0, 5), 5, -450.0)},
        {"milling machine", MachineTypeMilling,
         "%\nG0 X0 Y10 Z5\nM3 S1200\nG1 Z1 F600\nG2 X10 Y0 I0 J-10\nG0 X50 Y50\n", Vec(10, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheGeneralConfig.MachineType = c.machineType;
        // The view is shared by all cases, so a flag left by the previous M3 would let the check
        // below pass by itself.
        SimState->ClearFlag(SpindleCwFlag);
        const AxisVector end = Prepare(c.program, 6, Vec(1, 2, 3));
        ExpectNear(end, c.end, 1e-9);
        // The modal state of the skipped lines is in the view; the start line did not run.
        EXPECT_TRUE(SimState->TestFlag(SpindleCwFlag));
        EXPECT_EQ(SimState->GetLetterVar('F'), 600.0);
    }
}
