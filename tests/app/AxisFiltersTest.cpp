// Which axes the pages' coordinate displays show: a machine without U shows it nowhere;
// U present, not marked for display but set for the handwheel, shows only on the
// Jog/Setup and Diagnostics pages.
#include "app/AxisFilters.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"

#include <gtest/gtest.h>

namespace {

constexpr int IdX = 1, IdY = 2, IdZ = 3, IdU = 7;

class AxisFiltersTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        TheAxisAssignment = AxisAssignment();
        TheMachineConfig.Axes[UAxis].HandwheelAxis = false;
    }
    // X, Y, Z marked for display, with or without U (it takes logical axis 3).
    void Machine(bool withU)
    {
        AxisLayoutSettings settings;
        settings.displayAxes = 0b111;
        TheAxisAssignment.Build(MotorAxisIds{IdX, IdY, IdZ, withU ? IdU : 0, 0, 0, 0, 0, 0}, settings);
    }
    static constexpr int UAxis = 3;
};

} // namespace

TEST_F(AxisFiltersTest, EachPageShowsItsAxes)
{
    TheMachineConfig.Axes[UAxis].HandwheelAxis = true;
    Machine(false);
    for (auto filter : {&IsDisplayedAxis, &IsDisplayedOrHandwheelAxis, &IsConfiguredAxis})
        EXPECT_FALSE(filter(UAxis)) << "no U row on any page";
    EXPECT_TRUE(IsDisplayedAxis(0));

    Machine(true);
    ASSERT_EQ(TheAxisAssignment.GetAxisOfId(IdU), UAxis);
    EXPECT_FALSE(IsDisplayedAxis(UAxis)) << "Program and Custom pages";
    EXPECT_TRUE(IsDisplayedOrHandwheelAxis(UAxis)) << "Jog/Setup page";
    EXPECT_TRUE(IsConfiguredAxis(UAxis)) << "Diagnostics page";
    TheMachineConfig.Axes[UAxis].HandwheelAxis = false;
    EXPECT_FALSE(IsDisplayedOrHandwheelAxis(UAxis));
    for (auto filter : {&IsDisplayedAxis, &IsDisplayedOrHandwheelAxis, &IsConfiguredAxis})
        EXPECT_FALSE(filter(9)) << "beyond the nine axes";
}
