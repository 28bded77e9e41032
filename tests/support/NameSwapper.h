#pragma once

// Another user at work on a folder the program reads from: a thread that exchanges two
// names of a folder over and over (renameat2 with RENAME_EXCHANGE: a folder and a link
// beside it, or two files), as fast as it can, while the test lets the program use one of
// them. Stop leaves the names as they were before Start.
//
// Test thread: Start and Stop; the swapping thread touches only the two names.

#include <atomic>
#include <string>
#include <thread>

#include <fcntl.h>
#include <stdio.h>

class NameSwapper {
public:
    NameSwapper(std::string first, std::string second) : first_(std::move(first)), second_(std::move(second)) {}
    ~NameSwapper() { Stop(); }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    // Returns once the thread swaps: what the test does next meets it at work.
    void Start()
    {
        Stop();
        stop_ = false;
        const long before = swaps_;
        failed_ = false;
        thread_ = std::thread([this] {
            while (!stop_)
                if (Swap())
                    ++swaps_;
                else
                    failed_ = true;
        });
        // (Names that cannot be exchanged are no wait: Swaps stays at what it was.)
        while (swaps_ < before + 2 && !failed_) std::this_thread::yield();
    }
    // Waits for the thread; an odd number of swaps is undone.
    void Stop()
    {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        if (swaps_ % 2 != 0 && Swap()) ++swaps_;
    }
    // Exchanges done since the object was made.
    long Swaps() const { return swaps_; }

private:
    bool Swap() { return ::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE) == 0; }

    std::string first_;
    std::string second_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};
