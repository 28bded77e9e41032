/*
 * Binds numbered input and output signals to module pins, logic nets or Modbus registers, and owns
 * the signals and the module list. Modules share one global pin numbering: a global pin minus its
 * module's first pin is the local pin that the module itself books. The order is AddModule, then
 * NumberModulePins, then the assignments, because the global numbers mean nothing before that. An
 * assignment reserves its pin through TakePin before it touches the signal, and ReleasePin gives
 * it back. Changing methods take lock_ and call each other while holding it, so the mutex must be
 * recursive; the plain lookups take no lock.
 */
#include "io/IoMapping.h"

#include "core/Logging.h"
#include "io/SignalNames.h"
#include "io/ZemtModule.h"

#include <cstdio>

IoMapping TheIoMapping;

namespace {

// AssignOutput gives this output one pin at most.
constexpr int PwmOutput = 5;

bool InRange(int n)
{
    return n >= 0 && n < NumSignals;
}

// Only for numbers that InRange has accepted; a negative one would wrap to a huge index.
size_t Slot(int n)
{
    return static_cast<size_t>(n);
}

// The handwheel and handset signals: which variants have them, the signal, its name and
// the local pin on the panel module.
constexpr unsigned Handwheel = 1u << ZemtModule::HandwheelVariant;
constexpr unsigned Handset = 1u << ZemtModule::HandsetVariant;

struct PanelSignal {
    unsigned variants;
    int signal;
    const char* name;
    int pin;
};

// Signals 68 and 69 have a row for each variant. The masks of those rows do not overlap, so a
// panel matches only one of them. Pins are local and get the panel's first pin added.
constexpr PanelSignal PanelInputs[] = {
    {Handwheel | Handset, 60, "handwheel start button", 1},
    {Handwheel | Handset, 67, "handwheel zero button", 8},
    {Handwheel | Handset, 70, "handwheel macro 1 button", 11},
    {Handwheel | Handset, 71, "handwheel macro 2 button", 12},
    {Handwheel | Handset, 65, "handwheel enable button", 6},
    {Handwheel, 69, "handwheel coolant button", 10},
    {Handwheel, 61, "handwheel axis button", 2},
    {Handwheel, 62, "handwheel speed button", 3},
    {Handwheel, 63, "handwheel feed button", 4},
    {Handwheel, 64, "handwheel spindle button", 5},
    {Handwheel, 66, "handwheel enable panic", 7},
    {Handwheel, 68, "handwheel park button", 9},
    {Handset, 69, "handwheel exhaust button", 10},
    {Handset, 68, "handwheel park button", 9},
    {Handset, 78, "handwheel measure button", 36},
    {Handset, 79, "handwheel home button", 37},
};

// The handset's jog keys: signals 72..77 on pins 30..35.
constexpr int FirstJogKeySignal = 72;
constexpr int FirstJogKeyPin = 30;

// Outputs are numbered apart from inputs: 72 and 73 here are LEDs, while inputs 72 and 73 are jog
// keys.
constexpr PanelSignal PanelOutputs[] = {
    {Handwheel | Handset, 60, "handwheel start LED", 13},
    {Handwheel | Handset, 72, "handwheel macro 1 LED", 25},
    {Handwheel | Handset, 73, "handwheel macro 2 LED", 26},
    {Handwheel, 61, "handwheel axis1 LED", 14},
    {Handwheel, 62, "handwheel axis2 LED", 15},
    {Handwheel, 63, "handwheel axis3 LED", 16},
    {Handwheel, 64, "handwheel axis4 LED", 17},
    {Handwheel, 65, "handwheel axis5 LED", 18},
    {Handwheel, 66, "handwheel axis6 LED", 19},
    {Handwheel, 67, "handwheel speed LED", 20},
    {Handwheel, 68, "handwheel feed LED", 21},
    {Handwheel, 69, "handwheel spindle LED", 22},
    {Handwheel, 70, "handwheel park LED", 23},
    {Handwheel, 71, "handwheel coolant LED", 24},
    {Handset, 74, "handwheel enable LED", 27},
    {Handset, 71, "handwheel exhaust LED", 24},
};

} // namespace

