// The units of the dialogs' number fields: the engine's mm and mm/min as a field shows
// them, both ways.
#include "core/FieldUnit.h"

#include "core/GeneralConfig.h"

#include <gtest/gtest.h>

// Goes through each unit both ways. An inch is 25.4 mm, so 25.4 mm shows as 1 and a feed of 254
// mm/min as 10 inch/min; millimetre units and plain numbers pass unchanged.
TEST(FieldUnit, ConvertsLengthsAndFeedsShownInInchesOnly)
{
    struct Case {
        const char* name;
        FieldUnit unit;
        double value;
        double shown;
        const char* label;
    };
    const Case cases[] = {
        {"plain number", FieldUnit::Plain(), 25.4, 25.4, ""},
        {"length in mm", FieldUnit::Length(LengthUnit::Millimetre), 25.4, 25.4, "mm"},
        {"length in inch", FieldUnit::Length(LengthUnit::Inch), 25.4, 1.0, "inch"},
        {"feed in mm/min", FieldUnit::Feed(LengthUnit::Millimetre), 600.0, 600.0, "mm/min"},
        {"feed in inch/min", FieldUnit::Feed(LengthUnit::Inch), 254.0, 10.0, "inch/min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.unit.ToShown(c.value), c.shown);
        EXPECT_DOUBLE_EQ(c.unit.FromShown(c.shown), c.value);
        EXPECT_EQ(c.unit.Label(), c.label);
    }
}

TEST(FieldUnit, DisplayUnitFollowsTheConfiguration)
{
    // The configuration is one global object that GetDisplayLengthUnit follows at each call. The
    // test ends on millimetres, which is what later tests in the same process find.
    TheGeneralConfig.DisplayInch = true;
    EXPECT_EQ(GetDisplayLengthUnit(), LengthUnit::Inch);
    TheGeneralConfig.DisplayInch = false;
    EXPECT_EQ(GetDisplayLengthUnit(), LengthUnit::Millimetre);
}
