/*
 * Connects the contour preview to wxWidgets: DcPainter carries out the painter's calls on a device
 * context, and BasicDrawPane passes paint events to its owner and mouse events to drag_. A drag
 * changes the owner's view, and the pane is redrawn only when drag_ reports that this is needed.
 */
#include "importdlg/BasicDrawPane.h"

#include <wx/dcclient.h>

void DcPainter::GetSize(int& width, int& height) const { dc_.GetSize(&width, &height); }

void DcPainter::Clear() { dc_.Clear(); }

void DcPainter::SetUserScale(double zoom) { dc_.SetUserScale(zoom, zoom); }

void DcPainter::SetPen(unsigned char red, unsigned char green, unsigned char blue)
{
    // The pen of most contours is the one set already.
    const wxColour colour(red, green, blue);
    if (dc_.GetPen().IsOk() && dc_.GetPen().GetColour() == colour) return;
    dc_.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
}

void DcPainter::Lines(const std::vector<int>& xy)
{
    points_.clear();
    // A last value without a partner is dropped: five numbers give two points.
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) points_.emplace_back(xy[i], xy[i + 1]);
    dc_.DrawLines(static_cast<int>(points_.size()), points_.data());
}

void DcPainter::Arc(int x1, int y1, int x2, int y2, int xc, int yc)
{
    // wxWidgets fills an arc with the current brush, so the transparent one leaves just the
    // outline.
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawArc(x1, y1, x2, y2, xc, yc);
}

void DcPainter::Circle(int x, int y, int radius)
{
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawCircle(x, y, radius);
}

BasicDrawPane::BasicDrawPane(wxWindow* parent, PreviewOwner* owner)
    : wxPanel(parent, wxID_ANY), owner_(owner)
{
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_PAINT, &BasicDrawPane::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &BasicDrawPane::OnMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &BasicDrawPane::OnMouseDown, this);
    Bind(wxEVT_LEFT_UP, &BasicDrawPane::OnMouseUp, this);
    Bind(wxEVT_RIGHT_UP, &BasicDrawPane::OnMouseUp, this);
    Bind(wxEVT_MOTION, &BasicDrawPane::OnMouseMove, this);
}

void BasicDrawPane::PaintNow()
{
    // GTK 3 draws a window only in its draw signal: the pane is invalidated and drawn at
    // once through its paint handler.
    Refresh(false);
    Update();
}

void BasicDrawPane::OnPaint(wxPaintEvent&)
{
    // The paint context is made even without an owner, because a paint handler must create one to
    // validate the window.
    wxPaintDC dc(this);
    if (owner_) owner_->Render(dc);
}

void BasicDrawPane::OnMouseDown(wxMouseEvent& event)
{
    // LeftDown is false for a right press, which is how drag_ tells the two buttons apart.
    drag_.Down(event.LeftDown(), event.GetX(), event.GetY());
}

void BasicDrawPane::OnMouseUp(wxMouseEvent&)
{
    if (owner_ && drag_.Up(owner_->View())) PaintNow();
}

void BasicDrawPane::OnMouseMove(wxMouseEvent& event)
{
    if (owner_ && drag_.Move(owner_->View(), event.GetX(), event.GetY())) PaintNow();
    event.Skip();
}
