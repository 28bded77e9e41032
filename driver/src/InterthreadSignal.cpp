/*
 * Both waits adopt the mutex their caller already holds and finish with release(), which drops the
 * guard without unlocking, so the caller still owns the section.
 */
#include "driver/src/InterthreadSignal.h"

void InterthreadSignal::Wait()
{
    std::unique_lock lock(mutex_, std::adopt_lock);
    ++waiters_;
    cv_.wait(lock);
    --waiters_;
    lock.release();
}

void InterthreadSignal::WaitUntil(DriverClock& clock, int64_t dueUs)
{
    std::unique_lock lock(mutex_, std::adopt_lock);
    ++waiters_;
    clock.WaitUntil(cv_, lock, dueUs);
    --waiters_;
    lock.release();
}

void InterthreadSignal::Signal()
{
    if (waiters_ > 0) cv_.notify_all();
}
