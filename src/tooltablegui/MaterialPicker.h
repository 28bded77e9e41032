#pragma once

// "Color selection": the colour in which a tool's path is drawn in the 3D view, chosen
// from a grid of coloured buttons, with the current choice shown beside "current color:".
//
// Button k stands for colour number k and shows the colour that the 3D view draws a tool
// of that number with (PathColourEntry on the installed material palette): the first the
// palette's entry 0, the others its entries from 31 up, one per number the palette has
// room for (30 with the view's 60 entries; none with 30 entries or fewer). The selected
// number's button is marked, and the number returned is the one whose button was clicked,
// so a colour handed back at the next opening shows and marks the same button.
//
// The tool editor presets the number (SetSelection), runs the dialog modally and, after
// OK, reads the number and its colour (GetSelection). GUI thread only.

#include "coregui/DialogBase.h"

#include <wx/colour.h>

#include <vector>

class wxButton;
class wxCommandEvent;

class MaterialPicker : public DialogBase {
public:
    // Marks the selected number's button.
    static const wxString SelectedMark;

    MaterialPicker(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& position = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Presets the number; one without a button of its own becomes 0.
    void SetSelection(int n);
    // The selected number (0 when it has no button) and the current colour.
    wxColour GetSelection(int& n) const;

    // The colour of a number, as the 3D view draws it; black without a palette.
    static wxColour ColourOfNumber(int n);

    // For the tests: the colour buttons in number order and the current colour's button.
    const std::vector<wxButton*>& GetColourButtons() const { return buttons_; }
    wxButton* GetCurrentColourButton() const { return currentColourButton_; }

private:
    void OnColourButton(wxCommandEvent& event);
    void Select(int n, const wxColour& colour);

    std::vector<int> colourButtonIds_;
    std::vector<wxButton*> buttons_;
    wxButton* currentColourButton_ = nullptr;
    int selection_ = 0;
};
