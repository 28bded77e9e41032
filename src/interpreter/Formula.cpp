/*
 * Recursive descent reader for G-code arithmetic and IF/UNTIL conditions, working on the scan
 * position held by the FileParser. EvalFormula calls Term, Term calls Factor and Factor calls
 * Primary, so each deeper level binds tighter; Primary returns to EvalFormula for brackets and
 * function arguments. Values are computed while reading, with no syntax tree. Conditions descend
 * from ReadOr through ReadAnd and ReadUnary to ReadAtom, and are stored in postfix order in the
 * Condition. Errors leave through ThrowError, with the scan wherever it had got to.
 */
#include "interpreter/Formula.h"

#include "core/AxisAssignment.h"
#include "core/Coordinates.h"
#include "core/Parameters.h"
#include "interpreter/Condition.h"
#include "interpreter/FileParser.h"

#include <cmath>
#include <string_view>

namespace {

// Letters take 30 (A) to 55 (Z), and P0 to P9 follow directly as 56 to 65.
constexpr int32_t FirstLetterVar = 30;
constexpr int32_t FirstPVar = 56;
constexpr int32_t AxisError = -1002;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A NaN or an infinity never leaves the formula reader.
double Finite(FileParser& reader, double v)
{
    if (!std::isfinite(v)) reader.ThrowError(ParseError::NumberFormat);
    return v;
}

double BitValue(int32_t v)
{
    return static_cast<double>(v);
}

// The character is consumed only after it matches. Blanks are not skipped, so "(1 )" fails at the
// blank.
void Expect(FileParser& reader, char c, int32_t code)
{
    if (reader.CurrentChar() != c) reader.ThrowError(code);
    reader.NextChar();
}

double Primary(FileParser& reader);

double Factor(FileParser& reader)
{
    double v = Primary(reader);
    for (;;) {
        const char c = reader.CurrentChar();
        if (c == '&') {
            reader.NextChar();
            const double w = Primary(reader);
            // Both sides are rounded before the bits are combined: 6.4 & 3 becomes 6 & 3, which is
            // 2.
            v = BitValue(RoundToInt(v) & RoundToInt(w));
        } else if (c == '^') {
            reader.NextChar();
            const double w = Primary(reader);
            // A negative base with a fractional exponent gives NaN in std::pow, which Finite turns
            // into an error.
            v = Finite(reader, std::pow(v, w));
        } else {
            return v;
        }
    }
}

double Term(FileParser& reader)
{
    double v = Factor(reader);
    for (;;) {
        const char c = reader.CurrentChar();
        if (c == '*') {
            reader.NextChar();
            v = Finite(reader, v * Factor(reader));
        } else if (c == '/') {
            reader.NextChar();
            const double d = Factor(reader);
            // Tested before dividing, so that a zero divisor gets its own error code instead of
            // the general one from Finite. The comparison also catches -0.0.
            if (d == 0.0) reader.ThrowError(ParseError::DivisionByZero);
            v = Finite(reader, v / d);
        } else {
            return v;
        }
    }
}

using MathFunction = double (*)(double);

double Round(double x)
{
    return BitValue(RoundToInt(x));
}

struct Function {
    std::string_view name;
    MathFunction apply;
};

// Tried in this order; the opening bracket belongs to the name.
const Function functions[] = {
    {"ABS(", [](double x) { return std::fabs(x); }},
    {"SIN(", [](double x) { return std::sin(x); }},
    {"COS(", [](double x) { return std::cos(x); }},
    {"TAN(", [](double x) { return std::tan(x); }},
    {"SQRT(", [](double x) { return std::sqrt(x); }},
    {"ASIN(", [](double x) { return std::asin(x); }},
    {"ACOS(", [](double x) { return std::acos(x); }},
    {"ATAN(", [](double x) { return std::atan(x); }},
    {"EXP(", [](double x) { return std::exp(x); }},
    {"LOG(", [](double x) { return std::log(x); }},
    {"ROUND(", &Round},
};

double Primary(FileParser& reader)
{
    const char c = reader.CurrentChar();
    // A '-' gets here only behind another operator, as in 2*-3, because EvalFormula takes a
    // leading sign itself. A '+' in that place is not accepted: 2*+3 ends in NumberExpected.
    if (IsDigit(c) || c == '.' || c == '-') return reader.ReadValue();
    if (c == '(') {
        reader.NextChar();
        const double v = EvalFormula(reader);
        Expect(reader, ')', ParseError::MissingBracket);
        return v;
    }
    if ((c >= 'A' && c <= 'Z') || c == '#') {
        for (const Function& f : functions) {
            // Functions are tried before variables, since their names also begin with a letter.
            // With the bracket in the name, a plain S or A falls through to ReadVariable.
            if (!reader.MatchKeyword(f.name)) continue;
            const double x = EvalFormula(reader);
            Expect(reader, ')', ParseError::MissingBracket);
            return Finite(reader, f.apply(x));
        }
        return Finite(reader, reader.ReadVariable());
    }
    reader.ThrowError(ParseError::NumberExpected);
}

int32_t ReadPIndex(FileParser& reader)
{
    const int32_t n = reader.CurrentChar() == '[' ? ReadBracketIndex(reader) : reader.ReadUnsigned();
    // ReadBracketIndex has already limited the index to MaxVariable; P needs this tighter limit,
    // or P10 would yield number 66. P[1+2] gives 56 + 3 = 59.
    if (n > 9) reader.ThrowError(ParseError::IndexOutOfRange);
    return FirstPVar + n;
}

// ---- Conditions -----------------------------------------------------------------------

struct ComparisonText {
    std::string_view text;
    int16_t kind;
};

// Tried in this order, so that "<=" and "<>" win over '<' and ">=" over '>'.
const ComparisonText comparisons[] = {
    {"<=", CompareLessEqual}, {"<>", CompareNotEqual},    {"<", CompareLess}, {"=", CompareEqual},
    {">=", CompareGreaterEqual}, {">", CompareGreater}, {"&", CompareBitTest},
};

void CheckPending(FileParser& reader, const Condition& condition)
{
    // Called after each added term, so a condition that needs exactly MaxPendingValues is still
    // accepted.
    if (condition.GetMaxPending() > Condition::MaxPendingValues)
        reader.ThrowError(ParseError::FormulaTooComplex);
}

void ReadAtom(FileParser& reader, Condition& condition)
{
    // The signal names must be tried first, because '#' also starts a variable reference and
    // ReadVariableRef would look for a number after it.
    int32_t kind = -1;
    if (reader.MatchKeyword("#I"))
        kind = ConditionInput;
    else if (reader.MatchKeyword("#O"))
        kind = ConditionOutput;
    else if (reader.MatchKeyword("#N"))
        kind = ConditionNet;

    if (kind >= 0) {
        const int32_t number = reader.CurrentChar() == '[' ? ReadBracketIndex(reader) : reader.ReadUnsigned();
        if (reader.CurrentChar() != '=') reader.ThrowError(ParseError::SignalTestExpected);
        reader.NextChar();
        // Checked before ReadUnsigned so that a missing digit is reported as a bad signal test.
        if (!IsDigit(reader.CurrentChar())) reader.ThrowError(ParseError::SignalTestExpected);
        const int32_t state = reader.ReadUnsigned();
        if (state != 0 && state != 1) reader.ThrowError(ParseError::SignalTestExpected);
        condition.AddSignalTerm(kind, number, state == 1);
        CheckPending(reader, condition);
        return;
    }

    const int32_t number = ReadVariableRef(reader);
    reader.SkipSpaces();
    int16_t compareKind = -1;
    for (const ComparisonText& op : comparisons) {
        if (reader.MatchKeyword(op.text)) {
            compareKind = op.kind;
            break;
        }
    }
    if (compareKind < 0) reader.ThrowError(ParseError::ComparisonExpected);
    reader.SkipSpaces();
    // The right side is evaluated now and stored as a value, while the left side is stored as a
    // variable number. In "#1=2 |#2=3" the blank ends the formula at 2 and leaves '|' to
    // ReadJoined; without the blank the formula would take 2|#2 as its value.
    const double value = EvalFormula(reader);
    condition.AddComparison(number, value, compareKind);
    CheckPending(reader, condition);
}

void ReadOr(FileParser& reader, Condition& condition);

void ReadUnary(FileParser& reader, Condition& condition)
{
    // Bracketed conditions recurse through here without passing EvalFormula, so they need their
    // own nesting guard.
    FileParser::NestingGuard nesting(reader);
    reader.SkipSpaces();
    const bool negate = reader.CurrentChar() == '!';
    if (negate) reader.NextChar();
    if (reader.CurrentChar() == '(') {
        reader.NextChar();
        ReadOr(reader, condition);
        Expect(reader, ')', ParseError::MissingBracket);
    } else {
        ReadAtom(reader, condition);
    }
    // Postfix order: the operator follows its complete operand, so "!(a | b)" negates the result
    // of the OR.
    if (negate) condition.AddOperator(OperatorNot);
}

// Operands of one level joined by `joiner`, each further one followed by `op`. Blanks
// may stand before the joiner.
void ReadJoined(FileParser& reader, Condition& condition, void (*operand)(FileParser&, Condition&), char joiner,
                int16_t op)
{
    operand(reader, condition);
    for (;;) {
        reader.SkipSpaces();
        // The blanks stay consumed on return, so an outer level sees its own joiner or ')' at
        // once.
        if (reader.CurrentChar() != joiner) return;
        reader.NextChar();
        operand(reader, condition);
        // Added after each further operand, which keeps few values pending: a | b | c is stored as
        // a b OR c OR, with two at most. By contrast, a | b & c becomes a b c AND OR and needs
        // three.
        condition.AddOperator(op);
    }
}

void ReadAnd(FileParser& reader, Condition& condition)
{
    ReadJoined(reader, condition, &ReadUnary, '&', OperatorAnd);
}

void ReadOr(FileParser& reader, Condition& condition)
{
    ReadJoined(reader, condition, &ReadAnd, '|', OperatorOr);
}

} // namespace

