/*
 * Checks that TheIoSignalInfo takes signal names from the global I/O table and the axis
 * assignment. Error texts use these names while it is installed as their source. The fixture
 * installs it for each test, then puts the previous source back, resets the axes and unassigns
 * input 150.
 */
#include "io/IoSignalInfo.h"

#include "core/AxisAssignment.h"
#include "core/ErrorText.h"
#include "io/IoMapping.h"

#include <gtest/gtest.h>

namespace {

// The error texts read the program's tables through TheIoSignalInfo while it lives.
class IoSignalInfoTest : public testing::Test {
protected:
    IoSignalInfoTest() : previous_(SetHardwareSignalInfo(&TheIoSignalInfo)) {}
    ~IoSignalInfoTest() override
    {
        SetHardwareSignalInfo(previous_);
        TheAxisAssignment = AxisAssignment();
        TheIoMapping.UnassignInput(150);
    }

private:
    HardwareSignalInfo* previous_;
};

} // namespace

TEST_F(IoSignalInfoTest, NamesTheSignalsOfTheTablesAndTheAxes)
{
    // The repeated 2 adds no axis of its own, so index 1 is Y and index 2 does not exist.
    TheAxisAssignment.Build({1, 2, 2}, {});
    EXPECT_EQ(TheIoSignalInfo.GetInputSignalName(2), "alarm 1");
    EXPECT_EQ(TheIoSignalInfo.GetInputSignalName(11), "servo ready axis Y(m)");
    EXPECT_EQ(TheIoSignalInfo.GetInputSignalName(150), std::nullopt);
    EXPECT_EQ(TheIoSignalInfo.GetInputSignalName(5000), std::nullopt);
    ASSERT_TRUE(TheIoMapping.AssignInput(150, IoPin(IoPin::LogicNet, 1), false, "lid"));
    EXPECT_EQ(TheIoSignalInfo.GetInputSignalName(150), "lid");
    EXPECT_TRUE(TheIoSignalInfo.HasAxis(1));
    EXPECT_FALSE(TheIoSignalInfo.HasAxis(2));
    EXPECT_EQ(TheIoSignalInfo.GetAxisName(1), "Y");
    EXPECT_FALSE(TheIoSignalInfo.GetInput(1)) << "no active machine";

    EXPECT_EQ(GetErrorText(Error_t(-104)), "Alarm triggered: alarm 2");
    Error_t drives(-105);
    // Bits 0 and 1 are set, which selects axes X and Y.
    drives.SetDetail(0x3);
    EXPECT_EQ(GetErrorText(drives), "servo drive of axis X, Y is not ready");
}
