/*
 * Turns a click into a state change followed by a toggle event: OnClick flips the state through
 * SetValue, then keeps inToggleEvent_ raised while the event is handled.
 */
#include "dialogsgui/TileToggleButton.h"

#include <wx/tglbtn.h>

namespace {

const wxColour OnBackground(160, 160, 255);
const wxColour OffBackground(220, 220, 220);

} // namespace

TileToggleButton::TileToggleButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                                   const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxButton(parent, id, label, pos, size, style, validator, name)
{
    Bind(wxEVT_BUTTON, &TileToggleButton::OnClick, this);
}

void TileToggleButton::SetValue(bool on)
{
    value_ = on;
    // value_ is already stored here, so GetValue tells the new state even when the colours stay.
    if (inToggleEvent_) return;
    SetForegroundColour(on ? *wxWHITE : *wxBLACK);
    SetBackgroundColour(on ? OnBackground : OffBackground);
    Refresh(true);
}

void TileToggleButton::OnClick(wxCommandEvent& event)
{
    // Consumed here: the parents hear the toggle only.
    if (event.GetEventObject() != this || !IsEnabled()) return;
    // The flip comes before the flag is raised, otherwise SetValue would skip the new colours.
    SetValue(!value_);
    inToggleEvent_ = true;
    wxCommandEvent toggle(wxEVT_TOGGLEBUTTON, GetId());
    toggle.SetEventObject(this);
    toggle.SetInt(value_ ? 1 : 0);
    ProcessWindowEvent(toggle);
    inToggleEvent_ = false;
}