// No module exists yet at this point, so the standard signals start with their names and flags but
// without a pin.
IoMapping::IoMapping()
{
    AddDefaultSignals();
}

// DeleteModules clears the signals once more, which then finds nothing left to release.
IoMapping::~IoMapping()
{
    ClearSignals();
    DeleteModules();
}

// The lookup is not owned and must outlive its use here. Until one is set, HasRegister is false
// and every Modbus assignment is refused.
void IoMapping::SetRegisterLookup(const ModbusRegisterLookup* lookup)
{
    const std::lock_guard guard(lock_);
    registers_ = lookup;
}

// ---- Signals ---------------------------------------------------------------------------

void IoMapping::AddDefaultSignals()
{
    const std::lock_guard guard(lock_);
    // The default flag means inversion for an input, but the safety level for an output below.
    for (const StandardSignal& s : StandardInputSignals()) AssignInputPin(s.number, 0, s.defaultFlag != 0, s.name);
    for (const StandardSignal& s : StandardOutputSignals()) {
        AssignOutputPin(s.number, 0, s.name);
        if (OutputSignal* output = GetOutput(s.number)) output->safetyLevel = s.defaultFlag;
    }
}

// The first ZemtModule in the list decides: if it is the key matrix variant the result is null,
// and later modules are not looked at.
ZemtModule* IoMapping::FindHandwheelModule() const
{
    const std::lock_guard guard(lock_);
    for (const auto& module : modules_) {
        auto* panel = dynamic_cast<ZemtModule*>(module.get());
        if (!panel) continue;
        return panel->GetVariant() == ZemtModule::KeyMatrixVariant ? nullptr : panel;
    }
    return nullptr;
}

// Needs the panel's first pin, so NumberModulePins must have run. With a first pin of 100, the
// start button (local pin 1) goes to global pin 101. Results of the single assignments are
// ignored: a signal that already holds a pin keeps it, and the method still returns true.
bool IoMapping::AddHandwheelSignals()
{
    const std::lock_guard guard(lock_);
    const ZemtModule* panel = FindHandwheelModule();
    if (!panel) return false;
    const unsigned variant = 1u << panel->GetVariant();
    const int first = panel->GetFirstPin();
    for (const PanelSignal& s : PanelInputs)
        if (s.variants & variant) AssignInputPin(s.signal, first + s.pin, false, s.name);
    if (variant & Handset) {
        for (size_t key = 0; key < JogKeyNames.size(); ++key) {
            const int offset = static_cast<int>(key);
            AssignInputPin(FirstJogKeySignal + offset, first + FirstJogKeyPin + offset, false,
                           std::string("handwheel ") + JogKeyNames[key] + " button");
        }
    }
    for (const PanelSignal& s : PanelOutputs)
        if (s.variants & variant) AssignOutputPin(s.signal, first + s.pin, s.name);
    return true;
}

// Null for nets, registers and unassigned pins, and also for a pin number that no module covers.
IoModuleBase* IoMapping::ModuleOfPin(const IoPin& pin) const
{
    return pin.IsModulePin() && pin.IsAssigned() ? FindModuleByPin(pin.GetPinNumber()) : nullptr;
}

bool IoMapping::HasRegister(const IoPin& pin, int direction) const
{
    return registers_ && registers_->HasRegister(pin.GetDevice(), pin.GetRegister(), direction);
}

// Reserves what the pin needs before a signal may hold it. A module pin must belong to a module
// and be granted by it; a Modbus pin only needs a register of the right direction and is not
// reserved, so signals can share it. Anything else, such as a net or no pin at all, succeeds with
// a null module.
bool IoMapping::TakePin(const IoPin& pin, bool output, IoModuleBase*& module)
{
    module = nullptr;
    if (pin.IsModulePin() && pin.IsAssigned()) {
        IoModuleBase* owner = ModuleOfPin(pin);
        if (!owner) return false;
        // With a first pin of 40, global pin 45 is local pin 5.
        const int local = pin.GetPinNumber() - owner->GetFirstPin();
        if (!(output ? owner->AllocateOutput(local) : owner->AllocateInput(local))) return false;
        module = owner;
        return true;
    }
    if (pin.IsModbus()) return HasRegister(pin, output ? ModbusWrite : ModbusRead);
    return true;
}

