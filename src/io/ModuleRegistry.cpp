// The module registry side of the I/O mapping tables: the configured modules read from
// the mapping file, opened and identified through the driver, their pin models put in
// place and numbered, all outputs switched off, and the names modules are shown by.

#include "io/IoMapping.h"

#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "driver/src/CorvaDriver.h"
#include "io/Modbus.h"
#include "io/ModuleIdentity.h"
#include "io/ZemtModule.h"

#include <typeinfo>

namespace {

// Outputs that AllOutputsOff switches off even when their safety level says keep.
constexpr int ServoEnableOutput = 1;
constexpr int SafetyLoop1Output = 11;
constexpr int SafetyLoop2Output = 12;

// Whether the entry already is the pin model that `fresh` stands for (its class, and the
// variant of a panel module).
bool IsSameModel(const IoModule& entry, const IoModuleBase& fresh)
{
    // Exact class comparison: a plain IoModule placeholder never equals a pin model, so it is
    // replaced once its module has been identified.
    if (typeid(entry) != typeid(fresh)) return false;
    const auto* panel = dynamic_cast<const ZemtModule*>(&entry);
    // Both objects have the same class here, so when the entry is a ZemtModule the reference cast
    // of `fresh` cannot throw.
    return !panel || panel->GetVariant() == dynamic_cast<const ZemtModule&>(fresh).GetVariant();
}

} // namespace

// Rebuilds the module table as placeholders that carry only a MAC address; CheckModulesOpen later
// opens them and puts the pin models in their place. A file without "moduleNum" leaves the present
// modules alone, because the return comes before DeleteModules.
void IoMapping::ReadModules(ParaFile& file)
{
    nameCache_.Load(file);
    int count = 0;
    if (!GetParaInt(file, "moduleNum", count)) return;
    DeleteModules();
    for (int i = 0; i < count; ++i) {
        std::string text;
        // Entries without a usable address are skipped, so a module's index in the table can be
        // lower than its index in the file.
        if (!GetParaStringAt(file, "moduleAdr", i, text)) continue;
        MacAddress mac;
        mac.Parse(text);
        if (!mac.IsValid()) continue;
        auto placeholder = std::make_unique<IoModule>();
        placeholder->SetMac(mac);
        AddModule(std::move(placeholder));
    }
    // Only a stored count of exactly 0 falls back to the controller address of the general
    // configuration. A count of 2 whose addresses are both invalid leaves the table empty.
    if (count != 0) return;
    MacAddress mac;
    mac.Parse(TheGeneralConfig.ControllerAdr.Get());
    if (!mac.IsValid()) return;
    auto placeholder = std::make_unique<IoModule>();
    placeholder->SetMac(mac);
    AddModule(std::move(placeholder));
}

