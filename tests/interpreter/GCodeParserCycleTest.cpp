#include "InterpreterFixture.h"

#include "interpreter/InterpreterErrors.h"

namespace {

// The drilling cycles are macro files; what the interpreter hands them and how the
// program goes on after them. The macro here notes its arguments in #171 (the return
// mode) and #172 (the Z the series of cycles began at) and the cycle's Z in #173, then
// goes to the hole at the R plane, as the shipped cycles end under G99.
class CycleTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        for (const char* name : {"PrgStart.txt", "PrgEnd.txt", "PrgStop.txt"}) WriteMacro(name, "%\nSimulation\n");
        const char* macro = "%\nSimulation\n#171=#0\n#172=#1\n#173=Z\n#10=X\n#11=R\nG0 X=#10 Z=#11\n";
        WriteMacro("G81.txt", macro);
        WriteMacro("G82.txt", macro);
    }
};

struct SeriesCase {
    const char* program;
    double mode;     // #0 of the last cycle
    double startZ;   // #1 of the last cycle
};

const SeriesCase seriesCases[] = {
    {"G0 Z10\nG81 X1 Z-1 R2 F100\n", 98, 10},
    {"G0 Z10\nG99 G81 X1 Z-1 R2 F100\n", 99, 10},
    // The return mode stays until changed.
    {"G0 Z10\nG99 G81 X1 Z-1 R2 F100\nX2\n", 99, 10},
    {"G0 Z10\nG99 G81 X1 Z-1 R2 F100\nG98 X2\n", 98, 10},
    // The series keeps the level it began at, while its cycles leave the tool at R; lines
    // without an action (a comment, a plane) and another cycle do not end it.
    {"G0 Z10\nG81 X1 Z-1 R2 F100\n(next)\nG17\nX2\n", 98, 10},
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nG82 X2 Z-1 R2 P1\n", 98, 10},
    // Any other action does: the next series begins where the tool stands then.
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nG0 Z20\nG81 X2 Z-1 R2\n", 98, 20},
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nG80\nG81 X2 Z-1 R2\n", 98, 2},
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nM8\nG81 X2 Z-1 R2\n", 98, 2},
};

void PrintTo(const SeriesCase& c, std::ostream* os)
{
    *os << c.program;
}

class CycleSeriesTable : public CycleTest, public testing::WithParamInterface<SeriesCase> {};

TEST_P(CycleSeriesTable, TheMacroLearnsTheReturnModeAndWhereTheSeriesBegan)
{
    const SeriesCase& c = GetParam();
    const RunResult result = Run(std::string("%\nG54\n") + c.program);
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(171), c.mode);
    EXPECT_EQ(Var(172), c.startZ);
}

INSTANTIATE_TEST_SUITE_P(Series, CycleSeriesTable, testing::ValuesIn(seriesCases));

TEST_F(CycleTest, ANewRunBeginsInG98)
{
    ASSERT_EQ(Run("%\nG0 Z10\nG99 G81 X1 Z-1 R2 F100\n").code, 0);
    ASSERT_EQ(Var(171), 99.0);
    ASSERT_EQ(Run("%\nG0 Z10\nG81 X1 Z-1 R2 F100\n").code, 0);
    EXPECT_EQ(Var(171), 98.0);
}

TEST_F(CycleTest, TheProgramGoesOnFromWhereTheMacroLeftTheTool)
{
    // The next move starts at the macro's end (R, 2), not at the hole's depth; a repeat of
    // the cycle drills to its Z again.
    const RunResult result = Run("%\nG0 X0 Z10\nG81 X5 Z-3 R2 F100\nG0 X20\nG81 X6 Z-4 R2\nX7\n");
    ASSERT_EQ(result.code, 0) << result.message;
    const auto moves = Moves();
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[2].target[0], 20.0);
    EXPECT_EQ(moves[2].target[2], 2.0);
    EXPECT_EQ(moves[4].target[0], 7.0);
    EXPECT_EQ(Var(173), -4.0);
}

TEST_F(CycleTest, ACycleWithoutZDrillsToTheLastCyclesDepth)
{
    // A repeat with its own Z keeps it for the next repeat; a cycle line without Z, of the
    // same cycle or another, takes it too.
    for (const char* program : {"%\nG0 Z10\nG81 X1 Z-10 R2 F100\nX2 Z-5\nX3\n",
                                "%\nG0 Z10\nG81 X1 Z-10 R2 F100\nX2 Z-5\nG81 X3\n",
                                "%\nG0 Z10\nG81 X1 Z-10 R2 F100\nX2 Z-5\nG82 X3 P1\n"}) {
        ASSERT_EQ(Run(program).code, 0) << program;
        EXPECT_EQ(Var(173), -5.0) << program;
    }
}

