/*
 * Extrapolates the total time linearly from the work done so far, and formats time spans for
 * display. Update compares whole seconds since construction with the last second it answered for,
 * which limits how often it yields a value.
 */
#include "runctl/ProgressEstimate.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int64_t MsPerSecond = 1000;

std::string TwoDigits(int64_t value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(value));
    return buffer;
}

} // namespace

int64_t ProgressEstimate::SteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The start is read through the member because the parameter has been moved from; clock_ is
// declared first and so is initialized first.
ProgressEstimate::ProgressEstimate(Clock clock) : clock_(std::move(clock)), startSecond_(clock_()) {}

bool ProgressEstimate::Update(int64_t position, int64_t& remainingMs)
{
    // Guards the division below, and leaves the current second unused for a later valid position.
    if (position <= 0) return false;
    const int64_t elapsedSeconds = clock_() - startSecond_;
    if (elapsedSeconds <= lastShownSecond_) return false;
    lastShownSecond_ = elapsedSeconds;
    const int64_t elapsedMs = elapsedSeconds * MsPerSecond;
    // 128 bits: a range of two billion lines times days of milliseconds still fits.
    const __int128 total = static_cast<__int128>(range_) * elapsedMs / position;
    // Example: range 1000, position 250 after 10 s gives a total of 40000 ms, so 30000 ms remain.
    const __int128 remaining = total - elapsedMs;
    remainingMs = remaining > 0 ? static_cast<int64_t>(remaining) : 0;
    return true;
}

std::string FormatTimeSpan(const std::string& pattern, int64_t milliseconds)
{
    // Example: 3725000 ms is 3725 s, shown as 01, 02 and 05.
    const int64_t seconds = milliseconds > 0 ? milliseconds / MsPerSecond : 0;
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            text += c;
            continue;
        }
        switch (pattern[++i]) {
        case 'H': text += TwoDigits(seconds / 3600); break;
        case 'M': text += TwoDigits(seconds / 60 % 60); break;
        case 'S': text += TwoDigits(seconds % 60); break;
        case '%': text += '%'; break;
        default:
            text += '%';
            text += pattern[i];
        }
    }
    return text;
}
