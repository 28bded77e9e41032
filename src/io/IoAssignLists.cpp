/*
 * Builds the choice lists for binding a signal by walking the global tables afresh on each call;
 * nothing is cached here. An entry from ListAssignEntries carries what the second list needs: a
 * pin model for ListModulePins, a device for ListDeviceRegisters, or neither for ListLogicNets.
 * ParseSignalNumber stands apart and only checks typed text.
 */
#include "io/IoAssignLists.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "io/IoMapping.h"
#include "io/LogicArray.h"

// The cast of a null module gives null, so Modbus and logic array entries need no test of their
// own.
IoModuleBase* IoAssignEntry::PinModel() const { return dynamic_cast<IoModuleBase*>(module); }

std::vector<IoAssignEntry> ListAssignEntries(bool forOutput, bool modbusOnly)
{
    std::vector<IoAssignEntry> entries;
    if (!modbusOnly)
        for (IoModule* module = TheIoMapping.GetPrimaryModule(); module; module = TheIoMapping.NextModule(module)) {
            std::string name = module->GetDisplayName();
            if (name.empty()) name = module->GetLabel();
            if (name.empty()) name = module->GetPositionText();
            entries.push_back({name, module, nullptr});
        }
    // Both pointers stay null, which is what IsLogicArray tests.
    if (!forOutput && !modbusOnly && !TheLogicArray.IsEmpty())
        entries.push_back({Translate("Internal logic array"), nullptr, nullptr});
    for (ModbusDevice* device = TheModbus.NextDevice(nullptr); device; device = TheModbus.NextDevice(device)) {
        std::string name = "MODBUS: " + device->name + " #" + TheModbus.FormatNumber(device->GetAddress(), 2);
        entries.push_back({std::move(name), nullptr, device});
    }
    return entries;
}

std::vector<IoPinItem> ListModulePins(const IoModuleBase& module, int signal, bool output)
{
    std::vector<IoPinItem> items;
    for (int pin = output ? module.NextFreeOutput(-1) : module.NextFreeInput(-1); pin >= 1;
         pin = output ? module.NextFreeOutput(pin) : module.NextFreeInput(pin)) {
        // Being free is not enough: for inputs, a ConnectorModule accepts the emergency-stop
        // signal only on its own e-stop pin.
        if (output ? module.CanAssignOutput(signal, pin) : module.CanAssignInput(signal, pin))
            items.push_back({module.GetPinName(pin), pin});
    }
    return items;
}

std::vector<IoPinItem> ListLogicNets()
{
    std::vector<IoPinItem> items;
    for (int net = TheLogicArray.NextNetNumber(-1); net >= 1; net = TheLogicArray.NextNetNumber(net))
        items.push_back({GetPinText(IoPin(IoPin::LogicNet, net)), net});
    return items;
}

std::vector<ModbusRegister*> ListDeviceRegisters(const ModbusDevice* device, bool write)
{
    std::vector<ModbusRegister*> registers;
    // No device gives an empty list. The pointers returned are those of TheModbus, not copies.
    if (!device) return registers;
    for (ModbusRegister* reg = TheModbus.NextRegister(nullptr); reg; reg = TheModbus.NextRegister(reg))
        if (reg->GetDevice() == device && reg->IsWrite() == write) registers.push_back(reg);
    return registers;
}

std::string RegisterItemText(const ModbusRegister& reg)
{
    return "#" + TheModbus.FormatNumber(reg.GetNumber(), 4) + " " + reg.name;
}

bool ParseSignalNumber(std::string_view text, int& number)
{
    // Parsed into a local first, so a refused text such as "2048" leaves the caller's number as it
    // was.
    int value = 0;
    if (!ParseInt(text, value) || value < FirstSignalNumber || value > LastSignalNumber) return false;
    number = value;
    return true;
}
