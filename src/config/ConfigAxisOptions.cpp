/*
 * Reads one motor's signal mode, register and the machine-wide homing option into plain fields,
 * and writes them back to the live objects and their two files. SetAxis must run before Store,
 * which uses the motor index it set. A failed write is reported and collected, and the remaining
 * steps still run.
 */
#include "config/ConfigAxisOptions.h"

#include "config/ConfigChange.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "io/Modbus.h"

void ConfigAxisOptions::SetAxis(int motorIndex, const Modbus& modbus, const MachineConfig& live)
{
    motor = motorIndex;
    reg = modbus.GetAxisRegister(motorIndex);
    stepMode = reg ? modbus.GetAxisStepMode(motorIndex) : 0;
    homingOption = live.AbsEncType;
}

ConfigAxisOptions::RegisterTexts ConfigAxisOptions::Texts(const Modbus& modbus) const
{
    if (!ShowsRegister()) return {};
    const ModbusDevice* device = reg->GetDevice();
    return {device ? device->name : std::string(), modbus.FormatNumber(reg->GetDeviceAddress(), 2), reg->name,
            modbus.FormatNumber(reg->GetNumber(), 4)};
}

std::vector<std::string> ConfigAxisOptions::Store(Modbus& modbus, MachineConfig& live, MachineConfig& working) const
{
    std::vector<std::string> failed;
    live.AbsEncType = homingOption;
    working.AbsEncType = homingOption;
    live.SaveAxes(ParameterTableFile);
    if (!ParameterTableFile.Write()) ReportFailedWrite(ParameterTableFile, failed);
    // The register goes first: storing none also clears the motor's mode, which would undo a mode
    // set before it.
    modbus.SetAxisRegister(motor, reg);
    modbus.SetAxisStepMode(motor, stepMode);
    modbus.WriteTable(ModbusTableFile);
    if (!ModbusTableFile.Write()) ReportFailedWrite(ModbusTableFile, failed);
    ParaFile::SyncFile();
    return failed;
}
