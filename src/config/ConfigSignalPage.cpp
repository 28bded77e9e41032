/*
 * Builds the two signal lists from the live mapping and runs the dialogue between an editor and
 * that mapping. A refresh turns the mapping into rows, a chosen row is turned into a signal number
 * (plus a pin for outputs), and the operations work from that selection. Adding and editing loop
 * until the mapping accepts the values or the operator cancels. An accepted change is noted under
 * its number and the affected list is rebuilt, which keeps row positions and slots in step with
 * the mapping.
 */
#include "config/ConfigSignalPage.h"

#include "core/FillText.h"
#include "core/Language.h"
#include "core/NumberFormat.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "io/SelmarinModule.h"
#include "io/SignalNames.h"

namespace {

// Kept untranslated; Translate is applied when a refusal is shown.
const char* const InputPinRefused = "Input pin assignment not possible";
const char* const OutputPinRefused = "Output pin assignment not possible";

} // namespace

ConfigSignalPage::ConfigSignalPage(IoMapping& mapping, const Modbus& modbus) : mapping_(mapping), modbus_(modbus) {}

// Relies on moduleColumn_ being current, so both refreshes set it before they build rows. A module
// pin without a module record gets an empty text unless it also counts as a Modbus pin.
std::string ConfigSignalPage::ModuleText(const IoPin& pin, const IoModule* module) const
{
    if (!moduleColumn_) return {};
    if (pin.IsModulePin() && module) return module->GetPositionText();
    if (pin.IsModbus()) return FillFirst(Translate("MB: %02X"), "%02X", IntToHexString(pin.GetDevice(), 2));
    return {};
}

void ConfigSignalPage::RefreshInputs()
{
    moduleColumn_ = mapping_.GetModuleCount() > 1 || modbus_.GetDeviceCount() > 0;
    inputs_.clear();
    const std::string plus = "+", minus = "-";
    InputSignal* signal = nullptr;
    while (mapping_.NextInput(signal)) {
        SignalRow& row = inputs_.emplace_back();
        row.number = signal->number;
        row.signal = "I" + IntToString(signal->number);
        row.pin = mapping_.GetPinText(signal->pin);
        row.polarity = signal->invert ? minus : plus;
        row.description = GetInputSignalName(*signal, axes_);
        row.module = ModuleText(signal->pin, signal->module);
    }
}

void ConfigSignalPage::RefreshOutputs()
{
    moduleColumn_ = mapping_.GetModuleCount() > 1 || modbus_.GetDeviceCount() > 0;
    outputs_.clear();
    OutputSignal* signal = nullptr;
    IoPin* pin = nullptr;
    int slot = 0;
    // Each step yields one pin of an output, so an output on two pins fills two rows with the same
    // number and different slots.
    while (mapping_.NextOutputPinIndexed(signal, pin, slot)) {
        SignalRow& row = outputs_.emplace_back();
        row.number = signal->number;
        row.slot = slot;
        row.signal = "O" + IntToString(signal->number);
        row.pin = mapping_.GetPinText(*pin);
        row.description = GetOutputSignalName(*signal);
        row.module = ModuleText(*pin, signal->modules[static_cast<size_t>(slot)]);
    }
}

// A row outside the list, or one whose signal has left the mapping since the last refresh, clears
// the selection.
void ConfigSignalPage::SelectInput(int row)
{
    const bool listed = row >= 0 && row < static_cast<int>(inputs_.size());
    selectedInput_ = listed && mapping_.GetInput(inputs_[static_cast<size_t>(row)].number)
                         ? inputs_[static_cast<size_t>(row)].number
                         : -1;
}

void ConfigSignalPage::SelectOutput(int row)
{
    // Cleared first, so that each early return below leaves no output selected instead of the
    // former one.
    selectedOutput_ = -1;
    selectedPin_ = IoPin();
    if (row < 0 || row >= static_cast<int>(outputs_.size())) return;
    const SignalRow& chosen = outputs_[static_cast<size_t>(row)];
    const OutputSignal* signal = mapping_.GetOutput(chosen.number);
    if (!signal) return;
    selectedOutput_ = chosen.number;
    // The pin itself is remembered, not the slot, because an edit can move the pin to another
    // slot.
    selectedPin_ = signal->pins[static_cast<size_t>(chosen.slot)];
}

int ConfigSignalPage::GetSelectedInputRow() const
{
    for (size_t r = 0; r < inputs_.size(); ++r)
        if (inputs_[r].number == selectedInput_) return static_cast<int>(r);
    return -1;
}

