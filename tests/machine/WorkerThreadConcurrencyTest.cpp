#include "machine/ThreadPriority.h"
#include "machine/WorkCmd.h"

#include "TestWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

std::vector<std::int32_t> Types(const std::vector<TestWorker::Record>& records, bool finished)
{
    std::vector<std::int32_t> types;
    for (const auto& r : records)
        if (r.finished == finished) types.push_back(r.type);
    return types;
}

} // namespace

TEST(WorkerThreadConcurrencyTest, CommandToAWorkerNeverStartedIsRefusedNotDelivered)
{
    TestWorker worker;
    WorkCmd cmd(CmdFeedOverride);
    cmd.value = 50.0;
    EXPECT_FALSE(worker.SendCmd(cmd));
    EXPECT_EQ(cmd.GetState(), Message::State::New);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(worker.CmdPending());
    EXPECT_DOUBLE_EQ(worker.FeedOverride(), 100.0);
}

// The worker recurses through the interpreter, so it needs a real stack; its priority is
// raised only as far as the process may, and never keeps it from starting.
TEST(WorkerThreadConcurrencyTest, StartsReadyWithNormalStackAndAllowedPriority)
{
    const int startNice = GetThreadNice();
    TestWorker worker;
    ASSERT_TRUE(worker.StartThread());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.CmdPending());

    WorkCmd poll(CmdPollIo); // a round trip: the loop has recorded its thread by now
    ASSERT_TRUE(worker.SendCmd(poll));
    EXPECT_GE(worker.StackSize(), std::size_t{1} << 20);
    EXPECT_GE(worker.Nice(), PriorityToNice(WorkerThread::WorkerPriority));
    EXPECT_LE(worker.Nice(), startNice);

    EXPECT_TRUE(worker.StartThread()); // a second start starts nothing
    EXPECT_EQ(Types(worker.Records(), true), (std::vector<std::int32_t>{CmdPollIo}));
}

// A jog replies before its motion ends; while it moves, commands are taken by the
// worker's poll: an override is in effect when SendCmd returns, a run is ignored, a stop
// ends the jog.
TEST(WorkerThreadConcurrencyTest, JogRepliesEarlyAndWorkerTakesCommandsWhileMoving)
{
    TestWorker worker;
    ASSERT_TRUE(worker.StartThread());

    WorkCmd jog(CmdJog);
    jog.axis = 0;
    jog.axis2 = -1;
    jog.flag = true;
    jog.value = 10.0;
    ASSERT_TRUE(worker.SendCmd(jog));
    EXPECT_TRUE(worker.IsBusy());

    WorkCmd feed(CmdFeedOverride);
    feed.value = 40.0;
    ASSERT_TRUE(worker.SendCmd(feed));
    EXPECT_DOUBLE_EQ(worker.FeedOverride(), 40.0);

    WorkCmd run(CmdRunProgram);
    ASSERT_TRUE(worker.SendCmd(run));
    EXPECT_TRUE(worker.IsBusy());

    WorkCmd stop(CmdStopJog);
    ASSERT_TRUE(worker.SendCmd(stop));
    ASSERT_TRUE(worker.WaitIdle());

    const auto records = worker.Records();
    EXPECT_EQ(Types(records, false), (std::vector<std::int32_t>{CmdJog}));
    EXPECT_EQ(Types(records, true), (std::vector<std::int32_t>{CmdFeedOverride, CmdStopJog, CmdJog}));
    EXPECT_DOUBLE_EQ(records.back().value, 10.0); // copied before the reply
}

TEST(WorkerThreadConcurrencyTest, MotionEndsAndNextCommandRunsAgain)
{
    TestWorker worker;
    ASSERT_TRUE(worker.StartThread());
    for (std::int32_t type : {CmdDirectMove, CmdHome}) {
        WorkCmd cmd(type);
        ASSERT_TRUE(worker.SendCmd(cmd));
        EXPECT_TRUE(worker.IsBusy());
        worker.Release();
        ASSERT_TRUE(worker.WaitIdle());
    }
    EXPECT_EQ(Types(worker.Records(), true), (std::vector<std::int32_t>{CmdDirectMove, CmdHome}));
}

// Destroying the back end sends the quit command and returns only after the thread has
// ended, also while a motion runs.
TEST(WorkerThreadConcurrencyTest, DestructionQuitsAndJoinsTheThread)
{
    for (const bool moving : {false, true}) {
        std::atomic<bool> ended{false};
        auto worker = std::make_unique<TestWorker>(&ended);
        ASSERT_TRUE(worker->StartThread());
        if (moving) {
            WorkCmd jog(CmdJog);
            ASSERT_TRUE(worker->SendCmd(jog));
        }
        worker.reset();
        EXPECT_TRUE(ended) << "moving " << moving;
    }
}

// Once the loop has ended, commands are refused instead of waiting for ever.
TEST(WorkerThreadConcurrencyTest, CommandsAfterTheLoopEndedAreRefused)
{
    std::atomic<bool> ended{false};
    TestWorker worker(&ended);
    ASSERT_TRUE(worker.StartThread());
    WorkCmd quit(CmdQuit);
    ASSERT_TRUE(worker.SendCmd(quit));
    for (int i = 0; i < 5000 && worker.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(worker.IsRunning());

    WorkCmd feed(CmdFeedOverride);
    EXPECT_FALSE(worker.SendCmd(feed));
    EXPECT_FALSE(worker.StartThread());
}

// Commands from the GUI thread are executed in the order sent, each replied to once,
// while another thread reads the worker's state.
TEST(WorkerThreadConcurrencyTest, ManyCommandsKeepTheirOrder)
{
    TestWorker worker;
    ASSERT_TRUE(worker.StartThread());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            (void)worker.IsBusy();
            (void)worker.FeedOverride();
            (void)worker.CmdPending();
        }
    });
    constexpr int count = 200;
    for (int i = 0; i < count; ++i) {
        WorkCmd cmd(CmdFeedOverride);
        cmd.value = i;
        ASSERT_TRUE(worker.SendCmd(cmd));
        ASSERT_EQ(worker.FeedOverride(), i);
    }
    done = true;
    reader.join();
    const auto records = worker.Records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(records[static_cast<std::size_t>(i)].value, i);
}

// Two threads send at once (the window and a pendant's handling): every command reaches
// the worker and each sender gets its own reply, none waits for ever.
TEST(WorkerThreadConcurrencyTest, TwoSendersEachGetTheirReply)
{
    TestWorker worker;
    ASSERT_TRUE(worker.StartThread());
    constexpr int PerSender = 2000;
    const auto send = [&](double base) {
        for (int i = 0; i < PerSender; ++i) {
            WorkCmd feed(CmdFeedOverride);
            feed.value = base + i;
            EXPECT_TRUE(worker.SendCmd(feed));
        }
    };
    std::thread first(send, 0.0);
    std::thread second(send, 10000.0);
    first.join();
    second.join();
    int fromFirst = 0;
    int fromSecond = 0;
    for (const TestWorker::Record& r : worker.Records()) (r.value < 10000.0 ? fromFirst : fromSecond) += 1;
    EXPECT_EQ(fromFirst, PerSender);
    EXPECT_EQ(fromSecond, PerSender);
}
