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
// empty function removes it, on the GUI thread, and runs there what was handed over and
// has not run yet.
void SetGuiThreadPoster(std::function<void(std::function<void()>)> poster);

// Whether GUI-thread work may run here and now: on the GUI thread, or with no hand-over
// installed.
bool MayRunGuiWorkHere();

// Runs `work` now where MayRunGuiWorkHere says so, else hands it to the GUI thread, which
// runs it soon after; answers whether it ran now. Work handed over waits in a queue of its
// own; the poster only asks the GUI thread to run that queue.
bool RunOnGuiThread(std::function<void()> work);

// Runs, on the GUI thread, what was handed over and has not run yet, in the order it was
// asked for; nothing elsewhere. The close calls it before its own saves: the event loop may
// have ended before it got to the work (a session that ends), and a save handed over by a
// machine's worker (a tool's use time) would be lost.
void RunHandedOverWork();
