/*
 * Runs Message and MailBox through their state cycle on one thread: Send moves a New message to
 * Sent and queues it in the receiver, WaitForMessage takes it out as Received, and Reply sends it
 * back with sender and receiver swapped. Since the same thread plays both sides, each
 * WaitForMessage comes after a Send or Reply that has filled the box; otherwise it would block.
 * The last test provokes the forbidden transitions and matches the error text.
 */
#include "core/MailBox.h"
#include "core/Message.h"

#include <gtest/gtest.h>

#include <functional>

using State = Message::State;

TEST(MailBox, RequestReachesReceiverAndReplyReturnsToSender)
{
    MailBox requester, worker;
    Message m;
    EXPECT_EQ(m.GetState(), State::New);
    EXPECT_TRUE(worker.IsEmpty());

    m.Send(&requester, &worker);
    EXPECT_EQ(m.GetState(), State::Sent);
    EXPECT_EQ(m.GetSender(), &requester);
    EXPECT_EQ(m.GetReceiver(), &worker);
    EXPECT_FALSE(worker.IsEmpty());
    EXPECT_TRUE(requester.IsEmpty());

    EXPECT_EQ(worker.WaitForMessage(), &m);
    EXPECT_EQ(m.GetState(), State::Received);
    EXPECT_TRUE(worker.IsEmpty());

    m.Reply();
    EXPECT_EQ(m.GetSender(), &worker);
    EXPECT_EQ(m.GetReceiver(), &requester);
    EXPECT_EQ(requester.WaitForMessage(), &m);
    EXPECT_EQ(m.GetState(), State::Received);

    // A reply that came back is ready to be sent anew.
    m.Send(&requester, &worker);
    EXPECT_EQ(worker.WaitForMessage(), &m);
}

TEST(MailBox, MessagesComeOutInTheOrderSent)
{
    MailBox from, to;
    Message messages[3];
    for (Message& m : messages) m.Send(&from, &to);
    for (Message& m : messages) EXPECT_EQ(to.WaitForMessage(), &m);
    EXPECT_TRUE(to.IsEmpty());
}

TEST(MailBox, DestroyedMailBoxLetsGoOfWaitingMessages)
{
    MailBox from;
    Message m;
    {
        // The inner scope destroys the box while m is still queued in it, so the destructor has to
        // unlink m or its links would point into a dead object.
        MailBox to;
        m.Send(&from, &to);
        EXPECT_TRUE(m.IsLinked());
    }
    EXPECT_FALSE(m.IsLinked());
}

TEST(MailBoxDeathTest, MessageInTheWrongStateIsReportedAndEndsTheProcess)
{
    // The threadsafe style starts the test binary anew for each death test instead of carrying on
    // in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* report;
        std::function<void()> act;
    };
    // Send on a message still queued, Reply on a new one, and Reply before the receiver has taken
    // the message out. The parentheses are escaped because EXPECT_DEATH reads the text as a
    // regular expression.
    const Case cases[] = {
        {"Message::Send\\(\\) state error",
         [] {
             MailBox from, to;
             Message m;
             m.Send(&from, &to);
             m.Send(&from, &to);
         }},
        {"Message::Reply\\(\\) state error", [] { Message().Reply(); }},
        {"Message::Reply\\(\\) state error",
         [] {
             MailBox from, to;
             Message m;
             m.Send(&from, &to);
             m.Reply();
         }},
    };
    for (const Case& c : cases) EXPECT_DEATH(c.act(), c.report);
}
