/*
 * Hands out records from a fixed array and takes them back through a free list threaded over their
 * next pointers. Take fails at once when that list is empty, while TakeWaiting sleeps until
 * Dispose wakes it and polls the hook between sleeps. A record moves between free and taken only
 * under the mutex, which guards the counters too.
 */
#include "machine/StateChangePool.h"

#include "core/Assert.h"
#include "core/Error_t.h"
#include "core/Logging.h"
#include "machine/CallBackHook.h"

StateChangePool::StateChangePool()
{
    LinkAll();
}

StateChangePool& GetStateChangePool()
{
    static StateChangePool pool;
    return pool;
}

void StateChangePool::LinkAll()
{
    for (size_t i = 0; i < records_.size(); ++i) {
        StateChange& record = records_[i];
        record.next = i + 1 < records_.size() ? &records_[i + 1] : nullptr;
        record.isUsed = false;
        record.word.code = 0;
    }
    firstNew_ = &records_[0];
    freeCount_ = StateChange::PoolSize;
    serialCount_ = 0;
}

void StateChangePool::Init()
{
    {
        std::lock_guard lock(mutex_);
        LinkAll();
    }
    freed_.notify_all();
    LogMessage(LogOffsetsTrace, "StateChange::Init() %d", StateChange::PoolSize);
}

int StateChangePool::CountFreeList() const
{
    int count = 0;
    for (const StateChange* record = firstNew_; record; record = record->next) ++count;
    return count;
}

StateChange* StateChangePool::TakeLocked(bool report)
{
    StateChange* record = firstNew_;
    // Walking the free list costs up to a pool's length: only for a line that is written.
    const bool logged = IsLogEnabled(LogOffsetsTrace);
    if (!record) {
        if (logged)
            LogMessage(LogOffsetsTrace, "StateChange firstNew==0 %d free: %d count=%d", freeCount_, CountFreeList(),
                       serialCount_);
        if (report) CORVA_ASSERT_MSG(firstNew_ != nullptr, "StateChange heap exhausted");
        return nullptr;
    }
    if (logged)
        LogMessage(LogOffsetsTrace, "StateChange::GetNew() %d free: %d count=%d", freeCount_, CountFreeList(),
                   serialCount_);
    --freeCount_;
    // The head must move on before next is cleared below, or the rest of the free list would be
    // lost.
    firstNew_ = record->next;
    record->isUsed = true;
    record->word.code = 0;
    record->next = nullptr;
    record->serial = serialCount_++;
    return record;
}

StateChange* StateChangePool::Take(bool report)
{
    std::lock_guard lock(mutex_);
    return TakeLocked(report);
}

StateChange* StateChangePool::TakeWaiting(CallBackHook* hook, std::int32_t line, std::chrono::milliseconds step)
{
    std::unique_lock lock(mutex_);
    // The empty pool is logged once, not on every round of the wait.
    for (bool first = true;; first = false) {
        if (first || firstNew_)
            if (StateChange* record = TakeLocked(false)) return record;
        if (!hook) throw Error_t(StateChangePoolExhaustedError);
        // Disposing wakes the wait at once; otherwise the hook gets its turn, to let the
        // machine work off queued changes or to end the wait on a stop.
        if (freed_.wait_for(lock, step, [this] { return firstNew_ != nullptr; })) continue;
        // Poll runs unlocked, so that other threads can dispose records meanwhile; if it throws,
        // the lock is already released. The list may have changed by the time the lock is back, so
        // the next round looks at firstNew_ again.
        lock.unlock();
        hook->Poll(line);
        lock.lock();
    }
}

void StateChangePool::Dispose(StateChange* change)
{
    {
        std::lock_guard lock(mutex_);
        // A second disposal stops here; otherwise a record at the head of the free list would link
        // to itself.
        if (!change->isUsed) return;
        LogMessage(LogOffsetsTrace, "StateChange::Dispose() t=%d", change->serial);
        change->word.code = 0;
        change->isUsed = false;
        change->next = firstNew_;
        firstNew_ = change;
        ++freeCount_;
    }
    // Inside a list operation the caller still holds the recursive mutex, so a woken waiter gets
    // its record only after that operation ends.
    freed_.notify_all();
}

int StateChangePool::GetFreeCount() const
{
    std::lock_guard lock(mutex_);
    return freeCount_;
}
