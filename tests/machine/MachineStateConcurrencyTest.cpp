#include "core/GuiThread.h"
#include "machine/MachineState.h"
#include "machine/RunTimeCounter.h"

#include "MachineStateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> clockSeconds{0};

} // namespace

// The worker thread changes the view's switches and position while the GUI's poll reads
// them and clears the homed flag after a stall: no change of either side may be lost.
TEST_F(MachineStateTest, FlagsChangedByTwoThreadsKeepEveryChange)
{
    MachineState& view = *RealState;
    constexpr int rounds = 20000;
    std::atomic<bool> done{false};
    std::atomic<bool> reading{false};

    std::thread worker([&] {
        // Start only once the reader runs, so the two overlap even on a busy machine.
        while (!reading) std::this_thread::yield();
        for (int i = 0; i < rounds; ++i) {
            const int bit = i % 4;
            view.SetFlag(bit, false);
            view.SetFlag(bit, true);
            view.SetPosition(Axes({double(i), double(i), double(i)}));
            view.SetCurrLine(i);
        }
        done = true;
    });

    int reads = 0;
    reading = true;
    while (!done.load()) {
        view.SetFlag(HomedFlag);
        view.ClearFlag(HomedFlag);
        const AxisVector p = view.GetPosition();
        EXPECT_EQ(p[0], p[2]); // a position is read whole
        EXPECT_GE(view.GetCurrLine(), 0);
        ++reads;
    }
    worker.join();
    view.SetFlag(HomedFlag);

    EXPECT_GT(reads, 0);
    EXPECT_EQ(view.GetFlags(), 0xfu | (1u << HomedFlag));
    EXPECT_EQ(view.GetCurrLine(), rounds - 1);
}

// The real machine's worker starts and stops the counter with the spindle while the GUI
// and the interpreter read #929: every reader sees the counter only grow, never a start
// time mixed with a base it does not belong to.
TEST_F(MachineStateTest, TheRunTimeReadByOtherThreadsOnlyGrows)
{
    SetRunTimeClock([] { return clockSeconds.load(); });
    clockSeconds = 0;
    RealState->SetVar(928, 30.0);
    std::atomic<bool> done{false};

    std::thread spindle([&] {
        for (int i = 0; i < 5000; ++i) {
            StartRunTimer();
            clockSeconds += 60;
            StopRunTimer();
        }
        done = true;
    });

    std::vector<std::thread> readers;
    std::atomic<int> decreases{0};
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            double last = 0.0;
            while (!done.load()) {
                const double now = r == 0 ? GetRunTime() : RealState->GetVar(929);
                if (now < last) ++decreases;
                last = now;
            }
        });
    }
    spindle.join();
    for (std::thread& t : readers) t.join();

    EXPECT_EQ(decreases.load(), 0);
    EXPECT_EQ(GetRunTime(), 5000.0);
}

// The work offsets saved at the end of a run on a machine's worker go into the GUI
// thread's parameter file on the GUI thread: the worker hands the save over, the file is
// untouched until the GUI thread runs it, and then holds the offsets. Without a hand-over
// (engine tools) the save is made at once, on any thread.
TEST_F(MachineStateTest, AWorkersOffsetSaveRunsOnTheGuiThread)
{
    std::vector<std::function<void()>> queued;
    std::mutex queueLock;
    SetGuiThreadPoster([&](std::function<void()> work) {
        const std::lock_guard guard(queueLock);
        queued.push_back(std::move(work));
    });
    const std::string before = root_.Read("ParameterTable.txt");
    TheMachineConfig.WorkOffsets[0] = Axes({12.5, 0, -90});
    bool answered = false;
    std::thread worker([&] { answered = SaveWorkOffsets(); });
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(root_.Read("ParameterTable.txt"), before) << "nothing written on the worker";
    std::vector<std::function<void()>> work;
    {
        const std::lock_guard guard(queueLock);
        work.swap(queued);
    }
    ASSERT_EQ(work.size(), 1u);
    work.front()();
    EXPECT_NE(root_.Read("ParameterTable.txt").find("OffsetG54_00=12.5"), std::string::npos);

    // On the GUI thread itself, and with no hand-over, at once.
    TheMachineConfig.WorkOffsets[0] = Axes({7, 0, -90});
    EXPECT_TRUE(SaveWorkOffsets());
    EXPECT_NE(root_.Read("ParameterTable.txt").find("OffsetG54_00=7.0"), std::string::npos);
    SetGuiThreadPoster({});
    TheMachineConfig.WorkOffsets[0] = Axes({3, 0, -90});
    std::thread alone([] { SaveWorkOffsets(); });
    alone.join();
    EXPECT_NE(root_.Read("ParameterTable.txt").find("OffsetG54_00=3.0"), std::string::npos);
    EXPECT_TRUE(queued.empty());
}
