#pragma once

// The arithmetic of the spindle's PWM calibration: the line through (min. S, min. duty)
// and (max. S, max. duty), the point on it that the coarse and fine sliders pick, and the
// rules that keep the limits ordered (the speeds at least 1 apart within 0..100000, the
// duties at least 0.1 apart within 0..100). Any thread.

// Laser and voice-coil engravers: their PWM output also carries the laser bias, which the
// PWM dialogs switch off while they are open.
bool IsEngraverType(int machineType);

// The calibration's working values.
struct PwmLimits {
    double minS = 0.0;
    double maxS = 24000.0;
    double minDuty = 0.0;   // percent
    double maxDuty = 100.0; // percent
    double maxVolt = 10.0;  // output voltage at 100 % duty

    bool operator==(const PwmLimits&) const = default;
};

// One point of the line as shown and sent.
struct PwmPoint {
    double position = 0.0; // 0..1 along the line
    double speed = 0.0;
    double duty = 0.0;     // percent, not inverted
    double voltage = 0.0;
};

// The slider ranges.
inline constexpr int PwmCoarseMax = 1000;
inline constexpr int PwmFineMin = -100;
inline constexpr int PwmFineMax = 100;

// Limits loaded in the wrong order, or a full-scale voltage below 1, replaced by 0/24000,
// 0/100 and 10.
PwmLimits RepairPwmLimits(PwmLimits limits);

// The point the sliders pick: coarse / 1000 + fine / 2000, within 0..1.
PwmPoint PwmPointAt(const PwmLimits& limits, int coarse, int fine);

// A minimum was entered: the maximum gives way (and, at the top of the range, the
// minimum). True when anything changed. A gap of exactly 1 or 0.1 stays.
bool CheckPwmMinLimits(PwmLimits& limits);
// A maximum was entered: the minimum gives way (and, at the bottom, the maximum).
bool CheckPwmMaxLimits(PwmLimits& limits);
