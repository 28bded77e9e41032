#pragma once

// What a module emulator is: its kind (the identification text and firmware versions a
// module of that kind reports), its address, its axes with their limit and home switches,
// its e-stop input, the Modbus device behind it and the faults it injects on request.
// Built by the tests and by the emulator program's command line before the emulator is
// made; a plain value.

#include "driver/src/MacAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The module families the controller knows, each with the name a module of its kind
// reports.
enum class EmulatedKind {
    Tarvik,    // axis controller, six axes
    TarvikThc, // the same with torch height control
    Selmarin,  // axis controller, one connector
    Lonvek,    // Ethernet axis controller
    Lonvek2,   // its successor, six axes, Modbus
    Hamdrel,   // multi-axis controller
    Pexlo,     // input/output extension
    Zemt3,     // handwheel module
    Zemt4,     // handset module
};

struct KindIdentity {
    EmulatedKind kind;
    const char* key;      // the command line's name ("tarvik", "lonvek2", ...)
    const char* name;     // identification name
    const char* hardware; // hardware text
    const char* software; // software text
    int axes;             // step counters reported
    int estopInput;       // input bit of the e-stop, -1 for none
    bool handwheel;       // reports the handwheel words instead of counters
};

// The identity of a kind; FindKind by its key (false when unknown).
const KindIdentity& IdentityOf(EmulatedKind kind);
bool FindKind(const std::string& key, EmulatedKind& kind);
// The keys of all kinds, separated by ", ".
std::string KindKeys();

// A switch on an axis: active while the axis counter is at or above (activeAbove) or at or
// below the position. An active switch flips its input bit against the input's resting
// level (EmulatorConfig::restingInputs), so a normally closed switch is a resting level 1.
struct AxisSwitch {
    int axis = 0;
    int32_t positionSteps = 0;
    bool activeAbove = true;
    int inputBit = 0; // 0..23
};

// Faults the emulator puts on its frames on request (rates are probabilities 0..1 per
// frame; each direction can be switched on its own).
struct FaultSettings {
    double dropRate = 0.0;
    double duplicateRate = 0.0;
    double reorderRate = 0.0;  // held back and sent after the next frame
    int64_t delayUs = 0;       // every frame delayed by this
    int64_t jitterUs = 0;      // plus up to this much at random (may reorder too)
    uint32_t seed = 1;
    bool inbound = true;       // frames arriving at the module
    bool outbound = true;      // frames the module sends

    bool Any() const { return dropRate > 0 || duplicateRate > 0 || reorderRate > 0 || delayUs > 0 || jitterUs > 0; }
};

// A Modbus TCP slave to which the module forwards its Modbus requests.
struct ModbusTcpTarget {
    std::string host;
    int port = 502;
    int timeoutMs = 500;
};

struct EmulatorConfig {
    EmulatedKind kind = EmulatedKind::Tarvik;
    MacAddress mac{{0x02, 0xC2, 0x4D, 0x0A, 0x00, 0x01}};
    // Identification texts; empty takes the kind's.
    std::string name;
    std::string hardware;
    std::string software;
    int axes = -1;        // step counters reported; -1 takes the kind's
    int estopInput = -2;  // -2 takes the kind's; -1 none
    bool estopActiveHigh = true;
    uint32_t restingInputs = 0; // input levels with no switch active (24 bits)
    std::vector<AxisSwitch> switches;
    int bufferCapacity = 512;
    // The module refuses every firmware image: its update reports never show acceptance.
    bool rejectFirmware = false;
    std::optional<ModbusTcpTarget> modbusTcp;
    FaultSettings faults;
    // Torch height control: the arc voltage the emulated torch reads, volts at the surface
    // and volts per step of height above it.
    int32_t thcSurfaceSteps = 0;
    double thcVoltsAtSurface = 2.0;
    double thcVoltsPerStep = 0.001;

    // The values in effect (the kind's where a field is left open).
    std::string EffectiveName() const;
    std::string EffectiveHardware() const;
    std::string EffectiveSoftware() const;
    int EffectiveAxes() const;
    int EffectiveEstopInput() const;
};
