/*
 * Builds a postfix list of terms and evaluates it on a 32-bit word used as a stack of bits. The
 * Add methods go through Append, which also tracks how deep the stack will get. Evaluate then
 * pushes one bit per test, while an operator pops its operands and pushes its result. The stack
 * word is a member, so one Condition must not be evaluated by two threads at once.
 */
#include "interpreter/Condition.h"

#include "core/Coordinates.h"
#include "core/Logging.h"
#include "core/LogicNetInfo.h"
#include "core/MachineConfig.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"

#include <cmath>

namespace {

// The numbered machine signals; other numbers never reach the hardware link.
constexpr int32_t SignalCount = 2048;

bool IsSignal(int32_t number)
{
    return number >= 0 && number < SignalCount;
}

// Inputs and outputs of the active machine; off without one.
bool ReadSignal(int32_t kind, int32_t number)
{
    BackEnd* machine = ActiveBackEnd.load();
    // The missing signal reads as off, so a term that expects off is then true.
    if (!machine || !IsSignal(number)) return false;
    return kind == ConditionInput ? machine->GetInput(number) : machine->GetOutput(number);
}

bool ReadNet(int32_t number)
{
    const LogicNetInfo* info = GetLogicNetInfo();
    return info && info->GetNet(number);
}

} // namespace

void Condition::Clear()
{
    terms_.clear();
    stack_ = 0;
    pending_ = 0;
    maxPending_ = 0;
}

void Condition::Append(const ConditionTerm& term, int pendingChange)
{
    terms_.push_back(term);
    pending_ += pendingChange;
    if (pending_ < 1) pending_ = 1; // a malformed list pops zeros, but never below one value
    // For a b AND c OR the count runs 1, 2, 1, 2, 1, so the peak is 2.
    if (pending_ > maxPending_) maxPending_ = pending_;
}

void Condition::AddSignalTerm(int32_t kind, int32_t number, bool state)
{
    // Relies on the input, output and net kinds being the consecutive values 0 to 2.
    if (kind < ConditionInput || kind > ConditionNet) return;
    ConditionTerm term;
    term.kind = kind;
    term.number = number;
    term.state = state;
    Append(term, 1);
}

void Condition::AddComparison(int32_t number, double value, int16_t compareKind)
{
    ConditionTerm term;
    term.kind = ConditionComparison;
    term.number = number;
    term.value = value;
    term.op = compareKind;
    Append(term, 1);
}

void Condition::AddOperator(int16_t op)
{
    ConditionTerm term;
    term.kind = ConditionOperator;
    term.op = op;
    // NOT replaces its operand; AND and OR replace two by one.
    Append(term, op == OperatorNot ? 0 : -1);
}

bool Condition::ApplyOperator(int16_t op)
{
    const bool a = PopBit();
    if (op == OperatorNot) return !a;
    // Both operands are popped before they are combined; popping inside && or || could skip one
    // and leave it on the stack.
    const bool b = PopBit();
    switch (op) {
    case OperatorAnd: return a && b;
    case OperatorOr: return a || b;
    default: return false;
    }
}

bool Condition::Evaluate(MachineState& view)
{
    // Drops bits left by an earlier run, so the same condition can be evaluated repeatedly.
    stack_ = 0;
    for (const ConditionTerm& term : terms_) {
        switch (term.kind) {
        case ConditionInput:
        case ConditionOutput: PushBit(ReadSignal(term.kind, term.number) == term.state); break;
        case ConditionNet: PushBit(term.state == ReadNet(term.number)); break;
        case ConditionComparison: PushBit(EvaluateComp(term, view)); break;
        case ConditionOperator: PushBit(ApplyOperator(term.op)); break;
        default: break;
        }
    }
    // Tests the whole word, not just the top bit: two leftover values, true then false, give
    // binary 10 and count as true.
    return stack_ != 0;
}

bool Condition::GetSingleInput(int32_t& number, bool& state) const
{
    if (terms_.size() != 1 || terms_.front().kind != ConditionInput) return false;
    number = terms_.front().number;
    state = terms_.front().state;
    return true;
}

bool EvaluateComp(const ConditionTerm& term, MachineState& view)
{
    const double v = view.GetVar(term.number);
    const double w = term.value;
    // The level test avoids fetching the name and formatting when this log is off, as this may run
    // repeatedly during motion.
    if (IsLogEnabled(LogBufferInfo))
        LogMessage(LogBufferInfo, "EvaluateComp() actState=%s num=%d var=%f val=%f", view.GetName().c_str(),
                   term.number, v, w);
    // With t = 0.001, w = 5 and v = 5.0005, d is 0.0005: equal, less-equal and greater-equal hold,
    // and so does greater, which ignores the tolerance.
    const double t = TheMachineConfig.PositionTolerance.Get();
    const double d = v - w;
    switch (term.op) {
    case CompareLess: return d < 0.0;
    case CompareLessEqual: return d < t;
    case CompareEqual: return std::fabs(d) < t;
    case CompareGreaterEqual: return d > -t;
    case CompareGreater: return d > 0.0;
    case CompareNotEqual: return std::fabs(d) > t;
    // For example 6 and 3 share bit 2 and give true, while 4 and 3 share none.
    case CompareBitTest: return (RoundToInt(v) & RoundToInt(w)) != 0;
    default: return false;
    }
}
