/*
 * Builds the dialog for one motor's signal mode, Modbus position register and homing option, and
 * passes the choices through values_. SetAxis loads values_ and shows them, the radio button
 * handlers and the register picker change them, and ApplyChange rereads the buttons and stores the
 * result. ShowOptions brings the controls in line with values_, so SetAxis must run before the
 * dialog is shown for the options to be those of the chosen motor.
 */
#include "configgui/AxisOptionsDialog.h"

#include "configgui/ConfigDialogParts.h"
#include "core/MachineConfig.h"
#include "dialogsgui/IoAssignDialog.h"
#include "io/Modbus.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

using namespace config_parts;

AxisOptionsDialog::AxisOptionsDialog(wxWindow* parent, MachineConfig& working)
    : DialogBase(parent, Tr("Advanced Axis Configuration")), working_(working)
{
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    const wxSize narrow(ConvertDialogToPixels(wxSize(40, -1)).x, -1);
    const auto readOnly = [&](wxSize size) {
        return new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, size, wxTE_READONLY);
    };
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* axis = new wxBoxSizer(wxHORIZONTAL);
    axis->Add(Label(this, "Selected Axis"), 0, cell, Border);
    c_.selectedAxis = readOnly(narrow);
    axis->Add(c_.selectedAxis, 0, cell, Border);
    top->Add(axis, 0, wxALL, Border);

    // A button's position in the array is the option value it stands for, which ShowOptions and
    // the Read methods rely on. wxRB_GROUP on the first button starts a new exclusive group, which
    // keeps the signal modes and the homing options independent. The entries may hold at most
    // three texts, the size of the array.
    const auto radioGroup = [&](const char* caption, const auto& entries, std::array<wxRadioButton*, 3>& buttons) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, Tr(caption));
        for (size_t i = 0; i < entries.size(); ++i) {
            buttons[i] = new wxRadioButton(this, wxID_ANY, Tr(entries[i]), wxDefaultPosition, wxDefaultSize,
                                           i == 0 ? wxRB_GROUP : 0);
            box->Add(buttons[i], 0, wxALL, Border);
        }
        top->Add(box, 0, wxALL | wxEXPAND, Border);
    };
    radioGroup("Step/Dir Signal Mode", ConfigAxisOptions::StepModeEntries, c_.stepModes);

    auto* modbus = new wxStaticBoxSizer(wxVERTICAL, this, Tr("MODBUS Configuration"));
    auto* grid = new wxFlexGridSizer(0, 4, 0, 0);
    grid->AddGrowableCol(1);
    grid->Add(Label(this, "MODBUS Device"), 0, cell, Border);
    c_.deviceName = readOnly(wxDefaultSize);
    grid->Add(c_.deviceName, 1, cell | wxEXPAND, Border);
    grid->Add(Label(this, "Address"), 0, cell, Border);
    c_.deviceAddress = readOnly(narrow);
    grid->Add(c_.deviceAddress, 0, cell, Border);
    grid->Add(Label(this, "Position Register"), 0, cell, Border);
    c_.registerName = readOnly(wxDefaultSize);
    grid->Add(c_.registerName, 1, cell | wxEXPAND, Border);
    grid->Add(Label(this, "Address"), 0, cell, Border);
    c_.registerNumber = readOnly(narrow);
    grid->Add(c_.registerNumber, 0, cell, Border);
    c_.change = new wxButton(this, wxID_ANY, Tr("Change..."));
    c_.change->Disable();
    grid->Add(c_.change, 0, cell, Border);
    modbus->Add(grid, 0, wxALL | wxEXPAND, 1);
    top->Add(modbus, 0, wxALL | wxEXPAND, Border);

    radioGroup("Homing Options", ConfigAxisOptions::HomingEntries, c_.homing);
    // Gives the group a defined selection, because ShowOptions sets no button for a homing option
    // outside 0 to 2.
    c_.homing[0]->SetValue(true);

    auto* buttons = new wxStdDialogButtonSizer();
    c_.save = new wxButton(this, wxID_OK, Tr("Save"));
    buttons->AddButton(c_.save);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, Border);
    FinishLayout(top);

    for (wxRadioButton* button : c_.stepModes)
        button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            // The mode is read before the refresh, since ShowOptions sets the buttons from values_
            // and would otherwise restore the old choice.
            ReadSignalMode();
            ShowOptions();
        });
    for (wxRadioButton* button : c_.homing)
        button->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ReadHomingOption(); });
    c_.change->Bind(wxEVT_BUTTON, &AxisOptionsDialog::OnChangeRegister, this);
}

void AxisOptionsDialog::SetAxis(int motor, const wxString& title)
{
    c_.selectedAxis->ChangeValue(title);
    // The options are loaded from the live Modbus table and machine configuration, not from
    // working_.
    values_.SetAxis(motor, TheModbus, TheMachineConfig);
    ShowOptions();
}

void AxisOptionsDialog::ShowValues()
{
    ShowOptions();
}

void AxisOptionsDialog::ShowOptions()
{
    if (values_.ShowsRegister()) {
        const ConfigAxisOptions::RegisterTexts texts = values_.Texts(TheModbus);
        c_.deviceName->ChangeValue(ToWxString(texts.device));
        c_.deviceAddress->ChangeValue(ToWxString(texts.deviceAddress));
        c_.registerName->ChangeValue(ToWxString(texts.name));
        c_.registerNumber->ChangeValue(ToWxString(texts.number));
    }
    c_.change->Enable(values_.CanChangeRegister());
    // A step mode other than 0 and 1 shows the third button: 5 selects index 2, and ReadSignalMode
    // then turns it into 2. SetValue sends no event, so the handler that calls this method is not
    // entered again.
    const int mode = values_.stepMode == 0 ? 0 : values_.stepMode == 1 ? 1 : 2;
    c_.stepModes[static_cast<size_t>(mode)]->SetValue(true);
    if (values_.homingOption >= 0 && values_.homingOption < static_cast<int>(c_.homing.size()))
        c_.homing[static_cast<size_t>(values_.homingOption)]->SetValue(true);
}

void AxisOptionsDialog::ReadSignalMode()
{
    values_.stepMode = c_.stepModes[1]->GetValue() ? 1 : c_.stepModes[2]->GetValue() ? 2 : 0;
}

void AxisOptionsDialog::ReadHomingOption()
{
    values_.homingOption = c_.homing[1]->GetValue() ? 1 : c_.homing[2]->GetValue() ? 2 : 0;
}

void AxisOptionsDialog::OnChangeRegister(wxCommandEvent&)
{
    IoAssignDialog picker(this);
    // The picker works on a local pointer that starts at the current register, so backing out
    // leaves values_ unchanged.
    ModbusRegister* chosen = values_.reg;
    if (!picker.SelectModbusRegister(chosen)) return;
    values_.reg = chosen;
    ShowOptions();
}

void AxisOptionsDialog::ApplyChange()
{
    // Reading the buttons again makes the stored options match what is displayed, even when no
    // radio event came.
    ReadSignalMode();
    ReadHomingOption();
    values_.Store(TheModbus, TheMachineConfig, working_);
}
