#pragma once

// A queue of StateChange records, linked through the records themselves: the real
// machine keeps the modal changes of its look-ahead in such lists until the motion before
// them has been executed. Every operation holds the pool lock for its whole run, so a
// change's effects on a view are complete before another thread can take or queue
// records.

#include <cstdint>

class MachineState;
class StateChange;

class StateChangeList {
public:
    StateChangeList() = default;
    // Disposes the records still queued.
    virtual ~StateChangeList();
    // A list owns its records; they move with Transfer, never by copying a list.
    StateChangeList(const StateChangeList&) = delete;
    StateChangeList& operator=(const StateChangeList&) = delete;

    // Appends a taken record that is in no list. Another record is a programming error:
    // it is reported ("StateChangeList add error") and not queued.
    void Add(StateChange* change);
    // Moves every record of `other`, in order, to the end of this list; `other` is empty
    // afterwards.
    void Transfer(StateChangeList& other);
    // Disposes every record.
    void Clear();
    // Removes the records one by one from the head, executes each on the view and
    // disposes it. True when any of them was a 'G' change.
    bool ExecuteAll(MachineState& view);

    bool IsEmpty() const;
    StateChange* GetHead() const;
    StateChange* GetTail() const;

private:
    StateChange* head = nullptr;
    StateChange* tail = nullptr;
};
