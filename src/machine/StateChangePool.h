#pragma once

// The pool behind StateChange and StateChangeList (not for other users): the records,
// the free list, the counters and the one lock that guards them and every list
// operation.

#include "machine/StateChange.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CallBackHook;

class StateChangePool {
public:
    // Linked and free, as after Init.
    StateChangePool();
    StateChangePool(const StateChangePool&) = delete;
    StateChangePool& operator=(const StateChangePool&) = delete;

    void Init();
    // The head of the free list, or null when it is empty (reported when `report`).
    StateChange* Take(bool report);
    // Waits for a record as StateChange::TakeNew describes.
    StateChange* TakeWaiting(CallBackHook* hook, std::int32_t line, std::chrono::milliseconds step);
    void Dispose(StateChange* change);
    int GetFreeCount() const;

    // Recursive: a list operation may dispose records while it holds it.
    std::recursive_mutex& Mutex() { return mutex_; }

private:
    StateChange* TakeLocked(bool report);
    void LinkAll();
    int CountFreeList() const;

    std::array<StateChange, StateChange::PoolSize> records_;
    StateChange* firstNew_ = nullptr;
    int freeCount_ = 0;
    std::int32_t serialCount_ = 0;
    mutable std::recursive_mutex mutex_;
    std::condition_variable_any freed_;
};

StateChangePool& GetStateChangePool();
