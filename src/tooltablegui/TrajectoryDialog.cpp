/*
 * Lets the user edit a working copy of the trajectory settings, change_, through two notebook
 * pages and a checkable tool list. The constructor loads the copy and fills the tool list;
 * ShowValues carries the other settings to the controls, ReadValues collects everything back, and
 * ApplyChange hands the result to the global tool table. Row i of the list and entry i of change_
 * are the same tool, and the methods depend on that. The three drum fields recalculate one another
 * as the user types, but only the diameter is stored.
 */
#include "tooltablegui/TrajectoryDialog.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "coregui/NumberValidator.h"
#include "coregui/myTextCtrl.h"
#include "machine/ToolTable.h"
#include "tooltablegui/ToolOvrFSDialog.h"
#include "users/UserManagement.h"
#include "view3d/GCodeGrafic.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr int ToolListHeight = 160;
constexpr double MaxTolerance = 100.0;
constexpr double MinReplaceF = 1.0;
constexpr double MaxReplaceF = 10000.0;
constexpr int PageTrajectory = 0;
constexpr int PageDrum = 1;
constexpr int ChoicePermanent = 0;
constexpr int ChoiceThisJob = 1;
constexpr int ShownDecimals = 9;

struct DrumRange {
    double minimum;
    double maximum;
};
// The three ranges describe the same drums: diameter 0.2 is radius 0.1 and circumference about
// 0.63, and diameter 10000 is radius 5000 and circumference about 31415.9. Changing one range
// means changing the other two.
constexpr DrumRange DiameterRange{0.2, 10000.0};
constexpr DrumRange RadiusRange{0.1, 5000.0};
constexpr DrumRange CircumferenceRange{0.6, 31415.9};

// Makes a right-aligned field and ties it to `number`, through which the dialog later reads and
// writes the value. As a wx child window the field belongs to `parent`, so nobody else deletes it.
wxTextCtrl* NumberCtrl(wxWindow* parent, NumberField& number, double minimum, double maximum)
{
    auto* field = new myTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    number.Attach(field, FieldUnit::Plain(), minimum, maximum);
    return field;
}

wxString Shown(double value) { return wxString::FromUTF8(DoubleToString(value, ShownDecimals, true)); }

} // namespace

TrajectoryDialog::TrajectoryDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Trajectory Settings"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    const auto flags = wxALL | wxALIGN_CENTER_VERTICAL;
    auto* column = new wxBoxSizer(wxVERTICAL);
    notebook_ = new wxNotebook(this, wxID_ANY);

    auto* trajectory = new wxPanel(notebook_);
    // The sizer fills its cells from left to right, three to a row, so a row with fewer controls
    // is padded with spacers. Leaving one out would shift every control after it.
    auto* grid = new wxFlexGridSizer(3, Border, Border);
    grid->AddGrowableCol(1);
    cv_ = new wxCheckBox(trajectory, wxID_ANY, _("CV mode default on"));
    grid->Add(cv_, 0, flags);
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(trajectory, wxID_ANY, _("CV mode corner tolerance")), 0, flags);
    grid->Add(NumberCtrl(trajectory, tolerance_, 0.0, MaxTolerance), 1, wxEXPAND);
    grid->Add(new wxStaticText(trajectory, wxID_ANY, _("mm")), 0, flags);
    replaceF_ = new wxCheckBox(trajectory, wxID_ANY, _("globally replace feed rate F by"));
    grid->Add(replaceF_, 0, flags);
    grid->Add(NumberCtrl(trajectory, replaceFby_, MinReplaceF, MaxReplaceF), 1, wxEXPAND);
    grid->AddSpacer(0);
    replaceS_ = new wxCheckBox(trajectory, wxID_ANY, _("globally replace speed/power S by"));
    grid->Add(replaceS_, 0, flags);
    // The upper limit is the configured maximum at the moment the dialog is made.
    grid->Add(NumberCtrl(trajectory, replaceSby_, 0.0, TheGeneralConfig.MaxS), 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(trajectory, wxID_ANY, _("replace F/S")), 0, flags);
    // The order must match ChoicePermanent (0) and ChoiceThisJob (1), because ShowValues and
    // ReadValues work with the position in the list.
    const wxString ways[] = {_("Apply permanently"), _("Only for this job")};
    permanent_ = new wxChoice(trajectory, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, ways);
    grid->Add(permanent_, 1, wxEXPAND);
    grid->AddSpacer(0);
    trajectory->SetSizer(grid);
    notebook_->AddPage(trajectory, _("Trajectory"));

    auto* drum = new wxPanel(notebook_);
    auto* drumGrid = new wxFlexGridSizer(3, Border, Border);
    drumGrid->AddGrowableCol(1);
    drumActive_ = new wxCheckBox(drum, wxID_ANY, _("Drum engraving active"));
    drumGrid->Add(drumActive_, 0, flags);
    drumNote_ = new wxStaticText(drum, wxID_ANY, wxEmptyString);
    drumGrid->Add(drumNote_, 0, flags);
    drumGrid->AddSpacer(0);
    // Adds one row of caption, field and unit. The event handler outlives the constructor, so it
    // captures only `this` and a copy of `which`, not the locals that the row builder itself uses
    // by reference.
    const auto drumRow = [&](const wxString& caption, NumberField& number, const DrumRange& range, DrumField which) {
        drumGrid->Add(new wxStaticText(drum, wxID_ANY, caption), 0, flags);
        wxTextCtrl* field = NumberCtrl(drum, number, range.minimum, range.maximum);
        field->Bind(wxEVT_TEXT, [this, which](wxCommandEvent&) { OnDrumFieldChanged(which); });
        drumGrid->Add(field, 1, wxEXPAND);
        drumGrid->Add(new wxStaticText(drum, wxID_ANY, _("mm")), 0, flags);
    };
    drumRow(_("Drum diameter"), diameter_, DiameterRange, DrumField::Diameter);
    drumRow(_("Drum radius"), radius_, RadiusRange, DrumField::Radius);
    drumRow(_("Drum circumference"), circumference_, CircumferenceRange, DrumField::Circumference);
    drum->SetSizer(drumGrid);
    notebook_->AddPage(drum, _("Drum Engraving"));
    column->Add(notebook_, 0, wxALL | wxEXPAND, Border);

    auto* toolBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Tool selection"));
    tools_ = new wxCheckListBox(toolBox->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                wxSize(-1, FromDIP(ToolListHeight)), 0, nullptr, wxLB_SINGLE, wxDefaultValidator,
                                "ToolSelection");
    tools_->SetToolTip(_("Double click to edit tool specific F or S overrides"));
    toolBox->Add(tools_, 1, wxALL | wxEXPAND, Border);
    selectAll_ = new wxCheckBox(toolBox->GetStaticBox(), wxID_ANY, _("select all"));
    toolBox->Add(selectAll_, 0, wxALL, Border);
    column->Add(toolBox, 1, wxALL | wxEXPAND, Border);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);

    drumActive_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateDrumAxisNote(); });
    selectAll_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSelectAll(); });
    tools_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnToolListDoubleClicked(); });

    // The job's tools: one entry per number.
    change_.Load(GlobalToolTable);
    // The list is made without a sorting style, so the rows keep the order of the entries.
    // ReadValues and the double click look entries up by row number.
    for (size_t i = 0; i < change_.entries.size(); ++i) {
        const ToolSelectionEntry& entry = change_.entries[i];
        tools_->Append(wxString::FromUTF8(entry.Text()));
        tools_->Check(static_cast<unsigned int>(i), entry.included);
    }
    selectAll_->SetValue(change_.AllIncluded());
    changed_ = false;
    ApplyRights();
    FinishLayout(column);
}

