/*
 * Checks how condition texts are compiled into a postfix list of terms and how that list evaluates
 * to true or false. The fixture installs fake signals and presets a few variables; a reader over
 * the text feeds ReadCondition, which fills a Condition that is then evaluated against the machine
 * state. Other cases look at the compiled terms, the error codes of malformed texts and the limit
 * on pending values. The signal sources and the configuration are global, so the fixture sets them
 * before each test and resets them afterwards.
 */
#include "TestReader.h"

#include "TempDir.h"
#include "core/HardwareSignalInfo.h"
#include "core/MachineConfig.h"
#include "core/SignalStateInfo.h"
#include "interpreter/Condition.h"
#include "machine/MachineState.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One object serves both signal interfaces. A signal is on exactly when its number is in the
// matching set, so any number not listed, however large, reads off.
class FakeSignals : public HardwareSignalInfo, public SignalStateInfo {
public:
    bool GetInput(int signal) const override { return inputs.count(signal) != 0; }
    std::optional<std::string> GetInputSignalName(int) const override { return std::nullopt; }
    bool HasAxis(int) const override { return true; }
    std::string GetAxisName(int) const override { return "X"; }
    bool GetOutput(int signal) const override { return outputs.count(signal) != 0; }
    bool GetLogicNet(int net) const override { return nets.count(net) != 0; }

    std::set<int> inputs{1, 3, 5};
    std::set<int> outputs{12};
    std::set<int> nets{7};
};

class ConditionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The globals hold a pointer to a member of this fixture, so TearDown must clear them
        // before the fixture is destroyed.
        SetHardwareSignalInfo(&signals_);
        SetSignalStateInfo(&signals_);
        TheMachineConfig.PositionTolerance = 1e-4;
        view_.SetVar(1, 2.0);
        view_.SetVar(2, 1.0);
        // Differs from 2 by 1e-7, well inside the position tolerance of 1e-4, so it tells tolerant
        // comparisons from exact ones.
        view_.SetVar(3, 2.0000001);
        view_.SetVar(7, 12.0);
        view_.SetVar(8, 8.0);
    }

    void TearDown() override
    {
        SetHardwareSignalInfo(nullptr);
        SetSignalStateInfo(nullptr);
        TheMachineConfig = MachineConfig();
    }

    // Compiles the text; the test fails when it does not compile.
    Condition Compile(const std::string& text)
    {
        // The reader ends with this function while the condition is returned and evaluated later,
        // so the result may not depend on the reader or its text.
        TestReader reader(text, &view_);
        Condition condition;
        EXPECT_EQ(ErrorOf([&] { ReadCondition(reader, condition); }), 0) << text;
        return condition;
    }

    TempDataRoot root_;
    AllAxes axes_;
    FakeSignals signals_;
    MachineState view_{"Test"};
};

TEST_F(ConditionTest, EvaluatesSignalsComparisonsAndOperators)
{
    // With #3 = 2.0000001, the tests =, <= and >= against 2 hold and < and <> fail, yet > also
    // holds, so > sees the tiny excess that = forgives. The & comparison tests bits: 12 & 4 is 4,
    // hence true, and 8 & 4 is 0, hence false. Without brackets, #I1=1 | #I2=1 & #I4=1 is true |
    // (false & false), which is true; bracketing the OR makes it true & false.
    const struct {
        const char* text;
        bool result;
    } cases[] = {
        {"#I5=1", true},
        {"#I5=0", false},
        {"!#I5=1", false},
        {"#I6=0", true},
        {"  !#I6=1", true},
        {"#I[2+3]=1", true},
        {"#I5000=0", true}, // beyond the signal numbers: off
        {"#O12=1", true},
        {"#O13=1", false},
        {"#N7=1", true},
        {"#N8=1", false},
        {"#3=2", true},
        {"#3<2", false},
        {"#3<=2", true},
        {"#3>2", true},
        {"#3>=2", true},
        {"#3<>2", false},
        {"#3 <> 2.1", true},
        {"#3 = #1", true},
        {"#7&4", true},
        {"#8&4", false},
        {"#I1=1 | #I2=1 & #I4=1", true}, // '&' binds tighter than '|'
        {"(#I1=1 | #I2=1) & #I4=1", false},
        {"#1>=2 & #2<>0", true},
        {"#1>=2 & #2=0", false},
        {"!(#I3=1)", false},
        {"!(#I3=1 & #I4=1)", true},
        {"#I2=1 |\t#O12=1", true},
    };
    for (const auto& c : cases) {
        Condition condition = Compile(c.text);
        EXPECT_EQ(condition.Evaluate(view_), c.result) << c.text;
    }
}

