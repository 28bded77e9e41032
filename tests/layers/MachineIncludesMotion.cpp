// The machine model reaching up into the motion layer above it.
#include "machine/MachineState.h"
#include "motion/Simulation.h"
