/*
 * Pairs two check boxes with two number fields for one tool's feed and speed. The constructor
 * attaches each field to its range, SetValues then presets the controls, and the getters read them
 * directly, so the dialog object must still exist when the caller fetches the results.
 */
#include "tooltablegui/ToolOvrFSDialog.h"

#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "coregui/NumberValidator.h"
#include "coregui/myTextCtrl.h"
#include "machine/ToolRecord.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;

} // namespace

ToolOvrFSDialog::ToolOvrFSDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Tool Settings"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this);
    auto* grid = new wxFlexGridSizer(2, Border, Border);
    grid->AddGrowableCol(1);
    toolText_ = new wxStaticText(panel, wxID_ANY, _("Tool"));
    grid->Add(toolText_, 0, wxALL, Border);
    // The empty spacer fills the second cell of the row, so the next text starts in the first
    // column again.
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(panel, wxID_ANY,
                               _("If enabled, individual tool settings override values in the NC-program")),
              0, wxALL, Border);
    grid->AddSpacer(0);
    replaceF_ = new wxCheckBox(panel, wxID_ANY, _("replace feed rate F by"));
    grid->Add(replaceF_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    auto* feed = new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    feed_.Attach(feed, FieldUnit::Plain(), MinFeed, MaxFeed);
    grid->Add(feed, 1, wxALL | wxEXPAND, Border);
    replaceS_ = new wxCheckBox(panel, wxID_ANY, _("replace speed/power S by"));
    grid->Add(replaceS_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    auto* speed = new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    // The upper limit is taken from the configuration when the dialog is built; a later change of
    // MaxS does not reach this field.
    speed_.Attach(speed, FieldUnit::Plain(), 0.0, TheGeneralConfig.MaxS);
    grid->Add(speed, 1, wxALL | wxEXPAND, Border);
    panel->SetSizer(grid);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    outer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);
    FinishLayout(outer);
}

void ToolOvrFSDialog::SetValues(const ToolRecord& tool, bool replaceF, bool replaceS)
{
    // The number goes in before the name: "T%d %s" becomes "T5 %s" and then "T5 Drill". In this
    // order a name that itself contains "%d" cannot be mistaken for the place of the number.
    const std::string pattern = FillFirst(std::string(_("T%d %s").utf8_str()), "%d", std::to_string(tool.numT));
    toolText_->SetLabel(wxString::FromUTF8(FillText(pattern, {tool.name})));
    replaceS_->SetValue(replaceS);
    replaceF_->SetValue(replaceF);
    speed_.SetValue(tool.defaultS);
    // A stored feed of 0 or 0.5 lies below the field's minimum and is replaced by the general
    // default feed; 1.0 is shown as it is.
    feed_.SetValue(tool.defaultF < 1.0 ? TheGeneralConfig.DefaultFeed.Get() : tool.defaultF);
    // The new label can be longer or shorter than the old one, so the controls are arranged again.
    Layout();
}

void ToolOvrFSDialog::ReadValues()
{
    TidyFieldText(feed_.GetCtrl());
    TidyFieldText(speed_.GetCtrl());
}

bool ToolOvrFSDialog::IsReplaceF() const { return replaceF_->GetValue(); }
bool ToolOvrFSDialog::IsReplaceS() const { return replaceS_->GetValue(); }
double ToolOvrFSDialog::GetFeed() const { return feed_.GetValue(); }
double ToolOvrFSDialog::GetSpeed() const { return speed_.GetValue(); }
