#pragma once

// A stop condition: the machine inputs at which motion must stop (limit switches and the
// emergency stop, the home switch while homing, the probe while probing, a switch being
// left). The motion module watches its own inputs by itself: SetStopCondition sends it
// three 24-bit masks (select, state, e-stop select). Inputs on other modules it cannot
// see; a condition that involves them is also kept as ActiveStopCondition, which the
// machine's poll checks in software.
//
// A condition keeps one set of masks per module involved; entry 0 is the primary module
// whenever that was a pin model at Clear. Modules are taken from TheIoMapping and not
// owned. A condition is a plain value that its users copy.
//
// ActiveStopCondition holds its own copy of the condition activated, so the owner of the
// original may change or destroy it at any time; the copy is dropped with the module
// list whose modules it names.
//
// Threads: conditions are built, activated and checked on the machine's worker thread;
// the active copy is guarded by a lock of its own. The module list must not be rebuilt
// while a condition refers to its modules (the machine clears its conditions first).

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class IoModuleBase;

class StopCondition {
public:
    // Results of Check.
    static constexpr int NoMatch = 0;
    static constexpr int StopMatch = 1;
    static constexpr int EStopMatch = 2;

    StopCondition();
    StopCondition(int signal, bool isEStop, bool runLevel);
    StopCondition(int signal1, int signal2, bool isEStop, bool runLevel1, bool runLevel2);

    // Empties the condition, then takes the primary module in when it is a pin model.
    void Clear();
    // Index of the module's entry, -1 when absent.
    int FindModule(const IoModuleBase* module) const;
    // Appends an entry with empty masks; -1 for null.
    int AddModule(IoModuleBase* module);
    // Adds input signal `signal` (nothing for a signal that does not exist or whose pin is
    // no module pin): it matches when its level (the input bit XOR its invert flag)
    // differs from `runLevel`; as an emergency stop when isEStop.
    void AddInput(int signal, bool isEStop, bool runLevel);
    // Clears the signal's bit in its module's three masks.
    void RemoveInput(int signal);
    // NoMatch, StopMatch or EStopMatch; the first module with a match decides. With
    // readSecondary the inputs of modules other than the primary one are read from the
    // driver first; the primary module's are used as the poll stored them.
    int Check(bool readSecondary);
    // Sends the primary module's masks to it, and makes this condition the active one when
    // it involves other modules (otherwise there is no active one).
    void SetStopCondition() const;

    size_t GetModuleCount() const { return modules_.size(); }
    IoModuleBase* GetModule(size_t k) const { return modules_[k]; }
    uint32_t GetSelectMask(size_t k) const { return selectMask_[k]; }
    uint32_t GetStateMask(size_t k) const { return stateMask_[k]; }
    uint32_t GetEStopSelectMask(size_t k) const { return estopSelectMask_[k]; }

private:
    // The entry and bit of a signal's pin; false when the signal gives none.
    bool Locate(int signal, bool add, size_t& k, uint32_t& bit, bool& invert);

    std::vector<uint32_t> selectMask_;
    std::vector<uint32_t> estopSelectMask_;
    std::vector<uint32_t> stateMask_;
    std::vector<IoModuleBase*> modules_;
};

// The condition the machine's poll checks in software: a copy of the last condition
// activated that involves modules other than the primary one. The copy goes with the
// module list it refers to: once TheIoMapping's list has changed, there is none.
class ActiveStopSlot {
public:
    void Set(const StopCondition& condition);
    void Reset();
    bool IsSet() const;
    // StopCondition::Check of the copy; NoMatch without one.
    int Check(bool readSecondary);

private:
    // Drops a copy made for another module list (lock held).
    void DropStale() const;

    mutable std::mutex lock_;
    mutable std::optional<StopCondition> condition_;
    unsigned generation_ = 0;
};

extern ActiveStopSlot ActiveStopCondition;

// Sends three empty masks to the primary module and drops the active condition.
void ClearStopCondition();
