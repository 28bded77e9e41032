/*
 * Combines a sortable tool list with a choice of modes and a check box in a resizable dialog. The
 * list holds the selected tool, and the other two controls hold the remaining answers, so the
 * getters read the controls and no copies are kept. The constructor presets the mode from the
 * general configuration; a caller may override it with SetMode before showing the dialog. Event
 * handlers re-sort the list and couple the check box to the mode.
 */
#include "tooltablegui/ToolChangeDialog.h"

#include "core/GeneralConfig.h"
#include "machinegui/ToolTypeImages.h"
#include "tooltablegui/ToolSelectCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace {

constexpr int Border = 5;
constexpr int ListMinWidthDu = 250;
constexpr int ListMinHeightDu = 133;
constexpr int NumModes = 3;

} // namespace

ToolChangeDialog::ToolChangeDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Change Tool"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    list_ = new ToolSelectCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                               wxDefaultValidator, "ToolList");
    // The minimum is given in dialog units, which follow the font's size, and is converted to
    // pixels here.
    list_->SetMinSize(panel->ConvertDialogToPixels(wxSize(ListMinWidthDu, ListMinHeightDu)));
    // The control takes ownership of the image list and deletes it.
    list_->AssignImageList(CreateToolTypeImageList(), wxIMAGE_LIST_SMALL);
    column->Add(list_, 1, wxALL | wxEXPAND, Border);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The entry's index is cast to ToolChangeMode and is also compared with the stored setting, so
    // the order of the texts must follow the enumeration.
    const wxString modes[NumModes] = {_("manual Toolchange"), _("automatic Toolchange"), _("change number only")};
    modeChoice_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, NumModes, modes, 0,
                               wxDefaultValidator, "ToolChangeMode");
    row->Add(modeChoice_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    measureLengthBox_ = new wxCheckBox(panel, wxID_ANY, _("measure Length"), wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, "MeasureLength");
    row->Add(measureLengthBox_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    column->Add(row, 0, wxEXPAND);
    panel->SetSizer(column);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Execute")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    outer->Add(buttons, 0, wxALL | wxEXPAND, Border);

    list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) {
        // The sort column is set first so that the refill works with the new one.
        list_->SetSortColumn(event.GetColumn());
        list_->Refill();
    });
    // Only a choice by the user raises this event. SetMode raises none, so a caller that sets
    // NumberOnly must clear the check box itself.
    modeChoice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (GetMode() == ToolChangeMode::NumberOnly) measureLengthBox_->SetValue(false);
    });
    const int mode = TheGeneralConfig.ToolChangeMode;
    // A stored value outside 0 to 2 falls back to the first entry; a 3, for example, selects
    // "manual Toolchange".
    modeChoice_->SetSelection(mode >= 0 && mode < NumModes ? mode : 0);
    FinishLayout(outer);
}

ToolChangeDialog::~ToolChangeDialog() = default;

bool ToolChangeDialog::GetSelection(int& number, int& place) const { return list_->GetSelectedTool(number, place); }

ToolChangeMode ToolChangeDialog::GetMode() const
{
    // The constructor always selects an entry, so the index is not wxNOT_FOUND here unless SetMode
    // was given a value without an entry.
    return static_cast<ToolChangeMode>(modeChoice_->GetSelection());
}

void ToolChangeDialog::SetMode(ToolChangeMode mode) { modeChoice_->SetSelection(static_cast<int>(mode)); }
bool ToolChangeDialog::IsMeasureLength() const { return measureLengthBox_->GetValue(); }
void ToolChangeDialog::SetMeasureLength(bool measure) { measureLengthBox_->SetValue(measure); }
