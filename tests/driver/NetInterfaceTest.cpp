// The driver's adapters: which cards are opened, the receive walk over capture records,
// suspending and resuming the receive thread, and the dispatch of frames to modules.

#include "TransportHarness.h"

#include "driver/src/CaptureRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace {

// Runs the receive side of NetInterface on scripted cards. The fixture opens one card and starts
// its read thread. A test builds frames, packs them into a capture buffer and queues it; the read
// thread fetches it through Receive, and the frames that pass the walk reach the recording owner
// as one tag byte each. The card and the owner each have their own mutex, because test thread and
// read thread meet there. The last test sends through a whole transport instead.
const MacAddress CardMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};

// A card whose receive results the test scripts: each queued buffer is one Receive result
// (-1 for a failure); with nothing queued Receive waits a little and returns 0.
class ScriptedAdapter : public PacketAdapter {
public:
    ScriptedAdapter(const std::string& name, const MacAddress& mac) : PacketAdapter(name, mac) {}
    void SetKernelBuffer(uint32_t) override {}
    void SetReadTimeout(int) override {}
    int Receive(uint8_t* buffer, uint32_t capacity) override
    {
        std::unique_lock lock(mutex_);
        // The short wait gives the read thread control back about every 2 ms even when nothing is
        // queued, so it can notice a suspend or stop request.
        cv_.wait_for(lock, std::chrono::milliseconds(2), [&] { return closed_ || !results_.empty(); });
        // Checked before the queue, so buffers still waiting when the card is closed are not
        // handed out.
        if (closed_) return -1;
        if (results_.empty()) return 0;
        // An empty result stands for a failed receive.
        if (!results_.front()) {
            // The failure is taken off the queue, so it is reported once and a further call would
            // carry on with the next result.
            results_.pop_front();
            return -1;
        }
        const std::vector<uint8_t> result = std::move(*results_.front());
        results_.pop_front();
        const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(result.size()));
        std::memcpy(buffer, result.data(), n);
        return static_cast<int>(n);
    }
    bool Send(const uint8_t*, uint32_t) override { return true; }
    void Wake() override { cv_.notify_all(); }
    void Close() override
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        cv_.notify_all();
    }
    // nullopt queues one failed receive. An empty vector is something else: Receive returns 0 for
    // it, as after a timeout.
    void Deliver(std::optional<std::vector<uint8_t>> result)
    {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::optional<std::vector<uint8_t>>> results_;
    bool closed_ = false;
};

class ScriptedPort : public PacketPort {
public:
    ScriptedPort() : PacketPort(PacketPortVersion) {}
    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string&) override
    {
        adapters = entries;
        return true;
    }
    std::vector<AdapterEntry> entries;
    std::vector<std::string> refused;
    // Not owning: valid only while whoever received the adapter from OpenCheckedAdapter keeps it.
    ScriptedAdapter* last = nullptr;

protected:
    std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) override
    {
        if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
            error = "refused";
            return nullptr;
        }
        for (const AdapterEntry& entry : entries) {
            if (entry.name != name) continue;
            auto adapter = std::make_unique<ScriptedAdapter>(name, entry.mac);
            last = adapter.get();
            return adapter;
        }
        return nullptr;
    }
};

// Counts the frames dispatched to it, by the first payload byte.
class RecordingOwner : public AdapterOwner {
public:
    // With no module known and a scan reported as running, the link frames these tests deliver end
    // up in HandleIdentification, where they are recorded.
    std::shared_ptr<NetworkBuffer> FindModuleShared(ModuleId) override { return nullptr; }
    bool IsScanRunning() const override { return true; }
    void HandleIdentification(NetInterface&, const uint8_t* frame, uint32_t length) override
    {
        std::lock_guard lock(mutex_);
        tags_.push_back(length > LinkHeaderBytes ? frame[LinkHeaderBytes] : 0);
        cv_.notify_all();
    }

