/*
 * Turns an ellipse or a spline into the points of a polyline. Points picks the way by kind: an
 * ellipse is cut into equal steps of its parameter, as many as the tolerance asks for, while a
 * spline is halved span by span until sampled points lie near their chords. Both read the curve's
 * fields alone and keep nothing between calls. The tolerance is in the curve's own units.
 */
#include "import/DxfCurve.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Point = std::array<double, 3>;

// The tolerance sets the step through the major axis, where the curve departs most. With major 10
// and tolerance 0.01 the step is 2 * acos(0.999), about 0.0894, so a whole ellipse gets 71 pieces
// and 72 points.
std::vector<Point> EllipsePoints(const DxfCurve& e, double tolerance)
{
    const double major = std::hypot(e.mx, e.my);
    const double minor = major * e.ratio;
    // A step of the parameter departs from its chord by at most major * (1 - cos(step / 2)).
    const double step = 2 * std::acos(std::max(-1.0, 1.0 - tolerance / major));
    // Four pieces keep a shape at a coarse tolerance. The upper end bounds the memory, and also
    // catches the infinite quotient of a zero step before the cast.
    const auto count = static_cast<std::size_t>(std::clamp(std::ceil((e.to - e.from) / step), 4.0, 1e6));
    const double ux = e.mx / major, uy = e.my / major;
    std::vector<Point> points;
    points.reserve(count + 1);
    for (std::size_t i = 0; i <= count; ++i) {
        // Worked out from i instead of adding steps up, so rounding errors do not grow along the
        // curve.
        const double t = e.from + (e.to - e.from) * static_cast<double>(i) / static_cast<double>(count);
        const double a = major * std::cos(t);
        const double b = e.side * minor * std::sin(t);
        points.push_back({e.cx + a * ux - b * uy, e.cy + a * uy + b * ux, e.cz});
    }
    return points;
}

// Needs a degree of at least 1, more control points than the degree, and rising knots: they are
// read up to index n + p - 1.
std::vector<Point> SplinePoints(const DxfCurve& spline, double tolerance)
{
    const std::size_t p = spline.degree;
    const std::size_t n = spline.control.size();
    // The point of parameter u, by de Boor's algorithm on the weighted control points.
    const auto& knots = spline.knots;
    const auto at = [&](double u) {
        // Stops at n - 1, so the curve's end falls into the last span. With p = 2, n = 4 and knots
        // 0 0 0 1 2 2 2, both u = 1 and u = 2 give k = 3.
        std::size_t k = p;
        while (k + 1 < n && knots[k + 1] <= u) ++k;
        std::vector<std::array<double, 4>> d(p + 1);
        for (std::size_t j = 0; j <= p; ++j) {
            const auto& c = spline.control[k - p + j];
            const double w = c[3] > 0.0 ? c[3] : 1.0;
            d[j] = {c[0] * w, c[1] * w, c[2] * w, w};
        }
        for (std::size_t r = 1; r <= p; ++r) {
            // Downwards, because d[j - 1] must still hold the value of the round before.
            for (std::size_t j = p; j >= r; --j) {
                const std::size_t i = k - p + j;
                const double span = knots[i + p + 1 - r] - knots[i];
                // Repeated knots make a span of zero length; alpha 0 avoids dividing by it.
                const double alpha = span > 0.0 ? (u - knots[i]) / span : 0.0;
                for (int q = 0; q < 4; ++q) d[j][q] = (1.0 - alpha) * d[j - 1][q] + alpha * d[j][q];
            }
        }
        return Point{d[p][0] / d[p][3], d[p][1] / d[p][3], d[p][2] / d[p][3]};
    };
    // Each knot span cut in halves until the middle of every piece lies within the
    // tolerance of its chord.
    std::vector<Point> points;
    // Measured in x and y only. A chord without length has no direction, so the distance to its
    // start is taken.
    const auto distanceToChord = [](const Point& a, const Point& b, const Point& m) {
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double length = std::hypot(dx, dy);
        if (length == 0.0) return std::hypot(m[0] - a[0], m[1] - a[1]);
        return std::fabs(dx * (m[1] - a[1]) - dy * (m[0] - a[0])) / length;
    };
    const std::function<void(double, double, const Point&, const Point&, int)> refine =
        [&](double u0, double u1, const Point& a, const Point& b, int depth) {
            const double um = (u0 + u1) / 2;
            const auto mid = at(um);
            // The quarter points are tested too: an S-shaped piece can cross its chord at the
            // middle and would pass for straight.
            const double q1 = (u0 + um) / 2, q3 = (um + u1) / 2;
            if (depth >= 24 || (distanceToChord(a, b, mid) <= tolerance && distanceToChord(a, b, at(q1)) <= tolerance &&
                                distanceToChord(a, b, at(q3)) <= tolerance)) {
                // Only the end is added, since the start is already the last point in the list.
                // This relies on the left half being refined before the right.
                points.push_back(b);
                return;
            }
            refine(u0, um, a, mid, depth + 1);
            refine(um, u1, mid, b, depth + 1);
        };
    points.push_back(at(knots[p]));
    for (std::size_t k = p; k < n; ++k) {
        const double u0 = knots[k], u1 = knots[k + 1];
        if (!(u1 > u0)) continue;
        // Four pieces a span at least: a curve that turns back within a span is not taken
        // for its chord.
        for (int piece = 0; piece < 4; ++piece) {
            const double a0 = u0 + (u1 - u0) * piece / 4, a1 = u0 + (u1 - u0) * (piece + 1) / 4;
            refine(a0, a1, at(a0), at(a1), 0);
        }
    }
    return points;
}

} // namespace

std::vector<std::array<double, 3>> DxfCurve::Points(double tolerance, bool& closed) const
{
    if (kind == Kind::Ellipse) {
        closed = whole;
        return EllipsePoints(*this, tolerance);
    }
    std::vector<Point> points = SplinePoints(*this, tolerance);
    // The drawing's flag alone is not enough: the ends must also meet in x and y, within a fixed
    // distance that does not follow the tolerance.
    closed = closedSpline && std::hypot(points.front()[0] - points.back()[0], points.front()[1] - points.back()[1]) <= 1e-6;
    return points;
}
