/*
 * Lets the operator tie a signal to a module pin, a logic net or a Modbus bit and passes the
 * choice to TheIoMapping. EditInput, EditOutput and SelectModbusRegister set the mode flags, fill
 * the module list and run the dialog modally; ReadResult then collects an edit. The chosen module
 * decides what the register and pin lists hold; Entries, RegisterEntries and PinEntries give their
 * lines meaning and change together with them. A timer renews the input states in the pin list.
 * AssignIoSignal repeats the edit until the mapping accepts it or the operator cancels.
 */
#include "dialogsgui/IoAssignDialog.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "coregui/FloatValidator.h"
#include "coregui/IntValidator.h"
#include "driver/src/CorvaDriver.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "io/Modbus.h"
#include "io/Signal.h"
#include "io/SignalNames.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

wxString Tr(const char* english) { return wxString::FromUTF8(Translate(english)); }

const char* const HintText = "Checkboxes show current state of in/output.\nClick on the name to select a pin.";
const char* const LatencyText =
    "It is recommended to connect home switches and\nmeasurement probes to the main module to ensure\nminimum "
    "latency. Using extension modules for this\nsignals can result in imprecise measuremnts due\nto network "
    "transmission delays.";

// The signal number field: digits in 0..2047, and an emptied field stays empty when it
// loses the focus (the integer field would make it 0, which would name signal 0).
class SignalNumberValidator : public IntValidator {
public:
    SignalNumberValidator() { SetRange(FirstSignalNumber, LastSignalNumber); }
    // SetValidator stores a clone of the validator. Without this override the field would hold a
    // plain IntValidator and lose the rule for empty text.
    wxObject* Clone() const override { return new SignalNumberValidator(*this); }

protected:
    wxString TidiedText(const wxString& text) const override
    {
        return text.empty() ? text : IntValidator::TidiedText(text);
    }
};

std::string Utf8(const wxString& text) { return text.utf8_string(); }

constexpr int ValueFieldMinWidth = 50; // dialog units
constexpr int ListHeight = 100;
constexpr int ModuleListWidth = 150;
constexpr int NarrowListWidth = 80;
constexpr int ListMaxWidth = 300;
constexpr double ValueLimit = 999999.0;
// 65535, the largest value a 16-bit Modbus register can hold.
constexpr int RegisterLimit = 0xFFFF;

} // namespace