// Works from the module stored at assignment and its present first pin. If modules were renumbered
// while a signal held the pin, the subtraction would release a different local pin.
void IoMapping::ReleasePin(const IoPin& pin, IoModuleBase* module, bool output)
{
    if (!pin.IsModulePin() || !pin.IsAssigned() || !module) return;
    const int local = pin.GetPinNumber() - module->GetFirstPin();
    if (output)
        module->ReleaseOutput(local);
    else
        module->ReleaseInput(local);
}

// Refuses a signal that already has a pin: it must be unassigned first. An empty name keeps the
// present one, so a standard signal does not lose its name when it is bound again.
bool IoMapping::AssignInput(int n, const IoPin& pin, bool invert, const std::string& name)
{
    const std::lock_guard guard(lock_);
    if (!InRange(n)) return false;
    auto& slot = inputs_[Slot(n)];
    if (slot && slot->pin.IsAssigned()) return false;
    IoModuleBase* module = nullptr;
    if (!TakePin(pin, false, module)) return false;
    // Created only after the pin was granted, so a refused assignment leaves no empty signal
    // behind.
    if (!slot) slot = std::make_unique<InputSignal>();
    slot->number = n;
    slot->pin = pin;
    slot->module = module;
    slot->invert = invert;
    slot->hasRange = false;
    if (!name.empty()) slot->name = name;
    return true;
}

bool IoMapping::AssignInputPin(int n, int globalPin, bool invert, const std::string& name)
{
    return AssignInput(n, IoPin(IoPin::ModulePin, globalPin), invert, name);
}

// Binds an input to a Modbus read register, with the register limits and value limits stored
// beside it. hasRange marks these limits as valid; AssignInput clears it again.
bool IoMapping::AssignInputRegister(int n, const IoPin& pin, double minVal, double maxVal, int minReg,
                                    int maxReg, const std::string& name)
{
    const std::lock_guard guard(lock_);
    if (!InRange(n)) return false;
    auto& slot = inputs_[Slot(n)];
    if (slot && slot->pin.IsAssigned()) return false;
    if (!pin.IsModbus() || !HasRegister(pin, ModbusRead)) return false;
    if (!slot) slot = std::make_unique<InputSignal>();
    slot->number = n;
    slot->pin = pin;
    slot->module = nullptr;
    slot->minReg = minReg;
    slot->maxReg = maxReg;
    slot->minVal = minVal;
    slot->maxVal = maxVal;
    slot->hasRange = true;
    if (!name.empty()) slot->name = name;
    return true;
}

void IoMapping::UnassignInput(int n)
{
    const std::lock_guard guard(lock_);
    if (!InRange(n) || !inputs_[Slot(n)]) return;
    InputSignal& signal = *inputs_[Slot(n)];
    // Must come before the pin and module are cleared, since both are needed to find the local
    // pin.
    ReleasePin(signal.pin, signal.module, false);
    signal.pin = IoPin();
    signal.module = nullptr;
    // A user signal exists only while it is bound; a standard one stays with its name and no pin.
    // The reference above is dead after the reset.
    if (IsUserSignal(n)) inputs_[Slot(n)].reset();
}

// Unlike an input, an output can hold several pins, so a further call adds one. An output bound to
// a register with a range takes no more pins.
bool IoMapping::AssignOutput(int n, const IoPin& pin, const std::string& name)
{
    const std::lock_guard guard(lock_);
    if (!InRange(n)) return false;
    auto& slot = outputs_[Slot(n)];
    if (slot && (slot->HasPin() || slot->hasRange || (n == PwmOutput && slot->pins[0].IsAssigned())))
        return false;
    IoModuleBase* module = nullptr;
    if (!TakePin(pin, true, module)) return false;
    if (!slot) {
        slot = std::make_unique<OutputSignal>();
        slot->number = n;
    }
    // The pin goes into the first free slot, which keeps the assigned pins together at the front.
    for (size_t k = 0; k < slot->pins.size(); ++k) {
        if (slot->pins[k].IsAssigned()) continue;
        slot->pins[k] = pin;
        slot->modules[k] = module;
        break;
    }
    if (!name.empty()) slot->name = name;
    return true;
}

