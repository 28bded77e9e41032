#pragma once

// For GUI tests: runs the toolkit's main loop sources (the X events, the timers, the
// idle work) by hand until a condition holds, also where the toolkit's own yield refuses
// to run (inside another yield: a test that pumps with wxYield and meets a modal box
// there). It is how a modal loop runs: a box that stands for a while lets timers and
// paints go on. GUI thread only.

#include <chrono>
#include <functional>

// True when `done` held within `limit`.
bool PumpToolkitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Processes what is pending now, through the toolkit's yield where it may, else by hand.
void PumpToolkitPending();

// Whether input the X server has sent the program still waits to be taken: after a round
// trip to the server (so that the presses a test has sent are there by now), the events
// queued and not yet read. A press that has not reached its window with nothing pending
// went elsewhere; with something pending it may still come.
bool ToolkitInputPending();
