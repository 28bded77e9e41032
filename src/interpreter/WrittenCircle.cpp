#include "interpreter/WrittenCircle.h"

#include "machine/PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

int WrittenDecimals(std::string_view text)
{
    const auto digit = [&text](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t first = at;
    while (digit(at)) ++at;
    const bool whole = at > first;
    if (at >= text.size() || text[at] != '.') return whole ? 0 : -1;
    const std::size_t point = at++;
    while (digit(at)) ++at;
    const int decimals = static_cast<int>(at - point - 1);
    return whole || decimals > 0 ? decimals : -1;
}

int MostWrittenDecimals(std::string_view line)
{
    int most = -1;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '(' || c == '"') {
            const std::size_t close = line.find(c == '(' ? ')' : '"', at + 1);
            if (close == std::string_view::npos) break;
            at = close;
            continue;
        }
        if (c == '\n' || c == '\r') break;
        const bool coordinate = (c >= 'X' && c <= 'Z') || (c >= 'I' && c <= 'K');
        if (!coordinate || (at > 0 && line[at - 1] >= 'A' && line[at - 1] <= 'Z')) continue;
        most = std::max(most, WrittenDecimals(line.substr(at + 1)));
    }
    return most;
}

double HalfUnitOf(int decimals, double unitLength)
{
    if (decimals < 0) return 0.0;
    return 0.5 * unitLength * std::pow(10.0, -std::min(decimals, 400));
}

bool IsReadAsStart(double sx, double sy, double ex, double ey, double halfUnit)
{
    // A float's noise: a few units of the last place of the coordinates, and of a unit
    // length, where a coordinate near zero is what is left of larger ones.
    const auto same = [halfUnit](double s, double e) {
        const double apart = std::fabs(e - s);
        const double noise = 16.0 * std::numeric_limits<double>::epsilon() * (1.0 + std::fabs(s) + std::fabs(e));
        return apart < halfUnit || apart <= noise;
    };
    return same(sx, ex) && same(sy, ey);
}

double WrittenArcSweep(double sx, double sy, double cx, double cy, double ex, double ey, bool clockwise,
                       double halfUnit)
{
    if (IsReadAsStart(sx, sy, ex, ey, halfUnit)) return 360.0;
    return GetArcTangents(sx, sy, cx, cy, ex, ey, clockwise).sweep;
}

bool EndsMayReadAsLoop(double sx, double sy, double ex, double ey, double halfUnit, double rounding)
{
    // Two writings move the ends apart by twice the rounding in each axis at most: along
    // the chord by less than three times it. A difference of half a unit is no longer one
    // point.
    const double apart = std::max(halfUnit, 5.0 * rounding);
    return std::fabs(ex - sx) < apart && std::fabs(ey - sy) < apart;
}
