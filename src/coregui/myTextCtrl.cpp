#include "coregui/myTextCtrl.h"

myTextCtrl::myTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                       const wxSize& size, long style, const wxValidator& validator,
                       const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style, validator, name)
{
    Bind(wxEVT_RIGHT_DOWN, &myTextCtrl::OnRightDown, this);
}

// Handled and not skipped: the press goes no further, so the control shows no menu.
void myTextCtrl::OnRightDown(wxMouseEvent&) {}
