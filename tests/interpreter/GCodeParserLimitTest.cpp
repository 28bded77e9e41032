// Word ranges and soft limits: what a preview tolerates, what it tells the operator, and
// the question before a start after a preview that went past the limits.
#include "InterpreterFixture.h"

#include "core/OperatorMessage.h"
#include "interpreter/InterpreterErrors.h"

#include <cmath>
#include <limits>

namespace {

class LimitTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        // Event macros that do nothing, so that only the program speaks.
        for (const char* name : {"PrgStart.txt", "PrgEnd.txt", "PrgStop.txt"}) WriteMacro(name, "%\nSimulation\n");
        previousBox_ = SetOperatorQuestionBox(&Answer);
        questions.clear();
    }
    void TearDown() override
    {
        SetOperatorQuestionBox(previousBox_);
        InterpreterTest::TearDown();
    }

    // The stand-in of the GUI's question box: records the question, answers Yes.
    static bool Answer(const OperatorQuestion& question)
    {
        questions.push_back(question);
        return true;
    }
    static inline std::vector<OperatorQuestion> questions;

    MessageCapture messages_;

private:
    OperatorQuestionBox previousBox_ = nullptr;
};

TEST_F(LimitTest, PreviewExplainsTheFirstViolationAndAsksBeforeAStart)
{
    const RunResult result = Run("%\nG0 X1200\nG0 X1300\nG0 X0\n", ExecLevelPreview);
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    EXPECT_EQ(MovesX(), (std::vector<double>{1200, 1300, 0}));
    // The second line beyond the limit prints nothing.
    EXPECT_EQ(messages_.Lines(), (std::vector<std::string>{"X=1200.000 is above upper limit of 1000.000",
                                                           "X=1200.000 = 1200.000 > axis limit 1000.000"}));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(parser_->ShowPreviewErrors());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "Range Error");
    EXPECT_EQ(questions[0].text, "During the last preview one or more errors occured.\n"
                                 "The toolpath was outside the upper(1) limit of axis X.\n"
                                 "It is recommended to adjust the workpiece offset\n"
                                 "so that the toolpath fits within the limits.\n"
                                 "Do you wish to continue regardless of the error?");

    // Below the lower limit of Y; without a question box nobody can say yes.
    ASSERT_EQ(Run("%\nG0 Y-1200\n", ExecLevelPreview).endState, GCodeParser::EndStopped);
    SetOperatorQuestionBox(nullptr);
    EXPECT_FALSE(parser_->ShowPreviewErrors());
    SetOperatorQuestionBox(&Answer);
    EXPECT_TRUE(parser_->ShowPreviewErrors());
    EXPECT_NE(questions.back().text.find("outside the lower(1) limit of axis Y."), std::string::npos);

    // A clean preview starts without asking.
    questions.clear();
    ASSERT_EQ(Run("%\nG0 X10\n", ExecLevelPreview).code, 0);
    EXPECT_TRUE(parser_->ShowPreviewErrors());
    EXPECT_TRUE(questions.empty());
}

TEST_F(LimitTest, AMacrosMoveBeyondTheTravelCountsForTheLineThatCalledIt)
{
    // A cycle's macro that leaves the travel: in a preview the program's own first
    // violation stays the one reported, and the macro's is counted, not a failed call.
    WriteMacro("G81.txt", "%\nSimulation\n#10=R\nG0 Z=#10\n");
    RunResult result = Run("%\nG0 X1200\nG0 X0\nG81 X0 Z-1 R1500 F100\nG80\nG0 X1\n", ExecLevelPreview);
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
    EXPECT_EQ(result.line, 2);
    EXPECT_EQ(MovesX().back(), 1.0);
    EXPECT_EQ(messages_.Lines().size(), 2u);
    // The macro's move first: its line is the calling line.
    result = Run("%\nG0 X0\nG81 X0 Z-1 R1500 F100\nG80\nG0 X1\n", ExecLevelPreview);
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
    EXPECT_EQ(result.line, 3);
    EXPECT_EQ(MovesX().back(), 1.0);
    // On a machine the line fails with the limit's own error, not as a fault of the macro.
    result = Run("%\nG0 X0\nG81 X0 Z-1 R1500 F100\nG0 X1\n", ExecLevelSimulated);
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
    EXPECT_EQ(result.line, 3);
    EXPECT_EQ(parser_->GetFileFailure().code, 0);
    for (const std::string& line : messages_.Lines()) EXPECT_EQ(line.find("Error in subprogram/macro"), std::string::npos);
}

