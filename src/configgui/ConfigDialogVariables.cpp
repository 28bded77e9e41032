// The "Variables" page of the configuration dialog.

#include "configgui/ConfigDialog.h"

#include "configgui/ConfigDialogParts.h"
#include "configgui/VariableListCtrl.h"
#include "coregui/FloatValidator.h"

#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

using namespace config_parts;

namespace {

using V = ConfigVariableValues;

// The index is the limit number shared with keepoutBoxes, keepoutFields and the keepout values:
// axes in the order X, Y, Z, lower before upper. Index 3, for example, is axis 3 / 2 = 1 (Y) and
// odd, so the upper limit. Reordering the texts alone would label the wrong fields.
constexpr const char* LimitCaptions[V::NumLimits] = {"lower Limit X", "upper Limit X", "lower Limit Y",
                                                     "upper Limit Y", "lower Limit Z", "upperLimit Z"};

} // namespace

void ConfigDialog::BuildVariablesPage(wxPanel* page)
{
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    auto* macro = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Macro Parameters"));
    // The list keeps a reference to the working values instead of a copy, so change_.variables has
    // to outlive it, and an edit only needs a redraw of its row.
    c_.variables = new VariableListCtrl(page, change_.variables);
    macro->Add(c_.variables, 1, wxALL | wxEXPAND, Border);
    auto* fields = new wxFlexGridSizer(0, 2, 0, 0);
    fields->AddGrowableCol(0);
    // wxTE_PROCESS_ENTER is what makes the two fields send wxEVT_TEXT_ENTER; without it
    // OnVariableFieldEnter would not be called and Enter could reach the dialog's default button.
    c_.variableName = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    c_.variableValue = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                      wxTE_RIGHT | wxTE_PROCESS_ENTER);
    SetFloatValidator(c_.variableValue, V::ValueRange.minimum, V::ValueRange.maximum);
    // Named by the list's column until a variable is chosen, then by the variable.
    SetFieldCaption(c_.variableValue, Tr("Value"));
    c_.variableName->Disable();
    c_.variableValue->Disable();
    fields->Add(c_.variableName, 1, cell | wxEXPAND, Border);
    fields->Add(c_.variableValue, 0, cell, Border);
    c_.showAllVariables = new wxCheckBox(page, wxID_ANY, Tr("Show all Variables"));
    fields->Add(c_.showAllVariables, 0, cell, Border);
    macro->Add(fields, 0, wxALL | wxEXPAND, 1);
    row->Add(macro, 1, wxALL | wxEXPAND, Border);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* keepout = new wxStaticBoxSizer(wxVERTICAL, page, Tr("ATC Keepout Area"));
    c_.keepoutActive = new wxCheckBox(page, wxID_ANY, Tr("activate Keepout Area"));
    keepout->Add(c_.keepoutActive, 0, wxALL, Border);
    auto* limits = new wxFlexGridSizer(0, 3, 0, 0);
    for (int limit = 0; limit < V::NumLimits; ++limit) {
        c_.keepoutBoxes[limit] = new wxCheckBox(page, wxID_ANY, Tr(LimitCaptions[limit]));
        limits->Add(c_.keepoutBoxes[limit], 0, cell, Border);
        limits->Add(MakeNumber(page, c_.keepoutFields[limit], V::ValueRange), 0, cell, Border);
        c_.keepoutFields[limit].GetCtrl()->Disable();
        limits->Add(Label(page, "mm"), 0, cell, Border);
        c_.keepoutBoxes[limit]->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutLimitChecked, this);
    }
    keepout->Add(limits, 0, wxALL, 1);
    right->Add(keepout, 0, wxALL | wxEXPAND, Border);
    auto* options = new wxStaticBoxSizer(wxVERTICAL, page, Tr("Options"));
    c_.startupOnce = new wxRadioButton(page, wxID_ANY, Tr("Execute Startup macro only once"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP);
    c_.startupEachRelease = new wxRadioButton(page, wxID_ANY, Tr("Execute each time EStop is released"));
    // ShowVariables sets only the other button, and only when startupEachRelease is true, so this
    // preset is what shows the false case.
    c_.startupOnce->SetValue(true);
    options->Add(c_.startupOnce, 0, wxALL, Border);
    options->Add(c_.startupEachRelease, 0, wxALL, Border);
    right->Add(options, 0, wxALL | wxEXPAND, Border);
    row->Add(right, 0, wxALL, Border);
    page->SetSizer(row);

    c_.variables->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnVariableSelected, this);
    c_.variables->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnVariableDeselected, this);
    c_.variableName->Bind(wxEVT_TEXT, &ConfigDialog::OnVariableNameChanged, this);
    c_.variableValue->Bind(wxEVT_TEXT, &ConfigDialog::OnVariableValueChanged, this);
    c_.variableName->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnVariableFieldEnter, this);
    c_.variableValue->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnVariableFieldEnter, this);
    c_.showAllVariables->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnShowAllVariables, this);
    c_.keepoutActive->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutActivate, this);
    for (wxRadioButton* button : {c_.startupOnce, c_.startupEachRelease})
        button->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnValueChanged, this);
}

