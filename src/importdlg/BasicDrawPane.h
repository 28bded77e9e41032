#pragma once

// The contour preview pane of the segment editor and the hot-wire dialog: a plain panel
// that hands every drawing to its owner and turns left drags into pans and right drags
// into zooms of the owner's view (ContourPreview.h holds the mapping and the drag rules).
// GUI thread only.

#include "import/ContourPreview.h"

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

    PreviewOwner* owner_;
    PreviewDrag drag_;
};
