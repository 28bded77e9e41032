// The timer thread on a hand-moved clock: events fire when due and not before, in due
// order, and follow restarts, stops and a clock set back.

#include "driver/src/AlarmClock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

class AlarmClockTest : public testing::Test {
protected:
    // Counts its firings and notes their order in the fixture.
    class Probe : public TimerEvent {
    public:
        Probe(AlarmClockTest& test, int id) : TimerEvent(test.alarm_), test_(test), id_(id) {}
        void Fire() override
        {
            std::lock_guard lock(test_.mutex_);
            test_.fired_.push_back(id_);
        }

    private:
        AlarmClockTest& test_;
        int id_;
    };

    // Moves the clock and waits until the timer thread has done what fell due.
    void Advance(int64_t deltaUs)
    {
        clock_.Advance(deltaUs);
        alarm_.Settle();
    }

    std::vector<int> Fired()
    {
        std::lock_guard lock(mutex_);
        return fired_;
    }

    ManualDriverClock clock_;
    StatisticsBlock statistics_;
    AlarmClock alarm_{statistics_.Statistics(), clock_};
    std::mutex mutex_;
    std::vector<int> fired_;
};

TEST_F(AlarmClockTest, FiresWhenDueAndNotBefore)
{
    Probe event(*this, 1);
    event.Start(5000);
    EXPECT_EQ(event.GetState(), TimerEvent::Armed);
    Advance(4999);
    EXPECT_TRUE(Fired().empty());
    Advance(1);
    EXPECT_EQ(Fired(), std::vector<int>{1});
    EXPECT_EQ(event.GetState(), TimerEvent::Fired);
    EXPECT_EQ(alarm_.ArmedCount(), 0u);
    EXPECT_GT(statistics_.Statistics().Get(StatCounter::TimerPasses), 0u);
}

TEST_F(AlarmClockTest, EqualDueTimesFireLowerAddressFirst)
{
    Probe events[2] = {{*this, 0}, {*this, 1}};
    events[1].Start(1000); // started first, but at the higher address
    events[0].Start(1000);
    Advance(1000);
    EXPECT_EQ(Fired(), (std::vector<int>{0, 1}));
}

TEST_F(AlarmClockTest, RestartMovesAnEventAndZeroStopsIt)
{
    Probe moved(*this, 1), stopped(*this, 2);
    moved.Start(1000);
    moved.Start(3000);
    stopped.Start(1000);
    stopped.Start(0);
    EXPECT_EQ(stopped.GetState(), TimerEvent::Idle);
    Advance(2000);
    EXPECT_TRUE(Fired().empty());
    Advance(1000);
    EXPECT_EQ(Fired(), std::vector<int>{1});
}

TEST_F(AlarmClockTest, StoppingTheFirstEventLetsTheThreadWaitForTheNext)
{
    Probe first(*this, 1), second(*this, 2);
    first.Start(1000);
    second.Start(2000);
    first.Stop();
    EXPECT_EQ(first.GetState(), TimerEvent::Idle);
    Advance(1500);
    EXPECT_TRUE(Fired().empty());
    Advance(500);
    EXPECT_EQ(Fired(), std::vector<int>{2});
}

// A clock set back by 10 s does not hold a 1 s timer back for 10 s: the armed events are
// shifted so that the first falls due at once and the others keep their distance.
TEST_F(AlarmClockTest, ClockSetBackFiresTheFirstEventAtOnce)
{
    Probe soon(*this, 1), later(*this, 2);
    soon.Start(1'000'000);
    later.Start(1'500'000);
    Advance(-10'000'000);
    EXPECT_EQ(Fired(), std::vector<int>{1});
    Advance(499'999);
    EXPECT_EQ(Fired(), std::vector<int>{1});
    Advance(1);
    EXPECT_EQ(Fired(), (std::vector<int>{1, 2}));
}

TEST_F(AlarmClockTest, AnEventRestartedFromItsOwnFireRepeats)
{
    int count = 0;
    TimeoutEvent* self = nullptr;
    TimeoutEvent periodic(alarm_, [&] {
        if (++count < 3) self->Start(5000);
    });
    self = &periodic;
    periodic.Start(5000);
    for (int i = 0; i < 5; ++i) Advance(5000);
    EXPECT_EQ(count, 3);
}

TEST(SaturatedDiffTest, ClampsToTheInt32RangeWithoutTheMinimum)
{
    EXPECT_EQ(SaturatedDiff(5, 3), 2);
    EXPECT_EQ(SaturatedDiff(int64_t{1} << 40, 0), 2147483647);
    EXPECT_EQ(SaturatedDiff(0, int64_t{1} << 40), -2147483647);
    EXPECT_EQ(SaturatedDiff(std::numeric_limits<int64_t>::max(), -1), 2147483647);
}

// On the system clock a 5 ms event fires after at least 5 ms.
TEST(AlarmClockSystemTest, FiresOnTheSteadyClock)
{
    StatisticsBlock statistics;
    AlarmClock alarm(statistics.Statistics());
    std::mutex mutex;
    std::condition_variable cv;
    int64_t firedAt = 0;
    TimeoutEvent event(alarm, [&] {
        std::lock_guard lock(mutex);
        firedAt = alarm.Now();
        cv.notify_all();
    });
    const int64_t start = alarm.Now();
    event.Start(5000);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return firedAt != 0; }));
    EXPECT_GE(firedAt - start, 5000);
}

} // namespace
