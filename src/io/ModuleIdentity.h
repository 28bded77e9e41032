#pragma once

// What a module's identification says: its kind (ModuleKind) and the firmware it needs,
// from the identification name and the version texts of the driver's information record,
// and the texts under which a module is shown. The module registry (IoMapping's
// CheckModulesOpen), the hardware setup dialogs and support reports call these.
//
// Plain functions of the record; the machine type comes from the general configuration.
// Any thread.

#include "driver/src/DriverRecords.h"

#include <string>

// "<identification name> #<MAC bytes 2..5 in hex>".
std::string GetModuleLabel(const ModuleInfoRecord& info);
// The identification name up to its first blank (the type word).
std::string GetModuleTypeText(const ModuleInfoRecord& info);
// "#<MAC bytes 2..5 in hex>".
std::string GetModuleIdText(const ModuleInfoRecord& info);
// The identification name of the record (it is zero-terminated only when shorter).
std::string GetModuleName(const ModuleInfoRecord& info);

// The version in a version text: what follows its last letter V ("Sw V1.35" -> "1.35"),
// the whole text when there is none. Versions compare as texts, character by character.
std::string VersionOf(const std::string& text);

// The kind of module the record names (ModuleKind): 0 for a name the type table lacks,
// 1 for firmware below the minimum, which goes to `minVersion`.
int IdentifyModule(const ModuleInfoRecord& info, std::string& minVersion);
int GetModuleKind(const ModuleInfoRecord& info);
// A Lonvek2 with software 1.42 or newer.
bool IsNewLonvek2Firmware(const ModuleInfoRecord& info);
// Kinds 2, 3, 4, 7 and 8.
bool IsAxisController(const ModuleInfoRecord& info);
bool IsAxisControllerKind(int kind);
// Kinds above 8.
bool IsExtensionModule(const ModuleInfoRecord& info);
