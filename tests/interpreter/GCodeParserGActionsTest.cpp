// The G actions that set offsets, scale, rotate, home and set the position.
#include "InterpreterFixture.h"

#include "core/Folders.h"
#include "interpreter/InterpreterErrors.h"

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
    {"G10 L3 P1 X5", InterpreterError::G10OnlyL2},
    {"G10 L20 P1 X5", InterpreterError::G10OnlyL2},
    {"G10 L1 P1 Z5", InterpreterError::G10OnlyL2},
    // The values of G10 are offsets, not positions: no soft limit applies.
    {"G10 L2 P1 X-99999", 0},
    {"X-99999 G10 L2 P1", 0},
    {"Y-99999 G54 G10 L2 P2", 0},
    // Nor of G92, in whatever order.
    {"G54 G92 X-99999", 0},
    {"X-99999 G54 G92", 0},
    {"G51 I2 J2", -1071},
    {"G51 P0", -1008},
    {"G68 X0 Y0", -1072},
    {"G54 G51 I2 J2 K2", 0},
    {"G54 G68 R30", 0},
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

// Scaling and rotation stay with the machine's view until they are switched off, so every
// program below ends with G50 or G69.
TEST_F(GActionsTest, G51ScalesAboutTheProgrammedPointUntilG50)
{
    // The line's X0 Y0 is the fixed point, not a move: the machine at X10 Y10 reads X5 Y5.
    ASSERT_EQ(Run("%\nG54\nG0 X10 Y10\nG51 X0 Y0 P2\nG0 Z1\nG50\n").code, 0);
    ASSERT_EQ(Moves().size(), 2u);
    EXPECT_EQ(Moves()[1].target[0], 5.0);
    EXPECT_EQ(Moves()[1].target[1], 5.0);
    EXPECT_EQ(MachinePosition()[0], 10.0);
    EXPECT_EQ(MachinePosition()[2], 2.0);
    EXPECT_TRUE(SimState->GetOffsetsDirty());

    // Around X10 Y10 Z0 (the present letter values), twice as far, until G50.
    ASSERT_EQ(Run("%\nG54\nG0 X10 Y10\nG51 P2\nG0 X20 Y10 Z1\nG50\nG0 X3\n").code, 0);
    ASSERT_EQ(Moves().size(), 3u);
    std::vector<CommandWord> scaling;
    for (const auto& call : frontEnd_->CallsOf(RecordingFrontEnd::Op::AddCmd))
        if (call.word.code == 'G' && call.word.number == 51) scaling.push_back(call.word);
    ASSERT_EQ(scaling.size(), 2u);
    EXPECT_EQ(scaling[0].subCode, 1);
    EXPECT_EQ(scaling[1].subCode, 0);
    EXPECT_EQ(MachinePosition()[0], 3.0);
    EXPECT_EQ(MachinePosition()[1], 10.0);
    EXPECT_EQ(MachinePosition()[2], 2.0);
}

TEST_F(GActionsTest, G51FactorsAreNumbersEvenInInches)
{
    ASSERT_EQ(Run("%\nG54\nG20\nG51 I2 J3 K1\nG0 X1 Y1\nG50\nG21\n").code, 0);
    EXPECT_NEAR(MachinePosition()[0], 2 * 25.4, 1e-9);
    EXPECT_NEAR(MachinePosition()[1], 3 * 25.4, 1e-9);
}

TEST_F(GActionsTest, G68RotatesAboutTheAxisNormalToThePlane)
{
    struct {
        const char* program;
        double x, y, z; // where the machine stands after the move to X10
    } cases[] = {
        {"%\nG54\nG68 R90\nG0 X10\nG69\n", 0, 10, 0},
        // Under G18 the turn is about Y, under G19 about X.
        {"%\nG54\nG18\nG68 R90\nG0 X10\nG69\n", 0, 0, -10},
        {"%\nG54\nG19\nG68 R90\nG0 X10\nG69\n", 10, 0, 0},
        // About the point of the line; after G69 the program is straight again.
        {"%\nG54\nG68 X10 Y0 R90\nG0 X20 Y0\nG69\n", 10, 10, 0},
        {"%\nG54\nG68 R90\nG69\nG0 X10\n", 10, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.program).code, 0) << c.program;
        const AxisVector machine = MachinePosition();
        EXPECT_NEAR(machine[0], c.x, 1e-9) << c.program;
        EXPECT_NEAR(machine[1], c.y, 1e-9) << c.program;
        EXPECT_NEAR(machine[2], c.z, 1e-9) << c.program;
    }
}