TEST_F(LimitTest, StopOnErrorEndsThePreviewAtTheFirstViolation)
{
    TheGeneralConfig.StopOnError = true;
    const RunResult result = Run("%\nG0 X1200\nG0 X1\n", ExecLevelPreview);
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
    EXPECT_EQ(result.line, 2);
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(messages_.Lines().size(), 2u);
}

TEST_F(LimitTest, IgnoreZPreviewDrawsZPastItsLimit)
{
    TheGeneralConfig.ignoreZPreview = true;
    ASSERT_EQ(Run("%\nG0 Z-1500\n", ExecLevelPreview).code, 0);
    ASSERT_EQ(Moves().size(), 1u);
    EXPECT_EQ(Moves()[0].target[2], -1500.0);
    EXPECT_TRUE(messages_.Lines().empty());
    // Other axes are checked as ever, and a machine refuses the Z.
    EXPECT_EQ(Run("%\nG0 X1500\n", ExecLevelPreview).endState, GCodeParser::EndStopped);
    EXPECT_EQ(Run("%\nG0 Z-1500\n").code, InterpreterError::OutOfRange);
}

TEST_F(LimitTest, AxisMessageNamesTheOffsetAndTheToolLength)
{
    TheMachineConfig.Axes[2].MinPosition = 0.0;
    TheMachineConfig.WorkOffsets[1] = [] {
        AxisVector offset;
        offset[0] = 100.0;
        offset[2] = 10.0;
        return offset;
    }();
    SimState->SetCurrTool(1, 0, 20.0);
    ASSERT_EQ(Run("%\nG55\nG0 Z-90\n", ExecLevelPreview).endState, GCodeParser::EndStopped);
    EXPECT_EQ(messages_.Lines(), (std::vector<std::string>{"Z=-90.000 is below lower limit of -10.000",
                                                           "Z=-90.000 + offset (G55) 10.000 = -80.000 < axis limit 0.000"}));
    messages_.Clear();
    ASSERT_EQ(Run("%\nG55\nG43\nG0 Z-90\nG49\n", ExecLevelPreview).endState, GCodeParser::EndStopped);
    EXPECT_EQ(messages_.Lines(),
              (std::vector<std::string>{"Z=-90.000 is below lower limit of -30.000",
                                        "Z=-90.000 + offset (G55) 10.000 + tool length 20.000 = -60.000 < axis limit 0.000"}));
}

TEST_F(LimitTest, InchesAreShownWithFiveDecimalsWhenAsked)
{
    TheGeneralConfig.DisplayInch = true;
    TheGeneralConfig.MinS = 10.0;
    TheGeneralConfig.MaxS = 1000.0;
    ASSERT_EQ(Run("%\nG20\nG0 X50\nG21\n", ExecLevelPreview).endState, GCodeParser::EndStopped);
    EXPECT_EQ(messages_.Lines(), (std::vector<std::string>{"X=50.00000 is above upper limit of 39.37008",
                                                           "X=50.000 = 50.000 > axis limit 39.370"}));
    messages_.Clear();
    EXPECT_EQ(RunText("G20 G1 X1 F0.01").code, InterpreterError::OutOfRange);
    // Speeds are no lengths: three decimals, as programmed.
    EXPECT_EQ(RunText("G20 S5").code, InterpreterError::OutOfRange);
    EXPECT_EQ(messages_.Lines(), (std::vector<std::string>{"F=0.01000 is below lower limit of 0.02362",
                                                           "S=5.000 is below lower limit of 10.000"}));
    RunText("G21");
}

