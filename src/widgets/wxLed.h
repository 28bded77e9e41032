#pragma once

// A round indicator lamp: a small window that paints a filled circle in one of three
// colours, the on colour while switched on, the off colour while switched off, and the
// disabled colour while the window is disabled (whatever its switch state). The main
// window's pages put one beside each spindle and coolant switch and two in every status
// block; the GUI handler switches them. GUI thread only.

#include <wx/colour.h>
#include <wx/window.h>

class wxLed : public wxWindow {
public:
    // The lamp's size when none is given (pixels).
    static constexpr int DefaultDiameter = 16;

    wxLed(wxWindow* parent, wxWindowID id, const wxColour& disabled, const wxColour& on, const wxColour& off,
          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void SwitchOn() { Switch(true); }
    void SwitchOff() { Switch(false); }
    // Repaints only when the state changes.
    void Switch(bool on);
    bool IsOn() const { return on_; }
    // The colour the lamp shows now.
    wxColour GetShownColour() const;

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return false; }

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);

    wxColour disabled_;
    wxColour on_colour_;
    wxColour off_;
    bool on_ = false;
};
