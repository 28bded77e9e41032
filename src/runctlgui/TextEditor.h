#pragma once

// "Text Editor": a small resizable dialog in which the operator writes a free text of
// several lines (the support request asks with it for the description of a problem). The
// caller may set another title, shows it modally and, after "Save" (OK), reads the text
// field (GetTextField()->GetValue()); the dialog itself writes nothing. "Quit", the close
// box and Escape end it with Cancel. GUI thread only.

#include <wx/dialog.h>

class myTextCtrl;

class TextEditor : public wxDialog {
public:
    TextEditor(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~TextEditor() override;

    // OK after "Save", Cancel otherwise.
    int ShowModal() override;

    myTextCtrl* GetTextField() const { return text_; }

private:
    myTextCtrl* text_ = nullptr;
};
