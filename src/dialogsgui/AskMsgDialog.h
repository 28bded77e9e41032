#pragma once

// The question dialog of a running program's operator prompts (ASKINT, ASKFLT, ASKMULTI):
// an empty frame with a picture on the left and, to its right, a heading, the message and
// a grid of up to ten number fields, above OK and Cancel. AskDialogPresenter fills it
// from the prompt, shows it and reads the fields back; the dialog itself lays out the
// frame and handles the Enter key of the fields: Enter moves on to the next field, and in
// the last field (or any later one) it confirms the dialog at once.
//
// The fields carry the ids GetAskFieldId(0..9) from a table that every construction fills
// with fresh ids. GUI thread only.

#include "coregui/DialogBase.h"

class wxBoxSizer;
class wxFlexGridSizer;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;

// The window id of input field n (0..9) of the dialog built last; wxID_NONE for another n.
wxWindowID GetAskFieldId(int n);

class AskMsgDialog : public DialogBase {
public:
    static constexpr int MaxFields = 10;

    // The position and size are not used: the dialog fits its contents and centres itself
    // on the screen.
    explicit AskMsgDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);

    // Enter in the field with id GetAskFieldId(n) goes to OnFieldEnter; with `isLast` n
    // becomes the index from which Enter confirms.
    void BindEnterKey(int n, bool isLast);
    void OnFieldEnter(wxCommandEvent& event);
    int GetLastFieldIndex() const { return lastField_; }
    // After fields were added: the sizers take the new size hints, the dialog grows to
    // its contents and centres itself again.
    void FitToFields();

    // The parts the presenter fills.
    wxBoxSizer* GetTopSizer() const { return topSizer_; }
    wxBoxSizer* GetRowSizer() const { return rowSizer_; }
    wxBoxSizer* GetTextColumn() const { return textColumn_; }
    wxFlexGridSizer* GetFieldGrid() const { return fieldGrid_; }
    wxPanel* GetPanel() const { return panel_; }
    wxStaticBitmap* GetPicture() const { return picture_; }
    wxStaticText* GetHeading() const { return heading_; }
    wxStaticText* GetMessage() const { return message_; }

private:
    wxBoxSizer* topSizer_ = nullptr;
    wxBoxSizer* rowSizer_ = nullptr;
    wxBoxSizer* textColumn_ = nullptr;
    wxFlexGridSizer* fieldGrid_ = nullptr;
    wxPanel* panel_ = nullptr;
    wxStaticBitmap* picture_ = nullptr;
    wxStaticText* heading_ = nullptr;
    wxStaticText* message_ = nullptr;
    int lastField_ = 0;
};
