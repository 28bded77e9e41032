// The real machine's set-up upload against an emulated module: the real driver on the
// in-memory wire, the configuration pairs and parameter words as the module received
// them, in order.

#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "motion/RealMachine.h"

#include "EmulatedModules.h"
#include "ModuleOnWire.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<int, int>;
using Pairs = std::vector<Pair>;

// Derives from the real machine only to make two inherited members public, so a test can pick the
// module that is addressed and say whether it carries Modbus by plain assignment.
class SetupMachine : public RealMachine {
public:
    SetupMachine() : RealMachine(nullptr) {}
    using RealMachine::modbusAvailable_;
    using RealMachine::moduleId_;
};

class RealMachineSetupTest : public EmulatedModulesTest {
protected:
    explicit RealMachineSetupTest(EmulatedKind kind = EmulatedKind::Tarvik)
        : module_(computer_.Wire0(), ModuleMacA, kind, ModuleTimeScale)
    {
        // The lock guards what Received and ParameterWrites read. Pairs are kept in arrival order
        // because the tests compare sequences, while parameter writes are only counted.
        module_.Emulator().SetRecordObserver([this](const DecodedCommand& record) {
            std::lock_guard lock(mutex_);
            if (record.code == LinkCmd::ConfigPair) pairs_.emplace_back(record.output, record.state);
            if (record.code == LinkCmd::SetParameterWords) ++parameterWrites_;
        });
        List(TheIoMapping, {ModuleMacA});
        // The module has to be listed and open before the primary module is dereferenced below.
        // This is an EXPECT because gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_NE(TheIoMapping.CheckModulesOpen(), 0);
        machine_ = std::make_unique<SetupMachine>();
        machine_->moduleId_ = TheIoMapping.GetPrimaryModule()->GetModuleId();
    }
    ~RealMachineSetupTest() override
    {
        // The machine goes first, while the module and its wire still exist. The Modbus registers
        // and schedule are global and would otherwise carry over into the next test.
        machine_.reset();
        TheModbus.RemoveAll();
        TheModbus.ClearSchedule();
    }

    ModuleId Id() const { return machine_->moduleId_; }
    // The pairs the module has run since the last call, once everything sent is
    // acknowledged.
    Pairs Received()
    {
        EXPECT_TRUE(computer_.Driver().Flush(Id(), true));
        std::lock_guard lock(mutex_);
        // Taking the list and leaving an empty one under a single lock means that a pair arriving
        // around this moment is neither lost nor returned twice.
        return std::exchange(pairs_, {});
    }
    // Unlike Received, this does not reset: the count runs over the whole test, so an unchanged
    // number proves that nothing more was written.
    int ParameterWrites()
    {
        EXPECT_TRUE(computer_.Driver().Flush(Id(), true));
        std::lock_guard lock(mutex_);
        return parameterWrites_;
    }
    // The link is open and the machine saw no failure.
    void ExpectLinkOpen()
    {
        EXPECT_FALSE(machine_->DriverFailed());
        EXPECT_TRUE(computer_.Driver().Flush(Id(), true)) << "the module is still connected";
    }

    static constexpr double ModuleTimeScale = 20.0;

    ModuleOnWire module_;
    std::unique_ptr<SetupMachine> machine_;

private:
    std::mutex mutex_;
    Pairs pairs_;
    int parameterWrites_ = 0;
};

// The kind goes through the base constructor because the emulated module is already built in that
// constructor's initialiser list.
class RealMachineSetupOnLonvek2Test : public RealMachineSetupTest {
protected:
    RealMachineSetupOnLonvek2Test() : RealMachineSetupTest(EmulatedKind::Lonvek2) {}
};

} // namespace