double EvalFormula(FileParser& reader)
{
    FileParser::NestingGuard nesting(reader);
    const char first = reader.CurrentChar();
    if (first == '|') reader.ThrowError(ParseError::NumberExpected);
    // A leading sign applies to the whole first term: 0 + term or 0 - term.
    double v = (first == '+' || first == '-') ? 0.0 : Term(reader);
    // A leading sign is still unread here and is handled as an ordinary operator on 0: -6/4+1 runs
    // as 0 - 1.5 + 1 = -0.5.
    for (;;) {
        const char c = reader.CurrentChar();
        if (c == '+') {
            reader.NextChar();
            v = Finite(reader, v + Term(reader));
        } else if (c == '-') {
            reader.NextChar();
            v = Finite(reader, v - Term(reader));
        } else if (c == '|') {
            reader.NextChar();
            const double w = Term(reader);
            // '|' ranks equally with '+' and '-', so order decides: 1|2+1 is 3 + 1 = 4.
            v = BitValue(RoundToInt(v) | RoundToInt(w));
        } else {
            return v;
        }
    }
}

int32_t ReadVariableRef(FileParser& reader)
{
    const char c = reader.CurrentChar();
    if (c == '#') {
        reader.NextChar();
        const int32_t n = reader.CurrentChar() == '[' ? ReadBracketIndex(reader) : reader.ReadUnsigned();
        // The refused gap covers the numbers of B to Z and P0 to P9, which are reached by letter;
        // 30 itself passes.
        if ((n > FirstLetterVar && n < 100) || n > MaxVariable) reader.ThrowError(ParseError::IndexOutOfRange);
        return n;
    }
    if (c < 'A' || c > 'Z') reader.ThrowError(ParseError::InvalidVariable);
    reader.NextChar();
    switch (c) {
    case 'E':
    case 'N':
    case 'O': reader.ThrowError(ParseError::InvalidVariable);
    case 'A':
    case 'B':
    case 'C':
    case 'U':
    case 'V':
    case 'W':
    // Called only for its error when the axis is missing; the returned axis is not needed. X and Y
    // are not checked.
    case 'Z': CheckAxisLetter(reader, c); break;
    case 'P':
        // Without a digit or '[' behind it, P is the plain letter variable 30 + 15 = 45.
        if (IsDigit(reader.CurrentChar()) || reader.CurrentChar() == '[') return ReadPIndex(reader);
        break;
    default: break;
    }
    return FirstLetterVar + (c - 'A');
}

int32_t ReadBracketIndex(FileParser& reader)
{
    Expect(reader, '[', ParseError::NumberExpected);
    const int32_t n = RoundToInt(EvalFormula(reader));
    Expect(reader, ']', ParseError::MissingBracket);
    // The range applies to the rounded value: -0.4 becomes 0 and passes, -0.6 becomes -1 and
    // fails.
    if (n < 0 || n > MaxVariable) reader.ThrowError(ParseError::IndexOutOfRange);
    return n;
}

int32_t CheckAxisLetter(FileParser& reader, char letter)
{
    const int32_t axis = TheAxisAssignment.GetAxisOfLetter(letter);
    if (axis < 0) reader.ThrowError(AxisError);
    return axis;
}

// Reading stops at the first character that cannot continue the condition; what follows is left to
// the caller. After an error the condition may hold the terms read so far.
void ReadCondition(FileParser& reader, Condition& condition)
{
    condition.Clear();
    ReadOr(reader, condition);
}
