#pragma once

#include "core/LinkedList.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class Message;

// The inbox of one thread: any number of threads may send to it (Message::Send), its
// owner waits on it. The queue is first in, first out, and the mailbox never owns the
// messages in it. Each mailbox has its own mutex and no operation ever holds two, so
// there is no lock order to keep.
class MailBox {
public:
    // Records the calling thread as the owner.
    MailBox();
    // Unlinks any messages still waiting.
    ~MailBox() = default;
    MailBox(const MailBox&) = delete;
    MailBox& operator=(const MailBox&) = delete;

    // Blocks, without time-out, until a message is queued; removes and returns the oldest.
    // A request arrives as Message::State::Received.
    Message* WaitForMessage();
    // True when no message waits; never blocks beyond the mutex.
    bool IsEmpty() const;

    std::thread::id GetOwner() const { return owner_; }

private:
    friend class Message;
    void Queue(Message* message);

    std::thread::id owner_;
    // Declared in this order so that destruction unlinks the queue first, then drops the
    // condition, then the mutex.
    mutable std::mutex mutex_;
    std::condition_variable signal_;
    LinkedList queue_;
};