TEST_F(RealMachineSetupTest, PinFunctionTablesGoOutAsTheyStand)
{
    struct Case {
        int signal;
        int pin;
        Pairs expected;
    };
    // Vector equality also checks the order, so a reordered table fails. For signal 5 the pin
    // itself travels as the value of 0x2A (1, 9, 0); for signal 6 it is the value of 0x29, where
    // pin 36 is 0x24.
    const Case cases[] = {
        {5, 1, {{0x18, 0x00}, {0x1B, 0x11}, {0x2A, 0x01}, {0x1F, 0x25}}},
        {5, 9, {{0x2A, 0x09}}},
        {5, 0, {{0x2A, 0x00}, {0x1B, 0x11}, {0x1F, 0x25}, {0x18, 0x01}}},
        {6, 36, {{0x1E, 0x00}, {0x29, 0x24}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(machine_->SendMapping(c.signal, c.pin)) << c.signal << "/" << c.pin;
        EXPECT_EQ(Received(), c.expected) << c.signal << "/" << c.pin;
    }
    // Reads the register the module ended up with, not just the command it was sent.
    EXPECT_EQ(module_.Emulator().ConfigRegister(0x29), 0x24);
}

TEST_F(RealMachineSetupTest, MappingWithoutATableSendsNothingAndLeavesTheLinkOpen)
{
    // Signals 5 and 6 do have tables, but not for these pins. The false result means there was
    // nothing to send and, unlike a failed send, must not count as a driver failure.
    for (const Pair& combination : {Pair{5, 5}, Pair{6, 1}, Pair{7, 0}}) {
        EXPECT_FALSE(machine_->SendMapping(combination.first, combination.second))
            << combination.first << "/" << combination.second;
    }
    EXPECT_TRUE(Received().empty());
    ExpectLinkOpen();
}

TEST_F(RealMachineSetupTest, SinglePairsAreCutToBytes)
{
    EXPECT_TRUE(machine_->SendPwmPeriod(200));
    EXPECT_TRUE(machine_->SendConfigPair(45, 22));
    EXPECT_TRUE(machine_->SendConfigPair(46, 0));
    EXPECT_TRUE(machine_->SendPinPair(26, true));
    EXPECT_TRUE(machine_->SendPinPair(27, false));
    // Only the low bytes survive: 0x12C becomes 0x2C, which is 44, and 0x101 becomes 1. The period
    // 258 (0x102) below likewise arrives as 2.
    EXPECT_TRUE(machine_->SendConfigPair(300, 257)); // 0x12C, 0x101
    EXPECT_TRUE(machine_->SendPwmPeriod(258));
    EXPECT_EQ(Received(), (Pairs{{43, 200}, {45, 22}, {46, 0}, {36, 26}, {37, 0}, {44, 1}, {43, 2}}));
    ExpectLinkOpen();
}

TEST_F(RealMachineSetupTest, PinRangeSendsTheAllocationUnlessAllAreReleased)
{
    // Pins 22 and 24 carry outputs, 23 and 25 are free.
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(100, 22, ""));
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(101, 24, ""));
    EXPECT_TRUE(machine_->SendPinRange(22, 25, false));
    // Each pin has its own register, the pin number plus 10, holding the pin number when an output
    // is assigned and 0 when it is free.
    EXPECT_EQ(Received(), (Pairs{{32, 22}, {33, 0}, {34, 24}, {35, 0}}));
    // Releasing sends zeros even for 22 and 24, which are still assigned in the mapping.
    EXPECT_TRUE(machine_->SendPinRange(22, 25, true));
    EXPECT_EQ(Received(), (Pairs{{32, 0}, {33, 0}, {34, 0}, {35, 0}}));
}

TEST_F(RealMachineSetupTest, FailedSendIsADriverFailure)
{
    machine_->moduleId_ = 0; // no module to send to
    EXPECT_FALSE(machine_->SendConfigPair(45, 22));
    EXPECT_TRUE(machine_->DriverFailed());
    EXPECT_FALSE(machine_->SendPinRange(22, 23, true)) << "the range stops at its first failure";
    // The valid id has to be back before Received, which flushes the module with this id; the
    // empty list then shows that none of the failed sends arrived.
    machine_->moduleId_ = TheIoMapping.GetPrimaryModule()->GetModuleId();
    EXPECT_TRUE(Received().empty());
}

TEST_F(RealMachineSetupOnLonvek2Test, PinRangeOfAnotherControllerSendsNothing)
{
    // Success with nothing sent: on this controller the range is skipped, not treated as an error.
    EXPECT_TRUE(machine_->SendPinRange(22, 29, true));
    EXPECT_TRUE(Received().empty());
}

TEST_F(RealMachineSetupTest, ModbusStartsOnlyWithDevicesOnAModuleThatCarriesIt)
{
    // Availability is set first, so the missing device is the only reason left for the refusal.
    machine_->modbusAvailable_ = true;
    machine_->EnableModbus(true);
    EXPECT_FALSE(machine_->IsModbusOn()) << "no device configured";
    EXPECT_EQ(ParameterWrites(), 0);

    TheModbus.AddRegister(1, "drive", 100, "speed", 200, false, false);
    TheModbus.SetBaudrate(19200);
    // A device now exists, so this refusal can come only from the module.
    machine_->modbusAvailable_ = false;
    machine_->EnableModbus(true);
    EXPECT_FALSE(machine_->IsModbusOn()) << "the module cannot carry Modbus";
    EXPECT_EQ(ParameterWrites(), 0);

    machine_->modbusAvailable_ = true;
    machine_->EnableModbus(true);
    EXPECT_TRUE(machine_->IsModbusOn());
    EXPECT_EQ(ParameterWrites(), 1);
    // The single write at the start carries the baud rate.
    EXPECT_EQ(module_.Emulator().ParameterWord(RealMachine::ModbusBaudrateWord), 19200u);

    machine_->EnableModbus(true);
    EXPECT_TRUE(machine_->IsModbusOn());
    EXPECT_EQ(ParameterWrites(), 1) << "on while on changes nothing";

    machine_->EnableModbus(false);
    EXPECT_FALSE(machine_->IsModbusOn());
    machine_->EnableModbus(false);
    EXPECT_FALSE(machine_->IsModbusOn());
    // Switching off, even twice, writes no parameter word, so the count stays at the one from the
    // start.
    EXPECT_EQ(ParameterWrites(), 1);
    ExpectLinkOpen();
}

TEST_F(RealMachineSetupTest, ModbusThatCannotBeToldItsRateStaysOff)
{
    TheModbus.AddRegister(1, "drive", 100, "speed", 200, false, false);
    machine_->modbusAvailable_ = true;
    // Device and availability are both in place, so only the failing write of the rate can keep
    // Modbus off.
    machine_->moduleId_ = 0;
    machine_->EnableModbus(true);
    EXPECT_FALSE(machine_->IsModbusOn());
}
