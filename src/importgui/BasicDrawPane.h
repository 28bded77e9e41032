#pragma once

// The contour preview pane of the segment editor and the hot-wire dialog: a plain panel
// that hands every drawing to its owner and turns left drags into pans and right drags
// into zooms of the owner's view (ContourPreview.h holds the mapping and the drag rules).
// The owner draws on the window itself. A left drag that redraws at once has it draw a
// picture of the view at the press; each step moves that picture by the step and has the
// owner draw only the strips it uncovers, so a large drawing follows the mouse, and the
// release has the owner draw on the window again: the very picture of that view at rest.
// GUI thread only.

#include "import/ContourPreview.h"

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <vector>

class wxDC;

// What the pane asks of the dialog that owns it.
class PreviewOwner {
public:
    virtual ~PreviewOwner() = default;
    virtual PreviewView& View() = 0;
    // Draws the preview on the context.
    virtual void Render(wxDC& dc) = 0;
};

// A painter on a device context.
class DcPainter : public PreviewPainter {
public:
    explicit DcPainter(wxDC& dc) : dc_(dc) {}
    void GetSize(int& width, int& height) const override;
    void Clear() override;
    void SetUserScale(double zoom) override;
    void SetPen(unsigned char red, unsigned char green, unsigned char blue) override;
    void Lines(const std::vector<int>& xy) override;
    void Arc(int x1, int y1, int x2, int y2, int xc, int yc) override;
    void Circle(int x, int y, int radius) override;
    bool GetVisible(int& x, int& y, int& width, int& height) const override;

private:
    wxDC& dc_;
    std::vector<wxPoint> points_;
};

class BasicDrawPane : public wxPanel {
public:
    BasicDrawPane(wxWindow* parent, PreviewOwner* owner);
    // Redraws at once.
    void PaintNow();

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    // Has the owner draw the picture of the view whole, at the pane's size.
    void DrawPictureWhole(const wxSize& size);
    // Moves the picture to the view's offsets; false when it cannot (no picture, or one of
    // another size or zoom, or a step of the pane's size or more).
    bool MovePicture(const wxSize& size);

    PreviewOwner* owner_;
    PreviewDrag drag_;
    wxBitmap picture_; // while a left drag redraws at once
    // The view the picture shows: its offsets and zoom.
    double pictureOffsetX_ = 0.0;
    double pictureOffsetY_ = 0.0;
    double pictureZoom_ = 0.0;
    bool movePicture_ = false; // the next paint is a pan step: move the picture
    bool pictureMoved_ = false; // the window shows the picture, not the owner's drawing
};
