#pragma once

// The machine types, the axis configurations each offers and the gantry options (an axis
// driven by two motors) that the machine configuration offers. The tables are constant;
// their names are English and translated each time they are read, so they follow a change
// of language. Every lookup checks its indices and answers an invalid one with the default
// entry, 0 or an empty text.

#include "core/AxisIds.h"

#include <cstdint>
#include <string>

// Machine type numbers as stored in the general configuration.
enum MachineType : int {
    MachineTypeMilling = 0,
    MachineTypeLaser = 1,
    MachineTypeVoicecoil = 2,
    MachineTypeKnifeCutter = 3,
    MachineTypeFoamCutter = 4,
    MachineTypePlasma = 5,
    MachineTypeWaterjet = 6,
};

// Gantry option ids are masks of the doubled axes.
constexpr int GantryX = 1;
constexpr int GantryY = 2;
constexpr int GantryZ = 4;
constexpr int NumGantryOptions = 7;

// "none", "double X", "double Y", "double XY", "double Z", "double XZ", "double YZ",
// indexed by option id (untranslated).
extern const std::array<const char*, NumGantryOptions> GantryNames;

struct AxisConfigEntry {
    const char* name;             // English, translated on use
    MotorAxisIds motorAxisIds;    // per motor; 0 = no axis
    std::uint32_t gantryMask;     // bit n: gantry option n may be chosen
};

struct MachineTypeEntry {
    const char* name;    // English, translated on use
    int firstConfig;     // index of the type's first entry in the configuration table
    int numConfigs;
    // The index in this type's list that corresponds to index 0 of a type whose alignIndex
    // is 0: carries a choice across a change of machine type.
    int alignIndex;
};

int GetNumMachineTypes();
bool IsValidAxisConfig(int type, int index);
// 0 for an invalid type.
int GetNumAxisConfigs(int type);
// The default entry ("none", no axes, gantry option 0 only) when invalid.
const AxisConfigEntry& GetAxisConfigEntry(int type, int index);
// Translated; empty when invalid.
std::string GetMachineTypeName(int type);
std::string GetAxisConfigName(int type, int index);
// The configuration's motor ids (all 0 when invalid).
MotorAxisIds GetConfigMotorIds(int type, int index);
// Number of gantry options the configuration allows (1 when invalid).
int GetConfigAxisCount(int type, int index);
// Option id of the n-th allowed gantry option (from 0), or 0 when the configuration is
// invalid or n is out of range.
int GetConfigAxisId(int type, int index, int n);
// Translated name of that option; empty under the same conditions.
std::string GetConfigAxisName(int type, int index, int n);
// The index in `secondType` that corresponds to `index` in `firstType`; 0 when either type
// is invalid or the result is no valid index of the second type.
int MapAxisConfigIndex(int firstType, int secondType, int index);

// Gives each axis that the gantry option doubles (X, Y, Z) a second motor right behind
// its first one, moving the later ids up into the next free motor. False, with the list
// unchanged, when no motor is free for one of them.
bool AddGantrySlaves(MotorAxisIds& ids, int gantryOption);
