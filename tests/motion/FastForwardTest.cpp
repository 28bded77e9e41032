#include "motion/FastForward.h"

#include "core/GeneralConfig.h"
#include "core/MachineTypes.h"
#include "machine/MachineState.h"

#include "GeometryConfig.h"
#include "MachineStateFixture.h"

#include <gtest/gtest.h>

namespace {

class FastForwardTest : public MachineStateTest, protected GeometryConfig {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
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
    FastForward tracker(nullptr);
    tracker.SetMachineState(SimState);
    EXPECT_TRUE(tracker.IsFastForward());
    EXPECT_EQ(tracker.GetExecLevel(), ExecLevelSimulated);
    ExpectNear(End(tracker), AxisVector(), 0.0);

    SimState->SetCurrTransNum(1);
    SimState->SetCurrOffsetVec(Vec(10, 20, 5));
    tracker.AddLine(Vec(1, 2, 3), -1, true, nullptr, false);
    ExpectNear(End(tracker), Vec(11, 22, 8), 1e-12);
    tracker.AddLine(Vec(4, 0, 0), 20.0, false, nullptr, false);
    ExpectNear(End(tracker), Vec(14, 20, 5), 1e-12);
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
        tracker.AddLine(c.start, -1, true, nullptr, false);
        AxisVector end = c.end;
        end[5] = 7.0;
        tracker.AddArc(end, Point3D(0, 0, 0), 10.0, 2, c.clockwise);
        const AxisVector result = End(tracker);
        EXPECT_NEAR(result[0], c.end[0] + shift[0], 1e-12);
        EXPECT_NEAR(result[1], c.end[1] + shift[1], 1e-12);
        EXPECT_NEAR(result[5], c.c, 1e-9);
    }
}
