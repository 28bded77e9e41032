// The work-offset arithmetic of the main window: an axis reset and a typed coordinate
// make the machine's position read the wanted program position, an empty or broken
// typed text changes nothing, and an offset change rebuilds the preview only when the
// program depends on it. The offsets dialog's table keeps its edits until Apply stores
// them, with the park position inside the soft limits.
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "runctl/OffsetTable.h"
#include "runctl/WorkOffsets.h"

#include "MachineStateFixture.h"

#include <gtest/gtest.h>

namespace {

using WorkOffsetsTest = MachineStateTest;

TEST_F(WorkOffsetsTest, ResetMakesThePositionReadZeroOnTheAxisOrEverywhere)
{
    // G54 at (10, 20, 30); the machine at (15, 27, 40, 5).
    TheMachineConfig.WorkOffsets[0] = Axes({10, 20, 30});
    // Offsets are selected by number, one above their index in WorkOffsets: 1 is G54 at index 0,
    // and 0 is G53 without an offset.
    RealState->SetCurrOffsetFromFile(1);
    const Transformation& t = RealState->GetCurrentTransformation();
    const AxisVector machine = Axes({15, 27, 40, 5});
    // The program position is the machine position minus the offset: 15 - 10, 27 - 20, 40 - 30.
    // The fourth axis has no offset, so its 5 stays.
    ExpectNear(t.ToProgram(machine), Axes({5, 7, 10, 5}), 1e-12);

    AxisVector program, offset;
    // Axis index 1 is Y. Its new zero is the machine's own Y, 27, while X and Z keep 10 and 30.
    ASSERT_TRUE(ResetOffset(t, machine, 1, program, offset));
    ExpectNear(program, Axes({5, 0, 10, 5}), 1e-12);
    // Only Y moves its zero.
    ExpectNear(offset, Axes({10, 27, 30}), 1e-12);

    ASSERT_TRUE(ResetOffset(t, machine, -1, program, offset));
    ExpectNear(program, AxisVector(), 0.0);
    // Reset all: the position reads 0 on every axis.
    ExpectNear(offset, machine, 1e-12);
    // ResetOffset only computes the new offset; it takes effect when it is set here. The
    // transformation is then fetched again to see the result.
    RealState->SetCurrOffsetVec(offset);
    ExpectNear(RealState->GetCurrentTransformation().ToProgram(machine), AxisVector(), 1e-12);

    EXPECT_FALSE(ResetOffset(t, machine, 9, program, offset)) << "no axis 9";
}

TEST_F(WorkOffsetsTest, TypedCoordinateAbsoluteRelativeInchAndBrokenText)
{
    // The current coordinate passed in is 40. A relative inch entry is converted before it is
    // added: 40 + 0.5 * 25.4 = 52.7. Refused rows expect -1, the value the variable starts with,
    // so they also prove that the output was not written.
    const struct {
        const char* name;
        const char* text;
        bool inch;
        bool relative;
        bool accepted;
        double value;
    } cases[] = {
        {"absolute", "12.5", false, false, true, 12.5},
        {"relative adds to the current 40", "-2.5", false, true, true, 37.5},
        {"inch becomes millimetres", "1", true, false, true, 25.4},
        {"relative inch", "0.5", true, true, true, 52.7},
        {"empty changes nothing", "", false, false, false, -1.0},
        {"no number changes nothing", "abc", false, true, false, -1.0},
        {"a lone minus changes nothing", "-", false, false, false, -1.0},
    };
    for (const auto& c : cases) {
        double value = -1.0;
        EXPECT_EQ(ReadTypedCoordinate(c.text, c.inch, c.relative, 40.0, value), c.accepted) << c.name;
        EXPECT_NEAR(value, c.value, 1e-12) << c.name;
    }
    // What the typed value does: the position reads it after the new offset.
    TheMachineConfig.WorkOffsets[0] = Axes({10, 20, 30});
    RealState->SetCurrOffsetFromFile(1);
    const Transformation& t = RealState->GetCurrentTransformation();
    const AxisVector machine = Axes({15, 27, 40});
    AxisVector program = t.ToProgram(machine);
    // Only X is changed, so the new X offset is 15 - 25.4 = -10.4. Y still reads 7 and therefore
    // keeps 27 - 7 = 20.
    program[0] = 25.4;
    const AxisVector offset = OffsetShowing(t, machine, program);
    RealState->SetCurrOffsetVec(offset);
    EXPECT_NEAR(RealState->GetCurrentTransformation().ToProgram(machine)[0], 25.4, 1e-12);
    EXPECT_NEAR(offset[1], 20.0, 1e-12) << "the other axes keep their offset";
}

TEST_F(WorkOffsetsTest, RebuildOnlyWhenTheProgramDependsOnTheChange)
{
    // Bit n stands for offset number n, so bit(1) is G54 and bit(2) is G55. The used and the
    // changed offsets are both given as such masks.
    const auto bit = [](int n) { return uint32_t{1} << n; };
    const struct {
        const char* name;
        // The rows fill this struct by position, so reordering its members would change what the
        // rows test. The last two numbers are compared for a program relying on its starting
        // offset: 3 against 1 asks for a rebuild, 1 against 1 does not.
        OffsetRebuildState state;
        bool rebuild;
    } cases[] = {
        {"uses only G55, G54 changed", {0, true, bit(2), bit(1), false, 1, 1}, false},
        {"uses G54, G54 changed", {0, true, bit(1) | bit(2), bit(1), false, 1, 1}, true},
        {"relies on the offset at its start", {0, true, UsedOffsetAtStart, bit(1), false, 1, 1}, true},
        {"nothing changed", {0, true, UsedOffsetAtStart, 0, false, 1, 1}, false},
        {"last preview failed", {0, false, bit(2), 0, false, 1, 1}, true},
        {"failed preview during an MDI text", {2, false, bit(2), 0, false, 1, 1}, false},
        {"offsets dirty (rotation, scaling)", {0, true, bit(2), 0, true, 1, 1}, true},
        {"MDI switched the offset of a start-relying program", {2, true, UsedOffsetAtStart, 0, false, 3, 1}, true},
        {"MDI kept the offset", {2, true, UsedOffsetAtStart, 0, false, 1, 1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(OffsetsNeedRebuild(c.state), c.rebuild) << c.name;
}

TEST_F(WorkOffsetsTest, ColourModeByOffsetAndTransformation)
{
    // The first argument is the offset number, with 0 for G53. The flag for a transformation makes
    // a difference only when an offset is in use.
    EXPECT_EQ(CoordinateColourMode(0, false), 0);
    EXPECT_EQ(CoordinateColourMode(0, true), 0) << "G53 never transforms";
    EXPECT_EQ(CoordinateColourMode(3, false), 1);
    EXPECT_EQ(CoordinateColourMode(3, true), 2);
}

TEST_F(WorkOffsetsTest, OffsetTableKeepsEditsUntilApplyAndClampsThePark)
{
    TheMachineConfig.WorkOffsets[2] = Axes({1, 2, 3});
    TheMachineConfig.OffsetComments[2] = "vice";
    TheMachineConfig.ParkPos = Axes({-500, 50, 900});
    OffsetTable table;
    // Load takes an offset number, but the table answers with an index one lower: 0 becomes -1 for
    // none, and 3 becomes 2, the entry filled above.
    table.Load(0);
    EXPECT_EQ(table.GetInUse(), -1) << "G53: no offset in use";
    EXPECT_EQ(table.StoredOffsetInUse(), AxisVector()) << "current offset under G53 is zero";
    table.Load(3);
    EXPECT_EQ(table.GetInUse(), 2);
    EXPECT_EQ(table.StoredOffsetInUse(), Axes({1, 2, 3}));
    EXPECT_EQ(table.GetComment(2), "vice");
    EXPECT_EQ(table.GetComment(OffsetTable::ParkEntry), "") << "the park position has no comment";

    table.SetEntry(0, Axes({7, 8, 9}));
    table.SetComment(0, "fixture");
    // An index again, not an offset number: entry 0 is G54, which the state reports as number 1
    // after Apply.
    table.SetInUse(0);
    EXPECT_EQ(TheMachineConfig.WorkOffsets[0].Get(), AxisVector()) << "nothing stored before Apply";
    // Clamping changes the table's own entry: X rises from -500 to -100, Z drops from 900 to 502,
    // and Y at 50 is already inside. The stored ParkPos is checked after Apply.
    table.ClampPark();
    ExpectNear(table.GetEntry(OffsetTable::ParkEntry), Axes({-100, 50, 502}), 0.0);

    // Apply stores offsets, comments and park position and also switches the running state, so the
    // current transformation shows the new offset without a further call.
    ASSERT_TRUE(table.Apply(*RealState));
    EXPECT_EQ(TheMachineConfig.WorkOffsets[0].Get(), Axes({7, 8, 9}));
    EXPECT_EQ(TheMachineConfig.OffsetComments[0].Get(), "fixture");
    ExpectNear(TheMachineConfig.ParkPos, Axes({-100, 50, 502}), 0.0);
    EXPECT_EQ(RealState->GetCurrTransNum(), 1) << "G54 is in use now";
    ExpectNear(RealState->GetCurrentTransformation().GetTotalOffset(), Axes({7, 8, 9}), 1e-12);

    // Stored in the files: a restart reads them back.
    Restart();
    EXPECT_EQ(TheMachineConfig.WorkOffsets[0].Get(), Axes({7, 8, 9}));
    EXPECT_EQ(TheMachineConfig.OffsetComments[0].Get(), "fixture");
    ExpectNear(TheMachineConfig.ParkPos, Axes({-100, 50, 502}), 0.0);
    // The choice of offset survives the restart too, not just the table's values.
    EXPECT_EQ(RealState->GetCurrTransNum(), 1);
}

} // namespace
