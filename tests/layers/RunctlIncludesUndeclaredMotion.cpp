// Run control uses the simulated machine without naming it under DEPS.
#include "runctl/TextControl.h"
#include "motion/Simulation.h"
