#pragma once

// The run-time counter: the current tool's use time in minutes, behind variable #929. The
// real machine starts it when its spindle starts (M3, M4) and stops it when the spindle
// stops (M5), on its worker thread; any thread reads it. While it runs it counts only when
// the active view's #928 (the tool's maximum life) is not 0.

#include <cstdint>

// The counter's value while stopped, in minutes.
void SetRunTimeBase(double minutes);
void StartRunTimer();
// Keeps the time counted so far as the new base.
void StopRunTimer();
// The base, plus the whole seconds since the start while the counter runs and counts.
double GetRunTime();

// Source of the counter's time: seconds since the epoch. Tests put a fixed clock in;
// nullptr restores the system clock. Returns the previous one.
using RunTimeClock = int64_t (*)();
RunTimeClock SetRunTimeClock(RunTimeClock clock);
