// What the emulated module keeps and answers besides motion: configuration pairs and
// parameter words, the display text, Modbus batches (its built-in device and a Modbus TCP
// slave behind it), the firmware update's verdict and the words of a handwheel module.

#include "EmulatorFixture.h"
#include "LinkBytes.h"

#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using DevicesTest = EmulatorFixture;

TEST_F(DevicesTest, ConfigurationPairsAndParameterWordsAreStoredAndReadBack)
{
    Rescom();
    CommandRecord pwmPin;
    EncodeConfigPair(pwmPin, 0x2A, 17);
    CommandRecord period;
    EncodeConfigPair(period, 43, 200);
    const uint32_t words[3] = {0x3F, 0x05, 0xFFFFFFFF};
    CommandRecord set;
    EncodeSetParameterWords(set, 2, words, 3);
    Send({pwmPin, period, set});
    EXPECT_EQ(emulator_->ConfigRegister(0x2A), 17);
    EXPECT_EQ(emulator_->ConfigRegister(43), 200);

    // Read in the frame that acknowledges the command: a code-23 report with the words.
    CommandRecord read;
    EncodeReadParameterWords(read, 3, 3);
    const std::vector<ReceiveOutcome> out = Send({read});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, ModuleCodeParameterReply);
    EXPECT_TRUE(out[0].ack.allAcknowledged);
    EXPECT_EQ(report_.parameterWords[0], 0x05);
    EXPECT_EQ(report_.parameterWords[1], -1);
    EXPECT_EQ(report_.parameterWords[2], 0); // never written

    CommandRecord text;
    const std::vector<uint8_t> message = HexBytes("FF 02 00 8E 99 9A");
    EncodeDisplayText(text, 0x0003, message.data(), message.size());
    CommandRecord spindle;
    EncodeSpindleOverride(spindle, 1536);
    CommandRecord c21;
    EncodeCommand21(c21, 1, 2, 3);
    Send({text, spindle, c21});
    const ModuleEmulator::Snapshot s = emulator_->GetSnapshot();
    EXPECT_EQ(s.displaySelector, 3);
    EXPECT_EQ(HexText(reinterpret_cast<const uint8_t*>(s.displayText.data()), s.displayText.size()),
              "FF 02 00 8E 99 9A");
    EXPECT_EQ(s.spindleOverride, 1536);
    EXPECT_EQ(s.command21[2], 3);
}

// A batch of a write and a read: the reply comes in a code-29 frame, the status carries
// flag 0x10 until command 29 acknowledges it.
TEST_F(DevicesTest, ModbusBatchesAreAnsweredInPlaceByTheBuiltInDevice)
{
    Rescom();
    const std::vector<uint8_t> batch = HexBytes("09 06 01 10 00 20 00 01 02 AB CD " // write 0x0020 = 0xABCD
                                                "06 05 01 03 00 20 00 01 "          // read it back
                                                "06 05 01 2B 00 00 00 00 "          // an unknown function
                                                "00 00");
    CommandRecord request;
    ASSERT_TRUE(EncodeModbusRequest(request, batch.data(), batch.size()));
    Send({request});
    EXPECT_EQ(report_.modbusLength, 0);
    RunCycles(1);
    const std::vector<ReceiveOutcome> out = Absorb();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, ModuleCodeModbusReply);
    ASSERT_EQ(report_.modbusLength, batch.size());
    EXPECT_EQ(HexText(report_.modbusReply, report_.modbusLength),
              "00 06 01 10 00 20 00 01 02 AB CD " // answer in place, the rest of the slot as it was
              "00 05 01 03 02 AB CD 01 "
              "00 03 01 AB 01 00 00 00 "
              "00 00");
    EXPECT_EQ(emulator_->Modbus().Register(1, 0x20), 0xABCD);

    Poll();
    EXPECT_TRUE(report_.flags & ModuleFlagModbusReply);
    CommandRecord ackFlag;
    EncodeModbusAck(ackFlag);
    Send({ackFlag});
    EXPECT_FALSE(report_.flags & ModuleFlagModbusReply);
}

