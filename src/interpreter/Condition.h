#pragma once

// The compiled logical expression of an IF or UNTIL: terms in postfix order, evaluated
// on a stack of bits. Terms test machine inputs and outputs, nets of the logic array and
// numbered variables; AND, OR and NOT combine them.
//
// The interpreter evaluates IF conditions itself. An UNTIL condition travels with its
// move or dwell (CommandWord::condition, FrontEnd::AddLine) to the machine stage, which
// evaluates it on its own thread while the motion runs; the interpreter leaves it
// unchanged until the machine has finished with it. Evaluation allocates nothing and
// writes only the stack word.

#include <cstdint>
#include <vector>

class MachineState;

// Kinds of terms.
constexpr int32_t ConditionInput = 0;
constexpr int32_t ConditionOutput = 1;
constexpr int32_t ConditionNet = 2;
constexpr int32_t ConditionComparison = 3;
constexpr int32_t ConditionOperator = 4;

// Comparison kinds (op of a comparison): v the variable's value, w the term's value,
// t the configuration's PositionTolerance.
constexpr int16_t CompareLess = 0;         // v - w < 0
constexpr int16_t CompareLessEqual = 1;    // v - w < t
constexpr int16_t CompareEqual = 2;        // |v - w| < t
constexpr int16_t CompareGreaterEqual = 3; // v - w > -t
constexpr int16_t CompareGreater = 4;      // v - w > 0
constexpr int16_t CompareNotEqual = 5;     // |v - w| > t
constexpr int16_t CompareBitTest = 6;      // the nearest integers share a set bit
// Operators (op of an operator term).
constexpr int16_t OperatorAnd = 0;
constexpr int16_t OperatorOr = 1;
constexpr int16_t OperatorNot = 2;

struct ConditionTerm {
    int32_t kind = 0;    // ConditionInput .. ConditionOperator
    int32_t number = 0;  // signal, net or variable number
    double value = 0.0;  // the value compared with (comparisons)
    bool state = false;  // the expected state (signal and net tests)
    int16_t op = 0;      // comparison kind or operator
};

class Condition {
public:
    // The stack is one 32-bit word: at most this many values may be pending at once.
    static constexpr int MaxPendingValues = 32;

    Condition() = default;
    virtual ~Condition() = default;
    Condition(const Condition&) = default;
    Condition& operator=(const Condition&) = default;

    // Empties the term list and the stack.
    void Clear();
    // A test of input (0), output (1) or logic net (2) `number` for `state`; other kinds
    // are ignored.
    void AddSignalTerm(int32_t kind, int32_t number, bool state);
    // A comparison of variable `number` with `value` (CompareLess .. CompareBitTest).
    void AddComparison(int32_t number, double value, int16_t compareKind);
    void AddOperator(int16_t op);

    // True when any bit of the stack is set after all terms ran: an empty condition is
    // false. Inputs come from the installed HardwareSignalInfo, outputs and nets from
    // the installed SignalStateInfo (off without one), variables from the view.
    bool Evaluate(MachineState& view);

    // True, with the signal and the expected state, when the condition is exactly one
    // input test: the machine then hands it to the hardware's input stop.
    bool GetSingleInput(int32_t& number, bool& state) const;

    // The stack steps.
    void PushBit(bool bit) { stack_ = (stack_ << 1) | (bit ? 1u : 0u); }
    bool PopBit()
    {
        const bool bit = (stack_ & 1u) != 0;
        stack_ >>= 1;
        return bit;
    }
    // Pops the operand(s) and returns the result (not yet pushed); an unknown operator
    // gives false.
    bool ApplyOperator(int16_t op);

    const std::vector<ConditionTerm>& GetTerms() const { return terms_; }
    bool IsEmpty() const { return terms_.empty(); }
    // The most values the list keeps pending on the stack at once; above
    // MaxPendingValues the stack word cannot hold them and the condition must be refused.
    int GetMaxPending() const { return maxPending_; }

private:
    void Append(const ConditionTerm& term, int pendingChange);

    std::vector<ConditionTerm> terms_;
    uint32_t stack_ = 0;
    int pending_ = 0;
    int maxPending_ = 0;
};

// One comparison term against the view's variable.
bool EvaluateComp(const ConditionTerm& term, MachineState& view);
