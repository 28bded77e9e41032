#pragma once

#include "core/MessageSink.h"
#include "core/OperatorMessage.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// While it lives, records what reaches the operator: the message boxes (installed from the
// constructing thread, as the GUI does) and the lines of the operator message list, each
// with the thread that raised it.
class OperatorMessageRecorder : private MessageSink {
public:
    struct Entry {
        bool box;          // a message box, else a line of the message list
        std::string caption; // empty for a list line
        std::string text;
        bool fatal;
        std::thread::id thread;
    };

    OperatorMessageRecorder()
    {
        previousBox_ = SetOperatorMessageBox(&RecordBox);
        previousList_ = TheMessageList.exchange(this);
    }
    ~OperatorMessageRecorder()
    {
        TheMessageList.store(previousList_);
        SetOperatorMessageBox(previousBox_);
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
    static void RecordBox(const OperatorMessage& m)
    {
        std::lock_guard lock(Mutex());
        Entries().push_back({true, m.caption, m.text, m.fatal, std::this_thread::get_id()});
    }
    void AddLine(const std::string& text) override
    {
        std::lock_guard lock(Mutex());
        Entries().push_back({false, "", text, false, std::this_thread::get_id()});
    }
    void Clear() override {}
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
    OperatorMessageBox previousBox_;
    MessageSink* previousList_;
};
