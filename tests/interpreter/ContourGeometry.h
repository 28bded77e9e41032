#pragma once

// Lines and arcs of the XY plane for the tests of the radius compensation: programmed
// contours, the tool path a run emitted, and the distance of a point to either, measured
// independently of the compensation's own geometry.

#include "core/Coordinates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

inline constexpr double Pi = std::numbers::pi;
inline constexpr double Exact = 1e-6;

inline AxisVector XY(double x, double y, double z = 0.0)
{
    AxisVector v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

// A line or an arc of the XY plane, as programmed or as the compensation emitted it.
struct Element {
    bool isArc = false;
    Point3D start;
    Point3D end;
    Point3D centre;
    bool cw = false;
    int tag = 0; // the motion tag the stage gave it

    static Element Line(double x, double y) { return {false, {}, {x, y, 0}, {}, false, 0}; }
    static Element Arc(double x, double y, double cx, double cy, bool cw) { return {true, {}, {x, y, 0}, {cx, cy, 0}, cw, 0}; }

    double Radius() const { return std::hypot(end.x - centre.x, end.y - centre.y); }

    // Counter-clockwise angles of start and the signed sweep (negative clockwise); start
    // on end is a full circle.
    void Angles(double& a0, double& sweep) const
    {
        a0 = std::atan2(start.y - centre.y, start.x - centre.x);
        const double a1 = std::atan2(end.y - centre.y, end.x - centre.x);
        sweep = cw ? a0 - a1 : a1 - a0;
        while (sweep <= 1e-12) sweep += 2 * Pi;
        if (cw) sweep = -sweep;
    }

    Point3D At(double f) const
    {
        if (!isArc) return {start.x + f * (end.x - start.x), start.y + f * (end.y - start.y), 0};
        double a0 = 0, sweep = 0;
        Angles(a0, sweep);
        const double a = a0 + f * sweep;
        const double r = std::hypot(start.x - centre.x, start.y - centre.y);
        return {centre.x + r * std::cos(a), centre.y + r * std::sin(a), 0};
    }

    double DistanceTo(const Point3D& p) const
    {
        const double toEnds = std::min(std::hypot(p.x - start.x, p.y - start.y), std::hypot(p.x - end.x, p.y - end.y));
        if (!isArc) {
            const double dx = end.x - start.x, dy = end.y - start.y;
            const double len2 = dx * dx + dy * dy;
            if (len2 == 0) return toEnds;
            const double f = ((p.x - start.x) * dx + (p.y - start.y) * dy) / len2;
            if (f <= 0 || f >= 1) return toEnds;
            return std::fabs((p.x - start.x) * dy - (p.y - start.y) * dx) / std::sqrt(len2);
        }
        double a0 = 0, sweep = 0;
        Angles(a0, sweep);
        const double a = std::atan2(p.y - centre.y, p.x - centre.x);
        double rel = cw ? a0 - a : a - a0;
        while (rel < 0) rel += 2 * Pi;
        while (rel >= 2 * Pi) rel -= 2 * Pi;
        if (rel <= std::fabs(sweep)) return std::fabs(std::hypot(p.x - centre.x, p.y - centre.y) - Radius());
        return toEnds;
    }
};

using Path = std::vector<Element>;

// Start points filled in from the previous end.
inline Path Chain(Point3D start, Path elements)
{
    for (Element& e : elements) {
        e.start = start;
        start = e.end;
    }
    return elements;
}

inline double DistanceToPath(const Path& path, const Point3D& p)
{
    double d = std::numeric_limits<double>::max();
    for (const Element& e : path) d = std::min(d, e.DistanceTo(p));
    return d;
}

// The same closed contour run the other way round.
inline Path Reversed(const Path& contour)
{
    Path reversed;
    for (auto it = contour.rbegin(); it != contour.rend(); ++it) {
        Element e = *it;
        std::swap(e.start, e.end);
        e.cw = !e.cw;
        reversed.push_back(e);
    }
    return reversed;
}

struct Contour {
    const char* name;
    Path path;       // counter-clockwise, closed, starting in the middle of an edge
    Point3D inside;  // lead-in and lead-out points
    Point3D outside;
};

// A square, a slot with round ends, and a pocket whose top edge has two arcs bulging
// inwards that meet in a sharp corner (inside or outside depending on the side).
inline std::vector<Contour> Contours()
{
    return {
        {"square",
         Chain({50, 0, 0}, {Element::Line(100, 0), Element::Line(100, 100), Element::Line(0, 100), Element::Line(0, 0),
                            Element::Line(50, 0)}),
         {50, 50, 0},
         {50, -30, 0}},
        {"slot",
         Chain({50, 0, 0}, {Element::Line(100, 0), Element::Arc(100, 20, 100, 10, false), Element::Line(0, 20),
                            Element::Arc(0, 0, 0, 10, false), Element::Line(50, 0)}),
         {50, 10, 0},
         {50, -30, 0}},
        {"pocket",
         Chain({50, 0, 0}, {Element::Line(90, 0), Element::Arc(100, 10, 90, 10, false), Element::Line(100, 100),
                            Element::Line(80, 100), Element::Arc(50, 100, 65, 110, true),
                            Element::Arc(20, 100, 35, 110, true), Element::Line(0, 100), Element::Line(0, 0),
                            Element::Line(50, 0)}),
         {50, 50, 0},
         {50, -30, 0}},
    };
}

// The motion `actual` is the tail of `expected` from `first` on: the same kinds of
// elements with the same ends and tags.
inline void ExpectSameMotion(const Path& actual, const Path& expected, std::size_t first = 0)
{
    ASSERT_EQ(actual.size() + first, expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const Element& want = expected[first + i];
        EXPECT_NEAR(actual[i].end.x, want.end.x, Exact) << i;
        EXPECT_NEAR(actual[i].end.y, want.end.y, Exact) << i;
        EXPECT_EQ(actual[i].isArc, want.isArc) << i;
        EXPECT_EQ(actual[i].tag, want.tag) << i;
    }
}

// The tool path of a compensated contour: every point of the contour pass keeps exactly
// the radius r from the programmed contour, the lead-in (tag 2) and lead-out (tag 4)
// never come closer, every programmed element is touched, and corner arcs (tags 5 and 6)
// come exactly with outside corners.
inline void ExpectToolPath(const Path& contour, const Path& emitted, double r, bool outsideCorners)
{
    ASSERT_GE(emitted.size(), contour.size() + 2);
    EXPECT_EQ(emitted.front().tag, 2);
    EXPECT_EQ(emitted.back().tag, 4);
    for (const Element& e : emitted) {
        const bool lead = e.tag == 2 || e.tag == 4;
        for (int i = 0; i <= 40; ++i) {
            const Point3D p = e.At(i / 40.0);
            const double d = DistanceToPath(contour, p);
            if (lead)
                EXPECT_GE(d, r - 1e-5) << "lead at " << p.x << "," << p.y;
            else
                EXPECT_NEAR(d, r, 1e-5) << "tag " << e.tag << " at " << p.x << "," << p.y;
        }
    }
    for (const Element& e : contour) {
        const Point3D mid = e.At(0.5);
        EXPECT_NEAR(DistanceToPath(emitted, mid), r, 1e-3) << "untouched " << mid.x << "," << mid.y;
    }
    const bool cornerArcs =
        std::any_of(emitted.begin(), emitted.end(), [](const Element& e) { return e.tag == 5 || e.tag == 6; });
    EXPECT_EQ(cornerArcs, outsideCorners);
}
