#include "driver/src/AlarmClock.h"

#include "driver/src/Log_Client.h"
#include "platform/RealTimeScheduling.h"

#include <unistd.h>
#include <sys/syscall.h>

#include <vector>

TimerEvent::TimerEvent(AlarmClock& clock) : clock_(&clock) {}

TimerEvent::~TimerEvent()
{
    SectionLock lock(clock_->signal_);
    clock_->RetireLocked(this);
    state_ = Destroyed;
}

TimeoutEvent::~TimeoutEvent()
{
    // Stopped, and a running Fire finished, before the action goes.
    SectionLock lock(Clock().signal_);
    Clock().RetireLocked(this);
}

void TimerEvent::Start(int64_t intervalUs)
{
    AlarmClock& clock = *clock_;
    SectionLock lock(clock.signal_);
    bool wake = state_ == Armed && clock.EraseLocked(this);
    if (intervalUs <= 0) {
        if (state_ == Armed) state_ = Idle;
    } else {
        const int64_t now = clock.Now();
        dueUs_ = now + intervalUs;
        state_ = Armed;
        clock.InsertLocked(this, now);
        wake = wake || *clock.armed_.begin() == this;
    }
    if (wake) clock.signal_.Signal();
}

void TimerEvent::Stop()
{
    AlarmClock& clock = *clock_;
    SectionLock lock(clock.signal_);
    if (state_ != Armed) return;
    const bool first = clock.EraseLocked(this);
    state_ = Idle;
    if (first) clock.signal_.Signal();
}

TimerEvent::State TimerEvent::GetState() const
{
    SectionLock lock(clock_->signal_);
    return state_;
}

int64_t TimerEvent::DueUs() const
{
    SectionLock lock(clock_->signal_);
    return dueUs_;
}

AlarmClock::AlarmClock(DriverStatistics& statistics, DriverClock& clock) : statistics_(statistics), clock_(clock)
{
    // Nothing to set up for the period: the system's timers are high-resolution.
    thread_ = std::thread([this] { Run(); });
    // Return with the thread in its first wait.
    SectionLock lock(signal_);
    while (!waiting_) signal_.Wait();
}

AlarmClock::~AlarmClock()
{
    {
        SectionLock lock(signal_);
        running_ = false;
        for (TimerEvent* event : armed_) event->state_ = TimerEvent::Idle;
        armed_.clear();
        signal_.Signal();
    }
    thread_.join();
}

void AlarmClock::Settle()
{
    SectionLock lock(signal_);
    while (!(waiting_ && lookedAtUs_ == clock_.NowUs())) {
        // A thread that read the time just before the clock moved registers its wait
        // after the move's wake-up and would sleep on the old time: wake it to look again.
        if (waiting_) signal_.Signal();
        signal_.Wait();
    }
}

size_t AlarmClock::ArmedCount()
{
    SectionLock lock(signal_);
    return armed_.size();
}

void AlarmClock::InsertLocked(TimerEvent* event, int64_t now)
{
    if (now < lastSeenUs_) ResyncLocked(now);
    lastSeenUs_ = now;
    armed_.insert(event);
}

bool AlarmClock::EraseLocked(TimerEvent* event)
{
    const bool first = !armed_.empty() && *armed_.begin() == event;
    armed_.erase(event);
    return first;
}

void AlarmClock::ResyncLocked(int64_t now)
{
    if (armed_.empty()) return;
    const int64_t d = (*armed_.begin())->dueUs_ - now;
    if (d <= 0) return;
    // The same shift for all keeps their order; re-insert all the same, the keys change.
    std::vector<TimerEvent*> events(armed_.begin(), armed_.end());
    armed_.clear();
    for (TimerEvent* event : events) {
        event->dueUs_ -= d;
        armed_.insert(event);
    }
}

void AlarmClock::RetireLocked(TimerEvent* event)
{
    if (event->state_ == TimerEvent::Armed) {
        if (EraseLocked(event)) signal_.Signal();
        event->state_ = TimerEvent::Idle;
    }
    if (std::this_thread::get_id() == threadId_) return; // destroyed by its own Fire
    while (firing_ == event) signal_.Wait();
}

void AlarmClock::Run()
{
    {
        SectionLock lock(signal_);
        threadId_ = std::this_thread::get_id();
    }
    SharedLogPrint(LogDriverInfo, "TimerThread self=%04X thread=%d",
                   static_cast<unsigned>(getpid()) & 0xFFFF, static_cast<int>(syscall(SYS_gettid)));
    // The bundle and repeat timers of a motion stream must not wait behind other work.
    SharedLogPrint(LogDriverInfo, "TimerThread real-time priority %d",
                   ApplyRealTimePriority(MotionLinkRealTimePriority));
    SectionLock lock(signal_);
    while (running_) {
        statistics_.Count(StatCounter::TimerPasses);
        const int64_t now = clock_.NowUs();
        if (armed_.empty()) {
            WaitLocked(now, NeverUs);
            continue;
        }
        TimerEvent* first = *armed_.begin();
        if (first->dueUs_ <= now) {
            armed_.erase(armed_.begin());
            first->state_ = TimerEvent::Fired;
            firing_ = first;
            signal_.Leave();
            statistics_.Count(StatCounter::TimerCallbacks);
            first->Fire();
            statistics_.Uncount(StatCounter::TimerCallbacks);
            signal_.Enter();
            firing_ = nullptr;
            signal_.Signal();
            continue;
        }
        if (now < lastSeenUs_) {
            ResyncLocked(now);
            lastSeenUs_ = now;
            continue;
        }
        lastSeenUs_ = now;
        WaitLocked(now, first->dueUs_);
    }
}

void AlarmClock::WaitLocked(int64_t now, int64_t dueUs)
{
    waiting_ = true;
    lookedAtUs_ = now;
    signal_.Signal(); // for Settle and the constructor
    signal_.WaitUntil(clock_, dueUs);
    waiting_ = false;
}
