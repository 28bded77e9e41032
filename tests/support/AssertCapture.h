#pragma once

#include <string>
#include <vector>

// Records the failed internal checks reported while it lives, instead of printing them.
// One at a time; safe to report into from any thread.
class AssertCapture {
public:
    struct Report {
        std::string function;
        std::string condition;
        std::string message;
    };

    AssertCapture();
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    std::vector<Report> Reports() const;
    size_t Count() const;
    void Clear();
};
