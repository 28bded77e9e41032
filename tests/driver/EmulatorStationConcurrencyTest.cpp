// The module emulator on a card of the in-memory wire, run by its station's two threads
// with a clock 50 times faster than real time, while the test's thread plays the computer
// on another card of the same wire (and reads the emulator's snapshot meanwhile), or holds
// the station's receive thread off as a busy computer would. Run under ThreadSanitizer
// with the other concurrency tests.

#include "driver/emulator/EmulatorStation.h"
#include "driver/src/CaptureRecords.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/MemoryWire.h"
#include "driver/src/ModuleFrames.h"
#include "driver/src/ModuleLinkState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const MacAddress PcMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
const MacAddress ModuleMac{{0x02, 0xC2, 0x4D, 0x0A, 0x00, 0x30}};
constexpr double TimeScale = 50.0;

class StationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pcPort_.AddAdapter({"pc0", "", PcMac, true}, wire_);
        modulePort_.AddAdapter({"mod0", "", ModuleMac, true}, wire_);
        std::string error;
        pc_ = pcPort_.OpenAdapter("pc0", error);
        module_ = modulePort_.OpenAdapter("mod0", error);
        ASSERT_TRUE(pc_ && module_) << error;
        pc_->SetReadTimeout(5);
        module_->SetReadTimeout(5);
        config_.mac = ModuleMac;
        emulator_ = std::make_unique<ModuleEmulator>(config_, clock_);
        station_ = std::make_unique<EmulatorStation>(*emulator_, *module_, clock_);
        station_->SetGate([this](EmulatorStation::Thread thread) {
            if (thread != EmulatorStation::Thread::Receive) return;
            std::unique_lock lock(gateMutex_);
            receiverWaits_ = holdReceiver_;
            gateChanged_.notify_all();
            gateChanged_.wait(lock, [this] { return !holdReceiver_; });
            receiverWaits_ = false;
        });
        ASSERT_TRUE(station_->Start(error)) << error;
    }

    void TearDown() override
    {
        HoldReceiver(false);
        if (station_) station_->Stop();
    }

    void HoldReceiver(bool on)
    {
        {
            std::lock_guard lock(gateMutex_);
            holdReceiver_ = on;
        }
        gateChanged_.notify_all();
    }
    // Waits (bounded) until the receive thread stands at its gate.
    bool ReceiverHeld()
    {
        std::unique_lock lock(gateMutex_);
        return gateChanged_.wait_for(lock, std::chrono::seconds(5), [this] { return receiverWaits_; });
    }

    // The next module frame of this code, taken into the computer's end (within 2 s).
    std::optional<ReceiveOutcome> Await(uint8_t code)
    {
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            emulator_->GetSnapshot(); // a reader on this thread while the station runs
            const int bytes = pc_->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
            CaptureRecord record;
            uint32_t position = 0;
            while (bytes > 0 && ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
                position = record.next;
                const ReceiveOutcome out = ReceiveModuleFrame(record.frame, record.capturedLength, ack_, report_, counters_);
                if (out.code == code) return out;
            }
        }
        return std::nullopt;
    }

    void SendFrame(const std::vector<CommandRecord>& records)
    {
        std::vector<uint8_t> frame(LinkHeaderBytes);
        for (const CommandRecord& r : records) frame.insert(frame.end(), r.bytes, r.bytes + r.Size());
        LinkHeader header;
        header.dest = ModuleMac;
        header.source = PcMac;
        header.len = static_cast<uint16_t>(frame.size() - LinkHeaderBytes);
        header.sn = ack_.NextSequence();
        header.an = ack_.AnToSend();
        header.ab = ack_.AbToSend();
        WriteLinkHeader(frame.data(), header);
        ASSERT_TRUE(pc_->Send(frame.data(), static_cast<uint32_t>(frame.size())));
    }

    std::shared_ptr<MemoryWire> wire_ = std::make_shared<MemoryWire>();
    MemoryPort pcPort_;
    MemoryPort modulePort_;
    std::unique_ptr<PacketAdapter> pc_;
    std::unique_ptr<PacketAdapter> module_;
    EmulatorConfig config_;
    ScaledClock clock_{TimeScale};
    std::unique_ptr<ModuleEmulator> emulator_;
    std::unique_ptr<EmulatorStation> station_;
    LinkAckState ack_;
    ModuleReport report_;
    LinkReceiveCounters counters_;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    bool holdReceiver_ = false;
    bool receiverWaits_ = false;
};

TEST_F(StationTest, TheModuleAnswersOnTheWireAndDrainsItsBufferInScaledTime)
{
    uint8_t rescom[LinkHeaderBytes];
    BuildControlFrame(rescom, BroadcastMac, PcMac, LinkLenRescom);
    ASSERT_TRUE(pc_->Send(rescom, sizeof rescom));
    ASSERT_TRUE(Await(ModuleCodeIdentification));
    ack_.Reset();

    // 100 entries (half a second of the module's time, 10 ms of ours), ten to a frame.
    for (int frame = 0; frame < 10; ++frame) {
        std::vector<CommandRecord> records(10);
        for (int i = 0; i < 10; ++i) {
            const int32_t value = 10 * (frame * 10 + i + 1);
            EncodePositions(records[i], static_cast<uint16_t>(frame * 10 + i + 1), &value, 1);
        }
        SendFrame(records);
        ASSERT_TRUE(Await(ModuleCodeStatus));
    }
    EXPECT_EQ(ack_.Unacknowledged(), 0);

    // Poll until the module has run them all.
    CommandRecord nop;
    EncodeNop(nop);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
        SendFrame({nop});
        ASSERT_TRUE(Await(ModuleCodeStatus));
    } while ((report_.bufGauge != 0 || report_.positions[0] != 1000) && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(report_.bufGauge, 0);
    EXPECT_EQ(report_.positions[0], 1000);
    EXPECT_EQ(report_.refNum, 100);
    EXPECT_EQ(station_->SendFailures(), 0u);
    EXPECT_FALSE(station_->ReceiveFailed());
}

// While its receive thread is held off the processor, the module's time stands still
// (from a little after the thread was due back at its card), whatever its cycle thread
// does; once the thread is back the time goes on from there.
TEST_F(StationTest, TheModulesTimeStandsStillWhileItsReceiveThreadIsHeldOff)
{
    const auto stall = std::chrono::milliseconds(100);
    HoldReceiver(true);
    ASSERT_TRUE(ReceiverHeld());
    const int64_t heldAt = clock_.NowUs();
    std::this_thread::sleep_for(stall);
    const int64_t ran = clock_.NowUs() - heldAt;
    const double stallUs = std::chrono::duration<double, std::micro>(stall).count() * TimeScale;
    EXPECT_LT(ran, stallUs / 2) << "module time that ran on while the receive thread was held off";
    EXPECT_TRUE(clock_.Held());
    HoldReceiver(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (clock_.Held() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(clock_.Held()) << "the clock goes on once the thread is back";
    EXPECT_GE(station_->HeldOffUs(), stallUs / 2);
    const int64_t resumed = clock_.NowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(clock_.NowUs(), resumed);
}

} // namespace
