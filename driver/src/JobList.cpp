/*
 * Runs the queue between the transports and the one send thread. Buffers are appended under the
 * signal's lock, taken off from the front by the send thread and handed to their owner's
 * SendPacket with that lock released. The queued flag mirrors membership of the list, and sending_
 * names the owner from the moment its buffer leaves the list until the send thread locks again,
 * which is what Forget waits for.
 */
#include "driver/src/JobList.h"

#include "driver/src/Log_Client.h"
#include "driver/src/NetworkBuffer.h"
#include "platform/RealTimeScheduling.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

JobList::JobList(DriverStatistics& statistics) : statistics_(statistics) {}

JobList::~JobList()
{
    if (thread_.joinable()) {
        SharedLogPrint(LogDriverInfo, "cancel SendThread...");
        {
            // The flag changes under the lock so that it cannot slip in between the send thread's
            // look at cancel_ and its wait; the wake-up would be lost and join would hang.
            SectionLock lock(signal_);
            cancel_ = true;
            signal_.Signal();
        }
        SharedLogPrint(LogDriverInfo, "join SendThread...");
        thread_.join();
    }
    // Buffers still queued (no send thread ever ran) are unlinked by the list.
    SharedLogPrint(LogDriverInfo, "JobList destructor ok");
}

bool JobList::StartSendThread()
{
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread([this] { SendThread(); });
    } catch (const std::system_error&) {
        return false;
    }
    SharedLogPrint(LogDriverInfo, "SendThread started");
    return true;
}

void JobList::AddNewJob(SendBuffer* buffer)
{
    SectionLock lock(signal_);
    if (buffer->queued) {
        SharedLogPrint(LogDriverDebug, "AddNewJob already added buf=%08X",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)));
        return;
    }
    buffer->queued = true;
    list_.AddTail(buffer);
    signal_.Signal();
}

void JobList::RemoveJob(SendBuffer* buffer)
{
    SectionLock lock(signal_);
    if (!buffer->queued) return;
    buffer->Remove();
    buffer->queued = false;
}

bool JobList::IsQueued(SendBuffer* buffer)
{
    SectionLock lock(signal_);
    return buffer->queued;
}

void JobList::Forget(const NetworkBuffer* owner)
{
    SectionLock lock(signal_);
    for (LinkedNode* node = list_.GetFirst(); node != nullptr;) {
        // Fetched before Remove takes the node out of the chain.
        LinkedNode* next = node->GetNext();
        auto* buffer = static_cast<SendBuffer*>(node);
        if (buffer->owner == owner) {
            buffer->Remove();
            buffer->queued = false;
        }
        node = next;
    }
    while (sending_ == owner) signal_.Wait();
}

void JobList::SendThread()
{
    SharedLogPrint(LogDriverInfo, "SendThread self=%04X thread=%d", static_cast<unsigned>(getpid()) & 0xFFFF,
                   static_cast<int>(syscall(SYS_gettid)));
    SharedLogPrint(LogDriverInfo, "SendThread real-time priority %d", ApplyRealTimePriority(MotionLinkRealTimePriority));
    bool found = false;
    for (;;) {
        statistics_.Mark(SendThreadAt::BeforeLock);
        SendBuffer* buffer = nullptr;
        {
            SectionLock lock(signal_);
            statistics_.Mark(SendThreadAt::LockHeld);
            if (sending_ != nullptr) {
                sending_ = nullptr;
                signal_.Signal(); // for Forget
            }
            // A pass that found a buffer is followed by one without a wait: if the list is empty,
            // that pass only clears found, and the next one waits. After cancel_ the list is still
            // drained before the loop breaks.
            if (!found && !cancel_ && list_.GetFirst() == nullptr) {
                statistics_.Mark(SendThreadAt::Waiting);
                signal_.Wait();
                statistics_.Mark(SendThreadAt::Woken);
            }
            buffer = static_cast<SendBuffer*>(list_.RemoveFirst());
            found = buffer != nullptr;
            if (buffer == nullptr) {
                if (cancel_) break;
                continue;
            }
            statistics_.Mark(SendThreadAt::JobTaken);
            buffer->queued = false;
            // Set in the same locked step that unlinks the buffer, so Forget finds it either in
            // the list or here.
            sending_ = buffer->owner;
            statistics_.Mark(SendThreadAt::BeforeUnlock);
        }
        statistics_.Mark(SendThreadAt::Sending);
        buffer->owner->SendPacket(buffer);
    }
}
