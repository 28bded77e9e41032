#pragma once

// The preview of the bitmap import dialog: shows the dialog's working image, already
// scaled to fit, drawn from the client origin, and is the surface on which the operator
// points at a colour ("Convert to Mono") or draws the crop rectangle ("Crop Image"). A
// client pixel is a pixel of the shown image; nothing scrolls.
//
// The dialog clears `released` and sets `cropMode` before it waits; every left-button
// release over the window sets `released`, takes the point and ends the crop mode, and
// then tells the dialog (the release handler), which completes what it waits for. The
// window does not capture the mouse: a release outside it is not seen.
//
// GUI thread only.

#include <wx/image.h>
#include <wx/scrolwin.h>

#include <functional>

class BitmapWindows : public wxScrolledWindow {
public:
    // The id, position, size, style and name are not used.
    explicit BitmapWindows(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxString());

    // Shows a copy of the image (repainted when the dialog asks).
    void SetImage(const wxImage& image);
    const wxImage& GetImage() const { return image; }
    // The colour of the shown image at the last release point; false when the point lies
    // outside the shown image (nothing is read).
    bool GetPickedColour(unsigned char& red, unsigned char& green, unsigned char& blue) const;
    // The crop corners as taken, each coordinate divided by the zoom and cut toward zero
    // (0 at zoom 0); not ordered.
    void GetCropRect(wxPoint& start, wxPoint& end, double zoom) const;
    // Called after every left-button release over the window.
    void SetReleaseHandler(std::function<void()> handler) { onRelease_ = std::move(handler); }

    bool released = false;
    bool cropMode = false;
    wxPoint pickPoint;
    wxImage image;
    wxPoint cropStart;
    wxPoint cropEnd;
    bool leftDown = false;

private:
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);

    std::function<void()> onRelease_;

    wxDECLARE_EVENT_TABLE();
};
