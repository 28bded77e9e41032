/*
 * Edits a private copy of a tool record in a form whose captions, ranges and row 7 depend on the
 * configured tool kind. The constructor reads the kind, builds the controls and then fills them
 * from the copy, tool_. While the user works, handlers write the type, some values and the path
 * colour into tool_ at once, because the automatic name is generated from that record. The other
 * fields reach it in ReadControls, which GetTool calls before it copies the record out. The
 * caller's own record stays untouched until then.
 */
#include "tooltablegui/ToolDialog.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "coregui/IntValidator.h"
#include "coregui/NumberValidator.h"
#include "coregui/myTextCtrl.h"
#include "machine/ToolDescription.h"
#include "machine/ToolTypes.h"
#include "machinegui/ToolTypeImages.h"
#include "tooltablegui/MaterialPicker.h"
#include "tooltablegui/ToolTypeList.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 4;
constexpr int TypeListWidth = 180;
constexpr int TypeListHeight = 260;
// Row 7 has two meanings: for kind 0 it is the number maxRpm, for the other kinds the material's
// name as free text. Each loop over the value rows has to treat it apart.
constexpr int MaterialRow = 7;
constexpr double LengthLimit = 9999.9;
constexpr double LifeLimit = 99999.9;
constexpr double OffsetLimit = 99999.9;
// Nine digits still fit into a 32-bit int, whose largest value is 2147483647.
constexpr int MaxToolNumber = 999999999;
constexpr int MaxPlace = 9999;
// The index of len1 in ValueFields.
constexpr int LengthRow = 2;

// The lower end of value row `row` for a tool kind: a tool's length (Length 1) is signed,
// as the tool tables and the tool length offset take it (the difference to a reference
// tool); every other value starts at 0.
double RowMinimum(int row, int kind)
{
    return row == LengthRow && kind == 0 ? -LengthLimit : 0.0;
}

// Whether value row `row` must be given: a tool's length (Length 1), which its length
// offset takes, and the torch's pierce height in the same row; an emptied field would
// read as 0. Every other value may be 0.
EmptyField RowEmptyField(int row, int kind)
{
    constexpr int WaterjetKind = 2;
    return row == LengthRow && kind != WaterjetKind ? EmptyField::MustBeGiven : EmptyField::ReadsAsZero;
}

// The upper end of value row `row` for a tool kind.
double RowMaximum(int row, int kind)
{
    // The cases are indices into ValueFields: 4 is defaultS, 5 defaultF, 6 pressure, 7 maxRpm, 8
    // maxLife and 9 useTime. Row 4 thus ends at 1000000 for kind 0 and at 10000 for the others.
    // Row 7 gets here only for kind 0, since otherwise it has no number attached.
    switch (row) {
    case 4: return kind == 0 ? 1000000.0 : 10000.0;
    case 5:
    case 6: return 100000.0;
    case 7: return 1000000.0;
    case 8:
    case 9: return LifeLimit;
    default: return LengthLimit;
    }
}

// One line of the cutting parameters. The texts are stored untranslated, because the table is a
// compile-time constant; BuildForm translates them when it creates the controls.
struct CuttingRow {
    const char* caption;
    const char* unit;
    const char* tip;
    // The default lets a table line leave this out when its field may be empty.
    EmptyField emptyField = EmptyField::ReadsAsZero;
};

// "ae-mill" .. "Safe-Z": SW_ae, SW_zp, SW_zf, SW_fm, SW_fz, SW_zw, SW_ab. The feeds and the
// safe height must be given (a drawing's import takes them where it names none).
constexpr std::array<CuttingRow, ToolDialog::NumCuttingValues> CuttingRows = {{
    {wxTRANSLATE("ae-mill"), "mm", wxTRANSLATE("Cutting width during milling")},
    {wxTRANSLATE("ap-Drill"), "mm", wxTRANSLATE("Cutting depth of the tool during drilling (peck depth)")},
    {wxTRANSLATE("ap-mill"), "mm", wxTRANSLATE("Cutting depth of the tool during milling")},
    {wxTRANSLATE("feed xy"), "mm/min", wxTRANSLATE("Feed rate during milling"), EmptyField::MustBeGiven},
    {wxTRANSLATE("feed z"), "mm/min", wxTRANSLATE("Feed rate during drilling"), EmptyField::MustBeGiven},
    {wxTRANSLATE("angle z"), "^0", wxTRANSLATE("Tool immersion angle (ramp)")},
    {wxTRANSLATE("Safe-Z"), "mm", wxTRANSLATE("Safe Z above material"), EmptyField::MustBeGiven},
}};
// The index of the "Safe-Z" line in CuttingRows; it must move with that line.
constexpr int SafeZRow = 6;

