#pragma once

// For GUI tests: lets the toolkit process events until a condition holds.

#include "LateWake.h"

#include <wx/app.h>

#include <chrono>
#include <thread>

// Processes pending events until `pred` holds or the time runs out; true when it held.
template <typename Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WakeLate();
    return true;
}

// Processes the events that are pending now (paints, size changes, idle handlers).
inline void PumpPending()
{
    for (int i = 0; i < 3; ++i) wxTheApp->Yield(true);
}
