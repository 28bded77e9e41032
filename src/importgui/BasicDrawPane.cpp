#include "importgui/BasicDrawPane.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <cmath>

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
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) points_.emplace_back(xy[i], xy[i + 1]);
    dc_.DrawLines(static_cast<int>(points_.size()), points_.data());
}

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

bool DcPainter::GetVisible(int& x, int& y, int& width, int& height) const
{
    wxRect clip;
    if (!dc_.GetClippingBox(clip)) return false;
    const wxPoint from = dc_.LogicalToDevice(clip.GetTopLeft());
    const wxPoint to = dc_.LogicalToDevice(clip.GetBottomRight() + wxPoint(1, 1));
    x = from.x;
    y = from.y;
    width = to.x - from.x;
    height = to.y - from.y;
    return true;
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
    const bool move = movePicture_;
    movePicture_ = false;
    if (!owner_) return;
    const wxSize size = GetClientSize();
    if (move && MovePicture(size)) {
        dc.DrawBitmap(picture_, 0, 0);
        pictureMoved_ = true;
        return;
    }
    // Whatever else asked for this drawing (a changed contour, a new size, a step the
    // picture cannot follow) may have left the picture behind: the rest of the drag draws
    // whole.
    picture_ = wxNullBitmap;
    owner_->Render(dc);
}

void BasicDrawPane::DrawPictureWhole(const wxSize& size)
{
    picture_ = wxNullBitmap;
    pictureMoved_ = false;
    if (size.x <= 0 || size.y <= 0) return;
    picture_ = wxBitmap(size);
    const PreviewView& view = owner_->View();
    pictureOffsetX_ = view.OffsetX;
    pictureOffsetY_ = view.OffsetY;
    pictureZoom_ = view.Zoom;
    wxMemoryDC dc(picture_);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    owner_->Render(dc);
}

bool BasicDrawPane::MovePicture(const wxSize& size)
{
    const PreviewView& view = owner_->View();
    if (!picture_.IsOk() || picture_.GetSize() != size || view.Zoom != pictureZoom_) return false;
    // The step in the pane's pixels; at a zoom other than 1 the moved picture may stand up
    // to half a pixel off until the release draws it whole.
    const double stepX = std::round((view.OffsetX - pictureOffsetX_) * view.Zoom);
    const double stepY = std::round((view.OffsetY - pictureOffsetY_) * view.Zoom);
    if (std::abs(stepX) >= size.x || std::abs(stepY) >= size.y) return false;
    const int dx = static_cast<int>(stepX);
    const int dy = static_cast<int>(stepY);
    if (dx == 0 && dy == 0) return true;

    wxBitmap moved(size);
    wxMemoryDC dc(moved);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.DrawBitmap(picture_, dx, dy);
    // The strips the move uncovered: a column at the side the picture left, a row at the
    // top or bottom.
    const wxRect strips[] = {
        dx > 0 ? wxRect(0, 0, dx, size.y) : wxRect(size.x + dx, 0, -dx, size.y),
        dy > 0 ? wxRect(0, 0, size.x, dy) : wxRect(0, size.y + dy, size.x, -dy),
    };
    for (const wxRect& strip : strips) {
        if (strip.IsEmpty()) continue;
        dc.SetDeviceClippingRegion(strip);
        dc.Clear();
        owner_->Render(dc);
        dc.DestroyClippingRegion();
    }
    dc.SelectObject(wxNullBitmap);
    picture_ = moved;
    pictureOffsetX_ += dx / view.Zoom;
    pictureOffsetY_ += dy / view.Zoom;
    return true;
}

void BasicDrawPane::OnMouseDown(wxMouseEvent& event)
{
    drag_.Down(event.LeftDown(), event.GetX(), event.GetY());
    // A pan that redraws at once moves a picture of the view at the press.
    if (owner_ && drag_.Panning() && !owner_->View().RedrawOnRelease) DrawPictureWhole(GetClientSize());
}

void BasicDrawPane::OnMouseUp(wxMouseEvent&)
{
    // The pane at rest is drawn by the owner on the window itself: a picture moved by the
    // drag gives way to that drawing.
    const bool moved = pictureMoved_;
    picture_ = wxNullBitmap;
    pictureMoved_ = false;
    if (owner_ && (drag_.Up(owner_->View()) || moved)) PaintNow();
}

void BasicDrawPane::OnMouseMove(wxMouseEvent& event)
{
    const bool panning = drag_.Panning();
    if (owner_ && drag_.Move(owner_->View(), event.GetX(), event.GetY())) {
        movePicture_ = panning;
        PaintNow();
        movePicture_ = false;
    }
    event.Skip();
}
