// Run control uses the machine model without naming it under DEPS.
#include "runctl/TextControl.h"
#include "machine/MachineState.h"
