#pragma once

// A panel that paints one picture at its top-left corner: at the picture's own size (cut
// at the panel's edges, the rest in the background colour) or, in scale mode, stretched to
// the panel's client area in both directions independently (the aspect ratio is not
// kept). Without a picture it paints its background only. The main window and the camera
// dialogs show camera pictures in it; they hand each new picture over with SetImage.
//
// GUI thread only.

#include <wx/bitmap.h>
#include <wx/panel.h>

class wxImagePanel : public wxPanel {
public:
    wxImagePanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                 const wxString& name = wxASCII_STR(wxPanelNameStr));

    // Keeps a (shared) copy of the picture and repaints the whole panel.
    void SetImage(const wxBitmap& image);
    wxBitmap GetImage() const { return image_; }
    // Stretched (true) or at its own size (false); repaints the whole panel.
    void SetScaleMode(bool scale);
    bool GetScaleMode() const { return scaleMode_; }

private:
    void OnPaint(wxPaintEvent& event);

    wxBitmap image_;
    bool scaleMode_ = false;

    wxDECLARE_ABSTRACT_CLASS(wxImagePanel);
    wxDECLARE_NO_COPY_CLASS(wxImagePanel);
};
