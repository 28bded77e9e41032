#pragma once

#include "core/AxisAssignment.h"
#include "core/Coordinates.h"
#include "core/SharedValue.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ConfigTransforms;
class ParaFile;

// The settings of one axis (X, Y, Z, A, B, C, U, V, W: index 0..8 in MachineConfig::Axes).
// Lengths in units (mm or degrees), velocities per second, accelerations per second
// squared. Every field may be read from any thread (see SharedValue).
struct AxisParams {
    SharedValue<double> Resolution;   // steps per unit
    SharedValue<double> MaxVelocity;
    SharedValue<double> RefVelocity;  // homing velocity
    SharedValue<double> RefInching;   // inching velocity of the homing
    SharedValue<double> StopAcceler;  // emergency-stop acceleration
    SharedValue<double> WorkAcceler;
    SharedValue<double> MaxJumpVel;   // largest velocity jump without a ramp
    SharedValue<double> MinPosition;  // soft limits
    SharedValue<double> MaxPosition;
    SharedValue<double> RefOffset;    // home offset of the master motor
    SharedValue<double> SlaveOffset;  // home offset of the slave motor
    SharedValue<double> RefTolerance; // home switch tolerance
    // The range of RefTolerance on an axis that homes on a switch: below it the slow move
    // off the switch cannot leave it.
    static constexpr double MinRefTolerance = 0.01;
    static constexpr double MaxRefTolerance = 100.0;
    SharedValue<double> HomePosition; // home switch position
    SharedValue<double> Backlash;
    SharedValue<bool> DisplayAxis;
    SharedValue<bool> HandwheelAxis;
    SharedValue<bool> DirInverted;
    SharedValue<bool> SlaveInverted;
    SharedValue<bool> HomeExclude;    // left out of the initial homing
    SharedValue<bool> ExcludeG28;
    SharedValue<int> HomeSwitchMode;  // where the home switch is: outside/inside the min./max. position
    // The largest HomeSwitchMode: 0 no switch (declared only), 1 / 2 switch at the lower /
    // upper end (end position MinPosition / MaxPosition), 3 / 4 the same ending at
    // HomePosition.
    static constexpr int MaxHomeSwitchMode = 4;
    SharedValue<int> SignalType;      // 0 step/dir, 1 quadrature

    double GetRefVelocityTenth() const;
};

// The machine configuration: axes, motion, jog, handwheel, drum, homing and work offsets,
// kept in "ParameterTable.txt". The global record is TheMachineConfig; the configuration
// dialog edits a copy and assigns it back.
//
// Threads: the worker threads, the handwheel and the GUI read the fields while the GUI
// edits them and the interpreter stores work offsets; every field is read and written
// whole (SharedValue). Loading and saving use the parameter file, which is kept to one
// thread at a time by its users.
class MachineConfig {
public:
    static constexpr int NumWorkOffsets = 7; // G54..G59, then G92
    static constexpr int G92Offset = 6;      // index of the G92 offset in WorkOffsets
    static constexpr int NumOffsetComments = 6;
    static constexpr int NumJogEntries = 5;
    static constexpr int CustomHomingOrder = 6; // "custom macro"

    std::array<AxisParams, NumAxes> Axes;

    SharedValue<double> MinFeedVelocity; // not stored: set by CheckLimits
    SharedValue<double> MaxAxisVelocity; // not stored: set by CheckLimits

    // Work offsets G54..G59 and G92 in machine coordinates; axes that are not present
    // hold 0.
    std::array<SharedValue<AxisVector>, NumWorkOffsets> WorkOffsets;
    std::array<SharedValue<std::string>, NumOffsetComments> OffsetComments; // G54..G59

    SharedValue<AxisVector> ParkPos;
    SharedValue<double> SafeZLevel;
    SharedValue<bool> RunFromRapid;
    SharedValue<double> PositionTolerance; // not stored: set by CheckLimits
    SharedValue<int> DisplayPrecision;
    SharedValue<int> HomingOrder;  // see GetHomingAxis
    SharedValue<int> OrientXY;     // corner of the origin
    SharedValue<int> AxisConfig;   // axis configuration of the machine type
    SharedValue<int> GantryConfig; // gantry option
    SharedValue<int> DrumAxis;
    SharedValue<Point3D> DrumPos;
    SharedValue<bool> DrumEngraving;
    SharedValue<bool> AutoDrumPos;
    SharedValue<bool> GantryHomeMode; // false interlocked, true individual

