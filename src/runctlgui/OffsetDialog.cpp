/*
 * Edits a table of offsets through a single set of fields. table_ holds all entries, the fields
 * show the one numbered selected_, and nothing reaches the machine state before Apply. ReadEntry
 * moves the fields into the table and ShowEntry moves the table into the fields, so a change of
 * selection must read before selected_ changes and show afterwards. The in-use choice is kept both
 * in table_ and as a mark in the list text, and MarkActiveOffset changes the two together.
 */
#include "runctlgui/OffsetDialog.h"

#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "coregui/NumberValidator.h"
#include "coregui/myTextCtrl.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/CoordFormat.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr int ListWidthDu = 53;
constexpr int ListHeightDu = 77;
// The index is both the list row and the entry number in OffsetTable, so the order must match the
// table's. wxTRANSLATE only marks the text for the catalogue; the translation happens when the
// list is filled.
const char* const EntryNames[OffsetTable::NumEntries] = {
    "G54", "G55", "G56", "G57", "G58", "G59", wxTRANSLATE("Park position")};
const char* const AxisLetters = "XYZABCUVW";
// The widest value a field is made to show whole.
const char* const WidestValue = "-999999.999";
// MarkActiveOffset removes the mark by testing for the final "*" and cutting at the last blank, so
// both characters are needed.
const wxString InUseMark = " *";

} // namespace

