#pragma once

#include <wx/textctrl.h>

// The text field of the program's dialogs: a plain text control on which a right mouse
// button press has no effect, so the native context menu does not open.
class myTextCtrl : public wxTextCtrl {
public:
    myTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0, const wxValidator& validator = wxDefaultValidator,
               const wxString& name = wxASCII_STR(wxTextCtrlNameStr));

private:
    void OnRightDown(wxMouseEvent& event);
};
