#pragma once

// A back end for the logic array's tests, installed as ActiveBackEnd while it lives:
// inputs the test sets, and every output the gates write, in order.

#include "machine/BackEnd.h"

#include <map>
#include <utility>
#include <vector>

class LogicTestBackEnd : public BackEnd {
public:
    LogicTestBackEnd() : previous_(ActiveBackEnd.exchange(this)) {}
    ~LogicTestBackEnd() override { ActiveBackEnd.store(previous_); }

    bool GetInput(int signal) override { return inputs[signal]; }
    bool GetOutput(int signal) override { return outputs[signal]; }
    void InternalSetOutput(int signal, bool on, bool force) override
    {
        outputs[signal] = on;
        writes.emplace_back(signal, on);
        allForced = allForced && force;
    }

    std::map<int, bool> inputs;
    std::map<int, bool> outputs;
    std::vector<std::pair<int, bool>> writes; // (signal, value) of each write
    bool allForced = true;                    // every write switched even without a change

private:
    BackEnd* previous_;
};
