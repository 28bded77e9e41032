/*
 * Builds a resizable window around one multi-line text field, with two buttons that carry the
 * standard OK and Cancel ids. The constructor nests the sizers and keeps the field's pointer for
 * the caller. wxDialog's own handling of the two ids ends the modal loop, and ShowModal narrows
 * its result to two values.
 */
#include "runctlgui/TextEditor.h"

#include "coregui/myTextCtrl.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace {
// The text field's least height and width, kept by spacers beside and below it.
constexpr int FieldMinHeight = 194;
constexpr int FieldMinWidth = 397;
constexpr int SpacerHeight = 9;
constexpr int ClientWidth = 312;
constexpr int ClientHeight = 196;
} // namespace

TextEditor::TextEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize&)
    : wxDialog(parent, id, _("Text Editor"), pos, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "TextEditor")
{
    SetClientSize(ClientWidth, ClientHeight);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    text_ = new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_RICH2 | wxTE_DONTWRAP | wxHSCROLL | wxTE_NOHIDESEL,
                           wxDefaultValidator, "ID_TEXTCTRL1");
    row->Add(text_, 1, wxALL | wxEXPAND, 5);
    row->Add(1, FieldMinHeight, 0);
    column->Add(row, 1, wxEXPAND);
    // With its border of 5 on each side this spacer makes the column at least 397 + 2 * 5 = 407
    // wide.
    column->Add(FieldMinWidth, SpacerHeight, 0, wxALL, 5);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(panel, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(panel, wxID_CANCEL, _("Quit")));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    panel->SetSizer(column);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    // This also makes the fitted size the window's minimum, so dragging the border can only
    // enlarge the dialog.
    SetSizerAndFit(outer);
    SetEscapeId(wxID_CANCEL);
}

TextEditor::~TextEditor() = default;

// Every result other than OK is reported as Cancel, so a caller may test for either value.
int TextEditor::ShowModal() { return wxDialog::ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL; }
