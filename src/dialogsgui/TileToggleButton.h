#pragma once

// A push button with an on/off state that its colours show (on: white on light blue, off:
// black on light grey). Every click inverts the state and tells the parents with a
// toggle-button event carrying the new state (1 on, 0 off); the click itself goes no
// further. A new button is off and keeps the toolkit's colours until SetValue is first
// called; a handler of its toggle event that calls SetValue changes the state but not the
// colours.
//
// GUI thread only.

#include <wx/button.h>

class TileToggleButton : public wxButton {
public:
    TileToggleButton(wxWindow* parent, wxWindowID id, const wxString& label = wxString(),
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator,
                     const wxString& name = wxASCII_STR(wxButtonNameStr));

    virtual void SetValue(bool on);
    virtual bool GetValue() const { return value_; }

private:
    void OnClick(wxCommandEvent& event);

    bool value_ = false;
    bool inToggleEvent_ = false;
};
