#pragma once

#include "core/LinkedNode.h"

#include <cstdint>

class MailBox;

// A request that travels between threads through mailboxes and comes back as its own
// reply. The sender owns the message for its whole life (typically on its stack); a
// mailbox only links it into its queue, so sending never allocates.
//
// The request-and-reply exchange: the sender sends the message from its reply box to the
// receiver's box and waits on its reply box until this message comes back; the receiver
// takes it with MailBox::WaitForMessage, acts, and calls Reply.
class Message : public LinkedNode {
public:
    enum class State : std::int32_t {
        New = 0,
        Sent = 1,          // queued in the receiving mailbox
        Received = 2,      // taken from a mailbox; may be replied to or sent again
        Replied = 3,       // never set; a queued message in this state is refused
        ReplyReceived = 4, // taken while in a state other than Sent
    };

    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Queues the message in `to` and records `from` as where a reply goes. Sending a
    // message that is still queued ends the process.
    void Send(MailBox* from, MailBox* to);
    // Sends the message back to the mailbox it came from. Only a received message can be
    // replied to; anything else ends the process.
    void Reply();

    MailBox* GetSender() const { return sender_; }
    MailBox* GetReceiver() const { return receiver_; }
    State GetState() const { return state_; }

private:
    friend class MailBox;

    MailBox* sender_ = nullptr;
    MailBox* receiver_ = nullptr;
    State state_ = State::New;
};
