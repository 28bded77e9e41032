#pragma once

#include <atomic>
#include <string>

// Where operator messages go: the main window's message list. Engine code reaches the
// list through this interface, so it needs no GUI header.
class MessageSink {
public:
    // Adds one line (UTF-8); any thread. A text beginning with a form feed clears the list
    // instead and is not shown.
    virtual void AddLine(const std::string& text) = 0;
    // Empties the list; any thread.
    virtual void Clear() = 0;

protected:
    ~MessageSink() = default;
};

// The main window's message list: null until the main window has created it, and again
// once the main window is going away.
extern std::atomic<MessageSink*> TheMessageList;

// Writes the text unchanged as one line to the toolkit's log (information level, no log
// filter, no time stamp) and adds it to TheMessageList when that exists. Any thread.
void Print(const std::string& text);
