// The approach ramp: instead of plunging at the start of a pass, the tool descends along
// the contour itself by one pass depth over RampLength of path.

#include "import/PostProcessor.h"

#include "core/Coordinates.h"
#include "core/Logging.h"

#include <cmath>
#include <numbers>

namespace {

double ElementLength(const PPElement& e)
{
    switch (e.Type) {
    case PPElementType::Arc:
    case PPElementType::PolyArc:
        return e.Radius * std::numbers::pi * std::fabs(e.Sweep) / 180.0;
    case PPElementType::Circle:
        return 2.0 * std::numbers::pi * e.Radius;
    default:
        return std::sqrt((e.End.X - e.Start.X) * (e.End.X - e.Start.X) +
                         (e.End.Y - e.Start.Y) * (e.End.Y - e.Start.Y) +
                         (e.End.Z - e.Start.Z) * (e.End.Z - e.Start.Z));
    }
}

// Splits an arc `part` of path length into its own direction: the first piece ends at the
// split point, the second runs from there to the arc's end. `clockwise` and `sweep` are
// the arc's; a circle is taken as a clockwise arc of 360 degrees from its top.
void SplitArc(const PPElement& arc, double part, PPElement& first, PPElement& second)
{
    double angle = 0.0;
    double radius = 0.0;
    XYToPolar(arc.Start.X - arc.Center.X, arc.Start.Y - arc.Center.Y, angle, radius);
    const double split = radius > 0.0 ? part / (2.0 * std::numbers::pi * radius) * 360.0 : 0.0;
    double x = 0.0;
    double y = 0.0;
    PolarToXY(arc.Clockwise ? angle - split : angle + split, radius, x, y);
    first = arc;
    first.End.X = arc.Center.X + x;
    first.End.Y = arc.Center.Y + y;
    first.Sweep = arc.Sweep < 0.0 ? -split : split;
    second = arc;
    second.Start.X = first.End.X;
    second.Start.Y = first.End.Y;
    second.Sweep = arc.Sweep - first.Sweep;
}

} // namespace

bool PostProcessor::MakeAnfahrt(double& reached, double& covered)
{
    RampElements.clear();
    reached = 0.0;
    covered = 0.0;
    bool done = false;
    if (CurrentSegment == nullptr) return false;

    for (PPElement& e : CurrentSegment->Elements) {
        e.Start.Z = -reached;
        if (done) {
            e.End.Z = -reached;
            RampElements.push_back(e);
            continue;
        }
        const double length = ElementLength(e);
        covered += length;
        if (covered == RampLength) {
            e.End.Z = -PassStep;
            reached = PassStep;
            done = true;
            RampElements.push_back(e);
            continue;
        }
        if (covered < RampLength) {
            reached = PassStep * covered / RampLength;
            e.End.Z = -reached;
            RampElements.push_back(e);
            if (e.Type == PPElementType::Circle)
                LogMessage(LogImportInfo, "PP: MakeAnfahrt: Circle zu klein: Gibts noch nicht");
            continue;
        }

        // The ramp ends inside this element.
        const double part = length - (covered - RampLength);
        PPElement first = e;
        PPElement second = e;
        if (e.Type == PPElementType::Line || e.Type == PPElementType::PolyLine) {
            const double f = part / length;
            first.End.X = e.Start.X + (e.End.X - e.Start.X) * f;
            first.End.Y = e.Start.Y + (e.End.Y - e.Start.Y) * f;
            second.Start.X = first.End.X;
            second.Start.Y = first.End.Y;
        } else if (e.Type == PPElementType::Circle) {
            // A full circle descends along a clockwise arc from its top, the way the writer
            // cuts it, and the rest of the circle follows at the pass depth.
            PPElement arc = e;
            arc.Type = PPElementType::Arc;
            arc.Clockwise = true;
            arc.Sweep = -360.0;
            arc.Start = arc.End = PPVertex(e.Center.X, e.Center.Y + e.Radius, 0.0);
            SplitArc(arc, part, first, second);
        } else {
            SplitArc(e, part, first, second);
        }
        first.Start.Z = -reached;
        first.End.Z = -PassStep;
        second.Start.Z = second.End.Z = -PassStep;
        reached = PassStep;
        done = true;
        // An arc piece of no length would be written as a full circle: the pass plunges
        // straight down instead, which the writer does for the piece that follows.
        const bool arcPiece = first.Type != PPElementType::Line && first.Type != PPElementType::PolyLine;
        if (!(arcPiece && part <= 0.0)) RampElements.push_back(first);
        RampElements.push_back(second);
    }
    return done;
}
