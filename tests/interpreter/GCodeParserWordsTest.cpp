#include "InterpreterFixture.h"

#include "core/ErrorText.h"
#include "interpreter/InterpreterErrors.h"

#include <algorithm>

namespace {

struct LineCase {
    const char* text;
    int32_t code;    // 0: the line runs
    int32_t column;  // where the error span begins (-1: not checked)
    int32_t length;  // its length (-1: not checked)
};

// Duplicates, modal groups, ranges and malformed words: each line alone as an MDI text.
const LineCase readingCases[] = {
    {"N10 G1 X5 F100", 0, -1, -1},
    {"X5 N10", -1020, 3, 3},
    {"G0 G1 X5", -1016, 3, 2},
    {"G17 G18", -1016, 4, 3},
    {"G1 G17 X5 F100", 0, -1, -1},
    {"G90 G91", -1016, 4, 3},
    {"G20 G21", -1016, 4, 3},
    {"G54 G55", -1016, 4, 3},
    {"G43 G49", -1016, 4, 3},
    {"G53 G54", -1016, 4, 3},
    // A G number with a fraction is none of the table's.
    {"G1.9 X5 F100", -1000, 0, 4},
    {"G91.1", -1000, 0, 5},
    {"G28.1", -1000, 0, 5},
    {"G92.1 X0", -1136, 0, 5},
    {"G01.0 X5 F100", 0, -1, -1},
    {"G4 P1 X5", -1036, -1, -1},
    {"G98 G99", -1016, 4, 3},
    {"G100", -1000, 0, 4},
    {"G-1", -1000, 0, 3},
    {"G71 G94 G97", 0, -1, -1},
    {"M3 M8", -1017, 3, 2},
    {"M12", -1001, 0, 3},
    {"M-1", -1001, 0, 3},
    {"M100", -1001, 0, 4},
    {"S1 S2", -1018, 3, 2},
    {"T1 T2", -1019, 3, 2},
    {"G0 X5 X6", -1007, 6, 2},
    {"G0 X#5", -1011, 3, 1},
    {"G0 X=#5*2", 0, -1, -1},
    {"G0 X=2+3*4", 0, -1, -1},
    {"G0 C=5", 0, -1, -1},
    {"x10", -1004, 0, 0},
    {"O5", -1021, 0, 2},
    {"E5", -1005, 0, 2},
    {"#31=5", -1009, 0, 5},
    // No view holds a variable beyond #999: writing or reading one is an error, not a 0.
    {"#1000=5", -1009, -1, -1},
    {"#99999999999=1", -1009, -1, -1},
    {"G0 Y=#1000", -1009, -1, -1},
    {"#5=#[999+1]", -1009, -1, -1},
    {"#[29+1]=5", 0, -1, -1},
    {"#5=1/0", -1068, -1, -1},
    {"#5", -1045, -1, -1},
    {"P12=7", -1009, -1, -1},
    {"#O0=1", -1009, -1, -1},
    {"#O5=2", -1047, -1, -1},
    {"#I3=1", -1046, -1, -1},
    {"G0 L47", -1028, 3, 3},
    {"L50", -1029, 0, 3},
    {"L1", -1029, 0, 2},
    {"G0 X10 UNTIL #I3=1", -1032, -1, -1},
    {"G1 X1 F100 UNTIL #I3=1", 0, -1, -1},
    {"IF #1>0", -1025, -1, -1},
    {"SKIP", -1027, -1, -1},
    {"PRINT >2", -1067, 6, 0},
    {"PRINT >1\"x\"", -1069, -1, -1},
    {"G1 X5 F0", -1008, 6, 2},
    {"G0 X1001", -1008, 3, 5},
    // A length beyond the travel in the line's units, which a later word sets.
    {"G0 X40 Y1 G20", -1008, 3, 3},
    // Only G53..G59 can be selected through #909.
    {"#909=7", -1008, 0, 6},
    {"#909=-1", -1008, 0, 7},
    {"#909=2", 0, -1, -1},
    // Compensation with a zero radius stays off; a text that ends with it on fails.
    {"G41 D0", 0, -1, -1},
    {"G41 D4", -1100, -1, -1},
    // Plain words in their unusual forms, and what follows them.
    {"G0 X-0 Y+3 Z.5 A1. B-.25(c)C2", 0, -1, -1},
    {"G1 X1..2 F100", -1012, 3, 3},
    {"G1 X 1 F100", -1011, 3, 1},
    {"G1 X1; F100", -1004, 5, 0},
    {"G1 X1e3 F100", -1004, 5, 0},
    {"G1 x1 F100", -1004, 3, 0},
    {"G0 X1234567890123456", -1008, 3, 17},
    {"G0 I.5 E3", -1005, 7, 2},
    {"P5 =1", -1004, 3, 0},
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ReadingTable : public InterpreterTest, public testing::WithParamInterface<LineCase> {};

TEST_P(ReadingTable, LineIsReadOrRefusedAtItsWord)
{
    const LineCase& c = GetParam();
    const RunResult result = RunText(c.text);
    EXPECT_EQ(result.code, c.code) << c.text;
    EXPECT_EQ(result.endState, c.code ? GCodeParser::EndStopped : GCodeParser::EndOfFile) << c.text;
    if (c.code != 0) {
        EXPECT_EQ(result.line, 1) << c.text;
    }
    if (c.column >= 0) {
        EXPECT_EQ(result.column, c.column) << c.text;
    }
    if (c.length >= 0) {
        EXPECT_EQ(result.length, c.length) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadingTable, testing::ValuesIn(readingCases));

TEST_F(InterpreterTest, WordsAreAppliedInTheOrderOfTheLine)
{
    // The assignment before the axis word is seen by it, the one after it is not.
    ASSERT_EQ(RunText("#5=3 G0 X=#5 Y=#6 #6=4").code, 0);
    ASSERT_EQ(Moves().size(), 1u);
    EXPECT_DOUBLE_EQ(Moves()[0].target[0], 3.0);
    EXPECT_DOUBLE_EQ(Moves()[0].target[1], 0.0);
    EXPECT_DOUBLE_EQ(Var(6), 4.0);
}

TEST_F(InterpreterTest, IndexedWordsReachTheirVariables)
{
    ASSERT_EQ(RunText("P3=7 Q2").code, 0);
    EXPECT_DOUBLE_EQ(Var(59), 7.0);   // P3
    EXPECT_DOUBLE_EQ(Var(46), 2.0);   // Q
    ASSERT_EQ(RunText("P7").code, 0);
    EXPECT_DOUBLE_EQ(Var(45), 7.0);   // the P word
    ASSERT_EQ(RunText("P=2*4").code, 0);
    EXPECT_DOUBLE_EQ(Var(45), 8.0);
    ASSERT_EQ(RunText("#[2*2]=9 #120=1.5").code, 0);
    EXPECT_DOUBLE_EQ(Var(4), 9.0);
    EXPECT_DOUBLE_EQ(Var(120), 1.5);
}

TEST_F(InterpreterTest, WordsGoToTheTargetAsCommandWords)
{
    ASSERT_EQ(RunText("#O12=1 (an output)").code, 0);
    const auto outputs = frontEnd_->CallsOf(RecordingFrontEnd::Op::AddCmd);
    ASSERT_TRUE(std::any_of(outputs.begin(), outputs.end(), [](const RecordingFrontEnd::Call& call) {
        return call.word.code == 'O' && call.word.number == 12 && call.word.subCode == 1;
    }));
    ASSERT_EQ(RunText("G0 X1 F250 H3 P=2 #7=5").code, 0);
    std::vector<std::string> sent;
    for (const auto& call : frontEnd_->CallsOf(RecordingFrontEnd::Op::AddCmd)) {
        const CommandWord& w = call.word;
        if (w.code == 'F' || w.code == 'H' || w.code == 'P' || (w.code == '#' && w.number == 7))
            sent.push_back(std::string(1, w.code) + std::to_string(w.number) + "=" + std::to_string(w.argument));
    }
    // The feed, a length, goes once the whole line is read and its units are known.
    EXPECT_EQ(sent, (std::vector<std::string>{"H-1=3.000000", "P-1=2.000000", "#7=5.000000", "F-1=250.000000"}));
}

TEST_F(InterpreterTest, FeedAboveTheMachineLimitIsClampedOnce)
{
    // 100 units per second are F6000 at most; the clamp is no error.
    ASSERT_EQ(RunText("G1 X1 F9000").code, 0);
    ASSERT_EQ(Moves().size(), 1u);
    EXPECT_DOUBLE_EQ(Moves()[0].value, 100.0);
}

TEST_F(InterpreterTest, KeywordsNeedTheirWholeName)
{
    // C=5 is a C word, NEXTX5 the keyword NEXT and the word X5 (and NEXT must stand alone).
    EXPECT_EQ(RunText("G0 C=5").code, 0);
    EXPECT_EQ(RunText("NEXTX5").code, InterpreterError::RepeatNotAlone);
    // RETURN is M99, which a main program refuses.
    EXPECT_EQ(RunText("RETURN").code, InterpreterError::ReturnInMain);
}

TEST_F(InterpreterTest, ErrorMessageNamesTextLineAndColumn)
{
    const RunResult result = Run("%\nG0 X1\nG0 G1 X5\nG0 X9\n");
    EXPECT_EQ(result.code, InterpreterError::MultipleGCodes);
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    EXPECT_EQ(result.message, GetErrorText(Error_t(InterpreterError::MultipleGCodes)) + " line 3 column 3");
    // The line that failed is not moved to, nor any after it.
    EXPECT_EQ(MovesX(), std::vector<double>{1.0});
}

} // namespace
