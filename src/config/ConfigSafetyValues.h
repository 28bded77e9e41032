#pragma once

// The values of the machine configuration's "Safety" page: what a program stop does, the
// homing warnings, the safety door, the safety circuit, the servo enable, the holding
// brake and the soft limits. "SafeZLevel" and "RunFromRapid" belong to the machine
// configuration (MachineConfig), the others to the general configuration.
//
// The radio groups stand for the stored numbers: a number that no button stands for
// shows the group's first button and is stored as that button's number (0), except
// "HomeAfterStop", whose every value above 1 shows and stores "always". A plain value
// type; the configuration dialog fills its controls from it.

#include "config/ChoiceValue.h"

#include <optional>

class GeneralConfig;
class MachineConfig;

class ConfigSafetyValues {
public:
    // The homing radio buttons ("WarnHomeMode").
    enum WarnHome { WarnAtPowerUp = 0, WarnWhenUnclear = 1, WarnNever = 2 };
    // The door radio buttons ("SafetyDoorMode").
    enum Door { NoDoor = 0, DoorFeedHold = 1, DoorStop = 2, DoorStopSlowJog = 3 };
    // The speed "Stop Program/Motion, but allow slow Jogging" gives an empty field or one
    // of 0 or less.
    static constexpr double DefaultReducedSpeed = 1000.0;

    // A stop lifts to the safety level: an emptied field must not make it the work's zero.
    static constexpr FieldRange SafeZRange{-999.999, 999.999, EmptyField::MustBeGiven};
    // The slow jog speed: 0 is no speed to jog at (choosing the door mode puts the default
    // into an empty field); the field counts only in that mode, where it is enabled.
    static constexpr FieldRange ReducedSpeedRange{0, 2000, EmptyField::MustBeGiven};
    static constexpr FieldRange BrakeDelayRange{0, 2};

    bool spindleOff = false;
    bool coolantOff = false;
    bool retractZ = false;
    double safeZLevel = 0;  // mm
    bool saveZReset = false;
    bool runFromRapid = false;
    int warnHome = WarnAtPowerUp;
    // "New Homing after E-stop required", and its choice "always when E-stop has been
    // triggered" (otherwise "only if E-stop has been triggered while moving").
    bool homeAfterStop = false;
    bool homeAfterStopAlways = false;
    int door = NoDoor;
    double reducedSpeed = 0; // mm/min
    bool redundantCircuit = false;
    bool enablePermanent = false;
    double brakeDelay = 0;  // s
    bool enforceSoftLimits = false;

    void Load(const GeneralConfig& general, const MachineConfig& machine);
    void Store(GeneralConfig& general, MachineConfig& machine) const;

    // "reduce Speed to" is editable only with slow jogging at the door.
    bool IsReducedSpeedEnabled() const { return door == DoorStopSlowJog; }
    // When slow jogging is chosen with the field showing `shown`: the speed to put into
    // the field, or nothing when it keeps its value.
    static std::optional<double> SlowJogSpeed(double shown);
};
