/*
 * Draws the preview image at the client origin and turns mouse events into a release point and two
 * crop corners. While cropMode is set, a press and the moves after it collect the corners; the
 * release closes the crop, stores the point and then calls the handler. GetPickedColour reads the
 * shown image at that point, while GetCropRect converts the corners back to pixels of the unscaled
 * picture.
 */
#include "camgui/BitmapWindows.h"

#include "cam/BitmapImportSettings.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(BitmapWindows, wxScrolledWindow)
    EVT_MOTION(BitmapWindows::OnMouseMove)
    EVT_LEFT_DOWN(BitmapWindows::OnLeftDown)
    EVT_LEFT_UP(BitmapWindows::OnLeftUp)
    EVT_RIGHT_UP(BitmapWindows::OnRightUp)
    EVT_PAINT(BitmapWindows::OnPaint)
wxEND_EVENT_TABLE()

BitmapWindows::BitmapWindows(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long, const wxString&)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL,
                       wxASCII_STR(wxPanelNameStr))
{
    SetBackgroundColour(wxColour(0, 80, 60, 255));
    ClearBackground();
}

// Assigning a wxImage shares its pixel data by reference count, so Copy gives the preview pixels
// of its own.
void BitmapWindows::SetImage(const wxImage& shown) { image = shown.Copy(); }

bool BitmapWindows::GetPickedColour(unsigned char& red, unsigned char& green, unsigned char& blue) const
{
    if (!image.IsOk() || pickPoint.x < 0 || pickPoint.y < 0 || pickPoint.x >= image.GetWidth() ||
        pickPoint.y >= image.GetHeight())
        return false;
    red = image.GetRed(pickPoint.x, pickPoint.y);
    green = image.GetGreen(pickPoint.x, pickPoint.y);
    blue = image.GetBlue(pickPoint.x, pickPoint.y);
    return true;
}

void BitmapWindows::GetCropRect(wxPoint& start, wxPoint& end, double zoom) const
{
    // At zoom 0.5 a corner at client x 101 becomes image x 202.
    start = wxPoint(PreviewToImage(cropStart.x, zoom), PreviewToImage(cropStart.y, zoom));
    end = wxPoint(PreviewToImage(cropEnd.x, zoom), PreviewToImage(cropEnd.y, zoom));
}

void BitmapWindows::OnMouseMove(wxMouseEvent& event)
{
    if (!cropMode || !leftDown) return;
    cropEnd = event.GetPosition();
    // Erasing the background removes the former rectangle where it ran outside the image.
    Refresh(true);
}

void BitmapWindows::OnLeftDown(wxMouseEvent& event)
{
    leftDown = true;
    if (cropMode) cropStart = event.GetPosition();
    event.Skip();
}

void BitmapWindows::OnLeftUp(wxMouseEvent& event)
{
    leftDown = false;
    Refresh(false);
    released = true;
    pickPoint = event.GetPosition();
    if (cropMode) {
        cropEnd = event.GetPosition();
        cropMode = false;
    }
    // Called last, because the handler may read the point and corners just taken, and a cropMode
    // it sets again must not be cleared here.
    if (onRelease_) onRelease_();
}

void BitmapWindows::OnRightUp(wxMouseEvent&) { Refresh(false); }

void BitmapWindows::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (image.IsOk()) dc.DrawBitmap(wxBitmap(image), 0, 0, true);
    if (cropMode && leftDown) {
        const int x1 = cropStart.x, y1 = cropStart.y, x2 = cropEnd.x, y2 = cropEnd.y;
        dc.DrawLine(x1, y1, x2, y1);
        dc.DrawLine(x1, y1, x1, y2);
        dc.DrawLine(x1, y2, x2, y2);
        dc.DrawLine(x2, y1, x2, y2);
    }
}