IoAssignDialog::IoAssignDialog(wxWindow* parent, const wxPoint& position) : DialogBase(parent, wxEmptyString)
{
    if (position != wxDefaultPosition) SetPosition(position);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(4, 5, 5);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(3);

    grid->Add(new wxStaticText(this, wxID_ANY, Tr("Signal #")), 0, wxALIGN_CENTER_VERTICAL);
    signalField_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    signalField_->SetValidator(SignalNumberValidator());
    grid->Add(signalField_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, Tr("Type")), 0, wxALIGN_CENTER_VERTICAL);
    typeChoice_ = new wxChoice(this, wxID_ANY);
    typeChoice_->Append(Tr("digital 0/1"));
    typeChoice_->Append(Tr("analog/range"));
    typeChoice_->SetSelection(0);
    grid->Add(typeChoice_, 1, wxEXPAND);

    activeLow_ = new wxCheckBox(this, wxID_ANY, Tr("active Low"), wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    activeLow_->SetToolTip(Tr("Outputs can not be inverted due to security laws."));
    grid->Add(activeLow_, 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);
    clearedOnEstop_ =
        new wxCheckBox(this, wxID_ANY, Tr("cleared on Estop"), wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    clearedOnEstop_->SetValue(true);
    clearedOnEstop_->Disable();
    grid->Add(clearedOnEstop_, 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);

    grid->Add(new wxStaticText(this, wxID_ANY, Tr("Description")), 0, wxALIGN_CENTER_VERTICAL);
    description_ = new wxTextCtrl(this, wxID_ANY);
    grid->Add(description_, 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->AddSpacer(0);

    const wxSize fieldSize(ConvertDialogToPixels(wxSize(ValueFieldMinWidth, -1)).x, -1);
    const char* const rangeLabels[] = {"Value Range from", "to", "Register Range from", "to"};
    // Indexes 0 and 1 hold the value range, decimals within plus or minus 999999; 2 and 3 hold the
    // register range, whole numbers from 0 to 65535. ApplyType and ReadResult use the same order.
    for (int i = 0; i < 4; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, Tr(rangeLabels[i])), 0, wxALIGN_CENTER_VERTICAL);
        rangeFields_[i] = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, fieldSize, wxTE_RIGHT);
        rangeFields_[i]->SetMinSize(fieldSize);
        if (i < 2)
            SetFloatValidator(rangeFields_[i], -ValueLimit, ValueLimit);
        else
            SetIntValidator(rangeFields_[i], 0, RegisterLimit);
        rangeFields_[i]->Disable();
        grid->Add(rangeFields_[i], 1, wxEXPAND);
    }
    top->Add(grid, 0, wxEXPAND | wxALL, 5);
    top->Add(new wxStaticText(this, wxID_ANY, Tr(HintText)), 0, wxALL, 5);

    auto* lists = new wxFlexGridSizer(3, 5, 5);
    lists->AddGrowableRow(1);
    for (int col = 0; col < 3; ++col) lists->AddGrowableCol(col);
    lists->Add(new wxStaticText(this, wxID_ANY, Tr("Module")));
    lists->Add(new wxStaticText(this, wxID_ANY, Tr("Register")));
    pinLabel_ = new wxStaticText(this, wxID_ANY, Tr("Pin"));
    lists->Add(pinLabel_);
    const auto listSize = [this](int width) { return ConvertDialogToPixels(wxSize(width, ListHeight)); };
    const wxSize maxSize(ConvertDialogToPixels(wxSize(ListMaxWidth, -1)).x, -1);
    moduleList_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, listSize(ModuleListWidth));
    registerList_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, listSize(NarrowListWidth));
    pinList_ = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, listSize(NarrowListWidth));
    pinList_->SetToolTip(Tr(HintText));
    for (wxWindow* list : std::initializer_list<wxWindow*>{moduleList_, registerList_, pinList_}) {
        list->SetMinSize(list->GetSize());
        list->SetMaxSize(maxSize);
        lists->Add(list, 1, wxEXPAND);
    }
    top->Add(lists, 1, wxEXPAND | wxALL, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    FinishLayout(top);

    typeChoice_->Bind(wxEVT_CHOICE, &IoAssignDialog::OnTypeChanged, this);
    activeLow_->Bind(wxEVT_CHECKBOX, &IoAssignDialog::OnActiveLowChanged, this);
    moduleList_->Bind(wxEVT_LISTBOX, &IoAssignDialog::OnModuleSelected, this);
    registerList_->Bind(wxEVT_LISTBOX, &IoAssignDialog::OnRegisterSelected, this);
    // This event reports a click on the tick box. A click on the name raises none of the events
    // bound here; ReadResult asks for the highlighted line later.
    pinList_->Bind(wxEVT_CHECKLISTBOX, &IoAssignDialog::OnPinToggled, this);
    Bind(wxEVT_BUTTON, &IoAssignDialog::OnOk, this, wxID_OK);
    // The timer is its own event handler here, hence the Bind on timer_ and not on the dialog. It
    // runs from construction on, not just while the dialog is shown.
    timer_.Bind(wxEVT_TIMER, &IoAssignDialog::OnStateTimer, this);
    timer_.Start(StateTimerMs);
}

IoAssignDialog::~IoAssignDialog() { timer_.Stop(); }

// ---- Entries and pins ---------------------------------------------------------------------

const IoAssignEntry* IoAssignDialog::ChosenEntry() const
{
    // The pointer is into Entries, which FillModuleList replaces, so it must not be kept across
    // that call. No selection, -1, gives null.
    return SelectedEntry >= 0 && SelectedEntry < static_cast<int>(Entries.size())
               ? &Entries[static_cast<size_t>(SelectedEntry)]
               : nullptr;
}

IoModuleBase* IoAssignDialog::ChosenModule() const
{
    const IoAssignEntry* entry = ChosenEntry();
    return entry ? entry->PinModel() : nullptr;
}

std::string IoAssignDialog::ConstantStateText() const
{
    return Translate(activeLow_->GetValue() ? "always on" : "always off");
}