TEST_F(DevicesTest, AModbusBatchThatRunsPastItsEndIsAnsweredAsFarAsItGoes)
{
    ModbusBus bus(std::nullopt);
    bus.SetRegister(7, 1, 0x1234);
    // A good read, then an entry that announces 9 request bytes of which 3 are present.
    const std::vector<uint8_t> batch = HexBytes("06 05 07 03 00 01 00 01 09 06 07 10 00");
    bus.Submit(batch.data(), batch.size());
    std::vector<uint8_t> reply;
    ASSERT_TRUE(bus.TakeReply(reply));
    EXPECT_EQ(HexText(reply), "00 05 07 03 02 12 34 01 03 00 07 10 00");
}

// A Modbus TCP slave (libmodbus's own server) on the loopback interface.
class ModbusTcpSlave {
public:
    ModbusTcpSlave()
    {
        context_ = modbus_new_tcp("127.0.0.1", 0);
        mapping_ = modbus_mapping_new(0, 0, 100, 0);
        listener_ = modbus_tcp_listen(context_, 1);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (listener_ >= 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        modbus_set_indication_timeout(context_, 0, 50000);
        thread_ = std::thread([this] { Serve(); });
    }

    ~ModbusTcpSlave()
    {
        stop_ = true;
        thread_.join();
        if (listener_ >= 0) close(listener_);
        modbus_close(context_);
        modbus_mapping_free(mapping_);
        modbus_free(context_);
    }

    int Port() const { return port_; }
    uint16_t* Registers() { return mapping_->tab_registers; }

private:
    void Serve()
    {
        pollfd wait{listener_, POLLIN, 0};
        while (!stop_ && poll(&wait, 1, 20) <= 0) {
        }
        if (stop_ || modbus_tcp_accept(context_, &listener_) < 0) return;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop_) {
            const int received = modbus_receive(context_, query);
            if (received > 0) modbus_reply(context_, query, received, mapping_);
            else if (received < 0 && errno != ETIMEDOUT) break;
        }
    }

    modbus_t* context_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(DevicesTest, ModbusRequestsAreForwardedToAModbusTcpSlave)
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

TEST_F(DevicesTest, AModbusSlaveThatIsNotThereGivesTheNoAnswerStatus)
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

// The update dialog's image of 32800 bytes in blocks of 224: gauge 4095 and the address of
// the last block above 32575 report it accepted; an incomplete image does not.
TEST_F(DevicesTest, FirmwareUpdateReportsTheAcceptedImage)
{
    Rescom();
    const std::vector<uint8_t> key(FirmwareKeyBytes, 0x5A);
    CommandRecord start;
    EncodeFirmwareKey(start, key.data());
    Send({start});
    const std::vector<uint8_t> block(FirmwareMaxBlock, 0x11);
    const auto sendBlocks = [&](uint32_t from, uint32_t to) {
        for (uint32_t address = from; address < to; address += FirmwareMaxBlock) {
            const size_t length = std::min<size_t>(FirmwareMaxBlock, ModuleEmulator::FirmwareImageBytes - address);
            CommandRecord data;
            ASSERT_TRUE(EncodeFirmwareData(data, address, block.data(), length));
            const std::vector<ReceiveOutcome> out = Send({data});
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].code, ModuleCodeUpdate);
        }
    };
    sendBlocks(0, 224 * 100);
    sendBlocks(224 * 101, ModuleEmulator::FirmwareImageBytes); // block 100 missing
    EXPECT_LT(report_.bufGauge, ModuleEmulator::FirmwareAcceptedGauge);
    EXPECT_GT(report_.refNum, 32575);
    sendBlocks(224 * 100, 224 * 101);
    Send({Nop()});
    EXPECT_GE(report_.bufGauge, ModuleEmulator::FirmwareAcceptedGauge);
    EXPECT_GT(report_.refNum, 32575);
    EXPECT_TRUE(emulator_->GetSnapshot().firmwareAccepted);
}

TEST_F(DevicesTest, AHandwheelModuleReportsCountAndTimes)
{
    config_.kind = EmulatedKind::Zemt3;
    Make();
    Rescom();
    clock_.Advance(1000000);
    emulator_->TurnHandwheel(5);
    clock_.Advance(20000);
    emulator_->TurnHandwheel(-2);
    clock_.Advance(30000);
    Poll();
    EXPECT_EQ(report_.positions[0], 3);
    EXPECT_EQ(report_.positions[1], 10200000); // last change, 100 ns ticks
    EXPECT_EQ(report_.positions[2], 10500000); // this sample
}

} // namespace
