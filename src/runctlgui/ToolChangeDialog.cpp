/*
 * Offers the tools of a table in a list box beside two number fields, a group of modes and a check
 * box. Data flows one way, from the clicked row through OnToolSelected into the number and place
 * fields, and GetSelection reads only these fields. A number typed after the click therefore wins
 * over the selected row. The remaining accessors read and set the mode and the check box directly.
 */
#include "runctlgui/ToolChangeDialog.h"

#include "machine/ToolTable.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace {
constexpr int Border = 5;
constexpr int MaxPlace = 9999;
constexpr int ListWidth = 320;
constexpr int ListHeight = 200;
} // namespace

// The table is kept by reference for OnToolSelected, so it must outlive the dialog and keep its
// order while the dialog is open.
ToolChangeDialog::ToolChangeDialog(wxWindow* parent, const ToolTable& tools, int currentTool, int currentPlace)
    : DialogBase(parent, _("Change Tool")), tools_(tools)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(ListWidth, ListHeight), 0, nullptr, wxLB_SINGLE,
                          wxDefaultValidator, "ToolList");
    // Rows are appended in table order, so a row's list index is also its table index;
    // OnToolSelected relies on this.
    for (int i = 0; i < tools.GetCount(); ++i) {
        const ToolRecord& tool = tools.GetAt(i);
        list_->Append(wxString::Format("T%d P%d  %s", tool.numT, tool.numP, wxString::FromUTF8(tool.name)));
        // Number and place must both match. Without a match no row is selected, and the fields
        // below still show the current number.
        if (tool.numT == currentTool && tool.numP == currentPlace) list_->SetSelection(i);
    }
    list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnToolSelected(); });
    column->Add(list_, 1, wxALL | wxEXPAND, Border);

    auto* numbers = new wxBoxSizer(wxHORIZONTAL);
    numbers->Add(new wxStaticText(this, wxID_ANY, _("Tool")), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    number_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                             MaxToolNumber, currentTool, "ToolNumber");
    numbers->Add(number_, 0, wxALL, Border);
    numbers->Add(new wxStaticText(this, wxID_ANY, _("Place")), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    // A negative place is shown as 0, the lower end of the field's range.
    place_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0,
                            MaxPlace, currentPlace < 0 ? 0 : currentPlace, "ToolPlace");
    numbers->Add(place_, 0, wxALL, Border);
    column->Add(numbers, 0, wxEXPAND);

    // GetMode and SetMode cast between the button's index and ToolChangeMode, so these texts must
    // stay in the order of the enumeration's values.
    const wxString modes[] = {_("manual Toolchange"), _("automatic Toolchange"), _("change number only")};
    mode_ = new wxRadioBox(this, wxID_ANY, _("Mode"), wxDefaultPosition, wxDefaultSize, 3, modes, 1,
                           wxRA_SPECIFY_COLS, wxDefaultValidator, "ToolChangeMode");
    column->Add(mode_, 0, wxALL | wxEXPAND, Border);
    measure_ = new wxCheckBox(this, wxID_ANY, _("measure Length"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "MeasureLength");
    column->Add(measure_, 0, wxALL, Border);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Execute")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    FinishLayout(column);
}

void ToolChangeDialog::OnToolSelected()
{
    const int index = list_->GetSelection();
    // GetSelection gives wxNOT_FOUND (-1) when no row is selected; the fields then keep their
    // numbers.
    if (index < 0 || index >= tools_.GetCount()) return;
    const ToolRecord& tool = tools_.GetAt(index);
    number_->SetValue(tool.numT);
    place_->SetValue(tool.numP < 0 ? 0 : tool.numP);
}

void ToolChangeDialog::GetSelection(int& number, int& place) const
{
    // The answer comes from the fields and may name a tool that is not in the table.
    number = number_->GetValue();
    place = place_->GetValue();
}

ToolChangeMode ToolChangeDialog::GetMode() const { return static_cast<ToolChangeMode>(mode_->GetSelection()); }
void ToolChangeDialog::SetMode(ToolChangeMode mode) { mode_->SetSelection(static_cast<int>(mode)); }
bool ToolChangeDialog::IsMeasureLength() const { return measure_->GetValue(); }
void ToolChangeDialog::SetMeasureLength(bool measure) { measure_->SetValue(measure); }
