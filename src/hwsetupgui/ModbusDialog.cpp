/*
 * Edits the MODBUS devices and registers of TheModbus, with the lists as mere views of it. A
 * button handler finds the device address or register key behind the selected row and passes it to
 * edit_, whose outcome tells which lists to fill again. Selecting a device narrows the register
 * list to that device; with none selected it shows the registers of all. While the code changes
 * the lists itself, filling_ makes the selection handlers ignore the events this causes. Line
 * settings are collected in Apply, except the number format, which takes effect at once.
 */
#include "hwsetupgui/ModbusDialog.h"

#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "core/WxString.h"
#include "coregui/IntValidator.h"
#include "hwsetupgui/DeviceDialog.h"
#include "hwsetupgui/ModbusRegisterList.h"
#include "hwsetupgui/RegisterDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int Border = 5;

wxString Tr(const char* english) { return ToWxString(Translate(english)); }

// A report list's column widths in dialog units.
void AddColumns(wxListCtrl* list, std::initializer_list<std::pair<const char*, int>> columns)
{
    // Widths are given in dialog units and converted to pixels, so the columns follow the font
    // size. The order of the list gives the column numbers, which InsertDeviceRow relies on when
    // it writes the name to column 1.
    int index = 0;
    for (const auto& [title, width] : columns)
        list->InsertColumn(index++, Tr(title), wxLIST_FORMAT_LEFT, list->ConvertDialogToPixels(wxSize(width, 0)).x);
}

} // namespace

