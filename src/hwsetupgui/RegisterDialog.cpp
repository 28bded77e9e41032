/*
 * Lays out one register's values as a two-column form and moves them between that form and a
 * ModbusRegisterValues. SetValues is meant to run before the dialog is shown; GetValues does no
 * checking of its own and relies on OnOk having let the dialog close. The number form is read once
 * into hex_, so a later change of the display flag does not alter how an open dialog checks its
 * fields.
 */
#include "hwsetupgui/RegisterDialog.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "core/WxString.h"
#include "hwsetupgui/ModbusFields.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <limits>

using namespace modbus_fields;

namespace {

constexpr int Border = 5;

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

} // namespace

// The position and size arguments are unnamed and have no effect. The caption stays empty until
// the caller sets one.
RegisterDialog::RegisterDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, wxEmptyString, wxDEFAULT_DIALOG_STYLE, id), hex_(TheModbus.IsDisplayHex())
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(2);
    // The grid has two columns, so each call fills exactly one row, and the order of the calls is
    // the order of the rows.
    const auto add = [&](const char* label, wxWindow* control) {
        grid->Add(new wxStaticText(panel, wxID_ANY, Tr(label)), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
        grid->Add(control, 1, wxALL | wxEXPAND, Border);
    };
    const auto text = [&](const char* name, long style) {
        return new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
                              wxDefaultValidator, name);
    };
    deviceName_ = text("ID_TEXTCTRL1", 0);
    add("Device name", deviceName_);
    // These limits are given again to CheckNumber in OnOk; change both places together.
    deviceAddress_ = MakeNumberField(panel, "ID_TEXTCTRL2", ModbusTableEdit::MinDeviceAddress,
                                     ModbusTableEdit::MaxDeviceAddress);
    add("Device address", deviceAddress_);
    registerName_ = text("ID_TEXTCTRL3", 0);
    add("Register name", registerName_);
    number_ = MakeNumberField(panel, "ID_TEXTCTRL4", 0, ModbusTableEdit::MaxRegisterNumber);
    add("Register number", number_);
    interval_ = text("ID_TEXTCTRL5", wxTE_RIGHT);
    add("Poll interval", interval_);
    // The order is the encoding: SetValues and GetValues take index 0 as read and index 1 as
    // write. The size choice below works the same way with 16 and 32 bit.
    const wxString accesses[] = {Tr("read"), Tr("write")};
    access_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, accesses, 0, wxDefaultValidator,
                           "ID_CHOICE1");
    access_->SetSelection(0);
    add("Access", access_);
    const wxString sizes[] = {Tr("16 bit"), Tr("32 bit")};
    size_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, sizes, 0, wxDefaultValidator,
                         "ID_CHOICE2");
    size_->SetSelection(0);
    add("Size", size_);
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, Border);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);
    // The button's command event travels up to the dialog, so binding here lets OnOk run before
    // the default handling that closes it.
    Bind(wxEVT_BUTTON, &RegisterDialog::OnOk, this, wxID_OK);
    FinishLayout(top, Placement::OnParent);
    // Taken after FinishLayout, so the laid-out size becomes the upper limit.
    SetMaxSize(GetSize());
}

void RegisterDialog::SetValues(const ModbusRegisterValues& v)
{
    deviceName_->ChangeValue(ToWxString(v.deviceName));
    ShowNumber(deviceAddress_, v.deviceAddress, 2);
    registerName_->ChangeValue(ToWxString(v.registerName));
    ShowNumber(number_, v.number, 4);
    interval_->ChangeValue(ToWxString(IntToString(v.interval)));
    access_->SetSelection(v.write ? 1 : 0);
    size_->SetSelection(v.wide ? 1 : 0);
}

void RegisterDialog::GetValues(ModbusRegisterValues& v) const
{
    v.deviceName = deviceName_->GetValue().utf8_string();
    v.deviceAddress = ReadNumber(deviceAddress_);
    v.registerName = registerName_->GetValue().utf8_string();
    v.number = ReadNumber(number_);
    v.interval = StringToInt(interval_->GetValue().utf8_string());
    // Only index 1 counts as set, so a choice without a selection reads as false.
    v.write = access_->GetSelection() == 1;
    v.wide = size_->GetSelection() == 1;
}

void RegisterDialog::OnOk(wxCommandEvent& event)
{
    // The checks stop at the first failure, so one press of OK reports one field. The poll
    // interval is checked with false in place of hex_, whatever the display flag says. Returning
    // without Skip keeps the default handler from running, and the dialog stays open with the
    // entries as typed.
    if (!CheckNumber(this, deviceAddress_, "Device address", ModbusTableEdit::MinDeviceAddress,
                     ModbusTableEdit::MaxDeviceAddress, 2, hex_) ||
        !CheckNumber(this, number_, "Register number", 0, ModbusTableEdit::MaxRegisterNumber, 4, hex_) ||
        !CheckNumber(this, interval_, "Poll interval", 0, std::numeric_limits<int>::max(), 0, false))
        return;
    event.Skip();
}
