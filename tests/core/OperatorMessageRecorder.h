#pragma once

#include "core/OperatorMessage.h"

#include <mutex>
#include <thread>
#include <vector>

// Records the operator messages shown while it lives, with the thread that raised them.
class OperatorMessageRecorder {
public:
    struct Entry {
        OperatorMessage message;
        std::thread::id thread;
    };

    OperatorMessageRecorder() { previous_ = SetOperatorMessageSink(&Record); }
    ~OperatorMessageRecorder()
    {
        SetOperatorMessageSink(previous_);
        std::lock_guard lock(Mutex());
        Entries().clear();
    }
    OperatorMessageRecorder(const OperatorMessageRecorder&) = delete;
    OperatorMessageRecorder& operator=(const OperatorMessageRecorder&) = delete;

    std::vector<Entry> Taken() const
    {
        std::lock_guard lock(Mutex());
        return Entries();
    }

private:
    static void Record(const OperatorMessage& message)
    {
        std::lock_guard lock(Mutex());
        Entries().push_back({message, std::this_thread::get_id()});
    }
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Entry>& Entries()
    {
        static std::vector<Entry> e;
        return e;
    }
    OperatorMessageSink previous_;
};
