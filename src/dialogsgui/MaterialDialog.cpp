/*
 * Lays out the form for a block of material: its shape, rendering, position, size and the offset
 * used. The rows go into a three-column grid through one helper, and the controls are kept in
 * members. The constructor sets the first entry of each choice and leaves the number fields empty.
 */
#include "dialogsgui/MaterialDialog.h"

#include "coregui/myTextCtrl.h"
#include "dialogsgui/DialogText.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kBorder = 5;

// Selects entry 0, so the list must not be empty. A selection is an index, so reordering the
// entries changes what a given number means.
wxChoice* AddChoice(wxWindow* parent, std::initializer_list<const char*> entries)
{
    auto* choice = new wxChoice(parent, wxID_ANY);
    for (const char* entry : entries) choice->Append(Tr(entry));
    choice->SetSelection(0);
    return choice;
}

} // namespace

MaterialDialog::MaterialDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Material definition"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this);
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    // Each row must fill exactly three cells, because the grid places items purely by count.
    // Without the spacer for a missing extra control, the next label would slide into the third
    // column.
    auto addRow = [&](const char* label, wxWindow* control, wxWindow* extra) {
        grid->Add(new wxStaticText(panel, wxID_ANY, Tr(label)), 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
        grid->Add(control, 0, wxALL | wxEXPAND, kBorder);
        if (extra)
            grid->Add(extra, 0, wxALL, kBorder);
        else
            grid->AddSpacer(0);
    };
    shape_ = AddChoice(panel, {"rectangular sheet/box", "load from STL file"});
    file_ = new wxButton(panel, wxID_ANY, Tr("File..."), wxDefaultPosition, panel->ConvertDialogToPixels(wxSize(50, 20)));
    // Matches the initial shape, entry 0, which needs no file.
    file_->Disable();
    addRow("material shape", shape_, file_);
    rendering_ = AddChoice(panel, {"wire frame", "transparent", "solid opaque"});
    addRow("material rendering", rendering_, nullptr);
    // The order is that of the indexes in fields_: 0 to 2 hold the position, 3 to 5 the size.
    const char* const labels[NumFields] = {"X coordinate of left edge", "Y coordinate of front edge",
                                           "Z coordinate of lower face", "length in X direction",
                                           "width in Y direction",      "height in Z direction"};
    for (int f = 0; f < NumFields; ++f) {
        fields_[f] = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
        addRow(labels[f], fields_[f], nullptr);
    }
    offset_ = AddChoice(panel, {"G53 (none)", "G54", "G55", "G56", "G57", "G58", "G59", "Temporary offset"});
    addRow("used offset", offset_, nullptr);
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, kBorder);
    auto* buttons = new wxStdDialogButtonSizer();
    // The label differs but the id stays wxID_OK, so the button sizer and the standard dialog
    // handling still treat it as the OK button.
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, kBorder);
    FinishLayout(top);
}
