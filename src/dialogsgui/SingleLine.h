#pragma once

// "Text input": asks for one line of text under an explanatory label. The caller sets the
// label (and, when it has one, the current text), shows the dialog, and reads the text
// back only when it ended with wxID_OK. Enter in the field confirms at once, as OK does;
// Cancel, Esc and the close box end it with wxID_CANCEL. The hardware dialog names and
// renames modules with it.
//
// One dialog serves one question: created, shown once, destroyed. GUI thread only.

#include "coregui/DialogBase.h"

class myTextCtrl;
class wxStaticText;

class SingleLine : public DialogBase {
public:
    // The position and size are not used: the dialog fits its contents and centres itself.
    explicit SingleLine(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize);

    // The label above the field and the field itself, for the caller to fill and read.
    wxStaticText* GetLabelCtrl() const { return label_; }
    myTextCtrl* GetTextCtrl() const { return text_; }

    // The label's text; the dialog grows to a longer one.
    void SetLabelText(const wxString& label);
    void SetText(const wxString& text);
    wxString GetText() const;

private:
    myTextCtrl* text_ = nullptr;
    wxStaticText* label_ = nullptr;
};
