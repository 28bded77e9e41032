/*
 * Parses gate lines into a list, evaluates that list gate by gate and keeps the net states the
 * gates exchange. ReadFile cuts each line into comma-separated fields, which the operands consume
 * one after another. During a pass a gate fetches its inputs from the active machine or the nets
 * and writes its result at once, so the order of the list matters. A mutex guards the gates, while
 * the nets are atomics, so gates can use them while the pass holds that mutex.
 */
#include "io/LogicArray.h"

#include "core/Logging.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"

#include <charconv>
#include <cstdlib>

LogicArray TheLogicArray;

namespace {

constexpr std::string_view Blanks = " \t";

// The next comma-separated field of `rest`, which moves on past it.
std::string_view NextField(std::string_view& rest)
{
    // From " #I3 , !#N2" this returns "#I3" and leaves " !#N2". An empty field between two commas
    // is consumed as well and comes back as an empty view, so later operands keep their positions.
    const size_t start = rest.find_first_not_of(Blanks);
    rest = start == std::string_view::npos ? std::string_view() : rest.substr(start);
    if (rest.empty() || rest.front() == ';') return {};
    const size_t comma = rest.find(',');
    std::string_view field = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    field = field.substr(0, field.find(';'));
    const size_t end = field.find_last_not_of(Blanks);
    return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
}

bool HasText(std::string_view rest)
{
    return rest.find_first_not_of(Blanks) != std::string_view::npos;
}

// The decimal number at the start of the text; 0 when it does not start with one.
int ReadNumber(std::string_view text)
{
    int value = 0;
    // Parsing stops at the first character that is no digit, so "12x" gives 12; a number too large
    // for an int gives 0.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return 0;
    return value;
}

// Indexed by LogicGate::Type, so the order must follow that enum.
constexpr const char* GateWords[] = {"", "AND", "OR", "DFF", "DEL"};

// The next field of `rest` without its leading '!', which sets `invert`.
std::string_view NextOperandField(std::string_view& rest, bool& invert)
{
    std::string_view field = NextField(rest);
    invert = field.starts_with('!');
    if (invert) field.remove_prefix(1);
    return field;
}

} // namespace

// ---- Operands --------------------------------------------------------------------------

void LogicOperand::Parse(std::string_view& rest, bool outputOperand)
{
    const std::string_view field = NextOperandField(rest, invert);
    number = 0;
    type = None;
    // "#I" on an output matches no branch; the operand keeps type None and the gate then writes
    // nothing.
    if (field.starts_with("#I") && !outputOperand)
        type = InputSignal;
    else if (field.starts_with("#O"))
        type = OutputSignal;
    else if (field.starts_with("#N"))
        type = Net;
    else
        return;
    number = ReadNumber(field.substr(2));
    // UseNet also raises the net count, so a net exists from parsing on, before its gate is
    // swapped in.
    if (type == Net && (!array || !array->UseNet(number))) {
        LogMessage(LogIoWarning, "LogicArray net #N%d out of range 0..%d, operand ignored", number, LogicArray::MaxNet);
        type = None;
        number = 0;
    }
}

void LogicOperand::ParseNumber(std::string_view& rest)
{
    type = None;
    number = ReadNumber(NextOperandField(rest, invert));
}

bool LogicOperand::Evaluate() const
{
    bool value = false;
    BackEnd* backEnd = ActiveBackEnd.load();
    switch (type) {
    case InputSignal: value = backEnd && backEnd->GetInput(number); break;
    case OutputSignal: value = backEnd && backEnd->GetOutput(number); break;
    case Net: value = array && array->GetNet(number); break;
    default: break;
    }
    // An operand of no type with `invert` set is constantly true; a DFF without a clock field
    // relies on this.
    return value != invert;
}

std::string LogicOperand::Text() const
{
    static constexpr const char* Prefixes[] = {"", "#I", "#O", "#N"};
    std::string text = invert ? "!" : "";
    if (type > None && type <= Net) text += Prefixes[type];
    // The missing clock of a DFF is written as "!0", which Parse reads back as an empty inverted
    // operand.
    return text + std::to_string(number);
}

// ---- Gates ------------------------------------------------------------------------------

void LogicGate::Execute()
{
    bool result = false;
    switch (type) {
    case And: {
        result = count > 0;
        for (int i = 0; i < count && result; ++i) result = inputs[static_cast<size_t>(i)].Evaluate();
        break;
    }
    case Or:
        for (int i = 0; i < count && !result; ++i) result = inputs[static_cast<size_t>(i)].Evaluate();
        break;
    case Dff:
        // While the clock is false the output is not written at all and so keeps its last value.
        if (!inputs[1].Evaluate()) return;
        result = inputs[0].Evaluate();
        break;
    case Del: {
        // The delay counts Execute calls. With 2, the first two calls with a true input return
        // without writing and the third writes true; a later change to false is held back for two
        // calls in the same way. With -2, true passes at once and only false is delayed.
        const int delay = inputs[1].number;
        if (inputs[0].Evaluate()) {
            if (delayCount < 0) delayCount = 0;
            if (delayCount < delay) {
                ++delayCount;
                return;
            }
            result = true;
        } else {
            // The sign of the counter tells which level is being timed, so a change of the input
            // restarts the count from 0.
            if (delayCount > 0) delayCount = 0;
            if (delayCount > -std::abs(delay)) {
                --delayCount;
                return;
            }
            result = false;
        }
        break;
    }
    default: break;
    }
    const bool value = result != output.invert;
    if (output.type == LogicOperand::OutputSignal) {
        if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->InternalSetOutput(output.number, value, true);
        LogMessage(LogIoDebug, "LogicArray Output #%d=%d", output.number, value ? 1 : 0);
    } else if (output.type == LogicOperand::Net && array) {
        array->SetNet(output.number, value);
        LogMessage(LogIoDebug, "LogicArray Net #%d=%d", output.number, value ? 1 : 0);
    }
}

