/*
 * Lays out a resizable dialog with one program view above a Save and a Cancel button, which carry
 * the standard ids wxID_OK and wxID_CANCEL.
 */
#include "runctlgui/GCodeEditor.h"

#include "runctlgui/RichTextDisplay.h"

#include <wx/button.h>
#include <wx/sizer.h>

GCodeEditor::GCodeEditor(wxWindow* parent, bool syntaxColouring, wxWindowID id, int windowSizeId)
    : DialogBase(parent, _("GCode Editor"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX, id)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    view_ = new RichTextDisplay(this, wxID_ANY, wxDefaultPosition, wxSize(MinWidth, MinHeight), "ID_CUSTOM1",
                                syntaxColouring);
    column->Add(view_, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    // Realize arranges the buttons in the platform's order, so it must follow both AddButton
    // calls.
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // Zero is a usable window id; only a negative one switches the remembering off.
    if (windowSizeId >= 0) RememberPlacement(windowSizeId);
    FinishLayout(column);
}
