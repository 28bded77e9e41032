#pragma once

// The standard signals (numbers 1..99): the vocabulary by which the system names machine
// inputs and outputs (the safety logic asks for input 1, the spindle drives outputs 3 and
// 4, homing reads inputs 30..38). Their names are stored in English and translated only
// when shown; the per-motor inputs show the axis the motor drives. User signals (100 and
// up) show the name the operator gave them.
//
// Pure functions over constant tables and the given axis assignment; any thread (the
// signal itself is read under the mapping tables' lock by the caller).

#include "io/Signal.h"

#include <string>
#include <vector>

class AxisAssignment;

// The emergency-stop input: the safety logic reads it, and on a connector module only
// the module's own e-stop pin may drive it.
constexpr int EmergencyStopInput = 1;

// One standard signal as the mapping tables create it: its number, English name, and
// default invert flag (inputs) or safety level (outputs).
struct StandardSignal {
    int number;
    std::string name;
    int defaultFlag;
};

// Every standard input and output signal but the handwheel's, in number order.
const std::vector<StandardSignal>& StandardInputSignals();
const std::vector<StandardSignal>& StandardOutputSignals();

// The operator's name of an input signal in the current language. The per-motor inputs
// (10..48 with a last digit up to 8) name the axis of their motor in `axes` (the
// machine's current assignment when null), with "(m)"/"(s)" on a doubled axis; inputs
// 72..77 name their jog key.
std::string GetInputSignalName(const Signal& signal, const AxisAssignment* axes);
// The operator's name of an output signal; 61..66 are the handwheel's axis LEDs.
std::string GetOutputSignalName(const Signal& signal);

// Inputs whose assignment dialog shows a hint on signal latency: the probes (4, 9) and
// the home switches (30..38).
bool NeedsLatencyHint(int number);
