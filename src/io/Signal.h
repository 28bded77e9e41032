#pragma once

// Numbered machine signals: every machine input and output the system talks about is an
// input or output signal numbered 0..2047 (inputs and outputs apart), bound to hardware
// references (IoPin). Numbers 1..99 are the standard signals with a fixed meaning
// (SignalNames.h), numbers from 100 up user signals, which exist only while they have a
// pin. Number 0 is not used.
//
// The I/O mapping tables (IoMapping) create, own and destroy the signals; BackupSignal is
// the plain copy of one entry of the mapping file that the tables keep.
//
// Threads: the GUI thread changes the signals through IoMapping, under its lock; other
// threads read them under that lock. `isOn` and `resend` of an output are written by the
// machine's worker thread and read by the GUI, so they are atomic.

#include "io/IoPin.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class IoModuleBase;

// Signals 0..2047, inputs and outputs each.
constexpr int NumSignals = 2048;
// The first user signal.
constexpr int FirstUserSignal = 100;
// The pin slots of one output signal.
constexpr int OutputPinSlots = 10;

inline bool IsUserSignal(int number) { return number >= FirstUserSignal; }

class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = default;
    Signal& operator=(const Signal&) = default;
    virtual ~Signal() = default;

    // The physical value of a raw register value of an analogue signal: linear from
    // (minReg, minVal) to (maxReg, maxVal), not clamped. A range whose two register
    // values are equal has no slope and gives minVal.
    double ScaleRegisterValue(std::int32_t raw) const;

    int number = 0;
    std::string name; // English for standard signals (translated when shown), UTF-8
    bool hasRange = false;
    int minReg = 0;
    int maxReg = 1;
    double minVal = 0.0;
    double maxVal = 1.0;
};

class InputSignal : public Signal {
public:
    InputSignal() = default;
    InputSignal(const InputSignal&) = default;
    InputSignal& operator=(const InputSignal&) = default;

    IoPin pin;                       // unassigned when the signal has no source
    bool invert = false;             // active when the source bit is 0
    IoModuleBase* module = nullptr;  // owner of a module pin; not owned
};

class OutputSignal : public Signal {
public:
    OutputSignal() = default;
    OutputSignal(const OutputSignal&) = delete;
    OutputSignal& operator=(const OutputSignal&) = delete;

    // Whether the last pin slot is taken: the signal can take no further pin.
    bool HasPin() const { return pins[OutputPinSlots - 1].IsAssigned(); }

    // Assigned pins are packed at the front; the first unassigned slot ends the list.
    std::array<IoPin, OutputPinSlots> pins{};
    std::array<IoModuleBase*, OutputPinSlots> modules{}; // module of each pin; not owned
    std::atomic<bool> isOn{false};   // the state last commanded
    std::atomic<bool> resend{true};  // send the next command even when it changes nothing
    int safetyLevel = 0;             // bit 0: kept on when all outputs are switched off
};

// One signal entry as it was read from the mapping file.
class BackupSignal : public Signal {
public:
    BackupSignal() = default;
    BackupSignal(const BackupSignal&) = default;
    BackupSignal& operator=(const BackupSignal&) = default;

    IoPin pin;
    bool invert = false;  // input entries
    int safetyLevel = 0;  // output entries
};