TEST_F(LimitTest, FeedIsClampedWithOneMessagePerRun)
{
    ASSERT_EQ(Run("%\nG1 X1 F99999\nG1 X2 F99999\n").code, 0);
    ASSERT_EQ(Moves().size(), 2u);
    EXPECT_DOUBLE_EQ(Moves()[1].value, 100.0);
    EXPECT_EQ(messages_.Lines(), std::vector<std::string>{"F=99999.000 is above upper limit of 6000.000"});
    messages_.Clear();
    EXPECT_EQ(Run("%\nG1 X1 F0.1\n").code, InterpreterError::OutOfRange);
    EXPECT_EQ(messages_.Lines(), std::vector<std::string>{"F=0.100 is below lower limit of 0.600"});
}

TEST_F(LimitTest, ProbingMoveRunsUpToTheLimit)
{
    ASSERT_EQ(Run("%\nG1 Z-1500 F100 UNTIL #I3=1\n").code, 0);
    ASSERT_EQ(Moves().size(), 1u);
    EXPECT_EQ(Moves()[0].target[2], -1000.0);
    EXPECT_TRUE(messages_.Lines().empty());
    // Standing at the limit already, the probe has nowhere to go: an error, explained as
    // an axis limit only.
    EXPECT_EQ(Run("%\nG1 Z-1500 F100 UNTIL #I3=1\nG1 Z-1600 F100 UNTIL #I3=1\n").code, InterpreterError::OutOfRange);
    EXPECT_EQ(Moves().size(), 1u);
    EXPECT_EQ(messages_.Lines(), std::vector<std::string>{"Z=-1600.000 = -1600.000 < axis limit -1000.000"});
    // UNTIL in a comment makes no probing move.
    EXPECT_EQ(Run("%\nG1 Z-1500 F100 (UNTIL)\n").code, InterpreterError::OutOfRange);
}

struct LimitNumberCase {
    const char* text;
    int execLevel;
    int32_t code;
};

// Words that are no finite number fail wherever they come from, in a preview too (which
// tolerates soft-limit errors, never these): -1006 from the text, -1008 when a finite
// value overflows on its way. #100 holds a NaN.
const LimitNumberCase numberCases[] = {
    {"G0 X100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
     ExecLevelSimulated, -1006},
    {"G0 X=10^400", ExecLevelSimulated, -1006},
    {"G0 X=#100", ExecLevelPreview, -1006},
    {"G1 X1 F=SQRT(-1)", ExecLevelSimulated, -1006},
    {"S=#100", ExecLevelSimulated, -1006},
    // A finite number of inches can still overflow as millimetres.
    {"G20 G0 X=10^307", ExecLevelPreview, -1008},
    {"G20 G1 X1 F=10^307", ExecLevelSimulated, -1008},
};

void PrintTo(const LimitNumberCase& c, std::ostream* os)
{
    *os << '"' << std::string(c.text).substr(0, 40) << '"';
}

class NumberTable : public LimitTest, public testing::WithParamInterface<LimitNumberCase> {};

TEST_P(NumberTable, WordThatIsNoNumberIsRefused)
{
    SimState->SetVar(100, std::numeric_limits<double>::quiet_NaN());
    const LimitNumberCase& c = GetParam();
    const RunResult result = RunText(c.text, c.execLevel);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    EXPECT_TRUE(Moves().empty());
    RunText("G21");
}

INSTANTIATE_TEST_SUITE_P(Words, NumberTable, testing::ValuesIn(numberCases));

} // namespace

// A machine left outside its travel (a homing that failed above Z's upper limit): a line
// that does not name Z keeps it there, and the refusal names Z, where it stands and the
// limit, as a word beyond the limits does.
TEST_F(LimitTest, ALineEndingBeyondALimitItDoesNotNameTellsTheAxis)
{
    TheMachineConfig.Axes[2].MinPosition = -120.0;
    TheMachineConfig.Axes[2].MaxPosition = 0.0;
    TheMachineConfig.WorkOffsets[1] = [] {
        AxisVector offset;
        offset[0] = 10.0;
        offset[1] = 10.0;
        offset[2] = -90.0;
        return offset;
    }();
    machineStart_[2] = 2.0;
    const RunResult result = RunText("G55 G0 X20 Y10");
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
    EXPECT_EQ(messages_.Lines(),
              (std::vector<std::string>{"Z=92.000 + offset (G55) -90.000 = 2.000 > axis limit 0.000"}));
    EXPECT_TRUE(Moves().empty());
}
