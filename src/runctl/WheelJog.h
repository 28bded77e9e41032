#pragma once

// The speed and step of a handwheel jog, from the machine configuration's four wheel sets
// (linear or rotary axis, wheel mode 0 or 1): a set names a position in the jog speed or
// step list, or (position negative) gives the value itself. Used by the main window for
// the pendants' axis events and by the pendants' decoders, on the GUI thread and on a
// pendant's reader thread: it reads only the configuration, whose fields are atomic, and
// builds its own copy of the jog lists.

class JogSettings;
class MachineConfig;

// The jog speed and step lists of the configuration's jog tables.
void LoadJogTables(JogSettings& jog, const MachineConfig& config);

// For logical axis `axis` with the axis id `axisId` (rotary ids use the rotary sets) in
// wheel mode `mode`: false for a mode other than 0 or 1 (step and speed unchanged);
// otherwise the step (length units, divided by 4 with "WheelPitch4Steps") and the speed
// (units per second; a speed of 0, the rapid position included, is the axis' highest
// velocity) and true.
bool ConfigWheelJog(const MachineConfig& config, int axis, int axisId, int mode, double& step, double& speed);
