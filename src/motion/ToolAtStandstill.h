#pragma once

// A torch, a beam or a jet burns where it stands: on a laser, plasma or water-jet machine
// the tool of a cut may stay on at a standstill that the operator ends (a feed hold, M0 or
// M1, a question) only as long as the cut's pierce delay (the tool's, #926). Then both
// machines, the real and the simulated one, put it out and keep the run held or waiting;
// going on lights it again where the tool stands, through the resume macro (the laser's
// beam before the motion goes on, the plasma torch by its probe and pierce) and the run
// goes on from there. These are the rules they share.
//
// Any thread: reads the general configuration only.

#include <cstdint>
#include <string>

class MachineState;

// The cut's pierce delay, in seconds (the tool's, written with the tool).
constexpr int PierceDelayVariable = 926;

// The pierce delay of the cut `view` holds, in whole milliseconds (0 without a view).
std::int64_t PierceDelayMs(MachineState* view);

// The configured machine burns where its tool stands (laser, plasma, water-jet).
bool ToolBurnsWhereItStands();
// What the operator is told when the machine put the tool out: in a feed hold (`hold`), or
// while the program waited (M0, M1, a question). Translated; it names the machine's tool
// (the beam, the torch, the jet), never an arc.
std::string ToolOutText(bool hold);