ModbusDialog::ModbusDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("MODBUS Configuration"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    const auto button = [&](wxWindow* parent, const char* label, const char* name) {
        return new wxButton(parent, wxID_ANY, Tr(label), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    };

    auto* line = new wxStaticBoxSizer(wxVERTICAL, panel, Tr("Communication Settings"));
    wxWindow* box = line->GetStaticBox();
    // Six cells to a row, filled in the order of the calls: the label, choice and unit of the data
    // rate, a gap, then the label and box of the number format. "Timeout" is the seventh cell and
    // so starts the second row. Leaving out a cell, even the gap, would pull it up into the first.
    auto* grid = new wxFlexGridSizer(6);
    // Captures box by reference, so it must be called only while box is still the frame of the
    // communication settings. Further down the same variable is set to the frames of the two
    // lists.
    const auto text = [&](const char* label) {
        grid->Add(new wxStaticText(box, wxID_ANY, Tr(label)), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    };
    text("Data rate");
    wxArrayString rates;
    for (int rate : ModbusTableEdit::Baudrates) rates.Add(ToWxString(IntToString(rate)));
    baudrate_ = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, rates, 0, wxDefaultValidator, "ID_CHOICE1");
    grid->Add(baudrate_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    text("Bd");
    const wxSize gap = box->ConvertDialogToPixels(wxSize(30, 10));
    grid->Add(gap.x, gap.y);
    text("Display numbers");
    hex_ = new wxCheckBox(box, wxID_ANY, Tr("hexadecimal"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "ID_CHECKBOX1");
    grid->Add(hex_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    text("Timeout");
    timeout_ = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                              box->ConvertDialogToPixels(wxSize(42, -1)), wxTE_RIGHT, wxDefaultValidator, "ID_TEXTCTRL1");
    grid->Add(timeout_, 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    text("ms");
    line->Add(grid, 0, wxALL, Border);
    column->Add(line, 0, wxALL | wxEXPAND, Border);

    auto* deviceGroup = new wxStaticBoxSizer(wxHORIZONTAL, panel, Tr("Device List"));
    box = deviceGroup->GetStaticBox();
    devices_ = new wxListCtrl(box, wxID_ANY, wxDefaultPosition, box->ConvertDialogToPixels(wxSize(400, 50)),
                              wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "ID_LISTCTRL1");
    deviceGroup->Add(devices_, 1, wxALL | wxEXPAND, Border);
    auto* deviceButtons = new wxBoxSizer(wxVERTICAL);
    editDevice_ = button(box, "Edit", "ID_BUTTON1");
    copyDevice_ = button(box, "Copy", "ID_BUTTON2");
    removeDevice_ = button(box, "Remove", "ID_BUTTON3");
    for (wxButton* b : {editDevice_, copyDevice_, removeDevice_}) deviceButtons->Add(b, 0, wxALL | wxEXPAND, Border);
    deviceGroup->Add(deviceButtons, 0, wxEXPAND);
    // Devices and registers take proportions of 2 and 3 of the height that the fixed settings
    // above leave over, as far as their minimum sizes allow.
    column->Add(deviceGroup, 2, wxALL | wxEXPAND, Border);

    auto* registerGroup = new wxStaticBoxSizer(wxHORIZONTAL, panel, Tr("Holding Registers"));
    box = registerGroup->GetStaticBox();
    registers_ = new ModbusRegisterList(box, wxSize(400, 100), "ID_LISTCTRL2");
    registerGroup->Add(registers_, 1, wxALL | wxEXPAND, Border);
    auto* registerButtons = new wxBoxSizer(wxVERTICAL);
    editRegister_ = button(box, "Edit", "ID_BUTTON4");
    addRegister_ = button(box, "Add", "ID_BUTTON5");
    removeRegister_ = button(box, "Remove", "ID_BUTTON6");
    for (wxButton* b : {editRegister_, addRegister_, removeRegister_})
        registerButtons->Add(b, 0, wxALL | wxEXPAND, Border);
    registerGroup->Add(registerButtons, 0, wxEXPAND);
    column->Add(registerGroup, 3, wxALL | wxEXPAND, Border);
    panel->SetSizer(column);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);

    // "Add" is left enabled, because a new register needs no selected row. The others act on a
    // selection, and there is none yet.
    for (wxButton* b : {editDevice_, copyDevice_, removeDevice_, editRegister_, removeRegister_}) b->Disable();
    baudrate_->SetSelection(ModbusTableEdit::BaudrateIndex(TheModbus.GetBaudrate()));
    // ChangeValue sets the text without raising a text event, unlike SetValue.
    timeout_->ChangeValue(ToWxString(IntToString(TheModbus.GetTimeout())));
    SetIntValidator(timeout_, ModbusTableEdit::MinTimeoutMs, ModbusTableEdit::MaxTimeoutMs);
    hex_->SetValue(TheModbus.IsDisplayHex());

    hex_->Bind(wxEVT_CHECKBOX, &ModbusDialog::OnDisplayHex, this);
    devices_->Bind(wxEVT_LIST_ITEM_SELECTED, &ModbusDialog::OnDeviceSelected, this);
    devices_->Bind(wxEVT_LIST_ITEM_DESELECTED, &ModbusDialog::OnDeviceDeselected, this);
    registers_->Bind(wxEVT_LIST_ITEM_SELECTED, &ModbusDialog::OnRegisterSelected, this);
    registers_->Bind(wxEVT_LIST_ITEM_DESELECTED, &ModbusDialog::OnRegisterDeselected, this);
    editDevice_->Bind(wxEVT_BUTTON, &ModbusDialog::OnEditDevice, this);
    copyDevice_->Bind(wxEVT_BUTTON, &ModbusDialog::OnCopyDevice, this);
    removeDevice_->Bind(wxEVT_BUTTON, &ModbusDialog::OnRemoveDevice, this);
    editRegister_->Bind(wxEVT_BUTTON, &ModbusDialog::OnEditRegister, this);
    addRegister_->Bind(wxEVT_BUTTON, &ModbusDialog::OnAddRegister, this);
    removeRegister_->Bind(wxEVT_BUTTON, &ModbusDialog::OnRemoveRegister, this);

    // Comes after all controls exist, because filling the devices also fills the registers and
    // sets the buttons of both lists.
    FillDeviceList();
    RememberPlacement(ModbusDialogSizeId);
    FinishLayout(top, Placement::OnParent);
}

void ModbusDialog::Apply()
{
    // The choice reports -1 when nothing is selected, which would be no valid array index. The
    // position of FallbackBaudrate is used in that case.
    const int index = baudrate_->GetSelection();
    const int baudrate = ModbusTableEdit::Baudrates[static_cast<size_t>(
        index >= 0 ? index : ModbusTableEdit::BaudrateIndex(ModbusTableEdit::FallbackBaudrate))];
    TellIfNotSaved(edit_.Apply(baudrate, StringToInt(timeout_->GetValue().utf8_string()), hex_->GetValue(), ModbusTableFile),
                   ModbusTableFile);
}

// ---- The lists ---------------------------------------------------------------------------------

void ModbusDialog::FillDeviceList()
{
    // Clearing and inserting rows can raise selection events that refer to rows about to change.
    // With filling_ set the handlers drop them, and the SelectDevice call at the end sets the
    // state once.
    filling_ = true;
    devices_->Freeze();
    // ClearAll removes the columns together with the rows, which is why they are added again each
    // time.
    devices_->ClearAll();
    AddColumns(devices_, {{"Adr", 20}, {"Name", 100}});
    for (const ModbusDevice* d = TheModbus.NextDevice(nullptr); d; d = TheModbus.NextDevice(d)) InsertDeviceRow(*d);
    devices_->Thaw();
    filling_ = false;
    // Old row numbers mean nothing after the refill, so the selection is dropped. This also fills
    // the register list for all devices; a caller that wants a device selected does so afterwards
    // by its address.
    SelectDevice(-1);
}

void ModbusDialog::InsertDeviceRow(const ModbusDevice& device)
{
    const long row = devices_->InsertItem(devices_->GetItemCount(), ToWxString(TheModbus.FormatNumber(device.GetAddress(), 2)));
    devices_->SetItem(row, 1, ToWxString(device.name));
    // The address is stored with the row as a number, so that the handlers need not read it back
    // from the text, whose format depends on the display setting.
    devices_->SetItemData(row, device.GetAddress());
}

void ModbusDialog::FillRegisterList()
{
    filling_ = true;
    registers_->Clear();
    // The value -1 stands for no selected device and lets every register through. With the device
    // of address 5 selected, only registers whose device address is 5 are appended.
    const long address = selectedDevice_ >= 0 ? static_cast<long>(devices_->GetItemData(selectedDevice_)) : -1;
    for (const ModbusRegister* r = TheModbus.NextRegister(nullptr); r; r = TheModbus.NextRegister(r))
        if (address < 0 || r->GetDeviceAddress() == address) registers_->Append(*r);
    registers_->ShowRows();
    filling_ = false;
    SelectRegister(-1);
}

// Records the row, sets the device buttons and refills the registers, which in turn drops the
// register selection. It does not move the highlight in the list; SelectDeviceByAddress does that
// itself.
void ModbusDialog::SelectDevice(int row)
{
    selectedDevice_ = row;
    for (wxButton* b : {editDevice_, copyDevice_, removeDevice_}) b->Enable(row >= 0);
    FillRegisterList();
}

void ModbusDialog::SelectRegister(int row)
{
    selectedRegister_ = row;
    editRegister_->Enable(row >= 0);
    removeRegister_->Enable(row >= 0);
}

void ModbusDialog::SelectDeviceByAddress(int address)
{
    for (int row = 0; row < devices_->GetItemCount(); ++row) {
        if (static_cast<int>(devices_->GetItemData(row)) != address) continue;
        // Highlighting the row raises a selected event. It is held back by filling_, so the
        // registers are filled once, by the direct call below, and not twice.
        filling_ = true;
        devices_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        devices_->EnsureVisible(row);
        filling_ = false;
        SelectDevice(row);
        return;
    }
    // No row has this address, so the dialog goes back to showing the registers of all devices.
    SelectDevice(-1);
}

void ModbusDialog::ShowOutcome(const ModbusTableEdit::Outcome& outcome)
{
    if (!outcome.changed) return;
    // A refill of the devices includes the registers, so one of the two branches is enough. An
    // outcome with selectDevice 7 refills the devices and then selects address 7, even if
    // devicesChanged is false. A change to registers alone keeps the selected device and its
    // filter.
    if (outcome.devicesChanged || outcome.selectDevice >= 0) {
        FillDeviceList();
        if (outcome.selectDevice >= 0) SelectDeviceByAddress(outcome.selectDevice);
    } else {
        FillRegisterList();
    }
}

// ---- Events ------------------------------------------------------------------------------------

void ModbusDialog::OnDisplayHex(wxCommandEvent&)
{
    // The setting must change before the refill, because the rows are formatted through TheModbus
    // while they are inserted. The refill drops the selections in both lists.
    TheModbus.SetDisplayHex(hex_->GetValue());
    FillDeviceList();
}

void ModbusDialog::OnDeviceSelected(wxListEvent& event)
{
    // An event for the row already recorded is ignored, since SelectDevice would refill the
    // registers and lose the register selected there.
    if (!filling_ && event.GetIndex() != selectedDevice_) SelectDevice(static_cast<int>(event.GetIndex()));
}

void ModbusDialog::OnDeviceDeselected(wxListEvent&)
{
    // Without a device the filter is gone and the registers of all devices appear again.
    if (!filling_ && selectedDevice_ >= 0) SelectDevice(-1);
}

void ModbusDialog::OnRegisterSelected(wxListEvent& event)
{
    if (!filling_) SelectRegister(static_cast<int>(event.GetIndex()));
}

void ModbusDialog::OnRegisterDeselected(wxListEvent&)
{
    if (!filling_) SelectRegister(-1);
}

void ModbusDialog::OnEditDevice(wxCommandEvent&)
{
    if (selectedDevice_ < 0) return;
    const int address = static_cast<int>(devices_->GetItemData(selectedDevice_));
    const ModbusDevice* device = TheModbus.FindDevice(address);
    // The row holds only an address, so the device is looked up afresh and the handler gives up if
    // the table has none there.
    if (!device) return;
    DeviceDialog dialog(this, wxID_ANY);
    dialog.SetValues(address, device->name);
    if (dialog.ShowModal() != wxID_OK) return;
    int entered = 0;
    std::string name;
    dialog.GetValues(entered, name);
    // The old address tells which device is meant, the entered one is the new value. They are
    // equal when only the name was changed.
    ShowOutcome(edit_.EditDevice(address, entered, name));
}

void ModbusDialog::OnCopyDevice(wxCommandEvent&)
{
    if (selectedDevice_ < 0) return;
    ShowOutcome(edit_.CopyDevice(static_cast<int>(devices_->GetItemData(selectedDevice_))));
}

void ModbusDialog::OnRemoveDevice(wxCommandEvent&)
{
    if (selectedDevice_ < 0) return;
    ShowOutcome(edit_.RemoveDevice(static_cast<int>(devices_->GetItemData(selectedDevice_))));
}

int ModbusDialog::SelectedRegisterRow() const
{
    // A row counts while the list still shows it selected.
    return selectedRegister_ >= 0 && registers_->GetItemState(selectedRegister_, wxLIST_STATE_SELECTED) != 0 ? selectedRegister_ : -1;
}

void ModbusDialog::OnEditRegister(wxCommandEvent&)
{
    if (SelectedRegisterRow() < 0) return;
    // This window is passed along so that edit_ can put its questions through AskRegister,
    // AskConflict and AskMoveDevice. The register is named by its key and not by its row, which is
    // valid only for the present contents of the list.
    ShowOutcome(edit_.EditRegister(*this, registers_->KeyOf(selectedRegister_)));
}

void ModbusDialog::OnAddRegister(wxCommandEvent&)
{
    // Stays empty without a selected register, and adding goes on all the same, whereas editing
    // and removing stop there.
    std::optional<uint32_t> selected;
    if (SelectedRegisterRow() >= 0) selected = registers_->KeyOf(selectedRegister_);
    ShowOutcome(edit_.AddRegister(*this, selected));
}

void ModbusDialog::OnRemoveRegister(wxCommandEvent&)
{
    if (SelectedRegisterRow() < 0) return;
    const ModbusTableEdit::Outcome outcome =
        edit_.RemoveRegister(registers_->KeyOf(selectedRegister_));
    if (!outcome.changed) return;
    // If the removal changed the devices too, both lists are filled again. Otherwise only the one
    // row is taken out below, which spares a refill and keeps the selected device.
    if (outcome.devicesChanged) {
        FillDeviceList();
        return;
    }
    filling_ = true;
    // Taking out a selected row can raise a deselected event, so filling_ is set around it and the
    // selection is cleared once afterwards.
    registers_->RemoveRow(selectedRegister_);
    filling_ = false;
    SelectRegister(-1);
}

// ---- The questions -----------------------------------------------------------------------------

bool ModbusDialog::AskRegister(RegisterMode mode, bool, ModbusRegisterValues& values)
{
    // The values go in as the dialog's starting contents and come back changed only after OK.
    // After a cancel the caller still has what it passed in.
    RegisterDialog dialog(this, wxID_ANY);
    dialog.SetTitle(Tr(mode == RegisterMode::Edit ? "Edit MODBUS Register" : "Add MODBUS Register"));
    dialog.SetValues(values);
    if (dialog.ShowModal() != wxID_OK) return false;
    dialog.GetValues(values);
    return true;
}

bool ModbusDialog::AskConflict()
{
    wxMessageDialog box(this,
                        Tr("A register with the same address and\nnumber already exists. Please change one\nof them to "
                           "avoid conflicts. (Cancel\ndiscards all changes)"),
                        Tr("MODBUS Register"), wxOK | wxCANCEL);
    // True means that the operator wants to change one of the two registers, false that the
    // changes are to be discarded.
    return box.ShowModal() == wxID_OK;
}

bool ModbusDialog::AskMoveDevice()
{
    wxMessageDialog box(this, Tr("Do you like to change the address\nof all registers of the same device?"),
                        Tr("MODBUS Register"), wxYES_NO);
    // Only "Yes" gives true, which stands for moving all registers of the device to the new
    // address.
    return box.ShowModal() == wxID_YES;
}
