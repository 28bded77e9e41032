// The planner on the shipped 3-axis mill, as the machine moves: what it sends runs through
// the model of the motion module (its ramps and its path filter), and every 5 ms position
// is checked against the axes' accelerations and the path tolerance.

#include "MillJobs.h"
#include "PlannerFixture.h"

class MillPlannerTest : public PlannerTest {
protected:
    void SetUp() override
    {
        PlannerTest::SetUp();
        ConfigureShippedMill();
    }
};

// An arc at its speed limit into a corner: the centripetal acceleration on the arc and the
// velocity step that the module's filter turns into the corner's blend come together, in
// the acceleration of the axis the arc's centre lies along and in the corner's cut (which
// the arc's own sag under the filter adds to). Both stay within the limits: each axis's
// acceleration and the path tolerance, on every cycle.
TEST_F(MillPlannerTest, ArcsIntoCornersKeepTheAxesAndTheTolerance)
{
    for (const Job& job : {ArcIntoCorner(), LeadInSeries()}) {
        SCOPED_TRACE(job.name);
        MakeStage();
        sink.recordEvents = false;
        PlanJob(*stage, job);
        const ModuleModel module(sink, AxisVector());
        const std::vector<ModuleModel::Peak> peaks = module.AxisPeaks();
        for (int axis = 0; axis < NumAxes; ++axis) {
            const ModuleModel::Peak& peak = peaks[static_cast<size_t>(axis)];
            const AxisVector& at = module.Cycles()[peak.cycle].position;
            EXPECT_LE(peak.ratio, 1.0 + 1e-9) << "axis " << axis << " accelerates at " << peak.acceleration << " near X"
                                       << at[0] << " Y" << at[1];
        }
        const double error = LargestPathError(JobPath(job), module.Cycles());
        EXPECT_LE(error / TheGeneralConfig.TrajectTol, 1.0) << "the path error is " << error;
    }
}
