#include "core/MailBox.h"

#include "core/Assert.h"
#include "core/Message.h"

MailBox::MailBox() : owner_(std::this_thread::get_id()) {}

void MailBox::Queue(Message* message)
{
    std::lock_guard lock(mutex_);
    queue_.AddTail(message);
    signal_.notify_one();
}

Message* MailBox::WaitForMessage()
{
    LinkedNode* node = nullptr;
    {
        std::unique_lock lock(mutex_);
        while (!(node = queue_.RemoveFirst())) signal_.wait(lock);
    }
    // Only Message::Send queues here, so every node is a message. Once out of the queue it
    // belongs to this thread alone: its state changes without the lock.
    auto* message = static_cast<Message*>(node);
    CORVA_VERIFY_MSG(message->state_ != Message::State::Replied, "WaitForMessage() state==replied");
    message->state_ = message->state_ == Message::State::Sent ? Message::State::Received
                                                              : Message::State::ReplyReceived;
    return message;
}

bool MailBox::IsEmpty() const
{
    std::lock_guard lock(mutex_);
    return queue_.GetFirst() == nullptr;
}
