#pragma once

// The delay line between what the real machine sends and what the machine has executed.
// The module buffers hundreds of 5 ms steps, so the program line and path speed on the
// display and the modal changes that the look-ahead queued (spindle, tool, variables)
// must wait until the module reports that it has reached the step they belong to. Every
// step sent carries a 16-bit reference number; the sender writes one entry per number
// (line, speed, changes), and the position poll, given the number the module last
// reported, consumes the entries up to it, applies their changes to the "Real" view
// (RealState) and learns the line and speed in effect.
//
// Ring of a power-of-two size, at least twice the module's buffer capacity: the writer
// (position stream, planner) and the reader (position poll) may run on different threads.
// Every public operation holds the buffer's lock; inside it the StateChange pool's lock is
// taken (always in that order).
//
// A writer that would step onto the read index (the module reports no progress while more
// than the ring's size of entries were written) is a programming error of the stream: it
// is reported and logged, and the write merges into the newest entry instead of making
// the ring look empty, so that no queued change is lost.
//
// Created by the real machine when it opens its module, owned by it.

#include "machine/StateChangeList.h"

#include <cstdint>
#include <memory>
#include <mutex>

class StateChange;

// The difference a - b of two 16-bit reference numbers as a signed 16-bit number:
// positive when a is newer than b (within half the number range).
int CmpRefNum(std::uint16_t a, std::uint16_t b);

class TraceBuffer {
public:
    // Smallest ring size; the size is a power of two above twice the capacity.
    static constexpr int MinSize = 512;

    // `capacity`: the steps the module buffers (the real machine passes its capacity less
    // 112); `ref`: the reference number the module expects next. Entry 0 is in effect,
    // at that number and line 0.
    TraceBuffer(int capacity, std::uint16_t ref);
    ~TraceBuffer();
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

    // Empties the ring after the module's buffer was cleared: the entry in effect has
    // `ref` and `line`, and every queued change is disposed.
    void Clear(std::uint16_t ref, std::int32_t line);
    // An entry for reference number `ref` (a new entry when it differs from the newest
    // one, otherwise the newest is updated: last line and value win, changes accumulate),
    // with one change (null: none) that the entry then owns.
    void Write(std::uint16_t ref, std::int32_t line, double value, StateChange* change);
    // The same with every change of the list, which is left empty.
    void Write(std::uint16_t ref, std::int32_t line, double value, StateChangeList& changes);
    // The module has reached `ref`: consumes every entry up to it, applies their changes
    // and those of the entry now in effect to RealState, sets RealState's current line and
    // gives the entry's value. True when an applied change was a G change. A number older
    // than the entry in effect consumes nothing.
    bool Read(std::uint16_t ref, double& value);
    bool IsEmpty() const;

    // The ring size (a power of two).
    int Size() const { return mask_ + 1; }
    // The entry in effect (for the reader and the tests).
    std::uint16_t CurrentRef() const;
    std::int32_t CurrentLine() const;

private:
    struct Entry {
        std::uint16_t refNum = 0;
        std::int32_t line = 0;
        double value = 0.0;
        StateChangeList changes;
    };

    void InternalWrite(std::uint16_t ref, std::int32_t line, double value);

    std::unique_ptr<Entry[]> entries_;
    int ri_ = 0;
    int wi_ = 0;
    int mask_ = MinSize - 1;
    std::uint16_t lastRef_ = 0;
    mutable std::mutex lock_;
};
