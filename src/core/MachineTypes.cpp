/*
 * Answers questions about machine types, their axis configurations and gantry options from
 * constant tables. Each row of TypeTable selects a run of rows in ConfigTable, and several types
 * share the same run. The lookups check their indices first, so an invalid one ends at
 * DefaultConfig, 0 or an empty text. AddGantrySlaves works apart from the tables, on a motor list
 * of the caller.
 */
#include "core/MachineTypes.h"

#include <wx/translation.h>

#include <bit>

namespace {

// Ids as they read in the tables.
constexpr int X = 1, Y = 2, Z = 3, A = 4, B = 5, C = 6, U = 7, V = 8;

// Bits 0 to 6, one for each of the seven gantry options.
constexpr std::uint32_t EveryOption = 0x7F;
// Options 0 to 2: none, double X and double Y.
constexpr std::uint32_t FirstThree = 0x7;
constexpr std::uint32_t NoOption = 0x1;

// TypeTable refers to these rows by position, so inserting or removing one shifts the firstConfig
// of the types behind it. Motors not listed get id 0.
const AxisConfigEntry ConfigTable[] = {
    // Milling machine: 0..6
    {"3 Axis XYZ", {X, Y, Z}, EveryOption},
    {"4 Axis XYZA", {X, Y, Z, A}, EveryOption},
    {"4 Axis XYZB", {X, Y, Z, B}, EveryOption},
    {"4 Axis XYZC", {X, Y, Z, C}, EveryOption},
    {"5 Axis XYZAB", {X, Y, Z, A, B}, EveryOption},
    {"5 Axis XYZBC", {X, Y, Z, B, C}, EveryOption},
    {"Custom", {}, EveryOption},
    // Laser engraver, also voice-coil engraver, plasma and waterjet cutter: 7..9
    {"2 Axis XY", {X, Y}, FirstThree},
    {"3 Axis XYZ", {X, Y, Z}, EveryOption},
    {"Custom", {}, EveryOption},
    // Knife cutter: 10..12
    {"3 Axis XYC", {X, Y, C}, FirstThree},
    {"4 Axis XYZC", {X, Y, Z, C}, EveryOption},
    {"Custom", {}, EveryOption},
    // Foam cutter: 13..14
    {"4 Axis XYUV", {X, Y, U, V}, NoOption},
    {"Custom", {}, EveryOption},
};

const MachineTypeEntry TypeTable[] = {
    {"Milling Machine", 0, 7, 0},
    {"Laser engraver", 7, 3, 1},
    {"Voicecoil engraver", 7, 3, 0},
    {"Knife cutter", 10, 3, 1},
    {"Foam cutter", 13, 2, 1},
    {"Plasma cutter", 7, 3, 1},
    {"Waterjet cutter", 7, 3, 1},
};

const AxisConfigEntry DefaultConfig = {"none", {}, NoOption};

constexpr int NumTypes = static_cast<int>(std::size(TypeTable));

bool IsValidType(int type)
{
    return type >= 0 && type < NumTypes;
}

std::string Translated(const char* english)
{
    return wxGetTranslation(wxString::FromUTF8(english)).utf8_string();
}

} // namespace

const std::array<const char*, NumGantryOptions> GantryNames = {
    "none", "double X", "double Y", "double XY", "double Z", "double XZ", "double YZ"};

int GetNumMachineTypes()
{
    return NumTypes;
}

bool IsValidAxisConfig(int type, int index)
{
    return IsValidType(type) && index >= 0 && index < TypeTable[type].numConfigs;
}

int GetNumAxisConfigs(int type)
{
    return IsValidType(type) ? TypeTable[type].numConfigs : 0;
}

const AxisConfigEntry& GetAxisConfigEntry(int type, int index)
{
    if (!IsValidAxisConfig(type, index)) return DefaultConfig;
    return ConfigTable[TypeTable[type].firstConfig + index];
}

std::string GetMachineTypeName(int type)
{
    return IsValidType(type) ? Translated(TypeTable[type].name) : std::string();
}

std::string GetAxisConfigName(int type, int index)
{
    return IsValidAxisConfig(type, index) ? Translated(GetAxisConfigEntry(type, index).name) : std::string();
}

MotorAxisIds GetConfigMotorIds(int type, int index)
{
    return GetAxisConfigEntry(type, index).motorAxisIds;
}

int GetConfigAxisCount(int type, int index)
{
    return std::popcount(GetAxisConfigEntry(type, index).gantryMask);
}

int GetConfigAxisId(int type, int index, int n)
{
    if (!IsValidAxisConfig(type, index) || n < 0) return 0;
    // FindNthBit counts from 1, hence n + 1. With the mask 0x7, n = 2 gives option 2, "double Y".
    const int option = FindNthBit(GetAxisConfigEntry(type, index).gantryMask, n + 1);
    return option < 0 ? 0 : option;
}

std::string GetConfigAxisName(int type, int index, int n)
{
    // The upper bound is checked here because GetConfigAxisId answers 0 for an n out of range,
    // which would read as "none".
    if (!IsValidAxisConfig(type, index) || n < 0 || n >= GetConfigAxisCount(type, index)) return {};
    return Translated(GantryNames[GetConfigAxisId(type, index, n)]);
}

int MapAxisConfigIndex(int firstType, int secondType, int index)
{
    if (!IsValidType(firstType) || !IsValidType(secondType)) return 0;
    // Milling index 0 becomes laser index 0 + 1 - 0 = 1, "3 Axis XYZ" in both lists. Milling index
    // 4 becomes 5, which the laser list lacks, so the result is 0.
    const int mapped = index + TypeTable[secondType].alignIndex - TypeTable[firstType].alignIndex;
    return IsValidAxisConfig(secondType, mapped) ? mapped : 0;
}

bool AddGantrySlaves(MotorAxisIds& ids, int gantryOption)
{
    const MotorAxisIds original = ids;
    for (int h = X; h <= Z; ++h) {
        // Ids start at 1 and mask bits at 0: X tests 1, Y tests 2 and Z tests 4.
        if (!(gantryOption & (1 << (h - 1)))) continue;
        int first = -1;
        for (int j = 0; j < NumMotors - 1 && first < 0; ++j)
            if (ids[j] == h) first = j;
        if (first < 0) continue;  // no motor carries this axis: nothing to double
        int freeMotor = -1;
        for (int k = first + 1; k < NumMotors && freeMotor < 0; ++k)
            if (ids[k] == 0) freeMotor = k;
        if (freeMotor < 0) {
            // Also takes back axes doubled in earlier passes, so the caller gets either the full
            // option or its old list.
            ids = original;
            return false;
        }
        // Runs downwards so that no id is overwritten before it has moved. Doubling Y in 1 2 3 0
        // moves the 3 into the free place and gives 1 2 2 3.
        for (int k = freeMotor; k > first + 1; --k)
            ids[k] = ids[k - 1];
        ids[first + 1] = h;
    }
    return true;
}