void IoAssignDialog::FillModuleList()
{
    moduleList_->Clear();
    // Reset before ClearPins and before Entries is replaced, so the old index is not applied to
    // the new list. ListAssignEntries depends on ForOutput and ModbusOnly, which the mode methods
    // therefore set first.
    SelectedEntry = -1;
    ClearPins();
    Entries = ListAssignEntries(ForOutput, ModbusOnly);
    for (const IoAssignEntry& entry : Entries) moduleList_->Append(wxString::FromUTF8(entry.name));
}

void IoAssignDialog::SetPin(const IoPin& pin)
{
    // The starting point for an empty pin: no type, no pin and, with found below, no highlighted
    // module.
    SelectedPin = 0;
    PinType = PinTypeNone;
    int found = wxNOT_FOUND;
    if (pin.IsLogicNet()) {
        for (size_t i = 0; i < Entries.size(); ++i)
            if (Entries[i].IsLogicArray()) found = static_cast<int>(i);
        SelectedPin = pin.GetNetNumber();
        PinType = PinTypeNet;
    } else if (pin.IsModulePin()) {
        if (IoModuleBase* module = TheIoMapping.FindModuleByPin(pin.GetPinNumber())) {
            for (size_t i = 0; i < Entries.size(); ++i)
                if (Entries[i].module == module) found = static_cast<int>(i);
            // The dialog counts pins from the module's first pin. If that is 100, pin 105 is held
            // as 5, and ReadResult adds the 100 again; local pin 0 is the constant entry.
            SelectedPin = pin.GetPinNumber() - module->GetFirstPin();
        }
        PinType = PinTypeModule;
    } else if (pin.IsModbus()) {
        for (size_t i = 0; i < Entries.size(); ++i)
            if (Entries[i].device && Entries[i].device->GetAddress() == pin.GetDevice()) found = static_cast<int>(i);
        PinType = PinTypeModbus;
        SelectedBit = pin.GetBit();
        SelectedRegister = pin.GetRegister();
    }
    // SetSelection raises no event, so OnModuleSelected does not run; the mode method fills the
    // pin list itself afterwards. An unmatched pin clears the highlight and leaves SelectedEntry
    // at wxNOT_FOUND, which is -1.
    moduleList_->SetSelection(found);
    SelectedEntry = found;
}

void IoAssignDialog::FillRegisters(bool write)
{
    const IoAssignEntry* entry = ChosenEntry();
    RegisterEntries = ListDeviceRegisters(entry ? entry->device : nullptr, write);
    for (size_t i = 0; i < RegisterEntries.size(); ++i) {
        registerList_->Append(wxString::FromUTF8(RegisterItemText(*RegisterEntries[i])));
        if (RegisterEntries[i]->GetNumber() == SelectedRegister) registerList_->SetSelection(static_cast<int>(i));
    }
    // A register's bits need no PinEntries: line n is bit n, and the empty vector keeps
    // RefreshPinStates from ticking them.
    for (int bit = 0; bit < RegisterBits; ++bit) pinList_->Append(wxString::Format("%d", bit));
    if (SelectedBit >= 0 && SelectedBit < RegisterBits) pinList_->SetSelection(SelectedBit);
    pinLabel_->SetLabel(Tr("Bit"));
}

// Lists and vectors are emptied as one step, since a line number left over from one would index
// the wrong item in the other. The chosen entry comes back for the caller's next test.
const IoAssignEntry* IoAssignDialog::ClearPins()
{
    pinList_->Clear();
    registerList_->Clear();
    PinEntries.clear();
    RegisterEntries.clear();
    return ChosenEntry();
}

void IoAssignDialog::FillInputPins()
{
    const IoAssignEntry* entry = ClearPins();
    if (!entry) return;
    if (ConstantEntry) {
        pinList_->Append(wxString::FromUTF8(ConstantStateText()));
        PinEntries.push_back(0);
        if (SelectedPin == 0) pinList_->SetSelection(0);
    }
    if (entry->device) {
        FillRegisters(false);
        return;
    }
    std::vector<IoPinItem> items;
    if (entry->IsLogicArray()) {
        items = ListLogicNets();
        pinLabel_->SetLabel(Tr("Net"));
    } else {
        if (IoModuleBase* module = entry->PinModel())
            items = ListModulePins(*module, StringToInt(Utf8(signalField_->GetValue())), false);
        pinLabel_->SetLabel(Tr("Pin"));
    }
    for (const IoPinItem& item : items) {
        const int index = pinList_->Append(wxString::FromUTF8(item.text));
        PinEntries.push_back(item.pin);
        if (item.pin == SelectedPin) pinList_->SetSelection(index);
    }
    RefreshPinStates();
}

