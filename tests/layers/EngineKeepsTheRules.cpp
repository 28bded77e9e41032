// The motion layer with what it may use: its own headers, every layer below it and
// wxBase (zip streams, translation catalogs, the log).
#include "core/Logging.h"
#include "interpreter/GCodeParser.h"
#include "machine/MachineState.h"
#include "motion/Simulation.h"
#include "platform/Process.h"
#include "runctl/TextControl.h"

#include <wx/log.h>
#include <wx/translation.h>
#include <wx/zipstrm.h>
