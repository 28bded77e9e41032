#pragma once

// Modal changes that wait for their point in the motion stream. The real machine plans its
// motion well ahead of the axes: a spindle, tool, offset or variable change must reach the
// real view only when the motion before it has been executed. Such a change waits in a
// StateChange record; the records come from one fixed pool, so that queuing never
// allocates, and StateChangeList queues them.
//
// A record is free (in the pool), taken (isUsed, in no list) or queued (taken and in one
// list). The pool lock guards the free list, the counters and every list operation; it is
// recursive, so a record may be disposed inside a list operation.

#include "core/Coordinates.h"
#include "machine/CommandWord.h"

#include <cstdint>

class CallBackHook;
class MachineState;

// The error with which a producer that cannot wait gives up when every record is taken.
constexpr std::int32_t StateChangePoolExhaustedError = -1203;

class StateChange {
public:
    static constexpr int PoolSize = 10000;

    CommandWord word;
    AxisVector start;          // for a motion start ('G' 1..3): X, Y, Z of the start
    std::int32_t tag = 0;      // the motion tag given with the start
    std::int32_t serial = 0;   // numbered as taken from the pool
    StateChange* next = nullptr; // in the free list or in a StateChangeList
    bool isUsed = false;

    // Code 0, number -1, everything else cleared.
    StateChange();
    StateChange(const StateChange&) = delete;
    StateChange& operator=(const StateChange&) = delete;

    // Links the whole pool in array order and marks every record free; the counters
    // restart. Only while no record is taken or queued (the real machine calls it once
    // before its worker thread starts).
    static void Init();

    // Takes the next free record (code 0, unlinked, numbered), or reports the broken
    // precondition "StateChange heap exhausted" and returns null when every record is
    // taken. For callers that know the pool cannot be empty; producers use TakeNew.
    static StateChange* GetNew();

    // Takes a free record and never returns null. When every record is taken it waits
    // until one is disposed, calling hook->Poll(line) every PoolWaitStepMs so that the
    // machine goes on executing (and disposing) queued changes and a stop ends the wait
    // with the hook's user break. Without a hook nothing could free a record: it throws
    // Error_t(StateChangePoolExhaustedError). Not while the calling thread holds the pool
    // lock (inside a list operation).
    static StateChange* TakeNew(CallBackHook* hook, std::int32_t line);
    static constexpr int PoolWaitStepMs = 10;

    // TakeNew, then the record's word = `word`.
    static StateChange* NewCopy(const CommandWord& word, CallBackHook* hook = nullptr, std::int32_t line = 0);
    // TakeNew, then code and argument set.
    static StateChange* NewCode(char code, double argument, CallBackHook* hook = nullptr, std::int32_t line = 0);

    // Free records in the pool.
    static int GetFreeCount();

    // Returns a taken record to the pool (last freed, first reused); a record that is not
    // taken is left alone. A queued record must be removed from its list first, as
    // StateChangeList::ExecuteAll and Clear do.
    void Dispose();

    // Applies the record to the view: a motion start ('G' 1..3) also sets the view's
    // motion start and tag, a 'b' record sets its backlash signs (and nothing else); every
    // other record goes through ExecuteStateChange. Takes no lock.
    void Execute(MachineState& view);
};

// Applies one command word to the modal state of a view: the one dispatch that the
// simulation, the preview, the run-from tracker and the real machine's queued records all
// use. A 'G' 60 (a transformation number beyond G59) is a programming error: it is
// reported and leaves the view unchanged.
void ExecuteStateChange(MachineState& view, const CommandWord& word);
