#pragma once

// The step and speed of a handwheel jog, from the machine configuration's four handwheel
// sets (linear or rotary axis, wheel mode 0 or 1): each set names a jog-speed position
// and a jog-step position, or, where a position is negative, a value of its own. Used by
// the main window for the pendants' wheels and the handwheel module. Reads
// TheMachineConfig and TheAxisAssignment; any thread that may read them.

#include <functional>

// The jog speed (per second) of a position of the main window's jog-speed list.
using JogSpeedOfPosition = std::function<double(int position)>;

// False, both outputs unchanged, for a mode other than 0 or 1. Otherwise the speed of the
// set (0 taking the axis's maximum velocity) and its step (divided by 4 with
// WheelPitch4Steps).
bool ComputeWheelJogParameters(double& step, double& speed, int axis, int mode, const JogSpeedOfPosition& speedOf);