// What the cycles cannot drill, or a line leaves open, is refused before the cycle moves,
// with its own reason.
struct RefusedCase {
    const char* program;
    int32_t code;
    int32_t line; // of the program below, after "%" and "G54"
};

const RefusedCase refusedCases[] = {
    // A new series takes no depth, retract plane or dwell from before it.
    {"G0 Z10\nG81 X1 R2 F100\n", InterpreterError::CycleZMissing, 4},
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nG80\nG81 X2 R2\n", InterpreterError::CycleZMissing, 6},
    {"G0 Z10\nG1 X5 F100\nG2 X15 R5\nG81 X1 Z-1\n", InterpreterError::CycleRMissing, 6},
    {"G4 P2\nG0 Z10\nG82 X1 Z-1 R2 F100\n", InterpreterError::PArgumentMissing, 5},
    // The cycles drill along Z, to absolute depths, one hole a line.
    {"G18 G81 X1 Z-1 R2 F100\n", InterpreterError::CycleNotXYPlane, 3},
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nG19\nX2\n", InterpreterError::CycleNotXYPlane, 6},
    {"G91 G81 X1 Z-1 R2 F100\n", InterpreterError::CycleIncremental, 3},
    {"G81 X1 Z-1 R2 F100 L3\n", InterpreterError::CycleRepeatCount, 3},
    // A line of words without G ends the series, and says so at the next axis words.
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nM8\nX2\n", InterpreterError::CycleSeriesEnded, 6},
    {"G0 Z10\nG81 X1 Z-1 R2 F100\nS1000\nF200\nX2\n", InterpreterError::CycleSeriesEnded, 7},
    {"G0 Z10\nG1 X1 F100\nF200\nX2\n", InterpreterError::NoModalAction, 6},
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.program;
}

class RefusedCycleLines : public CycleTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCycleLines, AreRefusedWithTheirReason)
{
    const RefusedCase& c = GetParam();
    WriteMacro("M8.txt", "%\nSimulation\n");
    const RunResult result = Run(std::string("%\nG54\n") + c.program);
    EXPECT_EQ(result.code, c.code) << result.message;
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(parser_->GetFileFailure().code, 0);
}

INSTANTIATE_TEST_SUITE_P(Cycles, RefusedCycleLines, testing::ValuesIn(refusedCases));

TEST_F(CycleTest, TappingWithoutPWaitsNothingWithinItsSeriesPStays)
{
    // (Tapping needs the spindle turning clockwise.)
    WriteMacro("G84.txt", "%\nSimulation\n#174=#174+P\n");
    ASSERT_EQ(Run("%\nG54\nG4 P3\nG0 Z10\nM3\nG84 X1 Z-1 R2 F100\nX2\n").code, 0);
    EXPECT_EQ(Var(174), 0.0);
    ASSERT_EQ(Run("%\nG54\nG0 Z10\nM3\nG84 X1 Z-1 R2 F100 P0.5\nX2\n").code, 0);
    EXPECT_EQ(Var(174), 1.0);
}

TEST_F(CycleTest, AMacrosOwnWordsStayInTheMacro)
{
    // The coolant macro waits with its own P and moves at its own feed; the program's P
    // and F and the cycle's R stand as the program left them.
    TheGeneralConfig.CoolantDelay = 0.5;
    WriteMacro("M8.txt", "%\nSimulation\nG4 P=#1\nG1 F77 R9\n");
    const RunResult result = Run("%\nG54\nG0 Z10\nG82 X1 Z-1 R2 P1.5 F100\nG82 X2 M8\n#175=P\n#176=F\n");
    ASSERT_EQ(result.code, 0) << result.message;
    EXPECT_EQ(Var(175), 1.5);
    EXPECT_EQ(Var(176), 100.0);
    ASSERT_FALSE(Moves().empty());
    EXPECT_EQ(Moves().back().target[2], 2.0);
}

TEST_F(CycleTest, G98AndG99AreOneGroup)
{
    EXPECT_EQ(RunText("G98 G99").code, InterpreterError::MultipleGCodes);
    EXPECT_EQ(RunText("G99").code, 0);
}

} // namespace
