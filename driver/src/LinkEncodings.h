#pragma once

// The fixed-point words in which the link carries physical quantities: velocities and
// ramps as fractions of the module's maximum velocity, times in 1.25 ms units, overrides
// with 1024 for 100 %, the PWM duty, the handwheel jog words and the torch height control
// record. Every conversion truncates toward zero; a 16-bit word that would overflow
// saturates at its largest value instead of wrapping. The module side (the emulator)
// converts back with the inverse helpers at the end. Pure functions: any thread.

#include "driver/src/LinkCommands.h"

#include <cstdint>

inline constexpr double LinkCycleSeconds = 0.005;  // one interpolation cycle
inline constexpr double LinkTimeUnitSeconds = 0.00125;
inline constexpr uint16_t LinkFilterMinimum = 8;
inline constexpr uint16_t LinkFullScale = 65535;   // vmax, full PWM duty
inline constexpr uint16_t LinkOverrideUnity = 1024; // 100 %
inline constexpr double LinkFeedOverrideMax = 100.0;
inline constexpr double LinkSpindleOverrideMax = 150.0;
inline constexpr double ThcVoltScale = 409.5;
inline constexpr double ThcVoltMax = 10.0;
inline constexpr double ThcFactorMin = 1.0 / 256.0;
inline constexpr double ThcFactorMax = 127.0;
inline constexpr int32_t ThcVelocityMin = 50;
inline constexpr double ThcAccelerationUnit = 200.0;
inline constexpr int32_t HandwheelFractionUnity = 1 << 30;
// A handwheel velocity (command 26) stands for this many cycles after the record that gave
// it; without a newer one the module then ramps it down to standstill at the handwheel
// acceleration (command 25) by itself. The computer's braking before a soft limit counts
// on it, so that no delay on its side can carry an axis past the limit.
inline constexpr int HandwheelHoldCycles = 20;
// The handwheel acceleration's largest fraction (1) stands for 200 times the jog speed
// per second.
inline constexpr double HandwheelAccelerationRange = 200.0;

// A value truncated toward zero and held within 0..65535 (NaN gives 0).
uint16_t SaturateWord(double value);

// Velocity (command 4): trunc(v / vmax x 65535); 0 while vmax is not known (0).
uint16_t EncodeVelocityWord(double v, double vmax);
// True when v may be sent: 0 <= v <= vmax x (1 + 0.5/65535) (and v = 0 with vmax unknown).
bool IsVelocityInRange(double v, double vmax);

// Acceleration ramp (command 3): the velocity step per 5 ms cycle in 1/65535 of vmax,
// trunc(65535 / ((vmax / a) / 0.005)). 0 when a or vmax is not positive.
uint16_t EncodeRampWord(double acceleration, double vmax);
// Filter and stop times (command 3): trunc(t / 0.00125); the filter at least 8.
uint16_t EncodeTimeWord(double seconds);
uint16_t EncodeFilterWord(double seconds);

// Overrides (commands 6 and 16): trunc(p x 1024 / 100) with p held within 0..maxPercent.
uint16_t EncodeOverrideWord(double percent, double maxPercent);

// PWM (command 13): duty trunc(d x 65535 / 100) with d within 0..100; the analogue word
// trunc(x x 1023.9) AND 0x3FF with x held within 0..1.
uint16_t EncodePwmDutyWord(double percent);
uint16_t EncodeAnalogueWord(double fraction);

// Handwheel jog (command 25): fraction = trunc(min(v / vmax / 200, 1) x 2^30), ramp = low
// byte of trunc(t1 / 0.005), filter = low byte of trunc(t2 / 0.00125); v <= 0 (or vmax
// not positive) gives three zeros, which stops the jog.
struct HandwheelJogWords {
    int32_t fraction = 0;
    uint8_t ramp = 0;
    uint8_t filter = 0;
};
HandwheelJogWords EncodeHandwheelJogWords(double v, double vmax, double rampSeconds, double filterSeconds);

// Torch height control in the units its callers hold.
struct ThcSettings {
    bool on = false;
    int axis = 0;              // 0..5
    double factor = 1.0;       // gain
    double setPointVolts = 0.0;
    double secondVolts = 0.0;
    int32_t lower = 0;         // position limits, steps; upper > lower
    int32_t upper = 0;
    int32_t velocity = 0;      // at least 50
    double acceleration = 0.0; // > 0
    bool automatic = false;
    bool invert = false;
};
// False (record unspecified) when the axis is out of range, the acceleration not
// positive, the upper limit not above the lower one or the velocity below 50.
bool EncodeThcRecord(const ThcSettings& settings, ThcRecord& record);

// ---- Back to physical units, as the module reads the words -------------------------------
inline double OverrideFraction(uint16_t word) { return word / static_cast<double>(LinkOverrideUnity); }
inline double WordFraction(uint16_t word) { return word / static_cast<double>(LinkFullScale); }
inline double ThcVolts(uint16_t word) { return word / ThcVoltScale; }
