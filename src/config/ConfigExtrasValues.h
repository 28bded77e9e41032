#pragma once

// The values of the machine configuration's "Extras" page: the planner's corner and CV
// settings, the arc centres, the spindle, coolant and PWM settings, the default feed and
// speed, what the operator display shows, the jog S-curve and the mist nozzles. Every one
// is a field of the general configuration, stored in the unit shown without conversion.
//
// The CV acceleration is bounded by the machine: while "CV-Mode Acceleration" is off the
// field shows the smallest XYZ work acceleration, and at loading and at each click of the
// box a value above the smallest XYZ stop acceleration becomes that acceleration. Both
// minima are those of the saved machine configuration (TheMachineConfig). A plain value
// type; the configuration dialog fills its controls from it.

#include "config/ChoiceValue.h"

#include <array>
#include <optional>

class GeneralConfig;

class ConfigExtrasValues {
public:
    static constexpr std::array<const char*, 3> MistNozzleEntries{"4 quadrants", "only left/right",
                                                                 "only front/back"};
    static constexpr FieldRange MaxStopAngleRange{0, 90};
    static constexpr FieldRange MaxBendAngleRange{0, 180};
    static constexpr FieldRange TrajectTolRange{0, 100};
    static constexpr FieldRange CvAccelerRange{1, 100000};
    static constexpr FieldRange CenterToleranceRange{0, 100};
    static constexpr FieldRange DefaultFeedRange{1, 60000};
    static constexpr FieldRange DefaultRpmRange{1, 100000};
    static constexpr FieldRange MinSRange{0, 100000};
    static constexpr FieldRange MaxSRange{0, 1000000};
    static constexpr FieldRange PwmFreqRange{0.04, 10};
    static constexpr FieldRange SCurveRange{0, 100};
    static constexpr FieldRange DelayRange{0, 30};
    static constexpr FieldRange SpindleRampRange{0, 10};

    double maxStopAngle = 0;    // degrees
    double trajectTol = 0;      // mm
    double maxBendAngle = 0;    // degrees
    bool cvAccLimited = false;
    double cvAcceler = 0;       // mm/s^2
    double centerTolerance = 0; // mm
    bool centerAbs = false;
    double pwmFreq = 0;         // kHz
    double minS = 0;            // 1/min
    double maxS = 0;
    double spindleDelay = 0;    // s
    double spindleRamp = 0;     // s per 1000 rpm
    double coolantDelay = 0;    // s
    double defaultFeed = 0;     // mm/min
    double defaultRpm = 0;
    bool displayF = false;
    bool displayS = false;
    bool displayOvr = false;
    // Whether "actual Feedrate (override)" can be changed: "DisplayF" at loading.
    bool overrideEditable = false;
    bool invertPwm = false;
    bool defaultCv = false;
    bool displayM4 = false;
    bool ignoreD = false;
    bool displayM7 = false;
    bool hideZeroAll = false;
    double sCurveTime = 0;      // ms
    double sCurveRate = 0;      // %
    double sCurveSpeed = 0;     // mm/s
    ChoiceValue mistNozzles;

    // Takes the record's values, the CV acceleration as described above.
    void Load(const GeneralConfig& config);
    // Writes every value back; the CV acceleration whether or not its box is ticked.
    void Store(GeneralConfig& config) const;

    // The limit step of the CV acceleration field: the smallest XYZ stop acceleration when
    // the value lies above it; nothing (the field stays as it is) otherwise.
    static std::optional<double> LimitCvAcceleration(double value);
};
