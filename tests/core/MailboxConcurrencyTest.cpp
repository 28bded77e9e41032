/*
 * Exercises MailBox across threads: a worker serves commands from its own inbox, a receiver blocks
 * until something arrives, and several senders feed one box. The worker passes its inbox address
 * to the test as the sender of the start message. After that each command object travels to the
 * worker and back, so one side at a time works on its fields, and it has to stay alive until it
 * has returned.
 */
#include "core/MailBox.h"
#include "core/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using State = Message::State;

namespace {

struct Command : Message {
    int type = 0; // 0 start handshake, 1 double the value, 2 quit
    int value = 0;
};

// A worker in the shape the back ends use: it makes its own inbox, announces it with the
// start message, then doubles values until told to quit, replying to every command.
void WorkerLoop(MailBox* replyBox, Command* start, std::thread::id* inboxOwner)
{
    MailBox inbox;
    *inboxOwner = inbox.GetOwner();
    // With inbox as the sender, the other side learns its address from GetSender(). The owner id
    // is stored before this line because the test reads it as soon as the start message has
    // arrived.
    start->Send(&inbox, replyBox);
    for (;;) {
        auto* cmd = static_cast<Command*>(inbox.WaitForMessage());
        EXPECT_EQ(cmd->GetState(), State::Received);
        // Read before Reply(), because once the command is back the requester may destroy it, as
        // the test loop does with its local cmd.
        const bool quit = cmd->type == 2;
        if (cmd->type == 1) cmd->value *= 2;
        cmd->Reply();
        if (quit) return;
    }
}

// Sends a command and waits until that very command comes back.
void SendAndWait(Command& cmd, MailBox* replyBox, MailBox* inbox)
{
    cmd.Send(replyBox, inbox);
    // Another message that arrives first is taken out and ignored.
    while (replyBox->WaitForMessage() != &cmd) {
    }
}

} // namespace

TEST(MailboxConcurrency, RequestsAreAnsweredInOrderByTheWorkerThread)
{
    MailBox replyBox;
    Command start;
    std::thread::id inboxOwner;
    std::thread worker(WorkerLoop, &replyBox, &start, &inboxOwner);

    ASSERT_EQ(replyBox.WaitForMessage(), &start);
    // The inbox is a local of WorkerLoop, so this pointer holds until the worker returns; the quit
    // command is its last use.
    MailBox* inbox = start.GetSender();
    EXPECT_EQ(inboxOwner, worker.get_id());
    EXPECT_EQ(replyBox.GetOwner(), std::this_thread::get_id());

    for (int i = 1; i <= 500; ++i) {
        Command cmd;
        cmd.type = 1;
        cmd.value = i;
        SendAndWait(cmd, &replyBox, inbox);
        ASSERT_EQ(cmd.value, 2 * i);
        ASSERT_EQ(cmd.GetState(), State::Received);
        ASSERT_EQ(cmd.GetSender(), inbox);
    }
    Command quit;
    quit.type = 2;
    // The worker replies to quit before it leaves its loop, so this wait ends and the join
    // follows.
    SendAndWait(quit, &replyBox, inbox);
    worker.join();
}

TEST(MailboxConcurrency, WaitBlocksUntilAnotherThreadSends)
{
    MailBox from, to;
    Message m;
    std::atomic<Message*> received{nullptr};
    std::thread receiver([&] { received = to.WaitForMessage(); });

    // Gives the receiver time to reach its wait; a null pointer afterwards shows that
    // WaitForMessage has not returned from the empty box.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received.load(), nullptr);
    EXPECT_TRUE(to.IsEmpty());
    m.Send(&from, &to);
    receiver.join();
    EXPECT_EQ(received.load(), &m);
    EXPECT_EQ(m.GetState(), State::Received);
}

TEST(MailboxConcurrency, ManySendersToOneMailBoxKeepEachSendersOrder)
{
    constexpr int kSenders = 4;
    constexpr int kPerSender = 2000;
    struct Numbered : Message {
        int sender = 0;
        int sequence = 0;
    };
    std::vector<Numbered> messages(kSenders * kPerSender);
    MailBox inbox;
    std::vector<MailBox> outboxes(kSenders);

    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < kPerSender; ++i) {
                // Each sender has a block of its own, for example 2000 to 3999 for sender 1, so no
                // two sending threads write the same message.
                Numbered& m = messages[s * kPerSender + i];
                m.sender = s;
                m.sequence = i;
                m.Send(&outboxes[s], &inbox);
            }
        });

    std::vector<int> next(kSenders, 0);
    for (int n = 0; n < kSenders * kPerSender; ++n) {
        auto* m = static_cast<Numbered*>(inbox.WaitForMessage());
        // next[s] is the sequence number due from sender s. Messages of different senders may
        // interleave in whatever way; the order within one sender must hold.
        ASSERT_EQ(m->sequence, next[m->sender]) << "sender " << m->sender;
        ++next[m->sender];
    }
    for (auto& t : senders) t.join();
    EXPECT_TRUE(inbox.IsEmpty());
}