bool IoMapping::AssignOutputPin(int n, int globalPin, const std::string& name)
{
    return AssignOutput(n, IoPin(IoPin::ModulePin, globalPin), name);
}

// Needs an output without any pin, because the register takes slot 0 and the range applies to the
// signal as a whole.
bool IoMapping::AssignOutputRegister(int n, const IoPin& pin, double minVal, double maxVal, int minReg,
                                     int maxReg, const std::string& name)
{
    const std::lock_guard guard(lock_);
    if (!InRange(n)) return false;
    auto& slot = outputs_[Slot(n)];
    if (slot && slot->pins[0].IsAssigned()) return false;
    if (!pin.IsModbus() || !HasRegister(pin, ModbusWrite)) return false;
    if (!slot) {
        slot = std::make_unique<OutputSignal>();
        slot->number = n;
    }
    slot->pins[0] = pin;
    slot->modules[0] = nullptr;
    slot->minReg = minReg;
    slot->maxReg = maxReg;
    slot->minVal = minVal;
    slot->maxVal = maxVal;
    slot->hasRange = true;
    if (!name.empty()) slot->name = name;
    return true;
}

// Takes one pin away from an output; a pin that the signal does not hold changes nothing.
void IoMapping::UnassignOutput(int n, const IoPin& pin)
{
    const std::lock_guard guard(lock_);
    if (!InRange(n) || !outputs_[Slot(n)] || !pin.IsAssigned()) return;
    OutputSignal& signal = *outputs_[Slot(n)];
    size_t k = 0;
    while (k < signal.pins.size() && !signal.pins[k].Equals(pin)) ++k;
    if (k == signal.pins.size()) return;
    ReleasePin(signal.pins[k], signal.modules[k], true);
    // Closes the gap: removing B from A, B, C leaves A, C and an empty last slot. ClearOutputPins
    // and NextOutputPinIndexed stop at the first unassigned slot and would miss C otherwise.
    for (; k + 1 < signal.pins.size(); ++k) {
        signal.pins[k] = signal.pins[k + 1];
        signal.modules[k] = signal.modules[k + 1];
    }
    signal.pins[k] = IoPin();
    signal.modules[k] = nullptr;
    // Since the pins are kept without gaps, an empty slot 0 means that none is left.
    if (signal.pins[0].IsAssigned()) return;
    // Without its register an output is no analogue output: it may take pins again.
    signal.hasRange = false;
    if (IsUserSignal(n)) outputs_[Slot(n)].reset();
}

void IoMapping::UnassignOutputPin(const IoPin& pin)
{
    const std::lock_guard guard(lock_);
    if (!pin.IsAssigned()) return;
    for (int n = 0; n < NumSignals; ++n) {
        const OutputSignal* signal = outputs_[Slot(n)].get();
        if (!signal) continue;
        for (const IoPin& held : signal->pins) {
            if (!held.Equals(pin)) continue;
            UnassignOutput(n, pin);
            // Returns at once because UnassignOutput may have deleted the signal whose pins this
            // loop walks. Only the lowest-numbered holder loses the pin, which matters for a
            // register shared by several outputs.
            return;
        }
    }
}

void IoMapping::ClearOutputPins(int n)
{
    const std::lock_guard guard(lock_);
    if (!InRange(n) || !outputs_[Slot(n)]) return;
    OutputSignal& signal = *outputs_[Slot(n)];
    // No shifting is needed here, as every assigned slot is emptied in turn.
    for (size_t k = 0; k < signal.pins.size() && signal.pins[k].IsAssigned(); ++k) {
        ReleasePin(signal.pins[k], signal.modules[k], true);
        signal.pins[k] = IoPin();
        signal.modules[k] = nullptr;
    }
    signal.hasRange = false;
    if (IsUserSignal(n)) outputs_[Slot(n)].reset();
}