    std::vector<uint8_t> Tags()
    {
        std::lock_guard lock(mutex_);
        return tags_;
    }
    // Gives up after five seconds and returns what has arrived, so a missing frame fails the
    // comparison instead of hanging the test.
    std::vector<uint8_t> WaitForTags(size_t count)
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return tags_.size() >= count; });
        return tags_;
    }

private:
    std::vector<uint8_t> tags_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

// Builds a frame of the 60-byte Ethernet minimum addressed to the card. The tag sits at offset 20,
// the first byte after the link header, which is where the recording owner reads it.
std::vector<uint8_t> Frame(uint8_t tag, const MacAddress& source, uint8_t typeHigh = 0x15, uint8_t typeLow = 0xB3)
{
    std::vector<uint8_t> frame(60, 0);
    CardMac.CopyTo(frame.data());
    source.CopyTo(frame.data() + 6);
    frame[12] = typeHigh;
    frame[13] = typeLow;
    frame[20] = tag;
    return frame;
}

std::vector<uint8_t> Records(const std::vector<std::vector<uint8_t>>& frames, uint32_t capturedOverride = 0)
{
    std::vector<uint8_t> buffer(4096);
    uint32_t used = 0;
    for (const auto& frame : frames) {
        // The override applies to the first frame only, recognised by its address, which works
        // because the loop takes references. With 12, that record holds 12 bytes, too few for the
        // 20-byte link header.
        const uint32_t captured = capturedOverride != 0 && &frame == &frames.front()
                                      ? capturedOverride
                                      : static_cast<uint32_t>(frame.size());
        used = AppendCaptureRecord(buffer.data(), 4096, used, frame.data(), captured, captured, 0);
    }
    // Cut to the bytes used, so that Receive reports the length of the records and not the empty
    // rest of the buffer.
    buffer.resize(used);
    return buffer;
}

const MacAddress ModuleMacA{{0x02, 0x00, 0x4D, 0x00, 0x00, 0x07}};

class NetInterfaceTest : public testing::Test {
protected:
    NetInterfaceTest()
    {
        port_.entries = {{"eth0", "", CardMac, true}};
        AdapterList list(port_);
        EXPECT_TRUE(list.OpenNextAdapter(adapter_));
        EXPECT_TRUE(adapter_.StartReadThread());
        adapter_.StartListening(); // as a scan does
    }

    // Declared before adapter_, as are the statistics and the owner, so all three outlive the
    // NetInterface that works with them.
    ScriptedPort port_;
    StatisticsBlock statistics_;
    RecordingOwner owner_;
    NetInterface adapter_{owner_, statistics_.Statistics()};
};

TEST(AdapterListTest, OpensOnlyUsableCardsAndGoesOnAfterAFailure)
{
    ScriptedPort port;
    // Only eth1 may come out: lo and tun0 have a false last field, wlan0 and any are passed over
    // although theirs is true, and eth0 is refused on opening.
    port.entries = {{"lo", "", {}, false},
                    {"wlan0", "wireless", ModuleMacA, true},
                    {"any", "", ModuleMacA, true},
                    {"tun0", "", {}, false},
                    {"eth0", "", ModuleMacA, true},
                    {"eth1", "second card", CardMac, true}};
    port.refused = {"eth0"};
    AdapterList list(port);
    InterfaceInfo info;
    ASSERT_TRUE(list.OpenNextAdapter(info));
    EXPECT_EQ(info.Name(), "eth1");
    EXPECT_EQ(info.Description(), "second card");
    EXPECT_EQ(info.Mac(), CardMac);
    InterfaceInfo none;
    EXPECT_FALSE(list.OpenNextAdapter(none));
    EXPECT_EQ(none.TransmitFrame(Frame(1, CardMac).data(), 60), -1) << "no card: -1";
}

