/*
 * Feeds formula texts to a TestReader and checks the result, the column where reading stopped, or
 * the error code that was raised. ErrorOf turns a raised error into a number, 0 meaning none, so
 * good and bad texts can share one table. Most tests read the variables that SetUp fills before
 * each test body; the last one leaves them out to show what a reader does without them.
 */
#include "TestReader.h"

#include "TempDir.h"
#include "interpreter/InterpreterErrors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>

namespace {

class FormulaTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tables below build on these values: "#5*#1" is 2*3 = 6, "#[2+3]" reads #5 and gives
        // 2, and "P[1+2]" reads P3 and gives 9. A and #30 are one variable, so both give 4.
        vars_.SetVar(1, 3.0);
        vars_.SetVar(5, 2.0);
        vars_.SetLetterVar('A', 4.0);
        vars_.SetLetterVar('Y', 7.0);
        vars_.SetWordVar('P', 3, 9.0);
    }

    TempDataRoot root_;
    AllAxes axes_;
    Parameters vars_;
};

struct FormulaCase {
    std::string text;
    double value;
    int32_t error;      // 0 for none
    int32_t stopColumn; // where the formula ended; -1 for the end of the text
};

TEST_F(FormulaTest, EvaluatesByPrecedenceAndStopsAtTheFirstForeignCharacter)
{
    // Many cases separate two plausible readings. "2^3^2" is 64 because powers group from the
    // left; from the right it would be 512. "-2^2" is -4, as the sign applies after the power.
    // "2.6&3" is 3 because operands are rounded; truncation would give 2. Halves round upwards, so
    // 2.5 gives 3 but -2.5 gives -2, and ROUND clamps 10^12 to the int32 maximum. "1e5" stops at
    // column 1, since exponents are not read. After an operator a minus is accepted only before a
    // number, so "2*-(3)" fails.
    const FormulaCase cases[] = {
        {"2+3*4", 14, 0, -1},
        {"(2+3)*4", 20, 0, -1},
        {"2^3^2", 64, 0, -1},
        {"-2^2", -4, 0, -1},
        {"+5", 5, 0, -1},
        {"-(2)", -2, 0, -1},
        {"2-3-4", -5, 0, -1},
        {"8/2/2", 2, 0, -1},
        {"2*-3", -6, 0, -1},
        {"7&3", 3, 0, -1},
        {"4|1", 5, 0, -1},
        {"2.6&3", 3, 0, -1},
        {"1+6&3*2", 1 + 2 * 2, 0, -1}, // '&' binds tighter than '*'
        {"3|4*2", 11, 0, -1},           // '|' is as loose as '+'
        {"SIN(90)", std::sin(90.0), 0, -1},
        {"ATAN(1)*4", std::numbers::pi, 0, -1},
        {"ROUND(2.5)", 3, 0, -1},
        {"ROUND(-2.5)", -2, 0, -1},
        {"ROUND(10^12)", INT32_MAX, 0, -1},
        {"ABS(-2)+SQRT(16)", 6, 0, -1},
        {"EXP(LOG(2))", std::exp(std::log(2.0)), 0, -1},
        {"#1 +2", 3, 0, 2},
        {"3X", 3, 0, 1},
        {"1e5", 1, 0, 1},
        {"#5*#1", 6, 0, -1},
        {"#[2+3]", 2, 0, -1},
        {"#30", 4, 0, -1},
        {"A", 4, 0, -1},
        {"Y", 7, 0, -1},
        {"P3", 9, 0, -1},
        {"P[1+2]", 9, 0, -1},
        {"|1", 0, ParseError::NumberExpected, 0},
        {"", 0, ParseError::NumberExpected, 0},
        {"2*+3", 0, ParseError::NumberExpected, 0},
        {"2*-(3)", 0, ParseError::NumberExpected, 0},
        {"2+", 0, ParseError::NumberExpected, 0},
        {"(2", 0, ParseError::MissingBracket, 0},
        {"ABS(-2", 0, ParseError::MissingBracket, 0},
        {"10/0", 0, ParseError::DivisionByZero, 0},
        {"10/(1-1)", 0, ParseError::DivisionByZero, 0},
        {"#35", 0, ParseError::IndexOutOfRange, 0},
        {"#[1000]", 0, ParseError::IndexOutOfRange, 0},
        {"P12", 0, ParseError::IndexOutOfRange, 0},
        {"E", 0, ParseError::InvalidVariable, 0},
        {"abs(1)", 0, ParseError::NumberExpected, 0},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.text);
        TestReader reader(c.text, &vars_);
        double value = 0;
        EXPECT_EQ(ErrorOf([&] { value = EvalFormula(reader); }), c.error);
        if (c.error != 0) continue;
        EXPECT_DOUBLE_EQ(value, c.value);
        // The -1 stands for the text's length: "2+3*4" must end at column 5, while "3X" must stop
        // at 1, on the X.
        EXPECT_EQ(reader.GetColumn(), c.stopColumn < 0 ? static_cast<int32_t>(c.text.size()) : c.stopColumn);
    }
}

