#include "core/GuiThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A window whose event loop has ended: what is posted to it is never run (a session that
// ends takes the program out of its loop before the window's close has finished).
class EndedLoop {
public:
    EndedLoop()
    {
        SetGuiThreadPoster([this](std::function<void()> work) {
            const std::lock_guard guard(lock_);
            posted_.push_back(std::move(work));
        });
    }
    ~EndedLoop() { SetGuiThreadPoster({}); }
    EndedLoop(const EndedLoop&) = delete;
    EndedLoop& operator=(const EndedLoop&) = delete;

private:
    std::mutex lock_;
    std::vector<std::function<void()>> posted_;
};

// Hands three saves over from a worker thread, as a machine's worker does at a run's end;
// records on which thread each ran, in order.
struct HandedOver {
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;

    void HandOverFromAWorker()
    {
        std::thread worker([this] {
            for (int i = 0; i < 3; ++i)
                EXPECT_FALSE(RunOnGuiThread([this, i] {
                    const std::lock_guard guard(lock);
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                }));
        });
        worker.join();
    }
    std::vector<int> Order()
    {
        const std::lock_guard guard(lock);
        return order;
    }
};

} // namespace

// The close runs what was handed over and has not run yet, on the window's thread, in the
// order it was asked for, though the loop that would have run it has ended.
TEST(GuiThreadConcurrency, TheCloseRunsWhatTheEndedLoopLeft)
{
    HandedOver saves;
    EndedLoop loop;
    saves.HandOverFromAWorker();
    EXPECT_TRUE(saves.Order().empty());
    RunHandedOverWork();
    EXPECT_EQ(saves.Order(), (std::vector<int>{0, 1, 2}));
    for (const std::thread::id id : saves.threads) EXPECT_EQ(id, std::this_thread::get_id());
    RunHandedOverWork();
    EXPECT_EQ(saves.Order().size(), 3u) << "each runs once";
}

// The window that goes removes the hand-over: what is still waiting runs then.
TEST(GuiThreadConcurrency, RemovingTheHandOverRunsWhatWaits)
{
    HandedOver saves;
    {
        EndedLoop loop;
        saves.HandOverFromAWorker();
        EXPECT_TRUE(saves.Order().empty());
    }
    EXPECT_EQ(saves.Order(), (std::vector<int>{0, 1, 2}));
    for (const std::thread::id id : saves.threads) EXPECT_EQ(id, std::this_thread::get_id());
}
