#pragma once

// What the program conditions (IF and UNTIL) read of the machine besides its inputs
// (those come through HardwareSignalInfo::GetInput): the output states of the active
// machine and the nets of the logic array. The hardware link implements it and installs
// it at start; until then every output and net reads as off.
//
// Called from the interpreter's thread and from the machine's own thread while a move
// with a condition runs: implementations only read and never block.
class SignalStateInfo {
public:
    virtual ~SignalStateInfo() = default;

    // Current state of numbered output signal 0..2047 of the active machine; false when
    // there is no active machine.
    virtual bool GetOutput(int signal) const = 0;

    // Current value of a net of the logic array; false for a number outside the array.
    virtual bool GetLogicNet(int net) const = 0;
};

// Installs the implementation (nullptr for none) and returns the previous one. An
// installed object must outlive every thread that may still evaluate a condition.
SignalStateInfo* SetSignalStateInfo(SignalStateInfo* info);

// The installed implementation, or nullptr.
SignalStateInfo* GetSignalStateInfo();