TEST_F(FormulaTest, NoNaNOrInfinityLeavesAFormula)
{
    vars_.SetVar(9, std::nan(""));
    // Covers results that are not finite and also intermediates: 10^200 fits a double but its
    // square does not, and "#9*0" stays NaN despite the zero. The last text overflows while its
    // 400 digits are read as a number.
    const std::string texts[] = {"SQRT(-1)", "LOG(0)", "ASIN(2)", "10^400", "(10^200)*(10^200)", "(-8)^0.5",
                                 "0-10^400+10^400", "#9", "#9*0", std::string(400, '9') + "+1"};
    for (const std::string& text : texts) {
        TestReader reader(text, &vars_);
        EXPECT_EQ(ErrorOf([&] { EvalFormula(reader); }), ParseError::NumberFormat) << text;
        EXPECT_EQ(reader.GetErrorCode(), ParseError::NumberFormat);
    }
    // A large but finite intermediate is fine.
    TestReader reader("10^300/10^299", &vars_);
    EXPECT_DOUBLE_EQ(EvalFormula(reader), 10.0);
}

TEST_F(FormulaTest, NestingIsBounded)
{
    // Tests the limit from both sides: MaxNesting - 1 brackets evaluate, one more pair is refused.
    const int depth = FileParser::MaxNesting;
    const std::string fits = std::string(depth - 1, '(') + "1" + std::string(depth - 1, ')');
    TestReader ok(fits, &vars_);
    EXPECT_EQ(EvalFormula(ok), 1.0);

    // Three of these texts never close their brackets, so the depth check has to act on the way
    // in, before the end of the text could raise another error.
    const std::string tooDeep[] = {
        std::string(depth, '(') + "1" + std::string(depth, ')'),
        std::string(100000, '('),
        [] {
            std::string s;
            for (int i = 0; i < 1000; ++i) s += "ABS(";
            return s;
        }(),
        [] { // through the variable reader and back
            std::string s;
            for (int i = 0; i < 1000; ++i) s += "#[";
            return s;
        }(),
    };
    for (const std::string& text : tooDeep) {
        TestReader reader(text, &vars_);
        EXPECT_EQ(ErrorOf([&] { EvalFormula(reader); }), ParseError::FormulaTooComplex) << text.substr(0, 8);
        // The reader is usable again afterwards.
        reader.Rewind();
        EXPECT_EQ(ErrorOf([&] { EvalFormula(reader); }), ParseError::FormulaTooComplex);
    }
}

TEST_F(FormulaTest, ReadsVariableReferences)
{
    // Expects the variable's number, not its value: P0 is 56, so "P[2*2]" is 60, while a bare P is
    // the letter variable 45. Computed indexes are rounded, so "#[0.6]" is 1.
    const struct {
        const char* text;
        int32_t number; // or the error code
    } cases[] = {
        {"#7", 7},      {"#999", 999},   {"#100", 100},
        {"#1000", ParseError::IndexOutOfRange},           {"#99999999999", ParseError::IndexOutOfRange},
        {"#30", 30},    {"#[29+1]", 30}, {"#[0.6]", 1},   {"X", 53},
        {"A", 30},      {"Z", 55},       {"G", 36},       {"P", 45},
        {"P0", 56},     {"P9", 65},      {"P[2*2]", 60},  {"#31", ParseError::IndexOutOfRange},
        {"#99", ParseError::IndexOutOfRange},             {"#[-1]", ParseError::IndexOutOfRange},
        {"#[1]2", 1},   {"#[1", ParseError::MissingBracket},
        {"#-1", ParseError::NoSignAllowed},               {"#", ParseError::NumberExpected},
        {"P10", ParseError::IndexOutOfRange},             {"P[10]", ParseError::IndexOutOfRange},
        {"E", ParseError::InvalidVariable}, {"N", ParseError::InvalidVariable},
        {"O", ParseError::InvalidVariable}, {"a", ParseError::InvalidVariable},
        {"1", ParseError::InvalidVariable}, {"", ParseError::InvalidVariable},
    };
    for (const auto& c : cases) {
        TestReader reader(c.text, &vars_);
        // Stays 0 if the read raises, which matches no expected number, so an unexpected error
        // still fails the check below.
        int32_t number = 0;
        const int32_t error = ErrorOf([&] { number = ReadVariableRef(reader); });
        // Tells the two meanings of the field apart by sign, which relies on error codes being
        // negative.
        if (c.number < 0)
            EXPECT_EQ(error, c.number) << c.text;
        else
            EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST_F(FormulaTest, AxisLettersNeedTheAxis)
{
    // Only the first three axes get a motor. A is refused although SetUp gave it a value.
    MotorAxisIds xyzOnly{1, 2, 3, 0, 0, 0, 0, 0, 0};
    TheAxisAssignment.Build(xyzOnly, AxisLayoutSettings{});
    for (const char* text : {"B", "A", "C", "U", "V", "W"}) {
        TestReader reader(text, &vars_);
        EXPECT_EQ(ErrorOf([&] { EvalFormula(reader); }), InterpreterError::AxisNotSupported) << text;
    }
    TestReader z("Z", &vars_);
    EXPECT_EQ(ErrorOf([&] { EvalFormula(z); }), 0);
    // The text is empty because the letter is passed as an argument; the result is the axis index
    // counted from X = 0.
    TestReader axis("", &vars_);
    EXPECT_EQ(CheckAxisLetter(axis, 'Y'), 1);
    EXPECT_EQ(ErrorOf([&] { CheckAxisLetter(axis, 'B'); }), InterpreterError::AxisNotSupported);
}

TEST_F(FormulaTest, AReaderWithoutVariablesRefusesThem)
{
    // Without variables '#' cannot start an operand, hence NumberExpected; functions still work.
    TestReader reader("2*#1");
    EXPECT_EQ(ErrorOf([&] { EvalFormula(reader); }), ParseError::NumberExpected);
    TestReader plain("2*SQRT(9)");
    EXPECT_EQ(EvalFormula(plain), 6.0);
}

} // namespace