// Gives the addresses of the record's cutting values in the order of CuttingRows, so that one loop
// can load or store them all. The pointers are valid only as long as the record lives. A change of
// order here would put values under the wrong captions.
std::array<double*, ToolDialog::NumCuttingValues> CuttingFields(ToolRecord& t)
{
    return {&t.SW_ae, &t.SW_zp, &t.SW_zf, &t.SW_fm, &t.SW_fz, &t.SW_zw, &t.SW_ab};
}

// Fixes the meaning of the value rows: element n belongs to row n of the form. RowMaximum,
// MaterialRow, LengthRow and the switch in OnValueChanged use the same numbers and must change
// with it.
std::array<double*, NumToolValues> ValueFields(ToolRecord& t)
{
    return {&t.dia1, &t.dia2, &t.len1, &t.len2, &t.defaultS, &t.defaultF, &t.pressure, &t.maxRpm, &t.maxLife, &t.useTime};
}

wxString Caption(int kind, int row)
{
    std::string text;
    GetToolParamName(text, kind, row);
    return wxString::FromUTF8(text);
}

wxString Unit(int kind, int row)
{
    std::string text;
    GetToolParamUnit(text, kind, row);
    return wxString::FromUTF8(text);
}

// Selects entry `n`, or none when the choice has no such entry.
void SelectEntry(wxChoice* choice, int n)
{
    // The range check keeps an unknown stored number from being shown as some other entry.
    // Together with SelectedEntry it survives an edit: with one spindle entry, a stored altSpindle
    // of 2 selects nothing and is written back as 2.
    choice->SetSelection(n >= 0 && n < static_cast<int>(choice->GetCount()) ? n : wxNOT_FOUND);
}

// The selected entry's number, or `stored` while no entry is selected.
int SelectedEntry(const wxChoice* choice, int stored)
{
    const int n = choice->GetSelection();
    return n == wxNOT_FOUND ? stored : n;
}

wxStaticText* Label(wxWindow* parent, const wxString& text)
{
    return new wxStaticText(parent, wxID_ANY, text);
}

} // namespace

// The order matters: BuildForm needs the kind for captions, ranges and the style of row 7, and
// LoadRecord needs the finished controls. tool_ is a copy, so cancelling the dialog needs no undo.
ToolDialog::ToolDialog(wxWindow* parent, const ToolRecord& tool)
    : DialogBase(parent, _("Tool Data"), wxDEFAULT_DIALOG_STYLE | wxMAXIMIZE_BOX | wxRESIZE_BORDER), tool_(tool)
{
    toolKind_ = GetConfiguredToolKind();
    BuildForm();
    if (toolKind_ != 0) SetTitle(_("Material properties"));
    LoadRecord();
}

ToolDialog::~ToolDialog() = default;