// ---- The array ----------------------------------------------------------------------------

void LogicArray::ReadFile(ParaFile& file)
{
    std::vector<LogicGate> gates;
    file.RewindLines();
    for (std::string line = file.NextLine(); !line.empty(); line = file.NextLine()) {
        // Each entry holds room for all its operands: a file of short lines must not cost
        // that room per line without end.
        if (gates.size() == MaxGates) {
            LogMessage(LogIoWarning, "LogicArray with more than %d entries, the rest of the file is ignored", MaxGates);
            break;
        }
        LogicGate gate;
        // Set before any Parse, because an operand without an array refuses every net.
        gate.array = this;
        gate.output.array = this;
        for (LogicOperand& input : gate.inputs) input.array = this;
        std::string_view rest(line);
        // The comment is cut off first so that commas inside it cannot become operands. It is kept
        // with its leading blanks, so writing it after ';' restores the same text.
        if (const size_t semicolon = rest.find(';'); semicolon != std::string_view::npos) {
            gate.comment = line.substr(semicolon + 1);
            rest = rest.substr(0, semicolon);
        }
        const std::string_view word = NextField(rest);
        if (word == "AND" || word == "OR") {
            gate.type = word == "AND" ? LogicGate::And : LogicGate::Or;
            gate.output.Parse(rest, true);
            gate.inputs[0].Parse(rest, false);
            gate.count = 1;
            while (HasText(rest)) {
                // The inputs array has 8 places, as MaxInputs says; stopping here keeps the index
                // below in range.
                if (gate.count == MaxInputs) {
                    LogMessage(LogIoWarning, "LogicArray gate with more than %d inputs, extra inputs ignored: %s",
                               MaxInputs, line.c_str());
                    break;
                }
                gate.inputs[static_cast<size_t>(gate.count++)].Parse(rest, false);
            }
        } else if (word == "DFF") {
            gate.type = LogicGate::Dff;
            gate.output.Parse(rest, true);
            gate.inputs[0].Parse(rest, false);
            if (HasText(rest))
                gate.inputs[1].Parse(rest, false);
            else
                gate.inputs[1].invert = true; // no clock: always true
            gate.count = 2;
        } else if (word == "DEL") {
            gate.type = LogicGate::Del;
            gate.output.Parse(rest, true);
            gate.inputs[0].Parse(rest, false);
            gate.inputs[1].ParseNumber(rest);
            gate.count = 2;
        }
        // A line that is no gate is stored with type None. It does nothing when executed, but
        // keeps its comment at the same place in the list.
        gates.push_back(std::move(gate));
    }
    const std::lock_guard guard(lock_);
    // The guard is destroyed before `gates`, so the old list is freed after the lock is released.
    gates_.swap(gates);
}

void LogicArray::WriteFile(ParaFile& file) const
{
    if (file.GetMode() == ParaFile::KeyFile) file.ClearLines();
    const std::lock_guard guard(lock_);
    for (const LogicGate& gate : gates_) {
        std::string line;
        if (gate.type > LogicGate::None && gate.type <= LogicGate::Del) line = std::string(GateWords[gate.type]) + ",";
        line += gate.output.Text();
        for (int i = 0; i < gate.count; ++i) line += "," + gate.inputs[static_cast<size_t>(i)].Text();
        if (!gate.comment.empty()) line += " ;" + gate.comment;
        file.AddLine(line);
    }
}

void LogicArray::Execute()
{
    LogMessage(LogIoDebug, "LogicArray Execute start");
    {
        // The gates call the machine under this lock, so code reached from there must not call a
        // method that takes lock_, such as IsEmpty.
        const std::lock_guard guard(lock_);
        // A net written here is seen by later gates in this pass, and by earlier ones only in the
        // next.
        for (LogicGate& gate : gates_) gate.Execute();
    }
    LogMessage(LogIoDebug, "LogicArray Execute end");
}

bool LogicArray::GetNet(int net) const
{
    return net >= 0 && net < netCount_.load() && nets_[static_cast<size_t>(net)].load();
}

int LogicArray::NextNetNumber(int n) const
{
    // With a net count of 4, starting at -1 gives 1, 2, 3 and then -1.
    const int next = n < 0 ? 1 : n + 1;
    return next < netCount_.load() ? next : -1;
}

bool LogicArray::IsEmpty() const
{
    const std::lock_guard guard(lock_);
    return gates_.empty();
}

std::vector<LogicGate> LogicArray::GetGates() const
{
    const std::lock_guard guard(lock_);
    return gates_;
}

bool LogicArray::UseNet(int net)
{
    if (net < 0 || net > MaxNet) return false;
    int count = netCount_.load();
    // A failed exchange reloads `count`, so the loop also ends when another thread has raised it
    // far enough. Net 5 turns a count of 3 into 6; the count never falls here.
    while (count <= net && !netCount_.compare_exchange_weak(count, net + 1)) {
    }
    return true;
}

void LogicArray::SetNet(int net, bool value)
{
    if (net >= 0 && net <= MaxNet) nets_[static_cast<size_t>(net)].store(value);
}