// The homing words the machine received.
std::vector<CommandWord> HomingWords(const RecordingFrontEnd& frontEnd)
{
    std::vector<CommandWord> words;
    for (const auto& call : frontEnd.CallsOf(RecordingFrontEnd::Op::AddCmd))
        if (call.word.code == 'G' && call.word.number == 74) words.push_back(call.word);
    return words;
}

TEST_F(GActionsTest, G74HomesTheNamedAxes)
{
    struct {
        const char* text;
        double mask;
        int subCode;
    } cases[] = {
        {"G74 X0 Y0", 3, 0}, {"G74", -1, 0}, {"G52 A0", 8, 0}, {"G74 Z0 W0 R1", 4 | 256, 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(RunText(c.text).code, 0) << c.text;
        const auto words = HomingWords(*frontEnd_);
        ASSERT_EQ(words.size(), 1u) << c.text;
        EXPECT_EQ(words[0].argument, c.mask) << c.text;
        EXPECT_EQ(words[0].subCode, c.subCode) << c.text;
    }
}

TEST_F(GActionsTest, CustomHomingOrderRunsTheHomingMacro)
{
    TheMachineConfig.HomingOrder = MachineConfig::CustomHomingOrder;
    // Inside the macro G74 goes to the machine.
    WriteMacro("G74.txt", "%\nSimulation\n#150=#0\nG74 Z0\n");
    ASSERT_EQ(RunText("G74 X0 Y0").code, 0);
    EXPECT_EQ(Var(150), 3.0);
    const auto words = HomingWords(*frontEnd_);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].argument, 4.0);
}

TEST_F(GActionsTest, G92InG53ChangesNothing)
{
    ASSERT_EQ(Run("%\nG0 X10\nG92 X0\nG0 Y1\n").code, 0);
    ASSERT_EQ(Moves().size(), 2u);
    EXPECT_EQ(Moves()[1].target[0], 10.0);
    EXPECT_EQ(SimState->GetCurrentTransformation().GetTotalOffset().Length(), 0.0);
    EXPECT_EQ(Var(910), 0.0);
}

TEST_F(GActionsTest, G92MakesThePresentPositionReadAsProgrammed)
{
    SetOffset(54, Axes(100, 0, 0));
    ASSERT_EQ(Run("%\nG54\nG0 X10 Y5\nG92 X0\nG0 Y1\n").code, 0);
    ASSERT_EQ(Moves().size(), 2u);
    // X10 reads X0 from now on; Y keeps its offset.
    EXPECT_EQ(Moves()[1].target[0], 0.0);
    EXPECT_EQ(MachinePosition()[0], 110.0);
    EXPECT_EQ(MachinePosition()[1], 1.0);
    // The shifted offset is kept in #910.., the stored G54 offset stays.
    EXPECT_EQ(Var(910), 110.0);
    EXPECT_EQ(SimState->GetVar(910), 110.0);
    EXPECT_EQ(Offset(54)[0], 100.0);
}

TEST_F(GActionsTest, G92ValuesAreNoTargets)
{
    // Far beyond the travel of -1000..1000: the shift is set, the moves after it are
    // checked.
    SetOffset(54, Axes(10, 0, 0));
    ASSERT_EQ(Run("%\nG54\nG0 X0\nG92 X-1500\nG92 X1200\nG0 X1300\n").code, 0);
    EXPECT_EQ(MachinePosition()[0], 110.0);
    EXPECT_EQ(Run("%\nG54\nG0 X0\nG92 X-1500\nG0 X-500\n").code, InterpreterError::OutOfRange);
}

TEST_F(GActionsTest, G92UnderRotationShiftsInMachineCoordinates)
{
    // Turned by 90 degrees, program X10 is machine Y10; G92 X0 makes that point the origin.
    ASSERT_EQ(Run("%\nG54\nG68 R90\nG0 X10\nG92 X0\nG0 X5\nG69\n").code, 0);
    EXPECT_NEAR(MachinePosition()[0], 0.0, 1e-9);
    EXPECT_NEAR(MachinePosition()[1], 15.0, 1e-9);
}

} // namespace