// Opens every module that is not open yet and renumbers all pins. The result starts as the first
// module's kind, and each later problem overwrites it: 0 for a module that fails to open or is not
// recognised, KindFirmwareTooOld for old firmware. With a first module of kind 3 and a second one
// that cannot be found, the result is 0; a healthy later module never restores it.
int IoMapping::CheckModulesOpen()
{
    CorvaDriver* driver = TheDriver.load();
    int result = 0;
    bool changed = false;
    {
        const std::lock_guard guard(lock_);
        pinTotal_ = 0;
    }
    // The scans block for a while: the tables are locked only while an entry changes.
    for (size_t i = 0; i < modules_.size(); ++i) {
        IoModule* entry = modules_[i].get();
        const MacAddress mac = entry->GetMac();
        if (const ModuleId open = entry->GetModuleId(); open != 0) {
            if (i == 0) result = entry->GetKind();
            LogMessage(LogUserMessage, "Module %08X already open", open);
            nameCache_.MarkUsed(mac);
        } else {
            // Without a driver the id stays 0, which also keeps the next line from using the null
            // pointer.
            const ModuleId id = driver ? driver->SearchModule(mac) : 0;
            const bool opened = id != 0 && driver->OpenModule(id, false);
            ModuleInfoRecord info;
            // `info` is filled only when GetModuleInfo succeeds; a failure counts as unrecognised,
            // so the record is not read further down.
            const int kind = opened && driver->GetModuleInfo(id, &info, sizeof info) ? GetModuleKind(info)
                                                                                      : KindUnrecognised;
            if (!opened) {
                result = 0;
            } else {
                if (i == 0) result = kind;
                if (kind == KindUnrecognised) {
                    // The entry has not received the id yet, so it still counts as not open and
                    // the next call searches for it again.
                    driver->CloseModule(id);
                    result = 0;
                } else {
                    // Old firmware changes the result only: the module stays open and is
                    // registered like the others.
                    if (kind == KindFirmwareTooOld) result = KindFirmwareTooOld;
                    std::unique_ptr<IoModuleBase> fresh = CreatePinModel(kind);
                    // An entry that already has the right model is kept and only gets its id and
                    // texts renewed; `changed` then stays false and the signals survive.
                    if (fresh && IsSameModel(*entry, *fresh)) fresh.reset();
                    // Bound to the object rather than to `fresh`, which is null after the move
                    // below while the log line still needs the module.
                    IoModule& module = fresh ? *fresh : *entry;
                    const std::lock_guard guard(lock_);
                    module.SetModuleId(id);
                    module.SetMac(mac);
                    module.SetLabel(GetModuleLabel(info));
                    module.SetDisplayName(GetModuleDisplayName(info));
                    nameCache_.MarkUsed(mac);
                    if (fresh) {
                        AddModule(std::move(fresh));
                        changed = true;
                    }
                    LogMessage(LogUserMessage, "Opened module %s ok, alias %s", module.GetLabel().c_str(),
                               module.GetDisplayName().c_str());
                }
            }
            if (!opened) LogMessage(LogUserMessage, "Opening module %08X failed", id);
        }
        const std::lock_guard guard(lock_);
        // Placeholders have no pin model and take no numbers. Pins are numbered through in table
        // order: two modules of 20 pins start at 0 and 20 and leave pinTotal_ at 40.
        if (auto* pins = dynamic_cast<IoModuleBase*>(modules_[i].get())) {
            pins->SetFirstPin(pinTotal_);
            pinTotal_ += pins->GetPinCount();
        }
    }
    LogMessage(LogUserMessage, "CheckModulesOpen result=%d changed=%d", result, changed ? 1 : 0);
    // Signals hold unowned module pointers and pin numbers, and both can be stale once a new model
    // has been put in place.
    if (changed) ClearSignals();
    return result;
}

