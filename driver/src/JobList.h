#pragma once

// The send side of the module link: SendBuffer is one frame buffer of a module's
// transport (NetworkBuffer.h), JobList the driver's single queue of buffers waiting for
// the send thread, which puts them on the wire one after the other through their owner's
// SendPacket.
//
// Threads: AddNewJob and RemoveJob are called by the transports with their module's lock
// held (lock order: module, then job list); the send thread takes no module lock while it
// holds the job list's. A transport that goes away calls Forget, which removes its queued
// buffers and waits until the send thread is no longer sending one of its frames.
// The destructor ends the send thread: it sends what is still queued, then stops. The send
// thread runs real-time where the system grants it (platform/RealTimeScheduling.h).

#include "core/LinkedList.h"
#include "driver/src/DriverStatistics.h"
#include "driver/src/InterthreadSignal.h"
#include "driver/src/LinkFrame.h"

#include <thread>

class NetworkBuffer;

inline constexpr uint32_t SendBufferGuard = 0xDEADBEEF;

class SendBuffer : public LinkedNode {
public:
    // Fields below the links are guarded by the owner's module lock, except `queued`
    // (and the links), which the job list's lock guards.
    SendBuffer* nextFree = nullptr;  // the free list, a stack through this field
    NetworkBuffer* owner = nullptr;
    int32_t motionEntries = 0;       // command-2 records in this frame
    int32_t transmissions = 0;       // times put on the wire
    uint8_t frame[LinkMaxFrameBytes] = {}; // header and payload, as on the wire
    uint32_t guard = SendBufferGuard;      // directly behind the payload area
    bool inUse = false;              // taken from the free list, not yet released
    bool queued = false;             // in the job list, not yet taken by the send thread
};

class JobList {
public:
    explicit JobList(DriverStatistics& statistics);
    virtual ~JobList();
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    // Starts the send thread; false when it cannot be started.
    bool StartSendThread();

    // Queues a buffer and wakes the send thread; a buffer already queued stays where it is.
    void AddNewJob(SendBuffer* buffer);
    // Takes a queued buffer out of the queue again.
    void RemoveJob(SendBuffer* buffer);
    bool IsQueued(SendBuffer* buffer);
    // Removes every queued buffer of `owner` and waits until none of its frames is being
    // sent. Not from the send thread.
    void Forget(const NetworkBuffer* owner);

private:
    void SendThread();

    DriverStatistics& statistics_;
    InterthreadSignal signal_; // guards everything below and wakes the send thread
    LinkedList list_;
    bool cancel_ = false;
    const NetworkBuffer* sending_ = nullptr; // the owner whose frame goes out now
    std::thread thread_;
};
