/*
 * Keeps a bitmap and a scale flag; the setters only store and call Refresh, and OnPaint does the
 * drawing later from the stored values.
 */
#include "dialogsgui/wxImagePanel.h"

#include <wx/dcclient.h>

// Known by name to the toolkit's class information, with no default constructor, so it
// cannot be made by name.
wxIMPLEMENT_ABSTRACT_CLASS(wxImagePanel, wxPanel);

wxImagePanel::wxImagePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxString& name)
    : wxPanel(parent, id, pos, size, style, name)
{
    Bind(wxEVT_PAINT, &wxImagePanel::OnPaint, this);
}

void wxImagePanel::SetImage(const wxBitmap& image)
{
    image_ = image;
    Refresh(true);
}

void wxImagePanel::SetScaleMode(bool scale)
{
    scaleMode_ = scale;
    Refresh(true);
}

void wxImagePanel::OnPaint(wxPaintEvent&)
{
    // Created before the early return below: a paint handler needs its wxPaintDC even with no
    // picture.
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!image_.IsOk()) return;
    const int w = image_.GetWidth();
    const int h = image_.GetHeight();
    if (scaleMode_ && w > 0 && h > 0) {
        const wxSize client = GetClientSize();
        // A 640 x 480 picture in a 320 x 480 client area gets the factors 0.5 and 1.0.
        dc.SetUserScale(static_cast<double>(client.GetWidth()) / w, static_cast<double>(client.GetHeight()) / h);
    }
    dc.DrawBitmap(image_, 0, 0, false);
    dc.SetUserScale(1.0, 1.0);
}
