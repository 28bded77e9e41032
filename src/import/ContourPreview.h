#pragma once

// The preview of a post-processor's contours, scaled to fit a pane, with pan and zoom by
// mouse drags: the segment editor's pane and the hot-wire dialog's draw through this. It
// draws through a small painter, which a pane implements with its device context, and
// keeps the view state and the drag state apart from any window, so the mapping and the
// mouse handling hold without a display.

#include "import/PostProcessor.h"

#include <vector>

// What the preview draws with. Coordinates are logical pixels; the painter applies the
// zoom (its user scale) itself.
class PreviewPainter {
public:
    virtual ~PreviewPainter() = default;
    // The pane's size in pixels.
    virtual void GetSize(int& width, int& height) const = 0;
    virtual void Clear() = 0;
    virtual void SetUserScale(double zoom) = 0;
    // A solid pen of width 1.
    virtual void SetPen(unsigned char red, unsigned char green, unsigned char blue) = 0;
    // Straight lines through the points (x, y pairs; at least two points).
    virtual void Lines(const std::vector<int>& xy) = 0;
    // Counter-clockwise on the screen from (x1, y1) to (x2, y2) about (xc, yc).
    virtual void Arc(int x1, int y1, int x2, int y2, int xc, int yc) = 0;
    virtual void Circle(int x, int y, int radius) = 0;
    // The part of the pane that is drawn (its clip) in pixels of the pane, without the user
    // scale; false when the whole pane is drawn.
    virtual bool GetVisible(int& /*x*/, int& /*y*/, int& /*width*/, int& /*height*/) const { return false; }
};

// The view of one preview, kept by the dialog that owns the pane.
struct PreviewView {
    double OffsetX = 0.0;        // pan, logical pixels
    double OffsetY = 0.0;
    double Zoom = 1.0;           // within MinZoom..MaxZoom
    bool RedrawOnRelease = false; // while dragging, redraw only at the release
    bool ShowDeleted = false;     // draw the disabled contours instead of the enabled ones
    int SelectedLayer = 0;        // the highlighted contour
    int SelectedSegment = 0;
    bool Drawn = false;           // set by every RenderContours

    static constexpr double MinZoom = 0.01;
    static constexpr double MaxZoom = 100.0;
    // Offsets 0, zoom 1.
    void Reset();
};

// Draws the contours of the active layers: the enabled ones (or, with ShowDeleted, the
// disabled ones) in green (red), the selected one brighter. The straight pieces of a
// contour that follow each other go out as one polyline, a point that falls on the pixel
// before it left out, so a large drawing costs one call per contour. The drawing's extents fill
// the pane at the smaller of the two scales; Y is not inverted. A set without layers
// clears nothing. When the painter draws only a part of the pane, a contour whose strokes
// reach no pixel of it is not drawn at all.
void RenderContours(PreviewPainter& painter, const PostProcessor& entities, PreviewView& view);

// The drag of a preview: the left button pans, the right one zooms (down enlarges, one
// percent per pixel). Each operation answers whether the pane is to be redrawn now.
class PreviewDrag {
public:
    void Down(bool left, int x, int y);
    bool Up(const PreviewView& view);
    bool Move(PreviewView& view, int x, int y);
    bool Panning() const { return panning_; }
    bool Zooming() const { return zooming_; }

private:
    int lastX_ = 0;
    int lastY_ = 0;
    bool panning_ = false;
    bool zooming_ = false;
};