TrajectoryDialog::~TrajectoryDialog() = default;

// The general right grants everything, so the controls are left as they are. Without it, each
// group of controls is enabled or disabled by a right of its own; a field goes together with the
// check box that switches it.
void TrajectoryDialog::ApplyRights()
{
    if (CheckUserRight(SECURITY::ActionTrajectory, true)) return;
    const auto allow = [](int right, std::initializer_list<wxWindow*> controls) {
        const bool granted = CheckUserRight(right, true);
        for (wxWindow* control : controls) control->Enable(granted);
    };
    allow(SECURITY::ActionTrajectoryActivateDrum, {drumActive_});
    allow(SECURITY::ActionTrajectoryCV, {cv_, tolerance_.GetCtrl()});
    allow(SECURITY::ActionTrajectoryReplaceF, {replaceF_, replaceFby_.GetCtrl()});
    allow(SECURITY::ActionTrajectoryReplaceS, {replaceS_, replaceSby_.GetCtrl()});
    allow(SECURITY::ActionTrajectoryChangeToolAssign, {tools_, selectAll_});
}

// The reset of changed_ has to stay last, because both UpdateDrumAxisNote and the diameter's text
// event set it. The diameter is therefore written with SetValue, which sends that event: 100 fills
// in radius 50 and a circumference of about 314.16.
void TrajectoryDialog::ShowValues()
{
    tolerance_.SetValue(change_.tolerance);
    cv_->SetValue(change_.cvDefault);
    replaceFby_.SetValue(change_.replaceFby);
    replaceSby_.SetValue(change_.replaceSby);
    replaceF_->SetValue(change_.doReplaceF);
    replaceS_->SetValue(change_.doReplaceS);
    permanent_->SetSelection(change_.permanent ? ChoicePermanent : ChoiceThisJob);
    drumActive_->SetValue(change_.drumActive);
    // Opens on the page that matters for the job: the drum page while drum engraving is on.
    notebook_->SetSelection(change_.drumActive ? PageDrum : PageTrajectory);
    UpdateDrumAxisNote();
    // Sent as a change: the radius and the circumference follow.
    diameter_.GetCtrl()->SetValue(Shown(change_.drumDiameter));
    // Loading is no change.
    changed_ = false;
}

