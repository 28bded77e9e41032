/*
 * Keeps queued records as a singly linked chain between head and tail, using each record's own
 * next pointer, so queuing needs no memory. Add and Transfer append at the tail; ExecuteAll and
 * Clear take from the head and hand the records back to the pool. Both ends are null together when
 * the list is empty.
 */
#include "machine/StateChangeList.h"

#include "core/Assert.h"
#include "core/Logging.h"
#include "machine/StateChange.h"
#include "machine/StateChangePool.h"

#include <mutex>

namespace {

std::recursive_mutex& PoolMutex()
{
    return GetStateChangePool().Mutex();
}

} // namespace

StateChangeList::~StateChangeList()
{
    Clear();
}

void StateChangeList::Add(StateChange* change)
{
    std::lock_guard lock(PoolMutex());
    // The tail's next is null as well, so it is compared separately: queued a second time it would
    // link to itself and the chain would never end.
    const bool valid = change && change->next == nullptr && change->isUsed && change != tail;
    if (!valid) {
        ReportAssertFailure(__FILE__, __LINE__, __func__, "node->next == 0 && node->isUsed",
                            "StateChangeList add error");
        return;
    }
    LogMessage(LogOffsetsTrace, "StateChange::Add list=%p t=%d code=%c num=%d arg=%f", static_cast<void*>(this),
               change->serial, change->word.code, change->word.number, change->word.argument);
    if (tail)
        tail->next = change;
    else
        head = change;
    tail = change;
}

void StateChangeList::Transfer(StateChangeList& other)
{
    // Joined to itself the list would become a ring, and its ends would then be cleared.
    if (&other == this) return;
    std::lock_guard lock(PoolMutex());
    if (!other.head) return;
    LogMessage(LogOffsetsTrace, "StateChange::Transfer %d..%d from=%p to=%p", other.head->serial, other.tail->serial,
               static_cast<void*>(&other), static_cast<void*>(this));
    if (tail)
        tail->next = other.head;
    else
        head = other.head;
    tail = other.tail;
    other.head = nullptr;
    other.tail = nullptr;
}

void StateChangeList::Clear()
{
    std::lock_guard lock(PoolMutex());
    while (StateChange* change = head) {
        head = change->next;
        change->next = nullptr;
        change->Dispose();
    }
    tail = nullptr;
}

bool StateChangeList::ExecuteAll(MachineState& view)
{
    std::lock_guard lock(PoolMutex());
    bool hadG = false;
    while (StateChange* change = head) {
        head = change->next;
        if (!head) tail = nullptr;
        change->next = nullptr;
        // The code must be read before Dispose, which sets it to 0.
        if (change->word.code == 'G') hadG = true;
        change->Execute(view);
        change->Dispose();
    }
    return hadG;
}

bool StateChangeList::IsEmpty() const
{
    std::lock_guard lock(PoolMutex());
    return head == nullptr;
}

StateChange* StateChangeList::GetHead() const
{
    std::lock_guard lock(PoolMutex());
    return head;
}

StateChange* StateChangeList::GetTail() const
{
    std::lock_guard lock(PoolMutex());
    return tail;
}