// Creates the controls, attaches number ranges and binds the handlers, but shows no data of the
// record apart from what depends on the kind. The pointers kept in members are owned by their
// parent windows.
void ToolDialog::BuildForm()
{
    auto* panel = new wxPanel(this);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    const auto flags = wxALL | wxALIGN_CENTER_VERTICAL;

    // Column 1: type, name, number and place.
    auto* first = new wxBoxSizer(wxVERTICAL);
    auto* typeBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Tool Type"));
    // Controls laid out by a static box sizer are created as children of its box; the other boxes
    // below do the same.
    typeList_ = new ToolTypeList(typeBox->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                 panel->FromDIP(wxSize(TypeListWidth, TypeListHeight)),
                                 wxLC_SMALL_ICON | wxLC_SINGLE_SEL, wxDefaultValidator, "ToolTypeList");
    typeList_->AssignImageList(CreateToolTypeImageList(), wxIMAGE_LIST_SMALL);
    typeBox->Add(typeList_, 1, wxALL | wxEXPAND, Border);
    first->Add(typeBox, 1, wxALL | wxEXPAND, Border);
    auto* names = new wxFlexGridSizer(2, Border, Border);
    names->AddGrowableCol(1);
    names->Add(Label(panel, _("Name")), 0, flags);
    name_ = new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ToolName");
    names->Add(name_, 1, wxEXPAND);
    // Fills the caption column, so that the check box stands under the name field.
    names->AddSpacer(0);
    automatic_ = new wxCheckBox(panel, wxID_ANY, _("automatic"));
    names->Add(automatic_, 0, flags);
    names->Add(Label(panel, _("Number")), 0, flags);
    number_ = new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    // A tool number starts at 1, while place 0 is accepted.
    SetIntValidator(number_, 1, MaxToolNumber);
    names->Add(number_, 1, wxEXPAND);
    names->Add(Label(panel, _("Place")), 0, flags);
    place_ = new myTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    SetIntValidator(place_, 0, MaxPlace);
    names->Add(place_, 1, wxEXPAND);
    first->Add(names, 0, wxALL | wxEXPAND, Border);
    columns->Add(first, 1, wxEXPAND);

    // Column 2: the ten values and the path colour.
    auto* valueBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Tool properties"));
    wxWindow* valueParent = valueBox->GetStaticBox();
    auto* valueGrid = new wxFlexGridSizer(3, Border, Border);
    valueGrid->AddGrowableCol(1);
    for (int row = 0; row < NumToolValues; ++row) {
        valueGrid->Add(Label(valueParent, Caption(toolKind_, row)), 0, flags);
        // As a material name row 7 is left-aligned text; numbers are right-aligned.
        auto* field = new myTextCtrl(valueParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     row == MaterialRow && toolKind_ != 0 ? 0L : static_cast<long>(wxTE_RIGHT));
        values_[static_cast<size_t>(row)] = field;
        // The material's name gets no number attached, so valueNumbers_[MaterialRow] may be used
        // only for kind 0. LoadRecord and ReadControls make the same distinction.
        if (row != MaterialRow || toolKind_ == 0) {
            valueNumbers_[static_cast<size_t>(row)].Attach(field, FieldUnit::Plain(), RowMinimum(row, toolKind_),
                                                           RowMaximum(row, toolKind_), RowEmptyField(row, toolKind_));
        }
        valueGrid->Add(field, 1, wxEXPAND);
        valueGrid->Add(Label(valueParent, Unit(toolKind_, row)), 0, flags);
        // The row is captured by value, because the loop variable is gone by the time the handler
        // runs.
        field->Bind(wxEVT_TEXT, [this, row](wxCommandEvent&) { OnValueChanged(row); });
    }
    valueGrid->Add(Label(valueParent, _("Path color")), 0, flags);
    colourButton_ = new wxButton(valueParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "PathColour");
    valueGrid->Add(colourButton_, 1, wxEXPAND);
    valueBox->Add(valueGrid, 1, wxALL | wxEXPAND, Border);
    columns->Add(valueBox, 1, wxALL | wxEXPAND, Border);

    // Column 3: advanced options and cutting parameters.
    auto* third = new wxBoxSizer(wxVERTICAL);
    auto* advancedBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Advanced options"));
    wxWindow* advancedParent = advancedBox->GetStaticBox();
    auto* advanced = new wxFlexGridSizer(3, Border, Border);
    advanced->AddGrowableCol(1);
    const wxString offsetCaptions[NumOffsets] = {_("Offset X"), _("Offset Y"), _("Offset Z")};
    for (int i = 0; i < NumOffsets; ++i) {
        advanced->Add(Label(advancedParent, offsetCaptions[i]), 0, flags);
        auto* field = new myTextCtrl(advancedParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxTE_RIGHT);
        offsets_[static_cast<size_t>(i)] = field;
        // Unlike most of the tool values, offsets may be negative: the range is -99999.9 to
        // 99999.9.
        offsetNumbers_[static_cast<size_t>(i)].Attach(field, FieldUnit::Plain(), -OffsetLimit, OffsetLimit);
        advanced->Add(field, 1, wxEXPAND);
        advanced->Add(Label(advancedParent, _("mm")), 0, flags);
    }
    // In these three lists the entry's index is the number stored in the record, for example 0 for
    // "not used" and 2 for "V axis". New entries belong at the end, or stored numbers would change
    // their meaning.
    const wxString axes[] = {_("not used"), _("U axis"), _("V axis"), _("W axis")};
    const wxString spindles[] = {_("primary")};
    const wxString orientations[] = {_("Z-"), _("X-"), _("X+"), _("Y-"), _("Y+")};
    // Adds one grid line of caption, choice and an empty cell. The empty cell stands for the unit;
    // without it the next caption would slide into the third column. Entry 0 is only a start value
    // that LoadRecord replaces.
    const auto addChoice = [&](const wxString& caption, int count, const wxString* entries) {
        advanced->Add(Label(advancedParent, caption), 0, flags);
        auto* choice = new wxChoice(advancedParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, count, entries);
        choice->SetSelection(0);
        advanced->Add(choice, 1, wxEXPAND);
        advanced->AddSpacer(0);
        return choice;
    };
    altZaxis_ = addChoice(_("Alternate Z axis"), 4, axes);
    spindle_ = addChoice(_("Spindle"), 1, spindles);
    orientation_ = addChoice(_("Orientation"), 5, orientations);
    advancedBox->Add(advanced, 0, wxALL | wxEXPAND, Border);
    third->Add(advancedBox, 0, wxALL | wxEXPAND, Border);

    auto* cuttingBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Cutting Parameters"));
    wxWindow* cuttingParent = cuttingBox->GetStaticBox();
    auto* cuttingGrid = new wxFlexGridSizer(3, Border, Border);
    cuttingGrid->AddGrowableCol(1);
    for (int i = 0; i < NumCuttingValues; ++i) {
        const CuttingRow& row = CuttingRows[static_cast<size_t>(i)];
        wxStaticText* caption = Label(cuttingParent, wxGetTranslation(row.caption));
        // The Safe-Z field is a plain text field: it keeps its context menu.
        wxTextCtrl* field = i == SafeZRow ? new wxTextCtrl(cuttingParent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                                           wxDefaultSize, wxTE_RIGHT)
                                          : new myTextCtrl(cuttingParent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                                           wxDefaultSize, wxTE_RIGHT);
        // For Safe-Z only the field carries the tip, not the caption.
        if (i != SafeZRow) caption->SetToolTip(wxGetTranslation(row.tip));
        field->SetToolTip(wxGetTranslation(row.tip));
        cutting_[static_cast<size_t>(i)] = field;
        // All cutting values share the signed offset range; what differs per line is whether the
        // field may be left empty.
        cuttingNumbers_[static_cast<size_t>(i)].Attach(field, FieldUnit::Plain(), -OffsetLimit, OffsetLimit,
                                                       row.emptyField);
        cuttingGrid->Add(caption, 0, flags);
        cuttingGrid->Add(field, 1, wxEXPAND);
        cuttingGrid->Add(Label(cuttingParent, wxString::FromUTF8(TranslateUnit(row.unit))), 0, flags);
    }
    cuttingBox->Add(cuttingGrid, 0, wxALL | wxEXPAND, Border);
    third->Add(cuttingBox, 0, wxALL | wxEXPAND, Border);
    columns->Add(third, 1, wxEXPAND);
    panel->SetSizer(columns);
    // A value of the record beyond its field's range is named on OK as a typed one is: the
    // record is the tool's data, which the editor is there to get right.
    for (wxTextCtrl* field : {number_, place_}) NameStoredValueOnOk(field);
    for (wxTextCtrl* field : values_) NameStoredValueOnOk(field);
    for (wxTextCtrl* field : offsets_) NameStoredValueOnOk(field);
    for (wxTextCtrl* field : cutting_) NameStoredValueOnOk(field);

    typeList_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        // The list index is taken as the tool type, so the list's items must stand in the order of
        // the types.
        tool_.type = static_cast<int>(event.GetIndex());
        UpdateAutoName();
    });
    // Typing a name switches the automatic name off. This works because the name is otherwise
    // written with ChangeValue, which sends no text event; SetValue would untick the box on each
    // generated name.
    name_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { automatic_->SetValue(false); });
    // Ticking the box replaces the name at once. Unticking it leaves the text as it is, since
    // UpdateAutoName then does nothing.
    automatic_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateAutoName(); });
    colourButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPathColourClicked(); });

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    outer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);
    FinishLayout(outer);
}

