// The timer thread under load from several threads: starts, stops and destruction of
// events while they fire stay consistent (run under ThreadSanitizer).

#include "driver/src/AlarmClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(AlarmClockConcurrencyTest, ManyThreadsStartAndStopEventsWhileTheyFire)
{
    StatisticsBlock statistics;
    AlarmClock alarm(statistics.Statistics());
    std::atomic<int> fired{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<TimeoutEvent>> events;
            for (int i = 0; i < 8; ++i) events.push_back(std::make_unique<TimeoutEvent>(alarm, [&] { ++fired; }));
            for (int round = 0; round < 2000; ++round) {
                TimeoutEvent& event = *events[(round + t) % events.size()];
                if (round % 3 == 0) event.Stop();
                else event.Start(round % 5 * 20);
            }
            for (auto& event : events) event->Start(50);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (fired.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            // Destroyed while some of them may be firing.
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(alarm.ArmedCount(), 0u);
    EXPECT_GT(fired.load(), 0);
}

// Destroying an event waits for its Fire, so the Fire never sees a destroyed object.
TEST(AlarmClockConcurrencyTest, DestroyingAnEventWaitsForItsRunningFire)
{
    StatisticsBlock statistics;
    AlarmClock alarm(statistics.Statistics());
    std::atomic<bool> inFire{false};
    std::atomic<bool> release{false};
    auto state = std::make_shared<int>(0);
    auto event = std::make_unique<TimeoutEvent>(alarm, [&, state] {
        inFire = true;
        while (!release) std::this_thread::yield();
        ++*state;
    });
    event->Start(1);
    while (!inFire) std::this_thread::yield();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    event.reset();
    EXPECT_TRUE(release.load()) << "the destructor returned while Fire ran";
    releaser.join();
}

// An event that destroys itself from its own Fire does not wait for itself.
TEST(AlarmClockConcurrencyTest, AnEventMayDestroyItselfFromItsFire)
{
    class SelfDeleting : public TimerEvent {
    public:
        SelfDeleting(AlarmClock& alarm, std::atomic<bool>& done) : TimerEvent(alarm), done_(done) {}
        void Fire() override
        {
            std::atomic<bool>& done = done_;
            delete this;
            done = true;
        }

    private:
        std::atomic<bool>& done_;
    };
    StatisticsBlock statistics;
    AlarmClock alarm(statistics.Statistics());
    std::atomic<bool> done{false};
    (new SelfDeleting(alarm, done))->Start(1);
    while (!done) std::this_thread::yield();
}

} // namespace
