#pragma once

// The program's about box: its name and maker, the maker's web addresses, and under
// "System Information:" the owner's name, postal address and e-mail address and the
// software version, in four greyed fields that the caller fills before showing the box.
// OK, Esc and the close box just close it; it changes nothing. It stays on top and can be
// resized.
//
// GUI thread only.

#include "coregui/DialogBase.h"

class myTextCtrl;
class wxStaticText;

class AboutDialog : public DialogBase {
public:
    // The position and size are not used.
    explicit AboutDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);

    // The value fields, empty at construction: the caller appends its texts.
    myTextCtrl* GetUserNameField() const { return userName_; }
    myTextCtrl* GetAddressField() const { return address_; }
    myTextCtrl* GetEmailField() const { return email_; }
    myTextCtrl* GetVersionField() const { return version_; }
    wxStaticText* GetHeading() const { return heading_; }

private:
    wxStaticText* heading_ = nullptr;
    myTextCtrl* userName_ = nullptr;
    myTextCtrl* address_ = nullptr;
    myTextCtrl* email_ = nullptr;
    myTextCtrl* version_ = nullptr;
};