// Fills the controls from tool_. The automatic box is decided near the end, when the record's type
// has been corrected and the fields are filled.
void ToolDialog::LoadRecord()
{
    // An unknown type becomes the custom type in tool_ itself, so the list has a valid row to
    // select and GetTool returns the corrected type.
    if (tool_.type < 0 || tool_.type >= NumToolTypes) tool_.type = ToolTypeCustom;
    // This can raise the list's selection event. The handler then stores the same type again, and
    // the name is safe because the automatic box is still unticked.
    typeList_->SetItemState(tool_.type, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    typeList_->EnsureVisible(tool_.type);
    name_->ChangeValue(wxString::FromUTF8(tool_.name));
    number_->ChangeValue(wxString::FromUTF8(IntToString(tool_.numT)));
    place_->ChangeValue(wxString::FromUTF8(IntToString(tool_.numP)));
    // These pointers lead into tool_ and are only read here; ReadControls writes through the same
    // list.
    const auto values = ValueFields(tool_);
    for (int row = 0; row < NumToolValues; ++row) {
        if (row == MaterialRow && toolKind_ != 0)
            values_[static_cast<size_t>(row)]->ChangeValue(wxString::FromUTF8(tool_.material));
        else
            valueNumbers_[static_cast<size_t>(row)].SetValue(*values[static_cast<size_t>(row)]);
    }
    PaintColourButton();
    const double offsets[NumOffsets] = {tool_.offset.x, tool_.offset.y, tool_.offset.z};
    for (int i = 0; i < NumOffsets; ++i) offsetNumbers_[static_cast<size_t>(i)].SetValue(offsets[i]);
    const auto cuttingValues = CuttingFields(tool_);
    for (int i = 0; i < NumCuttingValues; ++i)
        cuttingNumbers_[static_cast<size_t>(i)].SetValue(*cuttingValues[static_cast<size_t>(i)]);
    // A number without an entry leaves the choice empty, and ReadControls then keeps the stored
    // number.
    SelectEntry(altZaxis_, tool_.altZaxis);
    SelectEntry(spindle_, tool_.altSpindle);
    SelectEntry(orientation_, tool_.toolOrient);
    // A name counts as automatic when it is empty or equals the one generated from the record. A
    // name the user once wrote therefore stays, and the call below fills in an empty one.
    automatic_->SetValue(tool_.name.empty() || tool_.name == GetDescription());
    UpdateAutoName();
}

// Works from tool_ and not from the controls, so whatever should show in the name must have been
// copied to tool_ first. The material is passed only for kinds other than 0.
std::string ToolDialog::GetDescription() const
{
    return GetToolDescription(toolKind_, tool_, toolKind_ != 0 ? tool_.material : std::string());
}

void ToolDialog::UpdateAutoName()
{
    // Changes just the field; tool_.name follows in ReadControls.
    if (automatic_->GetValue()) name_->ChangeValue(wxString::FromUTF8(GetDescription()));
}

void ToolDialog::PaintColourButton()
{
    colourButton_->SetBackgroundColour(MaterialPicker::ColourOfNumber(tool_.colour));
    colourButton_->Refresh();
}

// Copies a field's text into tool_ while the user is typing and then renews the automatic name.
// Typing "12" into row 0 stores 1, then 12, and updates the name both times. Such values are
// provisional, as ReadControls sets them again from the finished fields. Rows without a case here
// are stored only by ReadControls.
void ToolDialog::OnValueChanged(int row)
{
    const std::string text(values_[static_cast<size_t>(row)]->GetValue().utf8_str());
    switch (row) {
    case 0: tool_.dia1 = StringToDouble(text); break;
    case 1: tool_.dia2 = StringToDouble(text); break;
    case 2: tool_.len1 = StringToDouble(text); break;
    case 4: tool_.defaultS = StringToDouble(text); break;
    case 6: tool_.pressure = StringToDouble(text); break;
    case MaterialRow:
        // For kind 0 this row is maxRpm, which ReadControls stores; the name is not renewed for
        // it.
        if (toolKind_ == 0) return;
        tool_.material = text;
        break;
    default: return;
    }
    UpdateAutoName();
}

// Lets the user pick the path colour and takes it over only on OK. A stored number without a
// button is preset as 0, so confirming the picker without a click stores 0.
void ToolDialog::OnPathColourClicked()
{
    MaterialPicker picker(this);
    picker.SetSelection(tool_.colour);
    if (picker.ShowModal() != wxID_OK) return;
    int number = 0;
    // GetSelection returns the colour and sets the number in one call, so it must run before the
    // number is stored below.
    colourButton_->SetBackgroundColour(picker.GetSelection(number));
    colourButton_->Refresh();
    tool_.colour = number;
}

// Brings tool_ up to date with all the fields. The colour and the type are not read here, since
// their handlers have already stored them.
void ToolDialog::ReadControls()
{
    // The texts are tidied before anything is read, so that the values below come from the text
    // that stays visible in the fields.
    for (wxTextCtrl* field : {number_, place_}) TidyFieldText(field);
    for (wxTextCtrl* field : values_) TidyFieldText(field);
    for (wxTextCtrl* field : offsets_) TidyFieldText(field);
    for (wxTextCtrl* field : cutting_) TidyFieldText(field);

    tool_.name = name_->GetValue().utf8_string();
    tool_.numT = StringToInt(std::string(number_->GetValue().utf8_str()));
    tool_.numP = StringToInt(std::string(place_->GetValue().utf8_str()));
    // Writes through pointers into tool_. Row 7 is left out because its target depends on the kind
    // and is handled next.
    const auto values = ValueFields(tool_);
    for (int row = 0; row < NumToolValues; ++row)
        if (row != MaterialRow) *values[static_cast<size_t>(row)] = valueNumbers_[static_cast<size_t>(row)].GetValue();
    if (toolKind_ == 0) {
        tool_.maxRpm = valueNumbers_[MaterialRow].GetValue();
    } else {
        // The row holds the material for these kinds, so there is no speed limit to read and the
        // value is cleared. For kind 0 the reverse does not happen: the material stays as it was
        // loaded.
        tool_.maxRpm = 0.0;
        tool_.material = values_[MaterialRow]->GetValue().utf8_string();
    }
    tool_.offset = Point3D(offsetNumbers_[0].GetValue(), offsetNumbers_[1].GetValue(), offsetNumbers_[2].GetValue());
    // The present value is passed along so that a choice without a selection keeps it.
    tool_.altZaxis = SelectedEntry(altZaxis_, tool_.altZaxis);
    tool_.altSpindle = SelectedEntry(spindle_, tool_.altSpindle);
    tool_.toolOrient = SelectedEntry(orientation_, tool_.toolOrient);
    // The direction is derived from the orientation, so it has to follow the line that stores
    // toolOrient.
    tool_.direction = GetToolDirection(tool_.toolOrient);
    const auto cuttingValues = CuttingFields(tool_);
    for (int i = 0; i < NumCuttingValues; ++i)
        *cuttingValues[static_cast<size_t>(i)] = cuttingNumbers_[static_cast<size_t>(i)].GetValue();
}

// Updates only tool_; GetTool does the same and then hands the record out.
void ToolDialog::ReadValues() { ReadControls(); }

void ToolDialog::GetTool(ToolRecord& tool)
{
    // The controls are read on every call, so the result matches the form at that moment, and a
    // previous ReadValues is not needed.
    ReadControls();
    tool = tool_;
}
