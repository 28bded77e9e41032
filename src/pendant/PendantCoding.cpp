#include "pendant/PendantCoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The jog curve: k x 1.06^v up to the knee, then a straight line to rapid at 255.
constexpr double JogCurveStart = 0.07861635220125786;
constexpr double JogCurveGrowth = 1.06;
constexpr int PotentiometerTop = 255;

std::string Formatted(const char* text, int length)
{
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

double OverridePercent(int value)
{
    if (value <= 0) return 0.0;
    if (value < 128) return value / 128.0 * 100.0;
    return 100.0 + (value - 128) / 127.0 * 50.0;
}

double JogCurve(int value, double rapid)
{
    if (value <= 0 || !(rapid > 0.0)) return 0.0;
    const double half = rapid / 2.0;
    const double knee = std::log(half / JogCurveStart) / std::log(JogCurveGrowth);
    if (value <= knee) return JogCurveStart * std::pow(JogCurveGrowth, value);
    // The straight part's length in whole steps; none left when the knee lies within the
    // last step (the top value then gives rapid).
    const double steps = std::trunc(PotentiometerTop - knee);
    const double part = steps >= 1.0 ? std::trunc(value - knee) / steps : 1.0;
    return half + half * part;
}

std::string AxisText(char letter, double value)
{
    char text[64];
    return Formatted(text, std::snprintf(text, sizeof text, "%c:%8.3f", letter, value));
}

std::string OverrideText(char letter, double percent)
{
    char text[64];
    return Formatted(text, std::snprintf(text, sizeof text, "%c%3.f%%", letter, percent));
}

std::string WorkOffsetText(int transformationNumber)
{
    if (transformationNumber >= 0 && transformationNumber <= 6) return "G" + std::to_string(53 + transformationNumber);
    if (transformationNumber == 7) return "G5X";
    if (transformationNumber == 8) return "G92";
    return "G??";
}

void CopyText(std::uint8_t* record, std::size_t column, std::size_t end, const std::string& text,
              std::size_t maxLength)
{
    if (column >= end) return;
    const std::size_t count = std::min({text.size(), maxLength, end - column});
    std::copy_n(text.begin(), count, record + column);
}

void EncodeDisplayCoordinate(double value, std::uint8_t* out)
{
    // Rounded half up to thousandths as the decimal value reads: first to ten-thousandths,
    // which takes off the binary representation's error (1.2345 is stored a little
    // below), then to thousandths. Only the low 16 bits of the integer part are shown.
    double magnitude = std::isfinite(value) ? std::fabs(value) : 0.0;
    if (magnitude >= 1e12) magnitude = std::fmod(magnitude, 65536.0);
    const long long thousandths = (std::llround(magnitude * 10000.0) + 5) / 10;
    const auto integer = static_cast<std::uint16_t>((thousandths / 1000) & 0xFFFF);
    auto fraction = static_cast<std::uint16_t>(thousandths % 1000 * 10);
    if (value < 0) fraction = static_cast<std::uint16_t>(fraction | 0x8000);
    out[0] = static_cast<std::uint8_t>(integer & 0xFF);
    out[1] = static_cast<std::uint8_t>(integer >> 8);
    out[2] = static_cast<std::uint8_t>(fraction & 0xFF);
    out[3] = static_cast<std::uint8_t>(fraction >> 8);
}

void PutDisplayWord(std::uint8_t* out, double value)
{
    const double whole = std::isfinite(value) ? std::trunc(value) : 0.0;
    const auto word = static_cast<std::uint16_t>(static_cast<std::int32_t>(std::fmod(whole, 65536.0)) & 0xFFFF);
    out[0] = static_cast<std::uint8_t>(word & 0xFF);
    out[1] = static_cast<std::uint8_t>(word >> 8);
}

int XhcStepCode(double step)
{
    // Code 0 shows no step, 1 the step 0.001, 2 the step 0.005; the boundaries lie halfway.
    struct Rung {
        double upTo;
        int code;
    };
    static constexpr Rung Ladder[] = {{0.0005, 0}, {0.003, 1},  {0.0075, 2}, {0.015, 3}, {0.025, 4},
                                       {0.035, 5},  {0.045, 6}, {0.075, 7},  {0.25, 8},  {0.75, 9}};
    for (const Rung& rung : Ladder)
        if (step <= rung.upTo) return rung.code;
    return 10;
}

bool SendXhcBlock(const std::uint8_t* block, std::size_t length, const FeatureSender& send)
{
    for (std::size_t at = 0; at + XhcDisplayChunk <= length; at += XhcDisplayChunk) {
        std::array<std::uint8_t, XhcDisplayReportSize> report{};
        report[0] = XhcDisplayReportId;
        std::copy_n(block + at, XhcDisplayChunk, report.begin() + 1);
        if (!send(report.data(), report.size())) return false;
    }
    return true;
}

bool SendXhcClear(const FeatureSender& send)
{
    std::array<std::uint8_t, 6 * XhcDisplayChunk> block{};
    block[0] = 0xFE;
    block[1] = 0xFD;
    block[2] = 0x0F;
    return SendXhcBlock(block.data(), block.size(), send);
}
