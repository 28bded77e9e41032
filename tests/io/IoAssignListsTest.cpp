// What the I/O assignment dialog offers, without a window: the signal number an operator
// typed, the module-list entries (modules, then Modbus devices; the register picker only
// the devices) and a device's read and write registers.
#include "io/IoAssignLists.h"

#include "io/IoMapping.h"
#include "io/PexloModule.h"

#include "IoTestFixtures.h"

#include <gtest/gtest.h>

// A rejected text must leave the caller's number alone, which the loop checks with 77, a value
// that no accepted case gives.
TEST(IoAssignListsTest, SignalNumberIsZeroTo2047AndNeverEmpty)
{
    struct Case {
        const char* text;
        bool accepted;
        int number;
    };
    // The range ends 0 and 2047 pass and 2048 fails; a leading blank is skipped, but a trailing
    // letter, a decimal point and a number beyond an int are refused.
    const Case cases[] = {
        {"0", true, 0},     {"4", true, 4},      {"2047", true, 2047}, {" 100", true, 100},
        {"", false, 77},    {"2048", false, 77}, {"-1", false, 77},    {"12a", false, 77},
        {"4.0", false, 77}, {"99999999999", false, 77},
    };
    for (const Case& c : cases) {
        int number = 77;
        EXPECT_EQ(ParseSignalNumber(c.text, number), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(number, c.number) << '"' << c.text << '"';
    }
}

TEST(IoAssignListsTest, EntriesListModulesThenDevicesAndRegistersByDirection)
{
    PexloModule& module = AddPinModel<PexloModule>(TheIoMapping, "02:00:00:00:00:09");
    // The mapping owns the module; this reference serves to compare addresses with the entry's
    // PinModel() below.
    module.SetDisplayName("NetPexlo1 hall");
    TheModbus.AddRegister(7, "Drive", 0x30, "Speed", 100, false, false);
    TheModbus.AddRegister(7, "Drive", 0x31, "Target", 0, true, false);
    TheModbus.AddRegister(2, "Meter", 0x01, "Volts", 100, false, false);

    // Device 7 was added before device 2, yet Meter #02 must come first: devices are ordered by
    // address, not by time of entry.
    const std::vector<IoAssignEntry> inputs = ListAssignEntries(false, false);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].name, "NetPexlo1 hall");
    EXPECT_EQ(inputs[0].PinModel(), &module);
    EXPECT_EQ(inputs[1].name, "MODBUS: Meter #02");
    EXPECT_EQ(inputs[2].name, "MODBUS: Drive #07");
    const std::vector<IoAssignEntry> picker = ListAssignEntries(false, true);
    ASSERT_EQ(picker.size(), 2u);
    EXPECT_NE(picker[0].device, nullptr);

    ModbusDevice* drive = TheModbus.FindDevice(7);
    // The flag picks the direction: 0x30 was added as a read register and 0x31 as a write
    // register, so each list holds one of the two.
    const std::vector<ModbusRegister*> reads = ListDeviceRegisters(drive, false);
    const std::vector<ModbusRegister*> writes = ListDeviceRegisters(drive, true);
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(RegisterItemText(*reads[0]), "#0030 Speed");
    EXPECT_EQ(RegisterItemText(*writes[0]), "#0031 Target");

    // Input pins 1..16 of the extension module, outputs 1..8.
    EXPECT_EQ(ListModulePins(module, 4, false).size(), 16u);
    EXPECT_EQ(ListModulePins(module, 100, true).size(), 8u);
    EXPECT_EQ(ListModulePins(module, 4, false)[0].text, "InOut Pin1");

    // Both tables are global, so they are put back for the tests that follow in this process.
    TheModbus.RemoveAll();
    TheIoMapping.DeleteModules();
    TheIoMapping.AddDefaultSignals();
}
