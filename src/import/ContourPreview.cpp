#include "import/ContourPreview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Mapped coordinates stay well inside the integer range a device context takes.
constexpr double CoordinateLimit = 1.0e9;

int ToPixel(double value)
{
    if (!(value == value)) return 0;
    return static_cast<int>(std::trunc(std::clamp(value, -CoordinateLimit, CoordinateLimit)));
}

struct Mapping {
    double scale = 1.0;
    double ox = 0.0;
    double oy = 0.0;
    int X(double x) const { return ToPixel((x + ox) * scale); }
    int Y(double y) const { return ToPixel((y + oy) * scale); }
};

// Draws the collected polyline and empties it; a polyline of one point (a piece within
// one pixel) is drawn as a line of no length.
void FlushLines(PreviewPainter& painter, std::vector<int>& xy)
{
    if (xy.empty()) return;
    if (xy.size() == 2) {
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
    }
    painter.Lines(xy);
    xy.clear();
}

// What part of the pane the painter draws, in the mapping's logical pixels, widened by what
// a stroke of width 1 reaches beyond its points (its round ends, the smoothing of its edge,
// the cut of the mapped coordinates).
struct VisibleArea {
    bool all = true;
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    VisibleArea(const PreviewPainter& painter, double zoom)
    {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        if (!painter.GetVisible(x, y, w, h)) return;
        all = false;
        const double margin = 3.0 + 2.0 / zoom;
        x0 = x / zoom - margin;
        y0 = y / zoom - margin;
        x1 = (x + w) / zoom + margin;
        y1 = (y + h) / zoom + margin;
    }

    // Whether the segment's strokes can reach the area: the box of its points, of its arcs'
    // and circles' whole circles.
    bool Reaches(const PPSegment& seg, const Mapping& m) const
    {
        if (all) return true;
        double minX = std::numeric_limits<double>::infinity();
        double minY = minX;
        double maxX = -minX;
        double maxY = -minX;
        const auto add = [&](double px, double py, double r) {
            minX = std::min(minX, px - r);
            maxX = std::max(maxX, px + r);
            minY = std::min(minY, py - r);
            maxY = std::max(maxY, py + r);
        };
        for (const PPElement& e : seg.Elements) {
            switch (e.Type) {
            case PPElementType::Circle:
                add(e.Center.X, e.Center.Y, std::abs(e.Radius));
                break;
            case PPElementType::Arc:
            case PPElementType::PolyArc: {
                // The pane draws an arc about its centre through its start point.
                const double r = std::max({std::abs(e.Radius), std::hypot(e.Start.X - e.Center.X, e.Start.Y - e.Center.Y),
                                           std::hypot(e.End.X - e.Center.X, e.End.Y - e.Center.Y)});
                add(e.Center.X, e.Center.Y, r);
                break;
            }
            default:
                add(e.Start.X, e.Start.Y, 0.0);
                add(e.End.X, e.End.Y, 0.0);
                break;
            }
        }
        // A coordinate that is no number is drawn somewhere: such a contour counts as seen.
        if (!(minX <= maxX) || !(minY <= maxY)) return true;
        return (maxX + m.ox) * m.scale >= x0 && (minX + m.ox) * m.scale <= x1 && (maxY + m.oy) * m.scale >= y0 &&
               (minY + m.oy) * m.scale <= y1;
    }
};

} // namespace

void PreviewView::Reset()
{
    OffsetX = OffsetY = 0.0;
    Zoom = 1.0;
}