// The texts of all six fields are tidied before the first value is read. The radius and the
// circumference are not read into change_, since the diameter already carries the drum's size.
void TrajectoryDialog::ReadValues()
{
    for (const NumberField* field : {&tolerance_, &replaceFby_, &replaceSby_, &diameter_, &radius_, &circumference_})
        TidyFieldText(field->GetCtrl());
    change_.tolerance = tolerance_.GetValue();
    change_.cvDefault = cv_->GetValue();
    change_.replaceFby = replaceFby_.GetValue();
    change_.replaceSby = replaceSby_.GetValue();
    change_.doReplaceF = replaceF_->GetValue();
    change_.doReplaceS = replaceS_->GetValue();
    change_.permanent = permanent_->GetSelection() == ChoicePermanent;
    change_.drumDiameter = diameter_.GetValue();
    change_.drumActive = drumActive_->GetValue();
    for (size_t i = 0; i < change_.entries.size(); ++i)
        change_.entries[i].included = tools_->IsChecked(static_cast<unsigned int>(i));
}

void TrajectoryDialog::ApplyChange() { change_.Apply(GlobalToolTable); }

// Runs for a click on the check box and also from ShowValues. It marks the dialog as changed each
// time, so a caller that only loads values has to clear the mark afterwards.
void TrajectoryDialog::UpdateDrumAxisNote()
{
    drumNote_->SetLabel(wxString::FromUTF8(DrumAxisNote(drumActive_->GetValue(), TheMachineConfig.DrumAxis)));
    changed_ = true;
}

// Works out the other two sizes from the field being edited. Typing 50 as the radius gives
// diameter 100 and a circumference of about 314.16. Text that is no number, such as an empty
// field, leaves the others as they were but still counts as a change. The edited field itself is
// not rewritten, which would disturb the text while the user types.
void TrajectoryDialog::OnDrumFieldChanged(DrumField field)
{
    changed_ = true;
    const NumberField& own = field == DrumField::Diameter ? diameter_ : field == DrumField::Radius ? radius_
                                                                                                   : circumference_;
    double value = 0.0;
    if (!ParseDouble(std::string(own.GetCtrl()->GetValue().utf8_str()), value)) return;
    const DrumSize size = field == DrumField::Diameter ? DrumSize::FromDiameter(value)
                          : field == DrumField::Radius ? DrumSize::FromRadius(value)
                                                       : DrumSize::FromCircumference(value);
    // Written without a change event, so the fields do not set one another off.
    if (field != DrumField::Diameter) diameter_.GetCtrl()->ChangeValue(Shown(size.diameter));
    if (field != DrumField::Radius) radius_.GetCtrl()->ChangeValue(Shown(size.radius));
    if (field != DrumField::Circumference) circumference_.GetCtrl()->ChangeValue(Shown(size.circumference));
}

// Check sends no event, so setting the rows starts no further handler. The new ticks reach change_
// only in ReadValues.
void TrajectoryDialog::OnSelectAll()
{
    for (unsigned int i = 0; i < tools_->GetCount(); ++i) tools_->Check(i, selectAll_->GetValue());
    changed_ = true;
}

// The right is tested here as well as in ApplyRights, because this method is public and can be
// called without a click on the list.
void TrajectoryDialog::OnToolListDoubleClicked()
{
    if (!CheckUserRight(SECURITY::ActionTrajectoryChangeToolAssign, true)) return;
    const int index = tools_->GetSelection();
    if (index == wxNOT_FOUND || index >= static_cast<int>(change_.entries.size())) return;
    // A reference rather than a copy, so that the lines after SetToolOverride see the entry as it
    // is then and not its former overrides.
    const ToolSelectionEntry& entry = change_.entries[static_cast<size_t>(index)];
    ToolOvrFSDialog perTool(this);
    perTool.SetValues(entry.tool, entry.replaceF, entry.replaceS);
    if (perTool.ShowModal() != wxID_OK) return;
    // Goes into the working copy only; the tool table gets it with ApplyChange, so cancelling the
    // outer dialog drops it.
    change_.SetToolOverride(static_cast<size_t>(index), perTool.IsReplaceF(), perTool.IsReplaceS(),
                            perTool.GetFeed(), perTool.GetSpeed());
    const auto row = static_cast<unsigned int>(index);
    // A tool given its own F or S is ticked even if it was not before; without either it keeps its
    // tick or stays unticked. The state is read before SetString and set again after it, so
    // replacing the text cannot lose it.
    const bool ticked = tools_->IsChecked(row) || entry.replaceF || entry.replaceS;
    tools_->SetString(row, wxString::FromUTF8(entry.Text()));
    tools_->Check(row, ticked);
}

// Does nothing while there is no 3D view. The negation is needed because the table's flag stands
// for a tool left out, while the view is told whether to show the paths.
void TrajectoryDialog::ApplyToolVisibility() const
{
    if (!TheGCodeGrafic) return;
    // The tools' exclusions as stored: what the dialog's OK set, or what stood before a
    // Cancel.
    for (const ToolSelectionEntry& entry : change_.entries)
        TheGCodeGrafic->ShowToolPaths(entry.tool.numT, !GlobalToolTable.GetOverrideEnabled(entry.tool.numT));
}
