#pragma once

// The parameter files at start-up: the predefined sets the program ships, installed in the
// parameter folder on a first start, the operator's choice among them, and the parse of
// the table files into the live objects.
//
// GUI thread, during the start-up, before the main window exists.

#include <string>
#include <vector>

class ParameterImport;

// Copies the shipped sets (the resources' "defaults") into the parameter folder's
// "defaults", keeping what stands there; what could not be copied is logged.
void InstallShippedParameterSets();

// The first start's choice: the operator picks one of the predefined sets of the
// parameter folder's "defaults" ("Predefined parameters"), which is imported with every
// part into `import`, whose package path then names it. False when the operator continued
// without a set or the import failed (what failed is logged and in the import's
// problems).
bool ChooseDefaultParameters(ParameterImport& import);

// What the message list says after a first start without a set, a line each: how to
// load one later.
std::vector<std::string> NoParameterSetNotice();

// Parses the table files into the live objects, in the start-up's order: the persistent
// variables, axes and motion, the motor-to-axis assignment, the lead-screw maps, the work
// offsets, the tool table, the modal state of the "Real" view, the GUI settings, the
// Modbus table and the logic array. Returns the notices of what was read but cannot work
// (MachineConfig::LoadAxes).
std::vector<std::string> ParseParameterFiles();
