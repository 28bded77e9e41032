#pragma once

// The logic array: the machine's small programmable logic. A list of gates (AND, OR, a
// level latch DFF and a delay DEL) whose inputs are machine input signals, the states of
// output signals and internal nets, and whose outputs drive output signals or nets. The
// gates come from "LogicArray.txt" (one gate per line: GATE,output,input,...;comment) and
// are evaluated in list order once per I/O poll of the real machine. Nets are one-bit
// variables numbered 0..MaxNet; signals can be mapped onto them (net pins), and program
// conditions read them (LogicNetInfo).
//
// A gate has room for MaxInputs inputs: further inputs of a line are ignored (and
// logged). A net number outside 0..MaxNet is refused: the operand stays empty (logged).
// An array takes at most MaxGates entries from its file; further lines are ignored
// (logged).
//
// Threads: Execute runs on the real machine's worker thread; ReadFile on the GUI thread
// parses into a new list and swaps it in under the array's lock, which Execute holds
// while it evaluates. GetNet and NextNetNumber read atomics and may be called from any
// thread. Inputs and outputs go through ActiveBackEnd.

#include "core/LogicNetInfo.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class LogicArray;
class ParaFile;

class LogicOperand {
public:
    enum Type : int { None = 0, InputSignal = 1, OutputSignal = 2, Net = 3 };

    // Clears the operand and reads it from the next field of `rest` (an output takes
    // "#O" and "#N" only).
    void Parse(std::string_view& rest, bool output);
    // Clears the operand and reads the next field as a plain number (a DEL's delay).
    void ParseNumber(std::string_view& rest);
    // The operand's value XOR its invert flag; an operand of no type is false.
    bool Evaluate() const;
    // "!#I12", "#N3", "25".
    std::string Text() const;

    int number = 0;
    int type = None;
    bool invert = false;
    LogicArray* array = nullptr; // whose nets a net operand uses; not owned
};

class LogicGate {
public:
    enum Type : int { None = 0, And = 1, Or = 2, Dff = 3, Del = 4 };

    // Evaluates the gate once and writes its result, if it has one.
    void Execute();

    int count = 0;
    int delayCount = 0;
    int type = None;
    LogicOperand output;
    std::array<LogicOperand, 8> inputs{};
    LogicArray* array = nullptr;
    std::string comment;
};

class LogicArray : public LogicNetInfo {
public:
    static constexpr int MaxInputs = 8;
    static constexpr int MaxNet = 2047;
    // The most entries (gates, and lines that are none) an array takes from its file.
    static constexpr int MaxGates = 4096;

    LogicArray() = default;
    ~LogicArray() override = default;
    LogicArray(const LogicArray&) = delete;
    LogicArray& operator=(const LogicArray&) = delete;

    // Replaces every gate by the lines of the file (or of its open section), up to the
    // first empty line. Net values stay; delay counters start at 0.
    void ReadFile(ParaFile& file);
    // Writes one line per gate (a key file is emptied first).
    void WriteFile(ParaFile& file) const;
    // Evaluates every gate once, in list order.
    void Execute();
    // The value of net n; false outside 0 .. the highest net used.
    bool GetNet(int net) const override;
    // The net after n (1 for n < 0), -1 beyond the highest net used; net 0 is never listed.
    int NextNetNumber(int n) const;
    bool IsEmpty() const;
    // A copy of the gates, for the dialogs and tests.
    std::vector<LogicGate> GetGates() const;

    // Used by the operands: makes net n exist (false when n is out of range) and sets it.
    bool UseNet(int net);
    void SetNet(int net, bool value);

private:
    mutable std::mutex lock_;
    std::vector<LogicGate> gates_;
    std::array<std::atomic<bool>, MaxNet + 1> nets_{};
    std::atomic<int> netCount_{0};
};

// The program's logic array, built at program load (empty).
extern LogicArray TheLogicArray;
