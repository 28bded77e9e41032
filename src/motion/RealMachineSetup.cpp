// The real machine's set-up upload: the pin functions of the special outputs, the PWM
// period and further configuration pairs of the motion module, and the start and stop of
// the Modbus schedule (see the set-up block of RealMachine.h).

#include "motion/RealMachine.h"

#include "core/Logging.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "io/TarvikModule.h"

#include <array>

namespace {

constexpr int PairBytes = 2;

} // namespace

bool RealMachine::SendPairs(const std::uint8_t* pairs, int count)
{
    return CallDriver([&](CorvaDriver& driver) { return driver.SendConfigPairs(moduleId_, pairs, count); });
}

bool RealMachine::SendMapping(int signal, int pin)
{
    LogMessage(LogIoMessage, "SendMapping %d %d", signal, pin);
    const std::uint8_t* pairs = nullptr;
    int count = 0;
    if (!TarvikModule::GetPinFunctionTable(signal, pin, pairs, count)) return false;
    for (int i = 0; i < count; ++i)
        LogMessage(LogIoMessage, "Mapping table: %d, %d", pairs[i * PairBytes], pairs[i * PairBytes + 1]);
    return SendPairs(pairs, count);
}

bool RealMachine::SendPinPair(int pin, bool assigned)
{
    return SendConfigPair(pin + PinRegisterOffset, assigned ? pin : 0);
}

bool RealMachine::SendConfigPair(int reg, int value)
{
    const std::array<std::uint8_t, PairBytes> pair{static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)};
    LogMessage(LogIoMessage, "Mapping table: %d, %d", pair[0], pair[1]);
    return SendPairs(pair.data(), 1);
}

bool RealMachine::SendPwmPeriod(int period)
{
    const std::array<std::uint8_t, PairBytes> pair{static_cast<std::uint8_t>(PwmPeriodRegister),
                                                   static_cast<std::uint8_t>(period)};
    LogMessage(LogIoMessage, "PWM period: %d, %d", pair[0], pair[1]);
    return SendPairs(pair.data(), 1);
}

bool RealMachine::SendPinRange(int first, int last, bool releaseAll)
{
    for (int pin = first; pin <= last; ++pin) {
        bool assigned = false;
        {
            const auto lock = TheIoMapping.Lock();
            const auto* tarvik = dynamic_cast<const TarvikModule*>(TheIoMapping.GetPrimaryModule());
            if (!tarvik) return true;
            assigned = !releaseAll && tarvik->IsOutputAllocated(pin);
        }
        // A failed send has closed the link: the rest of the range is not tried.
        if (!SendPinPair(pin, assigned)) return false;
    }
    return true;
}

void RealMachine::EnableModbus(bool on)
{
    if (on == modbusOn_) return;
    if (!on) {
        TheModbus.ClearSchedule();
        modbusOn_ = false;
        return;
    }
    bool started = false;
    if (TheModbus.GetDeviceCount() > 0 && modbusAvailable_) {
        TheIoMapping.CompileModbusSchedule();
        const std::uint32_t baudrate = static_cast<std::uint32_t>(TheModbus.GetBaudrate());
        CorvaDriver* driver = TheDriver.load();
        started = driver && moduleId_ != 0 && driver->SetParameterWords(moduleId_, ModbusBaudrateWord, &baudrate, 1);
    }
    modbusOn_ = started;
}
