// The G actions that set offsets, scale, rotate, home and set the position.
#include "InterpreterFixture.h"

#include "core/Folders.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct ActionCase {
    const char* text;
    int32_t code; // 0: the line runs
};

// Each line alone as an MDI text, in G53 with every work offset at 0.
const ActionCase actionCases[] = {
    {"G10 L2 P1 X5", 0},
    {"G10 L2 P7 X5", -1076},
    {"G10 L2 P-1 X5", -1076},
    {"G10 L2 X5", -1076},
    {"G10 P1 X5", -1029},
    {"G10 L3 P1 X5", -1028},
    // The values of G10 are offsets, not positions: no soft limit applies.
    {"G10 L2 P1 X-99999", 0},
};

void PrintTo(const ActionCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ActionTable : public InterpreterTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(ActionTable, LineRunsOrIsRefused)
{
    const ActionCase& c = GetParam();
    EXPECT_EQ(RunText(c.text).code, c.code) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Lines, ActionTable, testing::ValuesIn(actionCases));

class GActionsTest : public InterpreterTest {
protected:
    static AxisVector Offset(int g) { return TheMachineConfig.WorkOffsets[static_cast<size_t>(g - 54)]; }
    static void SetOffset(int g, const AxisVector& offset)
    {
        TheMachineConfig.WorkOffsets[static_cast<size_t>(g - 54)] = offset;
    }
    static AxisVector Axes(double x, double y, double z)
    {
        AxisVector v;
        v[0] = x;
        v[1] = y;
        v[2] = z;
        return v;
    }
    // Where the machine stands, in machine coordinates.
    AxisVector MachinePosition() const { return frontEnd_->GetPosition(); }
    static std::string ParameterTableText()
    {
        std::ifstream in(std::filesystem::path(GetParameterDir()) / "ParameterTable.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(GActionsTest, G10SetsAnOtherOffsetFromTheProgrammedPoint)
{
    // Under G90 the offset takes the machine coordinates of the point, so that the point
    // becomes the origin of the offset; the axes not written keep their value.
    SetOffset(55, Axes(0, 0, 7));
    ASSERT_EQ(Run("%\nG0 X10 Y20\nG10 L2 P2 X5 Y-3\nG0 Z1\nG55\nG0 X0 Y0\n").code, 0);
    EXPECT_EQ(Offset(55)[0], 5.0);
    EXPECT_EQ(Offset(55)[1], -3.0);
    EXPECT_EQ(Offset(55)[2], 7.0);
    // The G10 line moved nothing and left the programmed position where it was.
    ASSERT_EQ(Moves().size(), 3u);
    EXPECT_EQ(Moves()[1].target[0], 10.0);
    EXPECT_EQ(Moves()[1].target[1], 20.0);
    const AxisVector machine = MachinePosition();
    EXPECT_EQ(machine[0], 5.0);
    EXPECT_EQ(machine[1], -3.0);
    EXPECT_EQ(machine[2], 1.0);
    // Both views know that an offset changed, and the parameter file holds it.
    EXPECT_TRUE(SimState->GetOffsetsDirty());
    EXPECT_TRUE(parser_->GetPrivateView()->GetOffsetsDirty());
    EXPECT_NE(ParameterTableText().find("OffsetG55_00=5.0"), std::string::npos);
}

TEST_F(GActionsTest, G10PointIsTakenInTheCurrentOffset)
{
    // Written under G54 (X offset 100) the point X5 is machine X105.
    SetOffset(54, Axes(100, 0, 0));
    ASSERT_EQ(Run("%\nG54\nG10 L2 P3 X5\n").code, 0);
    EXPECT_EQ(Offset(56)[0], 105.0);
}

TEST_F(GActionsTest, G10IncrementalAddsToTheOffset)
{
    SetOffset(55, Axes(10, 0, 0));
    ASSERT_EQ(Run("%\nG91\nG10 L2 P2 X5 Z-2\nG90\n").code, 0);
    EXPECT_EQ(Offset(55)[0], 15.0);
    EXPECT_EQ(Offset(55)[2], -2.0);
}

TEST_F(GActionsTest, G10OnTheCurrentOffsetShiftsWhatTheViewsRead)
{
    ASSERT_EQ(Run("%\nG54\nG0 X10\nG10 L2 P0 X4\nG0 Y1\n").code, 0);
    EXPECT_EQ(Offset(54)[0], 4.0);
    // The machine stayed at X10, which now reads X6 in both views and in the letter X.
    ASSERT_EQ(Moves().size(), 2u);
    EXPECT_EQ(Moves()[1].target[0], 6.0);
    EXPECT_EQ(MachinePosition()[0], 10.0);
    EXPECT_EQ(SimState->GetPosition()[0], 6.0);
    EXPECT_EQ(parser_->GetPrivateView()->GetPosition()[0], 6.0);
    EXPECT_EQ(parser_->GetPrivateView()->GetLetterVar('X'), 6.0);
    EXPECT_EQ(Var(900), 4.0);
}

TEST_F(GActionsTest, G10InG53ChangesNothing)
{
    ASSERT_EQ(Run("%\nG0 X10\nG10 L2 P0 X5\nG0 Y1\n").code, 0);
    for (int g = 54; g <= 59; ++g) EXPECT_EQ(Offset(g).Length(), 0.0) << g;
    ASSERT_EQ(Moves().size(), 2u);
    EXPECT_EQ(Moves()[1].target[0], 10.0);
}

} // namespace
