#include "DryRunFrontEnd.h"

#include "machine/CommandWord.h"
#include "machine/MachineState.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t MaxNumber = DryRunFrontEnd::MaxNumber;
// An arc's line: the letter, the line number, the direction, the normal axis, the feed,
// nine axes and three centre coordinates.
constexpr size_t MaxLine = 17 * (MaxNumber + 1) + 1;
// The fast way of AppendNumber: ten-thousandths below 2^40 (so that the whole part
// fits 32 bits), and how far from a half.
constexpr double FastLimit = 1099511627776.0;
constexpr double HalfMargin = 1.0 / 1024.0;
// "00" to "99".
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

char* Append(char* at, std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* AppendInt(char* at, long value)
{
    *at++ = ' ';
    return std::to_chars(at, at + MaxNumber, value).ptr;
}

} // namespace

DryRunFrontEnd::DryRunFrontEnd(std::FILE* out) : ImmediateFrontEnd(ExecLevelSimulated), out_(out) {}

void DryRunFrontEnd::SetLine(std::int32_t line)
{
    ++linesRun_;
    ImmediateFrontEnd::SetLine(line);
}

char* DryRunFrontEnd::AppendNumber(char* at, double value)
{
    *at++ = ' ';
    // The unused axes of most lines.
    if (value == 0.0) return Append(at, "0.0000");
    // Most values are whole ten-thousandths, or lie clearly between two: with fewer than
    // 2^40 of them, value x 10^4 is off the exact product by less than 2^-13, so away from
    // a half the nearest whole number is the exact product rounded to four decimals,
    // which is what std::to_chars writes. That number is written with to_chars as well.
    const double scaled = value * 1e4;
    if (scaled > -FastLimit && scaled < FastLimit) {
        int64_t units = static_cast<int64_t>(scaled); // toward zero
        const double rest = scaled - static_cast<double>(units); // exact, in (-1, 1)
        const double beyondHalf = std::fabs(rest) - 0.5;
        if (beyondHalf > HalfMargin || beyondHalf < -HalfMargin) {
            if (beyondHalf > 0.0) units += rest > 0.0 ? 1 : -1;
            // A value that rounds to zero is written without its sign.
            if (units < 0) {
                *at++ = '-';
                units = -units;
            }
            const auto magnitude = static_cast<uint64_t>(units);
            at = std::to_chars(at, at + MaxNumber, static_cast<uint32_t>(magnitude / 10000)).ptr;
            const auto decimals = static_cast<uint32_t>(magnitude % 10000);
            at[0] = '.';
            std::memcpy(at + 1, &DigitPairs[2 * (decimals / 100)], 2);
            std::memcpy(at + 3, &DigitPairs[2 * (decimals % 100)], 2);
            return at + 5;
        }
    }
    if (!std::isfinite(value)) return Append(at, std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
    char* const start = at;
    at = std::to_chars(at, at + MaxNumber, value, std::chars_format::fixed, 4).ptr;
    if (at - start == 7 && std::memcmp(start, "-0.0000", 7) == 0) {
        std::memmove(start, start + 1, 6);
        --at;
    }
    return at;
}

void DryRunFrontEnd::AddLine(const AxisVector& target, double feed, bool rapid, Condition*, bool)
{
    const AxisVector machine = ToMachine(target);
    char line[MaxLine];
    char* at = Append(line, "L");
    at = AppendInt(at, GetLine());
    at = Append(at, rapid ? " 1" : " 0");
    at = AppendNumber(at, feed);
    for (int axis = 0; axis < NumAxes; ++axis) at = AppendNumber(at, machine[axis]);
    Emit(line, at);
    MoveToMachine(machine);
}

void DryRunFrontEnd::AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                            bool clockwise)
{
    const AxisVector machine = ToMachine(target);
    const Point3D machineCentre = view ? view->GetCurrentTransformation().ToMachine(centre) : centre;
    char line[MaxLine];
    char* at = Append(line, "A");
    at = AppendInt(at, GetLine());
    at = Append(at, clockwise ? " 1" : " 0");
    at = AppendInt(at, normalAxis);
    at = AppendNumber(at, feed);
    for (int axis = 0; axis < NumAxes; ++axis) at = AppendNumber(at, machine[axis]);
    at = AppendNumber(at, machineCentre.x);
    at = AppendNumber(at, machineCentre.y);
    at = AppendNumber(at, machineCentre.z);
    Emit(line, at);
    MoveToMachine(machine);
}

void DryRunFrontEnd::AddCmd(const CommandWord& word)
{
    ImmediateFrontEnd::AddCmd(word);
    if (word.code != 'G' || word.number != 4) return;
    char line[3 * (MaxNumber + 1) + 1];
    char* at = Append(line, "D");
    at = AppendInt(at, GetLine());
    at = AppendNumber(at, word.argument);
    Emit(line, at);
}

void DryRunFrontEnd::Emit(char* line, char* end)
{
    *end++ = '\n';
    fwrite_unlocked(line, 1, static_cast<size_t>(end - line), out_);
}
