#pragma once

// The line-splitting rules of the program text store, written as plainly as possible: a
// line ends at CR, at LF or at the pair CR LF, and text after the last line end is a last
// line. The reference that the store's tests and its fuzz target compare with.

#include <string>
#include <vector>

inline std::vector<std::string> ReferenceLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
