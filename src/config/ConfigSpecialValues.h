#pragma once

// The values of the machine configuration's "Special" page: drum engraving (a linear
// axis projected onto a turning axis), the laser's power bias, the foam cutter's wire,
// the plasma cutter's torch-height control and the tangential knife. The drum axis, its
// position and its automatic calculation belong to the machine configuration
// (MachineConfig), the others to the general configuration.
//
// Which groups the operator can edit follows the machine type (SpecialControlStates); a
// group that is off keeps its values, and a save stores them as shown. A plain value type;
// the configuration dialog fills its controls from it.

#include "config/ChoiceValue.h"

#include <array>

class GeneralConfig;
class MachineConfig;

// The drum radio buttons and the "DrumAxis" each stands for.
enum class DrumProjection {
    None = -1,  // "No turning Axis"
    YOntoA = 0, // "Y-axis is projected onto A-axis"
    XOntoB = 1, // "X-axis is projected onto B-axis"
};

// Which of the page's controls are enabled for a machine type (the dialog's machine-type
// choice), the drum projection selected and the state of "use min/max Voltage instead of
// ArcGood signal".
struct SpecialControlStates {
    bool drum = false;       // diameter, the radio buttons, "Z-position of A-axis", the offset box
    bool drumPosX = false;   // "X-position of B-axis"
    bool drumPosY = false;   // "Y-position of A-axis"
    bool laser = false;      // "Laser power bias level"
    bool wire = false;       // "Wire length"
    bool thc = false;        // divider, gain, the min/max box, deadband, Z jog speed, auto mode
    bool thcLimits = false;  // "THC min. Voltage", "THC max. Voltage"
    bool knife = false;      // the two angles and the pierce mode

    bool operator==(const SpecialControlStates&) const = default;
};

SpecialControlStates GetSpecialControlStates(int machineType, DrumProjection drum, bool thcUseLimits);

class ConfigSpecialValues {
public:
    static constexpr std::array<const char*, 3> ThcAutoEntries{"manually", "first cut", "always"};
    static constexpr std::array<const char*, 2> PierceEntries{"automatic (2D only)", "custom control (3D)"};
    static constexpr FieldRange RotDiameterRange{1, 2000};
    static constexpr FieldRange DrumPosRange{-9999.999, 9999.999};
    static constexpr FieldRange LaserBiasRange{0, 100};
    static constexpr FieldRange WireLengthRange{1, 100000};
    static constexpr FieldRange ThcDividerRange{1, 100};
    static constexpr FieldRange ThcGainRange{1, 100};
    static constexpr FieldRange ThcVoltRange{0, 300};
    static constexpr FieldRange ThcDeadbandRange{0, 10};
    static constexpr FieldRange ThcJogSpeedRange{1, 100};
    static constexpr FieldRange KnifeAngleRange{0, 180};

    double rotDiameter = 0;  // "DefaultRotDia", mm
    DrumProjection drum = DrumProjection::None;
    double drumPosX = 0;     // mm
    double drumPosY = 0;
    double drumPosZ = 0;
    bool autoDrumPos = false;
    double laserBias = 0;    // %
    double wireLength = 0;   // "FoamWireLen", mm
    double thcDivider = 0;   // n of 1/n
    double thcGain = 0;      // mm/Vs
    bool thcUseLimits = false;
    double thcMinVolt = 0;
    double thcMaxVolt = 0;
    double thcDeadband = 0;
    double thcJogSpeed = 0;  // mm/s
    ChoiceValue thcAutoMode;
    double tanStopAngle = 0; // degrees
    double tanSkipAngle = 0;
    bool pierceCustom = false; // "TangentialMode"

    // "DrumAxis" 0 and 1 select their projection, any other value none.
    void Load(const GeneralConfig& general, const MachineConfig& machine);
    // The projection stores 1, 0 or -1. The general record corrects the voltages when it is
    // saved (a maximum below the minimum becomes the minimum).
    void Store(GeneralConfig& general, MachineConfig& machine) const;
};