void RenderContours(PreviewPainter& painter, const PostProcessor& entities, PreviewView& view)
{
    view.Drawn = true;
    if (entities.Layers.empty()) return;
    painter.Clear();

    int width = 0;
    int height = 0;
    painter.GetSize(width, height);
    const double sizeX = entities.Extents.Size.x;
    const double sizeY = entities.Extents.Size.y;
    // A drawing without width or height takes the other axis's scale (1 with neither).
    const bool hasX = sizeX > 0.0;
    const bool hasY = sizeY > 0.0;
    const double sx = hasX ? (width - 1) / sizeX : 0.0;
    const double sy = hasY ? (height - 1) / sizeY : 0.0;
    painter.SetUserScale(view.Zoom);
    Mapping m;
    m.scale = hasX && hasY ? (sx < sy ? sx : sy) : hasX ? sx : hasY ? sy : 1.0;
    if (!(m.scale > 0.0)) m.scale = 1.0;
    // Extents of nothing (min above max) place the drawing's origin at the corner.
    const PPExtents& ext = entities.Extents;
    const double minX = ext.Min.x <= ext.Max.x ? ext.Min.x : 0.0;
    const double minY = ext.Min.y <= ext.Max.y ? ext.Min.y : 0.0;
    m.ox = -minX + view.OffsetX / m.scale;
    m.oy = -minY + view.OffsetY / m.scale;
    const VisibleArea visible(painter, view.Zoom);
    std::vector<int> polyline;

    for (std::size_t li = 0; li < entities.Layers.size(); ++li) {
        const PPLayer& layer = entities.Layers[li];
        if (!layer.Active || layer.Segments.empty()) continue;
        for (std::size_t si = 0; si < layer.Segments.size(); ++si) {
            const PPSegment& seg = layer.Segments[si];
            if (seg.Elements.empty() || seg.Valid == view.ShowDeleted || !visible.Reaches(seg, m)) continue;
            const bool selected =
                static_cast<int>(li) == view.SelectedLayer && static_cast<int>(si) == view.SelectedSegment;
            const unsigned char bright = selected ? 255 : 128;
            if (view.ShowDeleted)
                painter.SetPen(bright, 0, 0);
            else
                painter.SetPen(0, bright, 0);
            std::vector<int>& poly = polyline; // emptied by every flush
            for (const PPElement& e : seg.Elements) {
                switch (e.Type) {
                case PPElementType::Line:
                case PPElementType::PolyLine: {
                    const int x1 = m.X(e.Start.X);
                    const int y1 = m.Y(e.Start.Y);
                    const std::size_t n = poly.size();
                    if (n == 0 || poly[n - 2] != x1 || poly[n - 1] != y1) {
                        FlushLines(painter, poly);
                        poly.push_back(x1);
                        poly.push_back(y1);
                    }
                    const int x2 = m.X(e.End.X);
                    const int y2 = m.Y(e.End.Y);
                    if (poly.size() == 2 || poly[poly.size() - 2] != x2 || poly.back() != y2) {
                        poly.push_back(x2);
                        poly.push_back(y2);
                    }
                    continue;
                }
                default:
                    FlushLines(painter, poly);
                    break;
                }
                switch (e.Type) {
                case PPElementType::Arc:
                case PPElementType::PolyArc:
                    if (e.Clockwise)
                        painter.Arc(m.X(e.Start.X), m.Y(e.Start.Y), m.X(e.End.X), m.Y(e.End.Y), m.X(e.Center.X),
                                    m.Y(e.Center.Y));
                    else
                        painter.Arc(m.X(e.End.X), m.Y(e.End.Y), m.X(e.Start.X), m.Y(e.Start.Y), m.X(e.Center.X),
                                    m.Y(e.Center.Y));
                    break;
                case PPElementType::Circle:
                    painter.Circle(m.X(e.Center.X), m.Y(e.Center.Y), ToPixel(e.Radius * m.scale));
                    break;
                default:
                    break;
                }
            }
            FlushLines(painter, poly);
        }
    }
}

void PreviewDrag::Down(bool left, int x, int y)
{
    lastX_ = x;
    lastY_ = y;
    panning_ = left;
    zooming_ = !left;
}

bool PreviewDrag::Up(const PreviewView& view)
{
    panning_ = zooming_ = false;
    return view.RedrawOnRelease;
}

bool PreviewDrag::Move(PreviewView& view, int x, int y)
{
    if (panning_) {
        view.OffsetX += x - lastX_;
        view.OffsetY += y - lastY_;
        lastX_ = x;
        lastY_ = y;
        return !view.RedrawOnRelease;
    }
    if (zooming_) {
        const double dy = static_cast<double>(y - lastY_);
        if (dy == 0.0) return false;
        const double factor = dy > 0.0 ? 1.0 + dy / 100.0 : 1.0 - (-dy) / 100.0;
        view.Zoom = std::clamp(view.Zoom * factor, PreviewView::MinZoom, PreviewView::MaxZoom);
        lastY_ = y;
        return !view.RedrawOnRelease;
    }
    return false;
}
