/*
 * Checks the small value types of the I/O layer: when a pin counts as assigned or equal, how a
 * Modbus key is packed, how raw register values are scaled, and what a signal copies and starts
 * with. The tests build their objects locally and call them directly, with no link or mapping
 * involved. Signals refer to pins by value and to modules by pointer, and the last test depends on
 * that difference.
 */
#include "io/IoPin.h"
#include "io/Signal.h"
#include "io/TarvikModule.h"

#include <gtest/gtest.h>

TEST(IoPin, WhatIsAssignedAndWhatIsEqual)
{
    const IoPin none;
    const IoPin pin5(IoPin::ModulePin, 5);
    const IoPin pin0(IoPin::ModulePin, 0);
    const IoPin net5(IoPin::LogicNet, 5);
    const IoPin net0(IoPin::LogicNet, 0);
    const IoPin reg(IoPin::ModbusRegister, 0, 1, 0xA5, 3);
    EXPECT_FALSE(none.IsAssigned());
    EXPECT_FALSE(pin0.IsAssigned()) << "global pin 0 is no pin";
    EXPECT_TRUE(pin5.IsAssigned());
    EXPECT_TRUE(net0.IsAssigned()) << "net 0 is a net";
    EXPECT_TRUE(reg.IsAssigned());
    EXPECT_TRUE(pin5.IsModulePin() && net5.IsLogicNet() && reg.IsModbus());

    struct Case {
        const char* what;
        IoPin a;
        IoPin b;
        bool equal;
    };
    // Equality looks at the fields that matter for the type: module pins 5 are equal although one
    // carries 9, 9, 9 in the Modbus fields, and registers are equal with pin fields 0 and 7. An
    // unassigned pin does not even equal itself, so two signals without a pin do not count as
    // sharing one.
    const Case cases[] = {
        {"two unassigned pins", none, none, false},
        {"unassigned and pin 0", none, pin0, false},
        {"same module pin", pin5, IoPin(IoPin::ModulePin, 5, 9, 9, 9), true},
        {"other module pin", pin5, IoPin(IoPin::ModulePin, 6), false},
        {"module pin and net of one number", pin5, net5, false},
        {"same net", net5, IoPin(IoPin::LogicNet, 5), true},
        {"same register and bit, pin field apart", reg, IoPin(IoPin::ModbusRegister, 7, 1, 0xA5, 3), true},
        {"other bit", reg, IoPin(IoPin::ModbusRegister, 0, 1, 0xA5, 4), false},
        {"other device", reg, IoPin(IoPin::ModbusRegister, 0, 2, 0xA5, 3), false},
        {"other register", reg, IoPin(IoPin::ModbusRegister, 0, 1, 0xA6, 3), false},
        {"type 4 like a register", IoPin(4, 0, 1, 2, 3), IoPin(4, 9, 1, 2, 3), true},
        {"type 3 and type 4", reg, IoPin(4, 0, 1, 0xA5, 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.what;
        EXPECT_EQ(c.b.Equals(c.a), c.equal) << c.what << " (the other way round)";
        // NotEquals is the exact opposite, hence true for two unassigned pins.
        EXPECT_EQ(c.a.NotEquals(c.b), !c.equal) << c.what;
    }
}

TEST(IoPin, ModbusKeys)
{
    // Device from bit 17, register from bit 1, direction in bit 0: 131072 + 200 + 1 = 131273.
    // Sorting by key therefore groups the registers of a device in rising order.
    EXPECT_EQ(MakeModbusKey(1, 100, 1), 131273u);
    EXPECT_EQ(MakeModbusKey(1, 100, 0) ^ MakeModbusKey(1, 100, 1), 1u);
    // Device, then register, then direction.
    EXPECT_LT(MakeModbusKey(1, 0xFFFF, 1), MakeModbusKey(2, 0, 0));
    EXPECT_LT(MakeModbusKey(1, 5, 1), MakeModbusKey(1, 6, 0));
    // The device is cut to 8 bits and the register to 16, so an oversized register cannot spill
    // into the device field.
    EXPECT_EQ(MakeModbusKey(0x1FF, 0x1FFFF, 1), MakeModbusKey(0xFF, 0xFFFF, 1)) << "only the low bits count";
    const IoPin reg(IoPin::ModbusRegister, 0, 3, 40, 2);
    EXPECT_EQ(reg.GetModbusKey(ModbusRead), MakeModbusKey(3, 40, 0));
    EXPECT_EQ(reg.GetModbusKey(ModbusWrite), MakeModbusKey(3, 40, 1));
}

TEST(Signal, AnalogueScaling)
{
    Signal s;
    s.minReg = 0;
    s.maxReg = 4095;
    s.minVal = 0.0;
    s.maxVal = 10.0;
    // 2048 * 10 / 4095 = 5.0012210, a little over half because the range has 4095 steps.
    EXPECT_NEAR(s.ScaleRegisterValue(2048), 5.0012210, 1e-6);
    EXPECT_DOUBLE_EQ(s.ScaleRegisterValue(4095), 10.0);
    EXPECT_LT(s.ScaleRegisterValue(-100), 0.0) << "no clamping below the range";
    EXPECT_GT(s.ScaleRegisterValue(5000), 10.0) << "nor above";

    // Falling ranges and a full 32-bit value.
    s.minReg = 1000;
    s.maxReg = 0;
    s.minVal = -5.0;
    s.maxVal = 5.0;
    // 500 is halfway from 1000 down to 0, so the result is halfway from -5 to 5.
    EXPECT_DOUBLE_EQ(s.ScaleRegisterValue(500), 0.0);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int. The span up to the
    // maximum is 4294967295, so scaling must not compute it in 32-bit int either.
    s.minReg = -2147483647 - 1;
    s.maxReg = 2147483647;
    s.minVal = 0.0;
    s.maxVal = 1.0;
    EXPECT_DOUBLE_EQ(s.ScaleRegisterValue(2147483647), 1.0);

    // A range without a slope gives its minimum, never a division by zero.
    s.minReg = s.maxReg = 7;
    s.minVal = 2.5;
    s.maxVal = 9.0;
    for (int raw : {7, 0, 100}) EXPECT_EQ(s.ScaleRegisterValue(raw), 2.5) << raw;
}

TEST(Signal, CopiesShareTheirModuleAndDefaults)
{
    // Lives on the stack and outlasts both signals, so a signal that deleted its module would
    // break the test.
    TarvikModule module;
    {
        InputSignal original;
        original.number = 12;
        original.name = "x";
        original.invert = true;
        original.pin = IoPin(IoPin::ModulePin, 30);
        original.module = &module;
        const InputSignal copy(original);
        EXPECT_EQ(copy.module, &module);
        // Holds because pin 30 is assigned; with two unassigned pins a faithful copy would still
        // compare unequal.
        EXPECT_TRUE(copy.pin.Equals(original.pin));
        EXPECT_TRUE(copy.invert);
        EXPECT_EQ(copy.number, 12);
    }
    EXPECT_EQ(module.GetPinCount(), 40) << "destroying signals leaves the module alone";

    const OutputSignal output;
    EXPECT_FALSE(output.HasPin());
    EXPECT_TRUE(output.resend);
    EXPECT_FALSE(output.isOn);
    EXPECT_EQ(output.safetyLevel, 0);
    const Signal plain;
    EXPECT_EQ(plain.maxReg, 1);
    EXPECT_EQ(plain.maxVal, 1.0);
    // User signals begin at 100, so 99 is the last number below them.
    EXPECT_FALSE(IsUserSignal(99));
    EXPECT_TRUE(IsUserSignal(100));
}