void ConfigDialog::ShowVariables()
{
    const V& v = change_.variables;
    c_.keepoutActive->SetValue(v.keepoutActive);
    ShowKeepoutFields();
    if (v.startupEachRelease) c_.startupEachRelease->SetValue(true);
    c_.showAllVariables->SetValue(V::showAll);
    FillVariableList();
}

// Variable names and values are normally in change_.variables already, since the text events store
// them; this collects the rest: the keepout fields, the startup choice and the list setting.
void ConfigDialog::ReadVariables()
{
    V& v = change_.variables;
    ReadKeepoutFields();
    v.startupEachRelease = c_.startupEachRelease->GetValue();
    // A value typed and not yet stored (the text events carry every key, so this is rare).
    if (const int n = SelectedVariable(); n >= 0 && c_.variableValue->IsModified())
        v.StoreValue(n, c_.variableValue->GetValue().utf8_string());
    V::showAll = c_.showAllVariables->GetValue();
}

// Drops the selection and rebuilds the list for the range listed now. Clearing a selection raises
// a deselect event, whose handler would empty the edit fields and mark the dialog as changed;
// syncingLists_ makes it return at once.
void ConfigDialog::FillVariableList()
{
    syncingLists_ = true;
    for (long row = c_.variables->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = c_.variables->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        c_.variables->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    c_.variables->Rebuild();
    syncingLists_ = false;
    // A row number only has meaning relative to the first listed variable, so the old one must not
    // survive a rebuild: row 5 is variable 105 when the list starts at 100, but 6 when it starts
    // at 1.
    selectedVariableRow_ = -1;
}

// Returns -1 when no row is selected, so callers must test for a negative result before using it
// as a variable number.
int ConfigDialog::SelectedVariable() const
{
    return selectedVariableRow_ < 0 ? -1 : c_.variables->VariableOfRow(selectedVariableRow_);
}

void ConfigDialog::OnVariableSelected(wxListEvent& event)
{
    if (syncingLists_) return;
    selectedVariableRow_ = static_cast<int>(event.GetIndex());
    const int n = SelectedVariable();
    if (n < 0) return;
    const V& v = change_.variables;
    c_.variableValue->Enable();
    // ChangeValue, unlike SetValue, sends no wxEVT_TEXT. With SetValue, filling the field would
    // run OnVariableValueChanged and store the text back as though the user had typed it.
    c_.variableValue->ChangeValue(ToWxString(v.ValueText(n)));
    SetFieldCaption(c_.variableValue, wxString::Format("#%d", n));
    c_.variableName->ChangeValue(ToWxString(v.NameText(n)));
    c_.variableName->Enable(v.IsNameEditable(n));
    // Selecting counts as a change for the discard question.
    modified_ = true;
}

void ConfigDialog::OnVariableDeselected(wxListEvent&)
{
    if (syncingLists_) return;
    c_.variableValue->Disable();
    c_.variableName->Disable();
    selectedVariableRow_ = -1;
    c_.variableValue->ChangeValue(wxString());
    c_.variableName->ChangeValue(wxString());
    modified_ = true;
}

// Runs on every change of the text, so the working value follows each key. The virtual list holds
// no text of its own and asks for the cell again on redraw, so refreshing the one row is enough.
// Without a selected variable nothing is stored.
void ConfigDialog::OnVariableValueChanged(wxCommandEvent&)
{
    const int n = SelectedVariable();
    if (n >= 0) {
        change_.variables.StoreValue(n, c_.variableValue->GetValue().utf8_string());
        c_.variables->RefreshItem(selectedVariableRow_);
    }
    modified_ = true;
}

void ConfigDialog::OnVariableNameChanged(wxCommandEvent&)
{
    const int n = SelectedVariable();
    if (n >= 0) {
        change_.variables.StoreName(n, c_.variableName->GetValue().utf8_string());
        c_.variables->RefreshItem(selectedVariableRow_);
    }
    modified_ = true;
}

void ConfigDialog::OnVariableFieldEnter(wxCommandEvent&)
{
    // Enter never ends the dialog here.
    if (selectedVariableRow_ >= 0) c_.variables->SetFocus();
}

void ConfigDialog::OnShowAllVariables(wxCommandEvent&)
{
    // The setting is stored first so that it is in force when the rebuild asks for the listed
    // range.
    V::showAll = c_.showAllVariables->GetValue();
    FillVariableList();
}

// Shows ticks, texts and enabled states as the values hold them. The two keepout handlers first
// call ReadKeepoutFields, then work on the values, then come here; an edit not read first would be
// overwritten by this.
void ConfigDialog::ShowKeepoutFields()
{
    const V& v = change_.variables;
    for (int limit = 0; limit < V::NumLimits; ++limit) {
        const V::KeepoutField& field = v.keepout[limit];
        c_.keepoutBoxes[limit]->SetValue(field.ticked);
        c_.keepoutFields[limit].GetCtrl()->ChangeValue(ToWxString(field.text));
        c_.keepoutFields[limit].GetCtrl()->Enable(field.enabled);
    }
    c_.keepoutActive->SetValue(v.keepoutActive);
}

// Takes the raw text and even the enabled state, not a parsed number, so that ShowKeepoutFields
// can put back what the user typed.
void ConfigDialog::ReadKeepoutFields()
{
    V& v = change_.variables;
    v.keepoutActive = c_.keepoutActive->GetValue();
    for (int limit = 0; limit < V::NumLimits; ++limit) {
        V::KeepoutField& field = v.keepout[limit];
        field.ticked = c_.keepoutBoxes[limit]->GetValue();
        field.text = c_.keepoutFields[limit].GetCtrl()->GetValue().utf8_string();
        field.enabled = c_.keepoutFields[limit].GetCtrl()->IsEnabled();
    }
}

void ConfigDialog::OnKeepoutActivate(wxCommandEvent&)
{
    ReadKeepoutFields();
    // Activate is called only when the box is now ticked; unticking stops at the first operand, so
    // it can't be refused.
    const bool refused = change_.variables.keepoutActive && !change_.variables.Activate();
    ShowKeepoutFields();
    if (refused) ConfigVariableValues::TellInvertedKeepout(*this);
    modified_ = true;
}

void ConfigDialog::OnKeepoutLimitChecked(wxCommandEvent&)
{
    ReadKeepoutFields();
    change_.variables.ShowKeepout();
    ShowKeepoutFields();
    modified_ = true;
}