void IoAssignDialog::FillOutputPins()
{
    const IoAssignEntry* entry = ClearPins();
    if (!entry) return;
    if (entry->device) {
        FillRegisters(true);
        return;
    }
    IoModuleBase* module = entry->PinModel();
    if (!module) return;
    pinLabel_->SetLabel(Tr("Pin"));
    const std::uint32_t bits = module->GetOutputBits();
    for (const IoPinItem& item : ListModulePins(*module, StringToInt(Utf8(signalField_->GetValue())), true)) {
        const int index = pinList_->Append(wxString::FromUTF8(item.text));
        PinEntries.push_back(item.pin);
        const int bit = module->GetOutputBit(item.pin);
        // With output bits 0x0A, bit 3 gives (0x0A >> 3) & 1 = 1 and is ticked, bit 2 gives 0. A
        // negative bit means the pin has no output bit; it stays clear and must not be used as a
        // shift.
        pinList_->Check(index, bit >= 0 && ((bits >> bit) & 1u) != 0);
        if (item.pin == SelectedPin) pinList_->SetSelection(index);
    }
}

void IoAssignDialog::RefreshPinStates()
{
    // Ticks on outputs are the operator's switches, so the timer leaves them alone; for inputs it
    // overwrites whatever was clicked.
    if (ForOutput) return;
    IoModuleBase* module = ChosenModule();
    if (!module) return;
    const std::uint32_t inputs = module->GetInputBits();
    const bool low = activeLow_->GetValue();
    // The two bounds keep this within lines that have a pin behind them; for Modbus bits
    // PinEntries is empty and nothing is ticked.
    for (size_t i = 0; i < PinEntries.size() && i < pinList_->GetCount(); ++i) {
        const int pin = PinEntries[i];
        bool on = low;
        if (pin != 0) {
            const int bit = module->GetInputBit(pin);
            // The comparison inverts the raw bit for active low: raw 1 shows on normally and off
            // when low, raw 0 the other way round. A pin without an input bit shows off in both
            // cases.
            on = bit >= 0 && (((inputs >> bit) & 1u) != 0) != low;
        }
        if (pinList_->IsChecked(static_cast<unsigned>(i)) != on) pinList_->Check(static_cast<unsigned>(i), on);
    }
}

// ---- Events -------------------------------------------------------------------------------

void IoAssignDialog::OnModuleSelected(wxCommandEvent&)
{
    const int selection = moduleList_->GetSelection();
    if (selection < 0 || selection >= static_cast<int>(Entries.size())) {
        SelectedEntry = -1;
        return;
    }
    const IoAssignEntry& entry = Entries[static_cast<size_t>(selection)];
    PinType = entry.device ? PinTypeModbus : entry.IsLogicArray() ? PinTypeNet : PinTypeModule;
    // A local pin of the previous module would point at an unrelated pin of this one.
    SelectedPin = 0;
    SelectedEntry = selection;
    if (ForOutput) {
        FillOutputPins();
        return;
    }
    int signal = 0;
    ParseSignalNumber(Utf8(signalField_->GetValue()), signal);
    // Worked out anew, because the number of a new signal can be changed while the dialog is open.
    // The Estop input is not offered the constant, which would fix its state regardless of the
    // wiring.
    IsEstop = signal == EstopSignal;
    ConstantEntry = !IsEstop && PinType == PinTypeModule;
    FillInputPins();
    if (selection > 0 && LatencyHint)
        wxMessageBox(Tr(LatencyText), Tr("Assign input pin"), wxOK | wxCENTRE, this);
}

void IoAssignDialog::OnRegisterSelected(wxCommandEvent&)
{
    const int selection = registerList_->GetSelection();
    if (selection >= 0 && selection < static_cast<int>(RegisterEntries.size()))
        SelectedRegister = RegisterEntries[static_cast<size_t>(selection)]->GetNumber();
}