// Works in two passes under one lock: first the output bits of the modules are cleared signal by
// signal, then each open module is sent its complete state once. With `all` set, no safety level
// or setting keeps an output on.
void IoMapping::AllOutputsOff(bool all)
{
    const bool keepSafety = TheGeneralConfig.RedundantCircuit.Get() != 0;
    const bool keepEnable = TheGeneralConfig.EnablePermanent.Get();
    LogMessage(LogIoMessage, "AllOutputsOff() keepS=%d keepE=%d", keepSafety ? 1 : 0, keepEnable ? 1 : 0);
    const std::lock_guard guard(lock_);
    OutputSignal* signal = nullptr;
    IoPin* pin = nullptr;
    int index = 0;
    while (NextOutputPinIndexed(signal, pin, index)) {
        if (!pin->IsAssigned()) continue;
        const int n = signal->number;
        // Bit 0 of the safety level keeps an output on: level 3 stays, levels 0 and 2 go off. The
        // two lines below can only add outputs to switch off, so neither setting keeps one whose
        // bit 0 is clear.
        bool off = all || (signal->safetyLevel & 1) == 0;
        if ((n == SafetyLoop1Output || n == SafetyLoop2Output) && !keepSafety) off = true;
        if (n == ServoEnableOutput && !keepEnable) off = true;
        IoModuleBase* module = signal->modules[static_cast<size_t>(index)];
        if (!off || !pin->IsModulePin() || !module) continue;
        // Pin numbers run through all modules, while the bit lookup wants the module's own pin.
        // Pin 45 on a Pexlo whose first pin is 40 is its pin 5, which is bit 4, so the mask clears
        // 0x10.
        const int bit = module->GetOutputBit(pin->GetPinNumber() - module->GetFirstPin());
        // A pin without an output bit gives -1, which must not reach the shift.
        if (bit >= 0) module->SetOutputBits(module->GetOutputBits() & ~(1u << bit));
        signal->isOn = false;
        // After a full switch-off the next command is sent even when it repeats the known state.
        signal->resend = all;
    }
    CorvaDriver* driver = TheDriver.load();
    for (size_t i = 0; i < modules_.size(); ++i) {
        auto* module = dynamic_cast<IoModuleBase*>(modules_[i].get());
        const ModuleId id = module ? module->GetModuleId() : 0;
        if (id == 0) continue;
        LogMessage(LogIoMessage, "AllOutputsOff() i=%d mod=%X state=%X", static_cast<int>(i), id,
                   module->GetOutputBits());
        if (!driver) continue;
        // The cast passes on only the low 16 output bits.
        driver->SendOutputSync(id, static_cast<uint16_t>(module->GetOutputBits()), nullptr, false);
        // An inverted PWM output is off at full duty (0 % would be full power).
        if (i == 0) driver->SetPwm(id, TheGeneralConfig.InvertPwm.Get() ? 100.0 : 0.0, nullptr, false, 0.0);
    }
}

void IoMapping::CompileModbusSchedule()
{
    CompileModbusSchedule(TheModbus);
}

// Rebuilds the read schedule from the input signals alone. Inputs whose register the Modbus
// configuration does not know are left out silently.
void IoMapping::CompileModbusSchedule(Modbus& modbus)
{
    LogMessage(LogModbusMessage, "CompileModbusSchedule start");
    modbus.ClearSchedule();
    const std::lock_guard guard(lock_);
    for (InputSignal* signal = nullptr; NextInput(signal);) {
        if (!signal->pin.IsModbus()) continue;
        if (ModbusRegister* reg = modbus.FindRegister(signal->pin.GetModbusKey(ModbusRead))) modbus.ScheduleRead(reg);
    }
    LogMessage(LogModbusMessage, "CompileModbusSchedule end");
}

std::string IoMapping::GetAlias(const ModuleInfoRecord& info) const
{
    return nameCache_.GetAlias(MacAddress::FromBytes(info.mac));
}

void IoMapping::SetAlias(const ModuleInfoRecord& info, const std::string& alias)
{
    // An empty alias is ignored, so the old one stays; an alias cannot be removed this way.
    if (!alias.empty()) nameCache_.SetAlias(MacAddress::FromBytes(info.mac), alias);
}

std::string IoMapping::GetModuleDisplayName(const ModuleInfoRecord& info) const
{
    const std::string alias = GetAlias(info);
    // With the alias "Mill", the name "Abc 12" is shown as "Abc Mill"; without one, the label with
    // the MAC bytes is used.
    return alias.empty() ? GetModuleLabel(info) : GetModuleTypeText(info) + " " + alias;
}

bool IoMapping::SameInputPin(int a, int b) const
{
    const InputSignal* first = GetInput(a);
    const InputSignal* second = GetInput(b);
    // Two unassigned inputs do not count as sharing a pin.
    return first && second && first->pin.IsAssigned() && second->pin.IsAssigned() && first->pin.Equals(second->pin);
}

bool IoMapping::IsOutputMapped(int n) const
{
    const OutputSignal* signal = GetOutput(n);
    // Assigned pins are packed at the front, so the first slot answers for all of them.
    return signal && signal->pins[0].IsAssigned();
}

bool IoMapping::IsInputMapped(int n) const
{
    const InputSignal* signal = GetInput(n);
    return signal && signal->pin.IsAssigned();
}
