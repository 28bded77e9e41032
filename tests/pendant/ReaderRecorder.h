#pragma once

// What a reader handed to its callbacks, for the reader's tests: the reports of both
// callbacks and the connect states, in order, with a wait for a count.

#include "pendant/HID_API.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class ReaderRecorder {
public:
    using Bytes = std::vector<std::uint8_t>;

    HID_API::ReportCallback Reports()
    {
        return [this](const std::uint8_t* r, int n, std::uint32_t stamp) { Add(reports_, Bytes(r, r + n), stamp); };
    }
    HID_API::SecondReportCallback Seconds()
    {
        return [this](const std::uint8_t* r, int n, std::uint32_t stamp) { Add(seconds_, Bytes(r, r + n), stamp); };
    }
    HID_API::ConnectCallback Connects()
    {
        return [this](int state) {
            {
                const std::lock_guard guard(lock_);
                connects_.push_back(state);
            }
            changed_.notify_all();
        };
    }

    // Wait at most 5 s until the count is reached; true when it was.
    bool WaitReports(std::size_t n) { return Wait([&] { return reports_.size() >= n; }); }
    bool WaitSeconds(std::size_t n) { return Wait([&] { return seconds_.size() >= n; }); }
    bool WaitConnects(std::size_t n) { return Wait([&] { return connects_.size() >= n; }); }

    std::vector<Bytes> ReportList()
    {
        const std::lock_guard guard(lock_);
        return reports_;
    }
    std::vector<Bytes> SecondList()
    {
        const std::lock_guard guard(lock_);
        return seconds_;
    }
    std::vector<int> ConnectList()
    {
        const std::lock_guard guard(lock_);
        return connects_;
    }
    std::vector<std::uint32_t> Stamps()
    {
        const std::lock_guard guard(lock_);
        return stamps_;
    }

private:
    void Add(std::vector<Bytes>& list, Bytes bytes, std::uint32_t stamp)
    {
        {
            const std::lock_guard guard(lock_);
            list.push_back(std::move(bytes));
            stamps_.push_back(stamp);
        }
        changed_.notify_all();
    }
    template <typename Done>
    bool Wait(Done done)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(5), done);
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Bytes> reports_;
    std::vector<Bytes> seconds_;
    std::vector<int> connects_;
    std::vector<std::uint32_t> stamps_;
};

// Short times for the tests: a read waits 20 ms, no pause between cycles.
inline HidReaderTimings FastTimings()
{
    HidReaderTimings t;
    t.readTimeout = std::chrono::milliseconds(20);
    t.cyclePause = std::chrono::milliseconds(0);
    t.retryPause = std::chrono::milliseconds(1);
    return t;
}