OffsetDialog::OffsetDialog(wxWindow* parent, wxWindowID id) : DialogBase(parent, _("Workpiece Offsets"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    list_ = new wxListBox(panel, wxID_ANY, wxDefaultPosition, panel->ConvertDialogToPixels(wxSize(ListWidthDu, ListHeightDu)));
    for (const char* name : EntryNames) list_->Append(wxGetTranslation(name));
    left->Add(list_, 3, wxALL | wxEXPAND, Border);
    use_ = new wxButton(panel, wxID_ANY, _("Use"));
    left->Add(use_, 0, wxALL | wxEXPAND, Border);
    left->AddStretchSpacer(1);
    currentPosition_ = new wxButton(panel, wxID_ANY, _("Current Position ->"));
    left->Add(currentPosition_, 0, wxALL | wxEXPAND, Border);
    currentOffset_ = new wxButton(panel, wxID_ANY, _("Current Offset ->"));
    left->Add(currentOffset_, 0, wxALL | wxEXPAND, Border);
    columns->Add(left, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    grid->AddGrowableCol(1);
    for (int n = 0; n < NumAxes; ++n) {
        AxisRow& row = rows_[static_cast<size_t>(n)];
        // The letter is provisional; SetupAxisRow replaces it with the assigned axis name.
        row.label = new wxStaticText(panel, wxID_ANY, wxString(AxisLetters[n]));
        grid->Add(row.label, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
        row.field = new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
        grid->Add(row.field, 1, wxALL | wxEXPAND, Border);
        row.unit = new wxStaticText(panel, wxID_ANY, "mm");
        grid->Add(row.unit, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    }
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Comment")), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    comment_ = new myTextCtrl(panel, wxID_ANY);
    comment_->SetMaxLength(OffsetTable::MaxCommentLength);
    grid->Add(comment_, 1, wxALL | wxEXPAND, Border);
    grid->AddSpacer(0);
    right->Add(grid, 1, wxEXPAND);
    columns->Add(right, 4, wxEXPAND);
    panel->SetSizer(columns);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxEXPAND, Border);

    // The rows come before ShowEntry, which attaches each field again with the unit chosen here.
    for (int n = 0; n < NumAxes; ++n) SetupAxisRow(n);
    selected_ = 0;
    table_.Load(RealState ? RealState->GetCurrTransNum() : 0);
    // With no offset in use no row gets a mark, and the fields show entry 0.
    MarkActiveOffset(table_.GetInUse());
    if (table_.GetInUse() >= 0) {
        selected_ = table_.GetInUse();
        // SetSelection sends no selection event, so ShowEntry is called explicitly below.
        list_->SetSelection(selected_);
    }
    ShowEntry();
    FinishLayout(top);

    list_->Bind(wxEVT_LISTBOX, &OffsetDialog::OnSelectEntry, this);
    use_->Bind(wxEVT_BUTTON, &OffsetDialog::OnUse, this);
    currentPosition_->Bind(wxEVT_BUTTON, &OffsetDialog::OnCurrentPosition, this);
    currentOffset_->Bind(wxEVT_BUTTON, &OffsetDialog::OnCurrentOffset, this);
}

OffsetDialog::~OffsetDialog() = default;

wxTextCtrl* OffsetDialog::GetValueField(int axis) const
{
    return axis >= 0 && axis < NumAxes ? rows_[static_cast<size_t>(axis)].field : nullptr;
}

wxStaticText* OffsetDialog::GetUnitLabel(int axis) const
{
    return axis >= 0 && axis < NumAxes ? rows_[static_cast<size_t>(axis)].unit : nullptr;
}

void OffsetDialog::SetupAxisRow(int n)
{
    AxisRow& row = rows_[static_cast<size_t>(n)];
    row.label->SetLabel(wxString::FromUTF8(TheAxisAssignment.GetAxisName(n)));
    // Lengths in the display unit; rotary axes in degrees.
    const FieldUnit unit = IsRotaryAxis(n) ? FieldUnit::Plain() : FieldUnit::Length(GetDisplayLengthUnit());
    row.number.Attach(row.field, unit, -OffsetLimit, OffsetLimit);
    // A row of an axis the machine does not have is not shown (its stored value stays).
    const bool present = TheAxisAssignment.HasAxis(n);
    row.unit->SetLabel(present ? wxString::FromUTF8(AxisUnitText(n)) : wxString());
    // ReadEntry still visits the hidden rows. Their text stays the one ShowEntry wrote, so their
    // stored values are kept.
    row.field->Enable(present);
    for (wxWindow* part : {static_cast<wxWindow*>(row.label), static_cast<wxWindow*>(row.field),
                           static_cast<wxWindow*>(row.unit)})
        part->Show(present);
    // Wide enough for the longest value the display shows.
    row.field->SetMinSize(wxSize(row.field->GetSizeFromTextSize(row.field->GetTextExtent(WidestValue).x).x, -1));
}

// Fills the fields from the selected entry; a negative selection leaves them alone. Each field is
// attached again every time because the allowed range depends on the entry: the axis limits for
// the park position, +-OffsetLimit for the work offsets.
void OffsetDialog::ShowEntry()
{
    const int s = selected_;
    if (s < 0) return;
    // Clamped before GetEntry, so the fields show the value the table now holds.
    if (s == OffsetTable::ParkEntry) table_.ClampPark();
    const AxisVector value = table_.GetEntry(s);
    for (int i = 0; i < NumAxes; ++i) {
        AxisRow& row = rows_[static_cast<size_t>(i)];
        const AxisParams& axis = TheMachineConfig.Axes[static_cast<size_t>(i)];
        if (s == OffsetTable::ParkEntry)
            row.number.Attach(row.field, row.number.GetUnit(), axis.MinPosition, axis.MaxPosition);
        else
            row.number.Attach(row.field, row.number.GetUnit(), -OffsetLimit, OffsetLimit);
        row.number.SetValue(value[i]);
        // Shown as the position display shows values (3 decimals, 5 in inch); the exact
        // value stays in the table until the operator changes the field.
        row.field->ChangeValue(wxString::FromUTF8(FormatAxisValue(i, value[i])));
        // Read back from the control, so that ReadEntry compares with exactly the text the field
        // held.
        row.shown = row.field->GetValue();
    }
    comment_->ChangeValue(wxString::FromUTF8(table_.GetComment(s)));
    comment_->Enable(s < OffsetTable::NumOffsets);
}

// Stores the fields in the selected entry but replaces only the axes whose number changed. A
// stored 12.34567 mm is shown as "12.346"; if left alone, 12.34567 stays. Typing 12.5 makes the
// numbers differ, and the field's value is stored. Starting from the table's entry is what keeps
// the digits the display rounds away.
void OffsetDialog::ReadEntry()
{
    const int s = selected_;
    if (s < 0) return;
    AxisVector value = table_.GetEntry(s);
    for (int i = 0; i < NumAxes; ++i) {
        const AxisRow& row = rows_[static_cast<size_t>(i)];
        // Changed by the operator: another number than the one shown (a field only brought
        // into its range rewrites the same number in its own form).
        double shown = 0.0, now = 0.0;
        // Equal texts need no parsing. Otherwise both must parse, with a decimal point whatever
        // the locale, and give equal numbers; a text that does not parse counts as changed.
        const bool same = row.field->GetValue() == row.shown ||
                          (row.shown.ToCDouble(&shown) && row.field->GetValue().ToCDouble(&now) && now == shown);
        if (!same) value[i] = row.number.GetValue();
    }
    table_.SetEntry(s, value);
    table_.SetComment(s, comment_->GetValue().utf8_string());
}

// Moves the mark and the in-use number to another entry. The old mark is found through
// table_.GetInUse(), so it must come off before SetInUse overwrites that number. Choosing the
// entry already in use turns "G55 *" into "G55" and back, never into a double mark. An entry
// outside the work offsets marks no row but is still passed to SetInUse.
void OffsetDialog::MarkActiveOffset(int entry)
{
    const int inUse = table_.GetInUse();
    if (inUse >= 0) {
        const wxString text = list_->GetString(static_cast<unsigned>(inUse));
        if (text.EndsWith("*")) list_->SetString(static_cast<unsigned>(inUse), text.BeforeLast(' '));
    }
    if (entry >= 0 && entry < OffsetTable::NumOffsets)
        list_->SetString(static_cast<unsigned>(entry), list_->GetString(static_cast<unsigned>(entry)) + InUseMark);
    table_.SetInUse(entry);
}

void OffsetDialog::OnSelectEntry(wxCommandEvent&)
{
    // Must run while selected_ still names the old entry; after the next line the old texts would
    // be stored under the new one.
    ReadEntry();
    selected_ = list_->GetSelection();
    use_->Enable(selected_ != OffsetTable::ParkEntry);
    ShowEntry();
}

void OffsetDialog::OnCurrentPosition(wxCommandEvent&)
{
    if (selected_ < 0) return;
    // The pointer is loaded once into a local, so the test and the call use the same back end.
    // Without one the entry keeps its value.
    if (BackEnd* backEnd = ActiveBackEnd.load()) table_.SetEntry(selected_, backEnd->GetCurrentPosition());
    ShowEntry();
}

void OffsetDialog::OnCurrentOffset(wxCommandEvent&)
{
    if (selected_ < 0) return;
    // The value comes from table_, not from the machine, and goes from entry to entry without
    // passing through the rounded texts.
    table_.SetEntry(selected_, table_.StoredOffsetInUse());
    ShowEntry();
}

void OffsetDialog::OnUse(wxCommandEvent&)
{
    // The park position cannot be the offset in use, so its entry number is refused here as well
    // as by the disabled button. Only the list and table_ change; the machine state follows in
    // Apply.
    if (selected_ >= 0 && selected_ < OffsetTable::NumOffsets) MarkActiveOffset(selected_);
}

void OffsetDialog::ReadValues()
{
    // A field that still has the focus has not been tidied yet.
    for (AxisRow& row : rows_) TidyFieldText(row.field);
    // A tidied text that still gives the number shown counts as unchanged, so tidying costs no
    // stored digits.
    ReadEntry();
}

void OffsetDialog::ApplyChange() { Apply(); }

// Reads the fields itself, so the current entry is included even when Apply is called directly.
// Without a RealState the edits stay in table_.
void OffsetDialog::Apply()
{
    ReadEntry();
    if (RealState) table_.Apply(*RealState);
}
