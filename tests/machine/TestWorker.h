#pragma once

#include "machine/ThreadPriority.h"
#include "machine/WorkCmd.h"
#include "machine/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

// A back end without a machine: its worker executes commands as a machine does. Long
// actions (run, jog, direct move, homing, a handwheel jog) reply first and then "move"
// until the test releases them or a stop command arrives, taking the commands that come in
// meanwhile as a machine's Poll does; a run or motion asked for while one goes on is
// ignored. Everything a test reads is atomic or under a lock.
class TestWorker : public WorkerThread {
public:
    struct Record {
        std::int32_t type;
        double value;
        bool finished; // false: taken, true: its action has ended
    };

    // `loopEnded`, when given, is set as the very last step of the command loop, so a
    // test can see that the thread was done before the worker was destroyed.
    explicit TestWorker(std::atomic<bool>* loopEnded = nullptr) : loopEnded_(loopEnded) {}
    ~TestWorker() override { StopThread(); }

    // Lets the running long action end as if its motion were complete.
    void Release() { released_ = true; }
    bool IsBusy() const { return busy_; }
    double FeedOverride() const { return feedOverride_; }
    // Stack size and nice value of the worker thread, read on the thread as it starts.
    std::size_t StackSize() const { return stackSize_; }
    int Nice() const { return nice_; }

    std::vector<Record> Records() const
    {
        std::lock_guard lock(mutex_);
        return records_;
    }

    // Waits (bounded) until no long action runs.
    bool WaitIdle() const
    {
        for (int i = 0; i < 5000 && busy_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !busy_;
    }

protected:
    void ThreadLoop() override
    {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            size_t size = 0;
            pthread_attr_getstacksize(&attr, &size);
            stackSize_ = size;
            pthread_attr_destroy(&attr);
        }
        nice_ = GetThreadNice();
        while (!quit_) {
            if (WorkCmd* cmd = WaitCmd()) Dispatch(*cmd);
        }
        if (loopEnded_) *loopEnded_ = true;
    }

private:
    void Note(std::int32_t type, double value, bool finished)
    {
        std::lock_guard lock(mutex_);
        records_.push_back({type, value, finished});
    }

    void Dispatch(WorkCmd& cmd)
    {
        if (RepliesBeforeExecution(cmd)) {
            if (busy_) {
                cmd.Reply(); // ignored while busy
                return;
            }
            // Copy what the action needs: the command lives on the sender's stack and is
            // gone once replied to.
            const std::int32_t type = cmd.type;
            const double value = cmd.value;
            Note(type, value, false);
            released_ = false;
            stop_ = false;
            busy_ = true;
            cmd.Reply();
            Move();
            Note(type, value, true);
            busy_ = false;
            return;
        }
        Note(cmd.type, cmd.value, true);
        switch (cmd.type) {
        case CmdQuit:
            quit_ = true;
            stop_ = true;
            break;
        case CmdBreak:
        case CmdStopJog:
            stop_ = true;
            break;
        case CmdFeedOverride:
            feedOverride_ = cmd.value;
            break;
        default:
            break;
        }
        cmd.Reply();
    }

    // The "motion": runs until released or stopped, taking pending commands meanwhile.
    void Move()
    {
        while (!released_ && !stop_) {
            if (CmdPending()) {
                if (WorkCmd* cmd = WaitCmd()) Dispatch(*cmd);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    std::atomic<bool>* loopEnded_;
    std::atomic<bool> released_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> quit_{false};
    std::atomic<bool> busy_{false};
    std::atomic<double> feedOverride_{100.0};
    std::atomic<std::size_t> stackSize_{0};
    std::atomic<int> nice_{0};
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};