// The number alone is ambiguous for an output with several pins, so the remembered pin decides. If
// O5 has pins in slots 0 and 1 and the second is selected, the row of slot 0 is passed over. A
// selection without a pin matches the row whose slot is unassigned. The pins are read from the
// live mapping through the rows' slots, so the list must have been refreshed after the last
// change.
int ConfigSignalPage::GetSelectedOutputRow() const
{
    const OutputSignal* signal = mapping_.GetOutput(selectedOutput_);
    if (!signal) return -1;
    for (size_t r = 0; r < outputs_.size(); ++r) {
        const SignalRow& row = outputs_[r];
        if (row.number != selectedOutput_) continue;
        const IoPin& pin = signal->pins[static_cast<size_t>(row.slot)];
        if (selectedPin_.IsAssigned() ? pin.Equals(selectedPin_) : !pin.IsAssigned()) return static_cast<int>(r);
    }
    return -1;
}

bool ConfigSignalPage::CanEditInput() const
{
    return mapping_.GetInput(selectedInput_) != nullptr;
}

bool ConfigSignalPage::CanRemoveInput() const
{
    return CanEditInput() && selectedInput_ != EmergencyStopInput;
}

bool ConfigSignalPage::CanEditOutput() const
{
    return mapping_.GetOutput(selectedOutput_) != nullptr;
}

bool ConfigSignalPage::CanDuplicateOutput() const
{
    const OutputSignal* signal = mapping_.GetOutput(selectedOutput_);
    return signal && !signal->HasPin();
}

bool ConfigSignalPage::AssignInput(SignalEditor& editor, int number, const IoPin& pin, bool invert,
                                   const std::string& name)
{
    // A digital assignment carries the invert flag; the analog one below carries a range instead
    // and drops it.
    if (!editor.IsAnalog()) return mapping_.AssignInput(number, pin, invert, name);
    double minVal = 0, maxVal = 1;
    int minReg = 0, maxReg = 1;
    editor.GetScaling(minVal, maxVal, minReg, maxReg);
    return mapping_.AssignInputRegister(number, pin, minVal, maxVal, minReg, maxReg, name);
}

bool ConfigSignalPage::AssignOutput(SignalEditor& editor, int number, const IoPin& pin, const std::string& name)
{
    if (!editor.IsAnalog()) return mapping_.AssignOutput(number, pin, name);
    double minVal = 0, maxVal = 1;
    int minReg = 0, maxReg = 1;
    editor.GetScaling(minVal, maxVal, minReg, maxReg);
    return mapping_.AssignOutputRegister(number, pin, minVal, maxVal, minReg, maxReg, name);
}

// Number, pin, name and flag live outside the loop and are passed by reference, so after a refusal
// the editor opens with what was entered. Returns true even after a cancel, since the editor was
// shown.
bool ConfigSignalPage::AddInput(SignalEditor& editor)
{
    int number = mapping_.FindFreeInputNumber();
    IoPin pin;
    bool invert = false;
    std::string name;
    const std::string caption = Translate("Add Input");
    while (editor.EditInput(true, number, pin, name, invert)) {
        // Checked before the mapping is touched, so an existing input is not reassigned by an add.
        if (mapping_.GetInput(number)) {
            editor.Refuse(caption, Translate("Input signal with same number already exists\nPlease choose a "
                                             "different number"));
            continue;
        }
        if (AssignInput(editor, number, pin, invert, name)) {
            mapping_.NoteChangedInput(number);
            RefreshInputs();
            break;
        }
        editor.Refuse(caption, Translate(InputPinRefused));
    }
    return true;
}

bool ConfigSignalPage::RemoveInput()
{
    if (!CanRemoveInput()) return false;
    mapping_.UnassignInput(selectedInput_);
    // The number is still needed here, so the selection is reset only afterwards.
    mapping_.NoteChangedInput(selectedInput_);
    selectedInput_ = -1;
    RefreshInputs();
    return true;
}

