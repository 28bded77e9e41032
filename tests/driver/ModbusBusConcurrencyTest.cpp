// Modbus requests forwarded by the emulated module to a Modbus TCP slave: the bus's own
// thread talks to the slave (libmodbus's server on the loopback interface, on a thread of
// the test) while the module's cycle collects the answer. Run under ThreadSanitizer with
// the other concurrency tests.

#include "EmulatorFixture.h"
#include "LinkBytes.h"
#include "ModbusTcpSlave.h"

#include <chrono>
#include <thread>

namespace {

using ModbusForwarding = EmulatorFixture;

TEST_F(ModbusForwarding, RequestsAreForwardedToAModbusTcpSlave)
{
    ModbusTcpSlave slave;
    ASSERT_GT(slave.Port(), 0);
    slave.Registers()[5] = 0x0102;
    slave.Registers()[6] = 0x0304;
    config_.modbusTcp = ModbusTcpTarget{"127.0.0.1", slave.Port(), 1000};
    Make();
    Rescom();
    const std::vector<uint8_t> batch = HexBytes("06 07 01 03 00 05 00 02 00 "                // read two registers
                                                "0B 06 01 10 00 07 00 02 04 00 01 AB CD " // write two
                                                "06 05 01 04 00 00 00 01 "               // input registers: none
                                                "00 00");
    CommandRecord request;
    ASSERT_TRUE(EncodeModbusRequest(request, batch.data(), batch.size()));
    Send({request});
    // The slave answers on the bus's own thread; the module sends the reply in a cycle.
    for (int i = 0; i < 400 && report_.modbusLength == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        RunCycles(1);
        Absorb();
    }
    ASSERT_EQ(report_.modbusLength, batch.size());
    EXPECT_EQ(HexText(report_.modbusReply, report_.modbusLength),
              "00 07 01 03 04 01 02 03 04 "
              "00 06 01 10 00 07 00 02 04 00 01 AB CD "
              "00 03 01 84 02 00 00 01 " // the slave's exception answer
              "00 00");
    EXPECT_EQ(slave.Registers()[7], 0x0001);
    EXPECT_EQ(slave.Registers()[8], 0xABCD);
}

TEST(ModbusForwardingBus, ASlaveThatIsNotThereGivesTheNoAnswerStatus)
{
    // A port nobody listens on: the connection is refused at once.
    int port = 0;
    {
        ModbusTcpSlave gone;
        port = gone.Port();
    }
    ModbusBus bus(ModbusTcpTarget{"127.0.0.1", port, 100});
    const std::vector<uint8_t> batch = HexBytes("06 05 01 03 00 00 00 01 00 00");
    bus.Submit(batch.data(), batch.size());
    std::vector<uint8_t> reply;
    for (int i = 0; i < 400 && !bus.TakeReply(reply); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], ModbusStatusNoAnswer);
    EXPECT_EQ(reply[1], 0);
}

} // namespace