// Removes the standard signals too; AddDefaultSignals has to bring them back. The modules must
// still exist, because each held pin is released through its stored module pointer.
void IoMapping::ClearSignals()
{
    const std::lock_guard guard(lock_);
    for (auto& input : inputs_) {
        if (input) ReleasePin(input->pin, input->module, false);
        input.reset();
    }
    for (auto& output : outputs_) {
        if (!output) continue;
        for (size_t k = 0; k < output->pins.size(); ++k) ReleasePin(output->pins[k], output->modules[k], true);
        output.reset();
    }
    backupInputs_.clear();
    backupOutputs_.clear();
    keptInputs_.clear();
    keptOutputs_.clear();
    mappingRead_ = false;
    changedInputs_.clear();
    changedOutputs_.clear();
}

void IoMapping::NoteChangedInput(int n)
{
    const std::lock_guard guard(lock_);
    if (InRange(n)) changedInputs_.insert(n);
}

void IoMapping::NoteChangedOutput(int n)
{
    const std::lock_guard guard(lock_);
    if (InRange(n)) changedOutputs_.insert(n);
}

// Null for a number out of range or without a signal. The pointer stays owned by the table and
// dies when the signal is removed.
InputSignal* IoMapping::GetInput(int n) const
{
    return InRange(n) ? inputs_[Slot(n)].get() : nullptr;
}

OutputSignal* IoMapping::GetOutput(int n) const
{
    return InRange(n) ? outputs_[Slot(n)].get() : nullptr;
}

// Start with a null signal; signal 0 is never visited. The next number is read from the current
// signal, so a loop must not delete that signal before stepping on. At the end the signal is left
// unchanged.
bool IoMapping::NextInput(InputSignal*& signal) const
{
    for (int n = signal ? signal->number + 1 : 1; n < NumSignals; ++n) {
        if (!inputs_[Slot(n)]) continue;
        signal = inputs_[Slot(n)].get();
        return true;
    }
    return false;
}

// Walks every assigned pin of a signal before moving to the next signal. Output 3 with two pins
// gives index 0, then index 1, then the next existing output. An output without pins still comes
// once, with its empty slot 0, so callers must test whether the pin is assigned.
bool IoMapping::NextOutputPinIndexed(OutputSignal*& signal, IoPin*& pin, int& index) const
{
    if (signal && pin) {
        const int next = index + 1;
        if (next >= 0 && next < OutputPinSlots && signal->pins[static_cast<size_t>(next)].IsAssigned()) {
            pin = &signal->pins[static_cast<size_t>(next)];
            index = next;
            return true;
        }
    }
    for (int n = signal ? signal->number + 1 : 1; n < NumSignals; ++n) {
        if (!outputs_[Slot(n)]) continue;
        signal = outputs_[Slot(n)].get();
        pin = &signal->pins[0];
        index = 0;
        return true;
    }
    return false;
}

bool IoMapping::NextOutputPin(OutputSignal*& signal, IoPin*& pin) const
{
    // Recovers the index from the pointer, so pin must point into this signal's own pins and not
    // to a copy.
    int index = signal && pin ? static_cast<int>(pin - signal->pins.data()) : 0;
    return NextOutputPinIndexed(signal, pin, index);
}

// Gives 0 when all user numbers are taken. The number is not reserved: a second call returns the
// same one until a signal is assigned to it.
int IoMapping::FindFreeInputNumber() const
{
    for (int n = FirstUserSignal; n < NumSignals; ++n)
        if (!inputs_[Slot(n)]) return n;
    return 0;
}

int IoMapping::FindFreeOutputNumber() const
{
    for (int n = FirstUserSignal; n < NumSignals; ++n)
        if (!outputs_[Slot(n)]) return n;
    return 0;
}

std::string IoMapping::GetPinText(const IoPin& pin) const
{
    if (!pin.IsAssigned()) return "0";
    if (pin.IsLogicNet()) return "net #N" + std::to_string(pin.GetNetNumber());
    if (pin.IsModbus()) {
        char text[32];
        // Register 26, bit 3 gives "MB: 001A-3". Even eight hex digits and the longest int fit the
        // buffer.
        std::snprintf(text, sizeof text, "MB: %04X-%d", static_cast<unsigned>(pin.GetRegister()), pin.GetBit());
        return text;
    }
    if (!pin.IsModulePin()) return "";
    const IoModuleBase* module = FindModuleByPin(pin.GetPinNumber());
    // Empty when no module covers the pin number, for example after its module has left the list.
    return module ? module->GetPinName(pin.GetPinNumber() - module->GetFirstPin()) : "";
}

