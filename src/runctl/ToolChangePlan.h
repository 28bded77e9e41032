#pragma once

// What a tool change from the main screen does, decided before anything changes: the
// tool change dialog's mode and "measure Length" box and whether the tool changer's state
// is known (#940) give the command lines to run, whether the changer state becomes known
// and whether the change is refused. The main window's tool-change command asks it first
// and writes the tool number, the variables and the variable file only for a change that
// is not refused. No state; any thread.
//
// The tool a machine state holds before the change is kept (HeldTool) and put back when
// the change does not go through after all: its command lines refused, failed or
// stopped. The window calls these on the GUI thread with the active view.

#include "runctl/CommandLines.h"

#include <string>
#include <vector>

// The dialog's mode choice, in the order of its entries.
enum class ToolChangeMode { Manual = 0, Automatic = 1, NumberOnly = 2 };

// The variable that says whether the tool changer's state is known (0 = undefined).
inline constexpr int ToolChangerKnownVar = CommandLines::ToolChangerStateVar;

struct ToolChangePlan {
    // The automatic change with an undefined changer state: nothing changes, the operator
    // is told (ToolChangerUndefinedMessage).
    bool refused = false;
    // The change runs as a number-only change (RunToolChange), then the changer state is
    // known (#940 := 1).
    bool numberOnly = false;
    // Command lines to run one after the other as manual actions ("M66", "M6", "G79").
    std::vector<std::string> commands;
};

inline constexpr const char* ToolChangerUndefinedMessage =
    "The state of the tool changer is undefined.\nPlease verify that all tools are in their correct\nplace and the "
    "displayed current tool number matches\nthe tool in the spindle. If necessary, perform a\nmanual toolchange or "
    "'change number only', first.";

ToolChangePlan PlanToolChange(ToolChangeMode mode, bool measureLength, bool changerKnown);

class MachineState;

// The tool of a machine state (number, place, length) with its T and P letters.
struct HeldTool {
    int number = 0;
    int place = 0;
    double length = 0.0;
    double letterT = 0.0;
    double letterP = 0.0;
};

HeldTool TakeHeldTool(MachineState& state);
// The state holds the tool again, and its #920, #921 and #925 (and the variable file)
// say so.
void PutBackHeldTool(MachineState& state, const HeldTool& tool);