void IoAssignDialog::OnPinToggled(wxCommandEvent& event)
{
    const int item = event.GetInt();
    if (item < 0 || item >= static_cast<int>(pinList_->GetCount())) return;
    // For Modbus the line is the bit itself; PinEntries is empty and must not be asked.
    if (PinType == PinTypeModbus) {
        SelectedBit = item;
        return;
    }
    if (item >= static_cast<int>(PinEntries.size())) return;
    SelectedPin = PinEntries[static_cast<size_t>(item)];
    // An input follows its wiring, so a click on its tick switches nothing on the machine. The
    // hint says that the name is what selects, and for a module's inputs the timer puts the tick
    // back.
    if (!ForOutput) {
        wxMessageBox(Tr(HintText), GetTitle(), wxOK | wxCENTRE, this);
        return;
    }
    IoModuleBase* module = ChosenModule();
    if (!module || SelectedPin == 0) return;
    const int bit = module->GetOutputBit(SelectedPin);
    if (bit < 0) return;
    const bool on = pinList_->IsChecked(static_cast<unsigned>(item));
    const std::uint32_t mask = 1u << bit;
    // Takes effect at once, before OK, and Cancel does not undo it here. From output bits 0x05,
    // switching bit 1 on gives 0x07, switching bit 2 off gives 0x01; the other outputs keep their
    // state.
    module->SetOutputBits(on ? module->GetOutputBits() | mask : module->GetOutputBits() & ~mask);
    // Loaded once into a local, so the null test and the call use the same pointer. Without a
    // driver only the module's own bits change.
    if (CorvaDriver* driver = TheDriver.load())
        driver->UBufOutput(module->GetModuleId(), static_cast<uint8_t>(bit), on);
}

void IoAssignDialog::OnStateTimer(wxTimerEvent&) { RefreshPinStates(); }

void IoAssignDialog::OnTypeChanged(wxCommandEvent&)
{
    const bool analog = typeChoice_->GetSelection() == 1;
    // Saved only on the way from digital to analog. ApplyType clears the box for analog, so
    // choosing analog a second time would save that cleared state over the operator's setting.
    if (analog && !Analog) SavedActiveLow = activeLow_->GetValue();
    Analog = analog;
    ApplyType();
}

void IoAssignDialog::ApplyType()
{
    for (wxTextCtrl* field : rangeFields_) field->Enable(Analog);
    activeLow_->Enable(!Analog && !ForOutput && !ModbusOnly);
    if (Analog) {
        // The fields are filled from the members, which the digital branch does not touch, so the
        // range given to SetScaling comes back when the type is switched to digital and back.
        rangeFields_[0]->ChangeValue(wxString::FromUTF8(DoubleToString(ValueFrom, 9, true)));
        rangeFields_[1]->ChangeValue(wxString::FromUTF8(DoubleToString(ValueTo, 9, true)));
        rangeFields_[2]->ChangeValue(wxString::Format("%d", RegisterFrom));
        rangeFields_[3]->ChangeValue(wxString::Format("%d", RegisterTo));
        activeLow_->SetValue(false);
    } else {
        rangeFields_[0]->ChangeValue("0.0");
        rangeFields_[1]->ChangeValue("1.0");
        rangeFields_[2]->ChangeValue("0");
        rangeFields_[3]->ChangeValue("1");
        activeLow_->SetValue(SavedActiveLow && !ForOutput);
    }
}

void IoAssignDialog::OnActiveLowChanged(wxCommandEvent&)
{
    if (ConstantEntry && pinList_->GetCount() > 0) pinList_->SetString(0, wxString::FromUTF8(ConstantStateText()));
    RefreshPinStates();
}

void IoAssignDialog::OnOk(wxCommandEvent& event)
{
    // A signal number the operator can change must be one: an empty field is no signal 0.
    int signal = 0;
    if (!ModbusOnly && signalField_->IsEnabled() && !ParseSignalNumber(Utf8(signalField_->GetValue()), signal)) {
        wxMessageBox(wxString::Format(Tr("Please enter a signal number from %d to %d."), FirstSignalNumber,
                                      LastSignalNumber),
                     GetTitle(), wxOK | wxCENTRE, this);
        return;
    }
    // Passes OK on to wxDialog, which closes the dialog; the return above withholds this and so
    // keeps it open.
    event.Skip();
}

// ---- Modes --------------------------------------------------------------------------------