std::string GetPinText(const IoPin& pin)
{
    return TheIoMapping.GetPinText(pin);
}

// ---- Modules ---------------------------------------------------------------------------

IoModuleBase* IoMapping::FindModuleByPin(int globalPin) const
{
    for (const auto& module : modules_) {
        auto* pins = dynamic_cast<IoModuleBase*>(module.get());
        if (!pins) continue;
        const int first = pins->GetFirstPin();
        if (globalPin >= first && globalPin < first + pins->GetPinCount()) return pins;
    }
    return nullptr;
}

IoModule* IoMapping::GetPrimaryModule() const
{
    return modules_.empty() ? nullptr : modules_.front().get();
}

// Null for the last module, and also for a null pointer or one not in the list.
IoModule* IoMapping::NextModule(const IoModule* module) const
{
    for (size_t i = 0; i + 1 < modules_.size(); ++i)
        if (modules_[i].get() == module) return modules_[i + 1].get();
    return nullptr;
}

int IoMapping::GetModuleCount() const
{
    return static_cast<int>(modules_.size());
}

int IoMapping::FindModuleIndex(const MacAddress& mac) const
{
    for (size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i]->GetMac().Equals(mac)) return static_cast<int>(i);
    return -1;
}

// Takes ownership. A module with a known MAC address replaces the old object at the same position
// and so keeps its "#" number; a new address is appended. Pins are not numbered here, so
// NumberModulePins must follow.
void IoMapping::AddModule(std::unique_ptr<IoModule> module)
{
    const std::lock_guard guard(lock_);
    int index = FindModuleIndex(module->GetMac());
    if (index >= 0) {
        auto& old = modules_[static_cast<size_t>(index)];
        // The new object takes the open module over: the old one must not close it.
        if (old->GetModuleId() == module->GetModuleId()) old->SetModuleId(0);
        old = std::move(module);
        // The generation rises when module objects are destroyed, here and in DeleteModules;
        // appending leaves it alone.
        ++moduleListGeneration_;
    } else {
        modules_.push_back(std::move(module));
        index = static_cast<int>(modules_.size()) - 1;
    }
    modules_[static_cast<size_t>(index)]->SetPositionText("#" + std::to_string(index + 1));
}

// Hands out consecutive ranges in list order: modules with 48 and 32 pins start at 0 and 48, for a
// total of 80. Run it before signals are bound, since they store global numbers that do not move
// along.
void IoMapping::NumberModulePins()
{
    const std::lock_guard guard(lock_);
    pinTotal_ = 0;
    for (const auto& module : modules_) {
        auto* pins = dynamic_cast<IoModuleBase*>(module.get());
        if (!pins) continue;
        pins->SetFirstPin(pinTotal_);
        pinTotal_ += pins->GetPinCount();
    }
}

void IoMapping::CloseModules()
{
    const std::lock_guard guard(lock_);
    for (const auto& module : modules_) {
        const ModuleId id = module->GetModuleId();
        // An id of 0 means not open. The id is set to 0 after closing, so a second call skips the
        // module.
        if (id == 0) continue;
        LogMessage(LogUserMessage, "Closing module %s", module->GetLabel().c_str());
        CloseModuleOnLink(id);
        module->SetModuleId(0);
        // Clears the stored output word, so it does not keep the bits from before the closing.
        if (auto* pins = dynamic_cast<IoModuleBase*>(module.get())) pins->SetOutputBits(0);
    }
}

// The order matters: closing needs the module objects, and ClearSignals releases pins through
// them, so the list is emptied last.
void IoMapping::DeleteModules()
{
    const std::lock_guard guard(lock_);
    CloseModules();
    ClearSignals();
    modules_.clear();
    pinTotal_ = 0;
    ++moduleListGeneration_;
}