    std::array<SharedValue<double>, NumJogEntries> JogSpeed;
    std::array<SharedValue<double>, NumJogEntries> JogStep;
    SharedValue<int> JogFastLin;
    SharedValue<int> JogSlowLin;
    SharedValue<int> JogFastRot;
    SharedValue<int> JogSlowRot;
    SharedValue<bool> JogRapid;

    // Handwheel settings: each an int and a double (the name with a trailing v), read by
    // the handwheel jog by axis kind and wheel mode.
    SharedValue<int> WheelLinSpeed1;
    SharedValue<double> WheelLinSpeed1v;
    SharedValue<int> WheelLinStep1;
    SharedValue<double> WheelLinStep1v;
    SharedValue<int> WheelLinSpeed2;
    SharedValue<double> WheelLinSpeed2v;
    SharedValue<int> WheelLinStep2;
    SharedValue<double> WheelLinStep2v;
    SharedValue<int> WheelRotSpeed1;
    SharedValue<double> WheelRotSpeed1v;
    SharedValue<int> WheelRotStep1;
    SharedValue<double> WheelRotStep1v;
    SharedValue<int> WheelRotSpeed2;
    SharedValue<double> WheelRotSpeed2v;
    SharedValue<int> WheelRotStep2;
    SharedValue<double> WheelRotStep2v;
    SharedValue<bool> WheelVelMode; // false position mode, true velocity mode
    SharedValue<bool> WheelPitch4Steps;
    SharedValue<bool> WheelFovrOnStart;
    SharedValue<bool> WheelEnaAlways;
    SharedValue<bool> WheelHideIo;
    SharedValue<double> WheelAccFactor; // percent
    SharedValue<int> WheelFilterTime;   // milliseconds

    SharedValue<int> BacklashEna; // 0 off, 1 on with Z up/down, 2 on with Z always up
    SharedValue<int> AbsEncType;

    // Every field zero, false or empty; no transformation nodes.
    MachineConfig();
    ~MachineConfig();
    // Copying copies every field; assigning lets the transformation nodes take over the
    // other's values while they stay the same objects.
    MachineConfig(const MachineConfig& other) = default;
    MachineConfig& operator=(const MachineConfig& other) = default;

    // Axis, motion, jog, drum and handwheel keys and the compensation matrix. Returns the
    // operator's notices of what was read but cannot work (logged as well): an axis that
    // homes on a switch with a home switch tolerance outside its range.
    std::vector<std::string> LoadAxes(ParaFile& file);
    void SaveAxes(ParaFile& file);
    // Work offsets, their comments and transformations, park position, safe Z level.
    void LoadOffsets(ParaFile& file);
    void SaveOffsets(ParaFile& file);
    // Whether the key is one of those the axis keys or the offsets are saved under (the
    // transformation nodes' keys not counted: the machine layer names them).
    static bool IsAxesKey(std::string_view key);
    static bool IsOffsetsKey(std::string_view key);

    // Moves the axis values into the ranges the motion planning needs, fills in the jog
    // and handwheel defaults and computes the fields that are not stored.
    void CheckLimits();

    // The axis index (0..8) homed at the given step (0..8) of the homing sequence.
    int GetHomingAxis(int step) const;

    // The transformation nodes of this configuration (none until the machine layer
    // installs them). Installed once at start-up, before other threads run.
    void SetTransforms(std::unique_ptr<ConfigTransforms> transforms);
    ConfigTransforms* GetTransforms() const { return transforms_.nodes.get(); }

private:
    // Gives the nodes the copy rules of the configuration: a copy gets its own clone, an
    // assignment hands the values to the nodes that are there.
    struct TransformsSlot {
        TransformsSlot() = default;
        TransformsSlot(const TransformsSlot& other);
        TransformsSlot& operator=(const TransformsSlot& other);
        ~TransformsSlot();
        std::unique_ptr<ConfigTransforms> nodes;
    };
    TransformsSlot transforms_;
};

extern MachineConfig TheMachineConfig;

// What the axis assignment takes from the global configuration when it is built: the
// machine type and the "DisplayAxis" and "HandwheelAxis" flags of the nine axes.
AxisLayoutSettings GetAxisLayoutSettings();
// The same from a configuration and a machine type of the caller's (a dialog's working
// copy).
AxisLayoutSettings GetAxisLayoutSettings(const MachineConfig& config, int machineType);