void IoAssignDialog::SetScaling(bool analog, double valueFrom, double valueTo, int registerFrom, int registerTo)
{
    // Stored before ApplyType, which fills the fields from these members. A digital signal ignores
    // the given range and takes 0 to 1 for both. Call this before showing the dialog: EditInput
    // reads Analog, and ReadResult reads the fields, but neither sets them up.
    Analog = analog;
    ValueFrom = analog ? valueFrom : 0.0;
    ValueTo = analog ? valueTo : 1.0;
    RegisterFrom = analog ? registerFrom : 0;
    RegisterTo = analog ? registerTo : 1;
    typeChoice_->SetSelection(analog ? 1 : 0);
    ApplyType();
}

void IoAssignDialog::GetScaling(double& valueFrom, double& valueTo, int& registerFrom, int& registerTo) const
{
    valueFrom = ValueFrom;
    valueTo = ValueTo;
    registerFrom = RegisterFrom;
    registerTo = RegisterTo;
}

bool IoAssignDialog::ReadResult(int& signal, IoPin& pin, std::string& name)
{
    if (signalField_->IsEnabled()) ParseSignalNumber(Utf8(signalField_->GetValue()), signal);
    const int item = pinList_->GetSelection();
    const IoAssignEntry* entry = ChosenEntry();
    switch (PinType) {
    case PinTypeModule:
        if (IoModuleBase* module = ChosenModule()) {
            // The highlighted line wins; without one, SelectedPin stands in, which comes from
            // SetPin or the last tick clicked.
            const int local =
                item >= 0 && item < static_cast<int>(PinEntries.size()) ? PinEntries[static_cast<size_t>(item)] : SelectedPin;
            pin = IoPin(IoPin::ModulePin, module->GetFirstPin() + local);
        } else {
            pin = IoPin();
        }
        break;
    case PinTypeNet:
        pin = IoPin(IoPin::LogicNet,
                    item >= 0 && item < static_cast<int>(PinEntries.size()) ? PinEntries[static_cast<size_t>(item)]
                                                                            : SelectedPin);
        break;
    case PinTypeModbus: {
        const int reg = registerList_->GetSelection();
        // A register must be highlighted or the pin comes out empty, while the bit can fall back
        // on SelectedBit.
        if (entry && entry->device && reg >= 0 && reg < static_cast<int>(RegisterEntries.size()))
            pin = IoPin(IoPin::ModbusRegister, 0, entry->device->GetAddress(),
                        RegisterEntries[static_cast<size_t>(reg)]->GetNumber(), item >= 0 ? item : SelectedBit);
        else
            pin = IoPin();
        break;
    }
    default: pin = IoPin(); break;
    }
    name = Utf8(description_->GetValue());
    ValueFrom = StringToDouble(Utf8(rangeFields_[0]->GetValue()));
    ValueTo = StringToDouble(Utf8(rangeFields_[1]->GetValue()));
    RegisterFrom = StringToInt(Utf8(rangeFields_[2]->GetValue()));
    RegisterTo = StringToInt(Utf8(rangeFields_[3]->GetValue()));
    return true;
}

bool IoAssignDialog::EditInput(bool isNew, int& signal, IoPin& pin, std::string& name, bool& activeLow)
{
    SetTitle(Tr(isNew ? "Add new input signal" : "Assign input pin"));
    ForOutput = false;
    ModbusOnly = false;
    FillModuleList();
    signalField_->ChangeValue(wxString::Format("%d", signal));
    signalField_->Enable(isNew);
    description_->ChangeValue(wxString::FromUTF8(name));
    // Kept apart from the box, which is cleared for analog, so that switching the type to digital
    // brings it back.
    SavedActiveLow = activeLow;
    activeLow_->SetValue(activeLow && !Analog);
    activeLow_->Enable(!Analog);
    clearedOnEstop_->Hide();
    LatencyHint = NeedsLatencyHint(signal);
    // Needs the filled Entries, and sets the PinType that the ConstantEntry line below depends on.
    SetPin(pin);
    IsEstop = signal == EstopSignal;
    ConstantEntry = !IsEstop && PinType == PinTypeModule;
    // For the Estop signal the module and pin lists are locked, so its pin stays; the description
    // remains open.
    moduleList_->Enable(!IsEstop);
    pinList_->Enable(!IsEstop && !Analog);
    FillInputPins();
    Layout();
    // OK without a chosen module counts as Cancel, and the caller's values stay untouched.
    if (ShowModal() != wxID_OK || SelectedEntry < 0) return false;
    ReadResult(signal, pin, name);
    activeLow = activeLow_->GetValue();
    return true;
}

