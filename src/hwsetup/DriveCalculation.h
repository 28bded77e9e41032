#pragma once

// The drive calculator's rule-of-thumb figures for one axis (resolution, critical speed
// of the screw, inertia ratio, corner speed, pulse frequency, velocity, acceleration,
// braking) from the texts of its fields, and the catalogue of motors and screws that
// fills them. Nothing is stored. Any thread.
//
// The gear ratio i counts motor revolutions per revolution of the screw or belt pinion.
// The motor runs at min(its limit, critical speed x i) on a screw and at its limit on a
// belt; the pulse frequency follows from the motor speed and the axis velocity is motor
// speed x travel per revolution / i, so that velocity = frequency x 60000 / steps per mm
// for every ratio.

#include <array>
#include <optional>
#include <string>
#include <vector>

struct StepperMotorData {
    const char* name;
    const char* flange;
    int frameSize;      // mm
    double stepAngle;   // degrees per full step
    double inertia;     // g cm^2
    double current;     // A
    double resistance;  // ohm
    double inductance;  // mH
    double torque;      // N m
};

struct ServoMotorData {
    const char* name;
    double power;        // W
    double speed;        // rpm
    double nominalTorque; // N m
    double stallTorque;  // N m
    double inertia;      // g cm^2
};

struct SpindleData {
    const char* name;
    double diameter;     // mm
    double pitch;        // mm per revolution
    double coreDiameter; // mm
};

extern const std::array<StepperMotorData, 10> StepperMotorList;
extern const std::array<ServoMotorData, 8> ServoMotorList;
extern const std::array<SpindleData, 30> SpindleList;

// The texts a catalogue row puts into the motor value fields (six for a stepping motor,
// five for a servo motor) and into diameter, pitch and core diameter.
std::array<std::string, 6> StepperMotorTexts(const StepperMotorData& motor);
std::array<std::string, 5> ServoMotorTexts(const ServoMotorData& motor);
std::array<std::string, 3> SpindleTexts(const SpindleData& screw);

// The input fields the calculation reads (and may refuse).
enum DriveField : int {
    FieldLength,
    FieldDiameter,
    FieldCoreDiameter,
    FieldPitch,
    FieldBeltTeeth,
    FieldBeltPitch,
    FieldWeight,
    FieldPinionTeeth,
    FieldGearTeeth,
    FieldSteps,
    FieldMotor1, // stepping motor: step angle; servo motor: speed
    FieldMotor2, // torque; power
    FieldMotor3, // current; nominal torque
    FieldMotor4, // resistance; stall torque
    FieldMotor5, // inductance; inertia
    FieldMotor6, // rotor inertia (stepping motor only)
    FieldVoltage,
    FieldBrakingSpace,
    NumDriveFields
};

// The result fields the calculation writes.
enum DriveResultField : int {
    ResultGearRatio,
    ResultStepsPerMm,
    ResultCriticalRpm,
    ResultInertiaRatio,
    ResultCornerRpm,
    ResultPulseFrequency,
    ResultMaxVelocity,
    ResultAcceleration,
    ResultBrakingDistance,
    ResultBrakingVelocity,
    NumDriveResults
};

// The state the dialog's choices and check boxes set, and the field texts.
struct DriveInput {
    std::array<std::string, NumDriveFields> text;
    double driveEfficiency = 0.800000012; // ball screw
    double gearEfficiency = 1.0;
    double bearingFactor = 220000000.0; // fixed - fixed
    bool isStepper = true;
    bool isScrewDrive = true;
    bool hasGear = false;
    bool withBraking = false;
};

struct DriveResult {
    // The text of each result field; none where this mode computes nothing (the field
    // keeps its text). "---" for a value that refused inputs make infinite or undefined.
    std::array<std::optional<std::string>, NumDriveResults> text;
    // The refused fields, in the order checked.
    std::vector<DriveField> refused;
    // The lines of the hints field: the refusals' messages, then the advice (translated).
    std::vector<std::string> hints;
};

DriveResult CalculateDrive(const DriveInput& input);

// The single-precision efficiencies of the drive types and transmissions.
inline constexpr double BallScrewEfficiency = 0.800000012;
inline constexpr double AcmeScrewEfficiency = 0.300000012;
inline constexpr double BeltDriveEfficiency = 0.899999976;
// By transmission entry: timing belt, open gear, oil bath, worm gear.
inline constexpr std::array<double, 4> TransmissionEfficiencies = {0.899999976, 0.800000012, 0.899999976, 0.5};
// By bearing entry: fixed - fixed, fixed - floating, floating - floating, fixed - nothing.
inline constexpr std::array<double, 4> BearingFactors = {220000000.0, 151000000.0, 97000000.0, 34000000.0};