// Takes the signal off its pin, then assigns either the edited values or the previous ones. The
// number stays fixed: the editor gets a copy, and whatever it writes there is ignored.
bool ConfigSignalPage::EditInput(SignalEditor& editor)
{
    const InputSignal* selected = mapping_.GetInput(selectedInput_);
    if (!selected) return false;
    // A full copy, because unassigning may delete the record that the pointer refers to.
    const InputSignal previous = *selected;
    const int number = previous.number;
    // The cast also gives null when there is no primary module, so the edit is refused then too.
    if (number == EmergencyStopInput && !dynamic_cast<const SelmarinModule*>(mapping_.GetPrimaryModule())) {
        editor.Refuse(Translate("Edit Input"),
                      Translate("For safety reasons the E-stop input is hardwired and\ncannot be changed. Please "
                                "contact Talvesk Electronics\nif you need a different pin assignment or polarity."));
        return false;
    }
    // The signal's own pin may be chosen again.
    mapping_.UnassignInput(number);
    editor.SetScaling(previous.hasRange, previous.minVal, previous.maxVal, previous.minReg, previous.maxReg);
    int edited = number;
    IoPin pin = previous.pin;
    std::string name = previous.name;
    bool invert = previous.invert;
    for (;;) {
        if (!editor.EditInput(false, edited, pin, name, invert)) {
            // A cancel restores the signal the way it was made, with its range or with its invert
            // flag, and notes no change.
            if (previous.hasRange)
                mapping_.AssignInputRegister(number, previous.pin, previous.minVal, previous.maxVal, previous.minReg,
                                             previous.maxReg, previous.name);
            else
                mapping_.AssignInput(number, previous.pin, previous.invert, previous.name);
            break;
        }
        if (AssignInput(editor, number, pin, invert, name)) {
            mapping_.NoteChangedInput(number);
            break;
        }
        editor.Refuse(Translate("Edit Input"), Translate(InputPinRefused));
    }
    RefreshInputs();
    return true;
}

// Unlike AddInput, this does not turn away a number in use: DuplicateOutput passes the number of
// an existing output to give it a further pin.
bool ConfigSignalPage::AddOutputNumbered(SignalEditor& editor, int number)
{
    IoPin pin;
    std::string name;
    const std::string caption = Translate("Add Output");
    while (editor.EditOutput(true, number, pin, name, 0)) {
        if (AssignOutput(editor, number, pin, name)) {
            mapping_.NoteChangedOutput(number);
            RefreshOutputs();
            break;
        }
        editor.Refuse(caption, Translate(OutputPinRefused));
    }
    return true;
}

bool ConfigSignalPage::AddOutput(SignalEditor& editor)
{
    return AddOutputNumbered(editor, mapping_.FindFreeOutputNumber());
}

bool ConfigSignalPage::DuplicateOutput(SignalEditor& editor)
{
    if (!CanEditOutput()) return false;
    return AddOutputNumbered(editor, selectedOutput_);
}

bool ConfigSignalPage::RemoveOutput()
{
    if (!CanEditOutput()) return false;
    // Only the selected pin is taken off; other pins of the same output stay assigned.
    mapping_.UnassignOutput(selectedOutput_, selectedPin_);
    mapping_.NoteChangedOutput(selectedOutput_);
    selectedOutput_ = -1;
    selectedPin_ = IoPin();
    RefreshOutputs();
    return true;
}

// Works on one pin of the output. The name, range and safety level are copied before the pin is
// taken off, because the record may disappear with its last pin.
bool ConfigSignalPage::EditOutput(SignalEditor& editor)
{
    const OutputSignal* selected = mapping_.GetOutput(selectedOutput_);
    if (!selected) return false;
    const int number = selectedOutput_;
    const IoPin previousPin = selectedPin_;
    const Signal previous = *selected;
    const int safetyLevel = selected->safetyLevel;
    editor.SetScaling(previous.hasRange, previous.minVal, previous.maxVal, previous.minReg, previous.maxReg);
    mapping_.UnassignOutput(number, previousPin);
    int edited = number;
    IoPin pin = previousPin;
    std::string name = previous.name;
    for (;;) {
        if (!editor.EditOutput(false, edited, pin, name, safetyLevel)) {
            // An output selected without a pin has no assignment to put back.
            if (!previousPin.IsAssigned()) break;
            if (previous.hasRange)
                mapping_.AssignOutputRegister(number, previousPin, previous.minVal, previous.maxVal, previous.minReg,
                                              previous.maxReg, previous.name);
            else
                mapping_.AssignOutput(number, previousPin, previous.name);
            break;
        }
        if (AssignOutput(editor, number, pin, name)) {
            mapping_.NoteChangedOutput(number);
            // The selection follows the new pin; with the old one, GetSelectedOutputRow would no
            // longer find the row. After a cancel the old pin is still right.
            selectedPin_ = pin;
            break;
        }
        editor.Refuse(Translate("Edit Output"), Translate(OutputPinRefused));
    }
    // A user output taken off its last pin was made again: its safety level goes with it.
    if (OutputSignal* output = mapping_.GetOutput(number)) {
        // Reached after a cancel as well as after OK. The lock covers only this write and is
        // released before the list is rebuilt.
        const auto lock = mapping_.Lock();
        output->safetyLevel = safetyLevel;
    }
    RefreshOutputs();
    return true;
}
