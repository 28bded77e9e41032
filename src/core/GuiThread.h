#pragma once

// Work that belongs to the GUI thread, asked for on another one. The parameter files and
// the configuration objects behind them are the GUI thread's (a parameter file takes no
// lock); a machine's worker thread that must change one hands the change over here. The
// GUI installs the hand-over at start (its event queue); without one (engine tools and
// tests) work asked for runs at once, on the thread that asks.
//
// Any thread.

#include <functional>

// Installs the hand-over; the thread that installs it is the GUI thread from then on. An
// empty function removes it.
void SetGuiThreadPoster(std::function<void(std::function<void()>)> poster);

// Whether GUI-thread work may run here and now: on the GUI thread, or with no hand-over
// installed.
bool MayRunGuiWorkHere();

// Runs `work` now where MayRunGuiWorkHere says so, else hands it to the GUI thread, which
// runs it soon after; answers whether it ran now.
bool RunOnGuiThread(std::function<void()> work);
