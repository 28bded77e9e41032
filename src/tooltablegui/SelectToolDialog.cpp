/*
 * Wraps a ToolSelectCtrl in a modal dialog with OK and Cancel buttons. The constructor builds the
 * list inside a panel and puts the buttons below it. The list holds the whole state: GetSelection
 * only passes the question on to it, so the dialog keeps no copy of the choice.
 */
#include "tooltablegui/SelectToolDialog.h"

#include "machinegui/ToolTypeImages.h"
#include "tooltablegui/ToolSelectCtrl.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace {

constexpr int Border = 5;
constexpr int ListMinWidth = 400;
constexpr int ListMinHeight = 200;

} // namespace

SelectToolDialog::SelectToolDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Select Tool"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    list_ = new ToolSelectCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                               wxDefaultValidator, "ToolList", ToolSelectCtrl::Widths::Pixels);
    list_->SetMinSize(wxSize(ListMinWidth, ListMinHeight));
    // AssignImageList hands the image list over to the control, which deletes it; it must not be
    // deleted or shared here.
    list_->AssignImageList(CreateToolTypeImageList(), wxIMAGE_LIST_SMALL);
    column->Add(list_, 1, wxALL | wxEXPAND, Border);
    panel->SetSizer(column);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Use selected")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    outer->Add(buttons, 0, wxALL | wxEXPAND, Border);
    // Called once the outer sizer holds both the panel and the buttons, so that the layout covers
    // them all.
    FinishLayout(outer);
}

SelectToolDialog::~SelectToolDialog() = default;

bool SelectToolDialog::GetSelection(int& number, int& place) const { return list_->GetSelectedTool(number, place); }
