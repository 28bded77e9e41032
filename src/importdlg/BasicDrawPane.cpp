#include "importdlg/BasicDrawPane.h"

#include <wx/dcclient.h>

void DcPainter::GetSize(int& width, int& height) const { dc_.GetSize(&width, &height); }

void DcPainter::Clear() { dc_.Clear(); }

void DcPainter::SetUserScale(double zoom) { dc_.SetUserScale(zoom, zoom); }

void DcPainter::SetPen(unsigned char red, unsigned char green, unsigned char blue)
{
    dc_.SetPen(wxPen(wxColour(red, green, blue), 1, wxPENSTYLE_SOLID));
}

void DcPainter::Line(int x1, int y1, int x2, int y2) { dc_.DrawLine(x1, y1, x2, y2); }

void DcPainter::Arc(int x1, int y1, int x2, int y2, int xc, int yc)
{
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
    wxPaintDC dc(this);
    if (owner_) owner_->Render(dc);
}

void BasicDrawPane::OnMouseDown(wxMouseEvent& event)
{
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
