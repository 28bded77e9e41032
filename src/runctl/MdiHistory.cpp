/*
 * Steps through the entered lines with a single index that counts how far back the walk has gone,
 * so the line on show is entry index_ - 1.
 */
#include "runctl/MdiHistory.h"

void MdiHistory::Add(const std::string& line)
{
    if (entries_.empty() || entries_.front() != line) {
        entries_.push_front(line);
        if (entries_.size() > MaxEntries) entries_.pop_back();
    }
    index_ = 0;
}

bool MdiHistory::Older(std::string& field)
{
    if (index_ >= entries_.size()) return false;
    field = entries_[index_++];
    return true;
}

void MdiHistory::Newer(std::string& field)
{
    if (index_ < 2) {
        index_ = 0;
        field.clear();
        return;
    }
    // After two Older calls index_ is 2 and entry 1 shows; this makes it 1 and shows entry 0.
    --index_;
    field = entries_[index_ - 1];
}

std::string MdiUpperCase(const std::string& line)
{
    std::string out = line;
    bool quoted = false;
    for (char& c : out) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