TEST_F(ConditionTest, ALogicalAndNeedsABlankBeforeIt)
{
    // Without the blank the '&' is the formula's bit operator: #1 = (1 & #2), and the
    // condition ends at the second '='.
    TestReader reader("#1=1&#2=2 THEN", &view_);
    // Variable 2 holds 1, so the right side is 1 & 1 = 1. It is worked out during reading and
    // stored in the term as a plain number. Reading stops at the first character that cannot
    // continue the condition and raises no error there.
    Condition condition;
    ReadCondition(reader, condition);
    ASSERT_EQ(condition.GetTerms().size(), 1u);
    EXPECT_EQ(condition.GetTerms()[0].number, 1);
    EXPECT_EQ(condition.GetTerms()[0].value, 1.0);
    EXPECT_EQ(reader.CurrentChar(), '=');
}

TEST_F(ConditionTest, CompilesToPostfix)
{
    // Operands come before their operator: NOT follows the output test it negates, AND joins that
    // result with the comparison, and OR comes last because it binds loosest. The =0 of the output
    // test is kept as state false, not as an extra NOT.
    Condition condition = Compile("#I1=1 | !#O2=0 & #5<=3.5");
    const auto& t = condition.GetTerms();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].kind, ConditionInput);
    EXPECT_EQ(t[0].number, 1);
    EXPECT_TRUE(t[0].state);
    EXPECT_EQ(t[1].kind, ConditionOutput);
    EXPECT_EQ(t[1].number, 2);
    EXPECT_FALSE(t[1].state);
    EXPECT_EQ(t[2].kind, ConditionOperator);
    EXPECT_EQ(t[2].op, OperatorNot);
    EXPECT_EQ(t[3].kind, ConditionComparison);
    EXPECT_EQ(t[3].number, 5);
    EXPECT_EQ(t[3].value, 3.5);
    EXPECT_EQ(t[3].op, CompareLessEqual);
    EXPECT_EQ(t[4].kind, ConditionOperator);
    EXPECT_EQ(t[4].op, OperatorAnd);
    EXPECT_EQ(t[5].kind, ConditionOperator);
    EXPECT_EQ(t[5].op, OperatorOr);
}

TEST_F(ConditionTest, RefusesMalformedConditions)
{
    // A blank is refused between ! and its operand, though blanks before the ! are accepted. An
    // operator at the end fails as a missing variable. The division by zero is reported while
    // reading, since the right side is computed then.
    const struct {
        const char* text;
        int32_t error;
    } cases[] = {
        {"#I3=2", ParseError::SignalTestExpected},
        {"#I3", ParseError::SignalTestExpected},
        {"#I3=", ParseError::SignalTestExpected},
        {"#O3=X", ParseError::SignalTestExpected},
        {"#1", ParseError::ComparisonExpected},
        {"#1 ! 2", ParseError::ComparisonExpected},
        {"#1=", ParseError::NumberExpected},
        {"(#1=1", ParseError::MissingBracket},
        {"! #1=1", ParseError::InvalidVariable},
        {"", ParseError::InvalidVariable},
        {"#1=1 &", ParseError::InvalidVariable},
        {"#35=1", ParseError::IndexOutOfRange},
        {"#1=1/0", ParseError::DivisionByZero},
    };
    for (const auto& c : cases) {
        TestReader reader(c.text, &view_);
        Condition condition;
        EXPECT_EQ(ErrorOf([&] { ReadCondition(reader, condition); }), c.error) << c.text;
    }
}

