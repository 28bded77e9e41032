/*
 * Turns the text fields of a module's info record into a module kind and the lowest software
 * version accepted for it. IdentifyModule does the work: it sets a general minimum from the
 * hardware version, finds the name in a fixed table and lets the matching row adjust that minimum
 * for the configured machine type. The kind queries all go through it and keep no result, so a
 * changed machine type counts at the next call. The remaining functions format the name and
 * address bytes for display.
 */
#include "io/ModuleIdentity.h"

#include "core/GeneralConfig.h"
#include "io/IoModule.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The general minimum: hardware from this version on needs MinimumForNewHardware.
constexpr std::string_view NewHardware = "1.10";
// Versions are compared as text, character by character, so keep the form of one digit, a dot and
// two digits: "1.35" sorts below "1.40" because the digits line up.
constexpr std::string_view MinimumForNewHardware = "1.40";
constexpr std::string_view MinimumForOldHardware = "1.35";
constexpr std::string_view NewLonvek2Firmware = "1.42";

// Machine types that lower a row's minimum.
constexpr int MachineLaser = 1;
constexpr int MachineEngraver = 2;
constexpr int MachineKnife = 3;

// How a row of the type table sets the minimum software version.
enum class MinimumRule {
    General,        // the general minimum stays
    Fixed,          // the row's version
    Tarvik,         // 1.34 for lasers and voice-coil engravers, else 1.35
    Lonvek2Knife,   // 1.34 for knife cutters, else the general minimum
};

struct ModuleType {
    const char* name;
    int kind;
    MinimumRule rule;
    // A Fixed row must have a version, because it is assigned to a std::string, which must not be
    // given null.
    const char* version; // MinimumRule::Fixed
};

// Names must match in full, including case and the part after the space.
constexpr ModuleType ModuleTypes[] = {
    {"Tarvik Pembrock CNC-Technik", KindTarvik, MinimumRule::Tarvik, nullptr},
    {"Tarvik Marwendt", KindTarvik, MinimumRule::Tarvik, nullptr},
    {"Tarvik Talvesk-Electronics", KindTarvik, MinimumRule::Tarvik, nullptr},
    {"Tarvik+THC Talvesk-Electronics", KindTarvik, MinimumRule::Tarvik, nullptr},
    {"Tarvik+THC Marwendt", KindTarvik, MinimumRule::Tarvik, nullptr},
    {"Selmarin Talvesk-Electronics", KindSelmarin, MinimumRule::Fixed, "1.35"},
    {"Lonvek Marwendt", KindLonvek, MinimumRule::General, nullptr},
    {"Lonvek Talvesk-Electronics", KindLonvek, MinimumRule::General, nullptr},
    {"Lonvek2 Talvesk-Electronics", KindLonvek2, MinimumRule::General, nullptr},
    {"Lonvek2 Marwendt", KindLonvek2, MinimumRule::Lonvek2Knife, nullptr},
    {"Hamdrel Talvesk-Electronics", KindHamdrel, MinimumRule::General, nullptr},
    {"NetPexlo1 Talvesk-Electronics", KindPexlo, MinimumRule::Fixed, "1.34"},
    {"NetPexlo1 Marwendt", KindPexlo, MinimumRule::Fixed, "1.34"},
    {"NetZemt3 Talvesk-Electronics", KindZemt3, MinimumRule::Fixed, "1.34"},
    {"NetZemt3 Marwendt", KindZemt3, MinimumRule::Fixed, "1.34"},
    {"NetZemt4 Talvesk-Electronics", KindZemt4, MinimumRule::Fixed, "1.34"},
    {"NetZemt4 Marwendt", KindZemt4, MinimumRule::Fixed, "1.34"},
};

// The length is bounded by the field, so a field filled to its last byte without a terminating
// zero is still read correctly.
std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string MacHex(const ModuleInfoRecord& info)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", info.mac[2], info.mac[3], info.mac[4], info.mac[5]);
    return text;
}

} // namespace

std::string GetModuleName(const ModuleInfoRecord& info)
{
    return Text(info.name, sizeof info.name);
}

std::string GetModuleLabel(const ModuleInfoRecord& info)
{
    return GetModuleName(info) + " " + MacHex(info);
}

// The name up to its first space: "Tarvik+THC Marwendt" gives "Tarvik+THC". Without a space, find
// returns npos and substr keeps the whole name.
std::string GetModuleTypeText(const ModuleInfoRecord& info)
{
    const std::string name = GetModuleName(info);
    return name.substr(0, name.find(' '));
}

std::string GetModuleIdText(const ModuleInfoRecord& info)
{
    return MacHex(info);
}

// The text after the last 'V', so "HW V1.10" gives "1.10"; text without a 'V' is returned whole.
std::string VersionOf(const std::string& text)
{
    const size_t v = text.rfind('V');
    return v == std::string::npos ? text : text.substr(v + 1);
}

int IdentifyModule(const ModuleInfoRecord& info, std::string& minVersion)
{
    const std::string hardware = VersionOf(Text(info.hardware, sizeof info.hardware));
    const std::string software = VersionOf(Text(info.software, sizeof info.software));
    if (hardware >= NewHardware) {
        minVersion = MinimumForNewHardware;
        // Decided before the name lookup, so a row cannot relax it: hardware 1.10 with software
        // 1.36 is too old even for a row fixed at "1.34", and an unknown name is also reported as
        // too old here.
        if (software < minVersion) return KindFirmwareTooOld;
    } else {
        minVersion = MinimumForOldHardware;
    }
    const std::string name = GetModuleName(info);
    const int machineType = TheGeneralConfig.MachineType.Get();
    for (const ModuleType& type : ModuleTypes) {
        if (name != type.name) continue;
        switch (type.rule) {
        case MinimumRule::General: break;
        case MinimumRule::Fixed: minVersion = type.version; break;
        case MinimumRule::Tarvik:
            minVersion = machineType == MachineLaser || machineType == MachineEngraver ? "1.34" : "1.35";
            break;
        case MinimumRule::Lonvek2Knife:
            if (machineType == MachineKnife) minVersion = "1.34";
            break;
        }
        // An empty software version sorts below every minimum and so counts as too old.
        return software < minVersion ? KindFirmwareTooOld : type.kind;
    }
    // minVersion still holds the general minimum here.
    return KindUnrecognised;
}

int GetModuleKind(const ModuleInfoRecord& info)
{
    std::string minVersion;
    return IdentifyModule(info, minVersion);
}

bool IsNewLonvek2Firmware(const ModuleInfoRecord& info)
{
    // Firmware below its minimum yields KindFirmwareTooOld, so the version test is reached only
    // for an accepted module.
    return GetModuleKind(info) == KindLonvek2 &&
           VersionOf(Text(info.software, sizeof info.software)) >= NewLonvek2Firmware;
}

bool IsAxisControllerKind(int kind)
{
    return kind == KindTarvik || kind == KindLonvek || kind == KindHamdrel || kind == KindLonvek2 ||
           kind == KindSelmarin;
}

bool IsAxisController(const ModuleInfoRecord& info)
{
    return IsAxisControllerKind(GetModuleKind(info));
}

// Relies on the numeric order of the kinds: the value given to a new kind decides whether it
// counts as an extension, whereas IsAxisControllerKind needs it listed by name.
bool IsExtensionModule(const ModuleInfoRecord& info)
{
    return GetModuleKind(info) > KindSelmarin;
}
