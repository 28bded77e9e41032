// What the emulated module keeps and answers besides motion: configuration pairs and
// parameter words, the display text, Modbus batches on its built-in device (a Modbus TCP
// slave behind it: ModbusBusConcurrencyTest), the firmware update's verdict and the words
// of a handwheel module.

#include "EmulatorFixture.h"
#include "LinkBytes.h"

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
