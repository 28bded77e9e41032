#pragma once

// The nets of the machine's logic array as the program conditions (IF and UNTIL with
// "#N") read them. The hardware link implements it and installs it at start; until then
// every net reads as off.
//
// Called from the interpreter's thread and from the machine's own thread while a move
// with a condition runs: implementations only read and never block.
class LogicNetInfo {
public:
    virtual ~LogicNetInfo() = default;

    // Current value of a net of the logic array; false for a number outside the array.
    virtual bool GetNet(int net) const = 0;
};

// Installs the implementation (nullptr for none) and returns the previous one. An
// installed object must outlive every thread that may still evaluate a condition.
LogicNetInfo* SetLogicNetInfo(LogicNetInfo* info);

// The installed implementation, or nullptr.
LogicNetInfo* GetLogicNetInfo();
