/*
 * Records message lines in arrival order while installed as the global message sink; one mutex
 * guards the list, so lines can be added, cleared and read from different threads.
 */
#pragma once

#include "core/MessageSink.h"

#include <mutex>
#include <string>
#include <vector>

// Collects what the interpreter tells the operator while it lives.
class MessageCapture : public MessageSink {
public:
    MessageCapture() { TheMessageList = this; }
    // Leaves no sink installed, not the one before, so two captures must not overlap.
    ~MessageCapture() { TheMessageList = nullptr; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    void AddLine(const std::string& text) override
    {
        std::lock_guard guard(lock_);
        lines_.push_back(text);
    }
    void Clear() override
    {
        std::lock_guard guard(lock_);
        lines_.clear();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};