TEST_F(ConditionTest, ThePendingValuesFitTheStackWord)
{
    // "#I1=0 | (#I1=0 | ( ... | #I1=1))": every level keeps one value pending.
    auto nested = [](int operands) {
        // For three operands this builds #I1=0 | (#I1=0 | (#I1=1)). Each left operand waits until
        // its bracket is finished, so the number of operands equals the number of values pending
        // at the deepest point.
        std::string text;
        for (int i = 1; i < operands; ++i) text += "#I1=0 | (";
        text += "#I1=1";
        text += std::string(static_cast<size_t>(operands - 1), ')');
        return text;
    };
    Condition condition = Compile(nested(Condition::MaxPendingValues));
    EXPECT_EQ(condition.GetMaxPending(), Condition::MaxPendingValues);
    EXPECT_TRUE(condition.Evaluate(view_)); // the innermost value survives to the top

    // The first text exceeds the limit by one value. The other two leave hardly any values pending
    // but nest 1000 deep, so the depth of nesting must be bounded as well.
    for (const std::string& text : {nested(Condition::MaxPendingValues + 1), [] {
                                        std::string s;
                                        for (int i = 0; i < 1000; ++i) s += "!(";
                                        return s + "#1=1";
                                    }(),
                                    std::string(1000, '(')}) {
        TestReader reader(text, &view_);
        Condition c;
        EXPECT_EQ(ErrorOf([&] { ReadCondition(reader, c); }), ParseError::FormulaTooComplex) << text.substr(0, 20);
    }
}

TEST_F(ConditionTest, SingleInputsAndEdgeCasesOfTheList)
{
    int32_t number = 0;
    bool state = false;
    // Succeeds only for a condition that is one input test and nothing else, and then reports the
    // signal number and the wanted state. A negated input has a second term, so it is refused.
    EXPECT_TRUE(Compile("#I5=1").GetSingleInput(number, state));
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(state);
    EXPECT_TRUE(Compile("#I9=0").GetSingleInput(number, state));
    EXPECT_EQ(number, 9);
    EXPECT_FALSE(state);
    for (const char* text : {"#I5=1 & #I6=0", "#O5=1", "#1=1", "!#I5=1"})
        EXPECT_FALSE(Compile(text).GetSingleInput(number, state)) << text;

    // A condition without terms is false, so waiting for one would not end by itself.
    Condition empty;
    EXPECT_FALSE(empty.Evaluate(view_));
    EXPECT_FALSE(empty.GetSingleInput(number, state));

    Condition odd;
    odd.AddSignalTerm(3, 1, true); // not a signal kind: ignored
    EXPECT_TRUE(odd.IsEmpty());
    odd.AddSignalTerm(ConditionInput, 1, true);
    odd.AddOperator(7); // unknown operator: false
    EXPECT_FALSE(odd.Evaluate(view_));
    odd.Clear();
    // Variable 1 does hold 2.0, so the false result comes from the unknown comparison code and not
    // from the values.
    odd.AddComparison(1, 2.0, 9); // unknown comparison: false
    EXPECT_FALSE(odd.Evaluate(view_));
    odd.Clear();
    odd.AddOperator(OperatorNot); // NOT of an empty stack: true
    EXPECT_TRUE(odd.Evaluate(view_));

    // Without installed sources every signal reads off.
    SetHardwareSignalInfo(nullptr);
    SetSignalStateInfo(nullptr);
    EXPECT_FALSE(Compile("#I5=1 | #O12=1 | #N7=1").Evaluate(view_));
    EXPECT_TRUE(Compile("#I5=0 & #O12=0 & #N7=0").Evaluate(view_));
}

} // namespace