bool IoAssignDialog::EditOutput(bool isNew, int& signal, IoPin& pin, std::string& name, int safetyLevel)
{
    SetTitle(Tr(isNew ? "Add new output signal" : "Assign output pin"));
    ForOutput = true;
    ModbusOnly = false;
    FillModuleList();
    signalField_->ChangeValue(wxString::Format("%d", signal));
    signalField_->Enable(isNew && IsUserSignal(signal));
    description_->ChangeValue(wxString::FromUTF8(name));
    activeLow_->SetValue(false);
    activeLow_->Disable();
    clearedOnEstop_->Show();
    // A display of the signal's level: bit 0 clear means cleared on Estop, so 2 is ticked and 3 is
    // not.
    clearedOnEstop_->SetValue((safetyLevel & 1) == 0);
    ConstantEntry = false;
    LatencyHint = false;
    SetPin(pin);
    FillOutputPins();
    Layout();
    if (ShowModal() != wxID_OK || SelectedEntry < 0) return false;
    ReadResult(signal, pin, name);
    return true;
}

bool IoAssignDialog::SelectModbusRegister(ModbusRegister*& reg)
{
    SetTitle(Tr("Select MODBUS register"));
    ForOutput = false;
    Analog = true;
    ModbusOnly = true;
    FillModuleList();
    signalField_->Disable();
    description_->Disable();
    activeLow_->SetValue(false);
    activeLow_->Disable();
    pinList_->Disable();
    clearedOnEstop_->SetValue(false);
    ConstantEntry = false;
    LatencyHint = false;
    // Without a given register nothing is highlighted, and the lists stay empty until a module is
    // chosen.
    if (reg) SetPin(IoPin(IoPin::ModbusRegister, 0, reg->GetDeviceAddress(), reg->GetNumber(), 0));
    FillInputPins();
    Layout();
    if (ShowModal() != wxID_OK) return false;
    const IoAssignEntry* entry = ChosenEntry();
    const int selection = registerList_->GetSelection();
    if (!entry || !entry->device || selection < 0 || selection >= static_cast<int>(RegisterEntries.size())) return false;
    // Looked up again in TheModbus as a read register; reg changes only when that succeeds, so a
    // false result leaves the caller's pointer alone.
    ModbusRegister* chosen = TheModbus.FindRegister(
        MakeModbusKey(entry->device->GetAddress(), RegisterEntries[static_cast<size_t>(selection)]->GetNumber(), ModbusRead));
    if (!chosen) return false;
    reg = chosen;
    return true;
}

// ---- The caller's side --------------------------------------------------------------------

bool AssignIoSignal(IoAssignDialog& dialog, bool output, bool isNew, int& signal, IoPin& pin, std::string& name,
                    bool& activeLow, int safetyLevel)
{
    // The references carry the operator's entries into the next round, so a refused assignment
    // opens again as it was entered. For the same reason they can hold refused values when the
    // loop ends in Cancel; use them only after true.
    for (;;) {
        const bool confirmed = output ? dialog.EditOutput(isNew, signal, pin, name, safetyLevel)
                                      : dialog.EditInput(isNew, signal, pin, name, activeLow);
        if (!confirmed) return false;
        bool assigned = false;
        // Analog signals go by register with their scaling and take no activeLow; a digital input
        // does take it. safetyLevel goes to the display only.
        if (dialog.IsAnalog()) {
            double valueFrom = 0.0, valueTo = 1.0;
            int registerFrom = 0, registerTo = 1;
            dialog.GetScaling(valueFrom, valueTo, registerFrom, registerTo);
            assigned = output ? TheIoMapping.AssignOutputRegister(signal, pin, valueFrom, valueTo, registerFrom,
                                                                  registerTo, name)
                              : TheIoMapping.AssignInputRegister(signal, pin, valueFrom, valueTo, registerFrom,
                                                                 registerTo, name);
        } else {
            assigned = output ? TheIoMapping.AssignOutput(signal, pin, name)
                              : TheIoMapping.AssignInput(signal, pin, activeLow, name);
        }
        if (assigned) return true;
        wxMessageBox(Tr(output ? "Output pin assignment not possible" : "Input pin assignment not possible"),
                     dialog.GetTitle(), wxOK | wxCENTRE, &dialog);
    }
}