// The walk skips what is no link frame of another station and goes on with the next record.
TEST_F(NetInterfaceTest, TheWalkHandsOutOnlyLinkFramesOfOtherStations)
{
    port_.last->Deliver(Records({Frame(1, ModuleMacA),                   // captured 12 bytes
                                 Frame(2, ModuleMacA, 0x08, 0x00),        // IPv4
                                 Frame(3, CardMac),                       // looped back
                                 Frame(4, ModuleMacA)},
                                12));
    // Records are walked in order, so once tag 4 is in, any of the three before it would already
    // stand in the list.
    EXPECT_EQ(owner_.WaitForTags(1), std::vector<uint8_t>{4});
}

// A record whose lengths reach past the delivered bytes ends that buffer's walk; the next
// buffer is walked normally.
TEST_F(NetInterfaceTest, ADamagedRecordEndsTheWalkOfItsBufferOnly)
{
    std::vector<uint8_t> damaged = Records({Frame(1, ModuleMacA), Frame(2, ModuleMacA)});
    // Written over the length field 8 bytes into the second record, it claims far more than the
    // buffer holds.
    const uint32_t huge = 0xFFFFFF00u;
    std::memcpy(damaged.data() + CaptureRecordSize(60) + 8, &huge, 4); // second record's length
    port_.last->Deliver(damaged);
    port_.last->Deliver(Records({Frame(3, ModuleMacA)}));
    EXPECT_EQ(owner_.WaitForTags(2), (std::vector<uint8_t>{1, 3}));
}

TEST_F(NetInterfaceTest, ASuspendedThreadDispatchesNothingUntilListenedToAgain)
{
    adapter_.StopListening();
    EXPECT_EQ(adapter_.ListenCount(), 0);
    const auto suspended = [&] {
        return statistics_.Statistics().Get(StatCounter::ReceiveMarker) == static_cast<uint32_t>(ReceiveAt::Suspended);
    };
    // StopListening may find the thread in the middle of a receive, so the test waits up to about
    // two seconds for the marker; a buffer delivered earlier could still be dispatched.
    for (int i = 0; i < 2000 && !suspended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(suspended());
    port_.last->Deliver(Records({Frame(5, ModuleMacA)}));
    // Ten times the card's 2 ms wait, enough for a thread that was still reading to pick the
    // buffer up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(owner_.Tags().empty());
    adapter_.StartListening();
    // Nothing is delivered again: the buffer stayed queued in the card during the suspension.
    EXPECT_EQ(owner_.WaitForTags(1), std::vector<uint8_t>{5});
}

TEST_F(NetInterfaceTest, AFailingReceiveEndsTheThread)
{
    port_.last->Deliver(std::nullopt);
    const auto ended = [&] {
        return statistics_.Statistics().Get(StatCounter::ReceiveMarker) == static_cast<uint32_t>(ReceiveAt::ThreadEnded);
    };
    for (int i = 0; i < 2000 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ended());
}

// A module's frames reach its transport; the owner's reference keeps the module alive.
TEST(NetInterfaceDispatchTest, FramesReachTheirModulesTransport)
{
    TransportHarness harness;
    harness.Connect();
    ScriptedModule module(harness.Wire());
    CommandRecord nop;
    EncodeNop(nop);
    ASSERT_TRUE(harness.Module().SendImmediate(nop));
    // The frame must be out before it is acknowledged: an acknowledgement ahead of what was sent
    // is ignored together with its status data.
    ASSERT_TRUE(module.NextFrame().has_value());
    // Acknowledges frame 1 and carries the gauge of 12 in the same frame, so both the emptied
    // window and the fill level show that it arrived.
    module.Acknowledge(1, 0xFF, ModuleStatusData{.bufGauge = 12});
    ASSERT_TRUE(harness.WaitFor([&] { return harness.Module().GetWindowView().usedFrames == 0; }));
    int32_t fill = 0;
    harness.Module().GetStatus(&fill, nullptr);
    EXPECT_EQ(fill, 12);
    EXPECT_GE(harness.Statistics().Get(StatCounter::FramesDispatched), 1u);
}

} // namespace
