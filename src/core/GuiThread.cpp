/*
 * Carries callables from other threads to the one that last installed a poster. RunOnGuiThread
 * queues the work and posts only a request to drain; RunHandedOverWork then empties the queue on
 * the GUI thread. One mutex guards poster, thread id and queue, and is released before the poster
 * or a job is called.
 */
#include "core/GuiThread.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Hand {
    std::mutex lock;
    std::function<void(std::function<void()>)> poster;
    std::thread::id guiThread;
    std::vector<std::function<void()>> waiting; // handed over, not run yet
};

Hand& TheHand()
{
    static Hand hand;
    return hand;
}

} // namespace

void SetGuiThreadPoster(std::function<void(std::function<void()>)> poster)
{
    Hand& hand = TheHand();
    // Tested before the move below, which leaves `poster` in an unspecified state.
    const bool removed = !poster;
    {
        const std::lock_guard guard(hand.lock);
        hand.poster = std::move(poster);
        hand.guiThread = std::this_thread::get_id();
    }
    // Outside the lock: RunHandedOverWork takes the same non-recursive mutex.
    if (removed) RunHandedOverWork();
}

bool MayRunGuiWorkHere()
{
    Hand& hand = TheHand();
    const std::lock_guard guard(hand.lock);
    return !hand.poster || std::this_thread::get_id() == hand.guiThread;
}

bool RunOnGuiThread(std::function<void()> work)
{
    Hand& hand = TheHand();
    std::function<void(std::function<void()>)> poster;
    {
        const std::lock_guard guard(hand.lock);
        if (hand.poster && std::this_thread::get_id() != hand.guiThread) poster = hand.poster;
    }
    if (!poster) {
        work();
        return true;
    }
    {
        const std::lock_guard guard(hand.lock);
        hand.waiting.push_back(std::move(work));
    }
    poster([] { RunHandedOverWork(); });
    return false;
}

void RunHandedOverWork()
{
    if (!MayRunGuiWorkHere()) return;
    Hand& hand = TheHand();
    // What the work itself hands over (on this thread it runs at once) or a worker hands
    // over meanwhile runs in a later round.
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            const std::lock_guard guard(hand.lock);
            // Swapping empties the queue at once, so jobs run unlocked and may hand over more.
            work.swap(hand.waiting);
        }
        // Three hand-overs post three requests; if the first runs all three jobs, the others end
        // here.
        if (work.empty()) return;
        for (std::function<void()>& job : work) job();
    }
}
