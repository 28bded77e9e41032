#include "core/GuiThread.h"

#include <mutex>
#include <thread>
#include <utility>

namespace {

struct Hand {
    std::mutex lock;
    std::function<void(std::function<void()>)> poster;
    std::thread::id guiThread;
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
    const std::lock_guard guard(hand.lock);
    hand.poster = std::move(poster);
    hand.guiThread = std::this_thread::get_id();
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
    poster(std::move(work));
    return false;
}
