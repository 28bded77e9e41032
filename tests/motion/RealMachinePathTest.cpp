// Programs of the corpus run end to end: the interpreter on the real machine, the
// planner, the position stream and the real driver into the emulated module. What the
// module counts (the low 16 bits of every position widened as it widens them) must stay
// within the path tolerance of the path nc-dryrun prints, pass every programmed end point
// and end on the program's last end point, step for step.

#include "DryRunReference.h"
#include "PlannerInvariants.h"
#include "RealMachineLinkFixture.h"

namespace {

// The path tolerance of the corpus machine.
constexpr double PathNear = 0.02;
// Counts per unit of the corpus machine (what PlannerLaws counts in).
constexpr double CorpusCounts = 4000.0;

// The machine of nc-dryrun (1000 steps per unit, 1000 units/s, travel without limits)
// with the planner's accelerations and tolerances, on the link fixture's module.
class RealMachinePathTest : public RealMachineLinkTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        RealMachineLinkTest::SetUp();
        for (AxisParams& axis : TheMachineConfig.Axes) {
            axis.Resolution = CorpusCounts / 4.0;
            axis.MaxVelocity = 1000.0;
            axis.WorkAcceler = 2000.0;
            axis.StopAcceler = 4000.0;
            axis.MaxJumpVel = 50.0;
            axis.MinPosition = -1e9;
            axis.MaxPosition = 1e9;
        }
        TheMachineConfig.CheckLimits();
        TheGeneralConfig.TrajectTol = PathNear;
        TheGeneralConfig.CvAcceler = 1000.0;
        RealState->SetFlag(ContinuousPathMode, true);
    }
};

} // namespace

TEST_P(RealMachinePathTest, TheModuleFollowsTheProgrammedPath)
{
    const std::filesystem::path program = std::filesystem::absolute(TestDataPath(GetParam()));
    const ReferencePath path = ParseDryRun(RunDryRun(program, root_.Path() / "dryrun.txt"));
    ASSERT_FALSE(path.moves.empty());
    ASSERT_TRUE(machine->InitInOut());
    runner.file = program.string();
    ASSERT_TRUE(RunToEnd("", std::chrono::seconds(120)));
    EXPECT_EQ(runner.lastError, path.errorCode);

    std::vector<RecordingSink::Point> executed;
    for (const AxisIntVector& steps : StreamedPoints()) {
        RecordingSink::Point point;
        point.steps = steps;
        for (int axis = 0; axis < NumAxes; ++axis) point.position[axis] = steps[axis] / CorpusCounts;
        executed.push_back(point);
    }
    RecordingSink unused;
    PlannerLaws laws(unused, path, PathNear);
    for (const std::string& failure : laws.CheckExecutedPath(executed, StreamedSteps())) ADD_FAILURE() << failure;
}

// Programs in X, Y and Z (the module carries six axes; the corpus's nine-axis programs
// stay with the planner's own corpus test).
INSTANTIATE_TEST_SUITE_P(Corpus, RealMachinePathTest,
                         testing::Values("interpreter/dryrun/arcs.nc", "interpreter/dryrun/radiuscomp.nc",
                                         "interpreter/rs274/helix.ngc", "interpreter/rs274/comp-pocket.ngc",
                                         "motion/corners.nc", "motion/lead-ins.nc"));
