#pragma once

// The MDI window's memory of entered lines and how a typed line is prepared: the last 20
// lines, newest first, walked with the cursor keys (Up older, Down newer, then an empty
// field), and the upper-casing of a line. The MDI window (MdiDialog) owns one for its
// lifetime; nothing is saved. GUI thread only.

#include <deque>
#include <string>

class MdiHistory {
public:
    static constexpr std::size_t MaxEntries = 20;

    // A line was entered: it becomes the newest entry unless it equals the newest one;
    // the oldest beyond MaxEntries goes. The walk starts again from the newest.
    void Add(const std::string& line);
    // Up: the next older entry into `field`; false (field unchanged) when there is none.
    bool Older(std::string& field);
    // Down: the next newer entry into `field`, or an empty field after the newest.
    void Newer(std::string& field);

    const std::deque<std::string>& Entries() const { return entries_; }
    std::size_t GetIndex() const { return index_; }

private:
    std::deque<std::string> entries_;
    std::size_t index_ = 0;
};

// The line as the machine gets it: ASCII letters upper-cased, except inside double quotes
// (a file name such as CALL "probe.txt" or a text stays as typed; names are looked up
// without regard to case anyway).
std::string MdiUpperCase(const std::string& line);
