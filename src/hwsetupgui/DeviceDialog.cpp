/*
 * Holds the edited values only in its two text fields: SetValues fills them, GetValues parses them
 * back, and OnOk lets the dialog end with OK only when the address passes. The address range comes
 * from ModbusTableEdit for both the field and the check, so the two cannot drift apart.
 */
#include "hwsetupgui/DeviceDialog.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "hwsetupgui/ModbusFields.h"
#include "hwsetup/ModbusTableEdit.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using namespace modbus_fields;

namespace {

constexpr int Border = 5;

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

} // namespace

DeviceDialog::DeviceDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Edit Device"), wxDEFAULT_DIALOG_STYLE, id), hex_(TheModbus.IsDisplayHex())
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(2);
    const auto label = [&](const char* text) {
        grid->Add(new wxStaticText(panel, wxID_ANY, Tr(text)), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    };
    label("Device name");
    name_ = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_TEXTCTRL1");
    grid->Add(name_, 1, wxALL | wxEXPAND, Border);
    label("Device address");
    address_ = MakeNumberField(panel, "ID_TEXTCTRL2", ModbusTableEdit::MinDeviceAddress,
                               ModbusTableEdit::MaxDeviceAddress);
    grid->Add(address_, 1, wxALL | wxEXPAND, Border);
    label("Interface");
    const wxString interfaces[] = {Tr("RTU (RS485)"), Tr("TCP/IP")};
    interface_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, interfaces, 0, wxDefaultValidator,
                              "ID_CHOICE1");
    interface_->SetSelection(0);
    // The interface is shown but fixed at the first entry; neither SetValues nor GetValues deals
    // with it.
    interface_->Disable();
    grid->Add(interface_, 1, wxALL | wxEXPAND, Border);
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, Border);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);
    // Handlers added with Bind run before the dialog's own OK handling, so OnOk can hold it back.
    Bind(wxEVT_BUTTON, &DeviceDialog::OnOk, this, wxID_OK);
    FinishLayout(top, Placement::OnParent);
    // Must follow FinishLayout, when the size is final; the dialog cannot grow beyond it.
    SetMaxSize(GetSize());
}

void DeviceDialog::SetValues(int address, const std::string& name)
{
    ShowNumber(address_, address, 2);
    name_->ChangeValue(ToWxString(name));
}

// Does no range check of its own, so it belongs after OK. The name may be empty, as only the
// address is checked.
void DeviceDialog::GetValues(int& address, std::string& name) const
{
    name = name_->GetValue().utf8_string();
    address = ReadNumber(address_);
}

void DeviceDialog::OnOk(wxCommandEvent& event)
{
    // Returning without Skip ends the event here, and the dialog stays open for a correction.
    if (!CheckNumber(this, address_, "Device address", ModbusTableEdit::MinDeviceAddress,
                     ModbusTableEdit::MaxDeviceAddress, 2, hex_))
        return;
    event.Skip();
}
