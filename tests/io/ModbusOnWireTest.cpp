// Modbus end to end: the scheduler's batches go through the driver to an emulated
// Lonvek2, which forwards every request to a real Modbus TCP slave (libmodbus, served by
// the test) and returns the answers in place.

#include "io/Modbus.h"

#include "EmulatedModules.h"
#include "ModbusTcpSlave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int Slave = 1;
// The emulated module's wait for the slave before it reports an entry unanswered.
constexpr int BusTimeoutMs = 200;

class ModbusOnWire : public EmulatedModulesTest {
protected:
    ModbusOnWire()
    {
        EmulatorConfig config;
        config.kind = EmulatedKind::Lonvek2;
        config.mac = ModuleMacA;
        config.modbusTcp = ModbusTcpTarget{"127.0.0.1", slave_.Port(), BusTimeoutMs};
        module_ = std::make_unique<ModuleOnWire>(computer_.Wire0(), config);
        module_->Emulator().SetRecordObserver([this](const DecodedCommand& record) {
            if (record.code != LinkCmd::ModbusRequest) return;
            const std::lock_guard guard(lock_);
            batchSizes_.push_back(record.byteCount);
        });
        List(TheIoMapping, {ModuleMacA});
        EXPECT_EQ(TheIoMapping.CheckModulesOpen(), KindLonvek2);
        // Long enough that a slow answer on a busy machine is never taken for a lost one.
        modbus_.SetTimeout(5000);
    }
    ~ModbusOnWire() override
    {
        TheIoMapping.DeleteModules();
        module_.reset();
    }

    // I/O polls (the module's status read, a tick of the schedule) until the condition
    // holds; false when it did not within a few seconds.
    template <typename Condition>
    bool PollUntil(Condition condition)
    {
        const ModuleId id = ModuleIdOfMac(ModuleMacA);
        for (int i = 0; i < 1000; ++i) {
            int32_t flags = 0;
            computer_.Driver().ReadStatus(id, nullptr, &flags);
            modbus_.Poll();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::vector<size_t> BatchSizes()
    {
        const std::lock_guard guard(lock_);
        return batchSizes_;
    }

    ModbusTcpSlave slave_;
    std::unique_ptr<ModuleOnWire> module_;
    Modbus modbus_{TheIoMapping};
    std::mutex lock_;
    std::vector<size_t> batchSizes_;
};

TEST_F(ModbusOnWire, ReadsWritesAnExceptionAndALostAnswer)
{
    slave_.Registers()[5] = 0x1234;
    slave_.Registers()[6] = 0x5678;
    slave_.Registers()[7] = 1;
    ModbusRegister* wide = modbus_.AddRegister(Slave, "drive", 5, "position", 0, false, true);
    ModbusRegister* word = modbus_.AddRegister(Slave, "drive", 7, "status", 0, false, false);
    ModbusRegister* missing = modbus_.AddRegister(Slave, "drive", 200, "beyond the slave", 0, false, false);
    ModbusRegister* command = modbus_.AddRegister(Slave, "drive", 10, "command", 0, true, false);
    missing->value = 77;
    for (ModbusRegister* r : {wide, word, missing}) modbus_.ScheduleRead(r);
    modbus_.ScheduleWrite(command, 0xBEEF);

    // The slave answers the register beyond its table with an exception; the rest of the
    // batch is handled all the same.
    ASSERT_TRUE(PollUntil([&] { return wide->GetValue() == 0x12345678 && word->GetValue() == 1; }));
    EXPECT_EQ(slave_.Registers()[10], 0xBEEF);
    EXPECT_EQ(missing->GetValue(), 77);
    EXPECT_EQ(modbus_.GetScheduledCount(), 3u);

    // The next request gets no answer: its entry comes back failed, the register keeps
    // its value, and the following batches read the new one.
    const int answered = slave_.Answered();
    slave_.DropNext(1);
    slave_.Registers()[7] = 2;
    ASSERT_TRUE(PollUntil([&] { return word->GetValue() == 2; }));
    EXPECT_EQ(slave_.Dropped(), 1);
    EXPECT_GT(slave_.Answered(), answered);
    EXPECT_EQ(missing->GetValue(), 77);
}

TEST_F(ModbusOnWire, FortyRegistersGoAsThirtyAndTen)
{
    std::vector<ModbusRegister*> registers;
    for (int n = 0; n < 40; ++n) {
        slave_.Registers()[n] = static_cast<uint16_t>(100 + n);
        registers.push_back(modbus_.AddRegister(Slave, "box", n, "input", 1000, false, false));
        modbus_.ScheduleRead(registers.back());
    }
    ASSERT_TRUE(PollUntil([&] {
        for (const ModbusRegister* r : registers)
            if (r->GetValue() != 100 + r->GetNumber()) return false;
        return true;
    }));
    // A batch holds at most thirty registers: the first thirty go in one, the other ten
    // after it. On a busy computer some of the first may be due again by then (their
    // answer came after their time) and go in the second batch as well, so only the first
    // batch and the limit are fixed.
    const std::vector<size_t> sizes = BatchSizes();
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 30u * 8 + 2);
    for (const size_t size : sizes) EXPECT_LE(size, 30u * 8 + 2);
}

} // namespace
