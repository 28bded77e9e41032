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

double WholeCircleRounding(int decimals, double unitLength, double allowance)
{
    if (decimals < 0) return 0.0;
    return std::min(unitLength * std::pow(10.0, -std::min(decimals, 400)), allowance);
}

bool IsWrittenFullCircle(double sx, double sy, double ex, double ey, double rounding)
{
    // The difference of two coordinates (converted from inch, say) is off the written one
    // by a few units of their last place: that much more passes, and a millionth of the
    // rounding.
    const auto beside = [rounding](double s, double e) {
        const double slack =
            rounding * 1e-6 + 8.0 * std::numeric_limits<double>::epsilon() * (std::fabs(s) + std::fabs(e));
        return std::fabs(e - s) <= rounding + slack;
    };
    return beside(sx, ex) && beside(sy, ey);
}

double WrittenArcSweep(double sx, double sy, double cx, double cy, double ex, double ey, bool clockwise,
                       double rounding)
{
    if (IsWrittenFullCircle(sx, sy, ex, ey, rounding)) return 360.0;
    return GetArcTangents(sx, sy, cx, cy, ex, ey, clockwise).sweep;
}
