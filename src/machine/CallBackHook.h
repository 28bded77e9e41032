#pragma once

#include <cstdint>

// What a long-running interpreter reports its progress to: the back end it runs on (which
// takes pending commands meanwhile) or the progress dialog of a tool-path rebuild. Poll may
// abort the caller by throwing Error_t -100 (user break).
class CallBackHook {
public:
    virtual ~CallBackHook() = default;

    // `line`: the caller's current program line. Returns the hook's flags word.
    virtual std::int32_t Poll(std::int32_t line) = 0;
};
