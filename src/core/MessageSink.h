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

// A text of an NC program (its PRINT output, the echo of its failing line): added to
// TheMessageList as it is, and written to the log with the log's time stamp and the mark
// "Program: " (whatever the log filter), so that no text of a program stands in the log
// like one of the system's own lines. Any thread.
void PrintProgramText(const std::string& text);
