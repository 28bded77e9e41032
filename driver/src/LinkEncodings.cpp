/*
 * Scales velocities, ramps, times, overrides and torch height settings into the fixed-point words
 * that the record encoders carry. Velocity, ramp, time, override and duty words end in
 * SaturateWord, so their helpers only scale and deal with inputs that give no usable ratio, such
 * as an unknown vmax. The handwheel ramp and filter bytes wrap at 256 instead. Nothing keeps state
 * between calls.
 */
#include "driver/src/LinkEncodings.h"

#include <algorithm>
#include <cmath>

uint16_t SaturateWord(double value)
{
    if (!(value > 0.0)) return 0; // NaN too
    // Both bounds are tested before the cast, because converting a double outside the target's
    // range is undefined in C++.
    if (value >= LinkFullScale) return LinkFullScale;
    return static_cast<uint16_t>(value); // truncates toward zero
}

uint16_t EncodeVelocityWord(double v, double vmax)
{
    if (!(vmax > 0.0)) return 0;
    return SaturateWord(v / vmax * LinkFullScale);
}

bool IsVelocityInRange(double v, double vmax)
{
    if (!(v >= 0.0)) return false;
    if (!(vmax > 0.0)) return v == 0.0;
    // Half a word of slack accepts a v that rounding has put a hair above vmax; EncodeVelocityWord
    // then saturates it at 65535.
    return v <= vmax * (1.0 + 0.5 / LinkFullScale);
}

uint16_t EncodeRampWord(double acceleration, double vmax)
{
    if (!(acceleration > 0.0) || !(vmax > 0.0)) return 0;
    // With vmax 200 and acceleration 1000 the ramp lasts 0.2 s or 40 cycles, so each cycle adds
    // 65535 / 40 = 1638.375, sent as 1638.
    return SaturateWord(LinkFullScale / ((vmax / acceleration) / LinkCycleSeconds));
}

uint16_t EncodeTimeWord(double seconds)
{
    return SaturateWord(seconds / LinkTimeUnitSeconds);
}

uint16_t EncodeFilterWord(double seconds)
{
    return std::max(EncodeTimeWord(seconds), LinkFilterMinimum);
}

uint16_t EncodeOverrideWord(double percent, double maxPercent)
{
    if (!(percent > 0.0)) return 0;
    return SaturateWord(std::min(percent, maxPercent) * LinkOverrideUnity / 100.0);
}

uint16_t EncodePwmDutyWord(double percent)
{
    if (!(percent > 0.0)) return 0;
    return SaturateWord(std::min(percent, 100.0) * LinkFullScale / 100.0);
}

uint16_t EncodeAnalogueWord(double fraction)
{
    if (!(fraction > 0.0)) return 0;
    return static_cast<uint16_t>(static_cast<int>(std::min(fraction, 1.0) * 1023.9) & 0x3FF);
}

HandwheelJogWords EncodeHandwheelJogWords(double v, double vmax, double rampSeconds, double filterSeconds)
{
    HandwheelJogWords words;
    if (!(v > 0.0) || !(vmax > 0.0)) return words;
    words.fraction = static_cast<int32_t>(std::min(v / vmax / HandwheelAccelerationRange, 1.0) * HandwheelFractionUnity);
    const auto lowByte = [](double value) {
        if (!std::isfinite(value)) return uint8_t{0};
        // The low byte of the truncated value, as the module takes it.
        const double truncated = std::trunc(value);
        // fmod brings the value below 256 in size before the int cast, which a large double would
        // overflow; a ramp of 2 s is 400 cycles and gives 144.
        const double wrapped = std::fmod(truncated, 256.0);
        return static_cast<uint8_t>(static_cast<int>(wrapped < 0 ? wrapped + 256.0 : wrapped));
    };
    words.ramp = lowByte(rampSeconds / LinkCycleSeconds);
    words.filter = lowByte(filterSeconds / LinkTimeUnitSeconds);
    return words;
}

bool EncodeThcRecord(const ThcSettings& s, ThcRecord& record)
{
    if (s.axis < 0 || s.axis >= LinkMaxAxes || !(s.acceleration > 0.0) || s.upper <= s.lower ||
        s.velocity < ThcVelocityMin)
        return false;
    record = ThcRecord{};
    record.axis = static_cast<uint8_t>(s.axis);
    record.mode = s.on ? ThcModeOn : ThcModeOff;
    const double factor = std::clamp(std::isnan(s.factor) ? ThcFactorMin : s.factor, ThcFactorMin, ThcFactorMax);
    // The clamp keeps the product within 1..32512, so it fits an int16_t with either sign and
    // cannot become 0; a gain of 1.5 gives 384, or -384 inverted.
    const auto word = static_cast<int16_t>(factor * 256.0);
    record.factor = s.invert ? static_cast<int16_t>(-word) : word;
    record.setPoint = SaturateWord(std::clamp(std::isnan(s.setPointVolts) ? 0.0 : s.setPointVolts, 0.0, ThcVoltMax) *
                                   ThcVoltScale);
    record.lower = s.lower;
    record.upper = s.upper;
    record.velocity = s.velocity;
    record.acceleration = SaturateWord(s.acceleration / ThcAccelerationUnit);
    record.automatic = s.automatic ? 1 : 0;
    record.secondVoltage = SaturateWord(s.secondVolts * ThcVoltScale);
    return true;
}
