// The packet port's two implementations and the capture records they deliver.

#include "driver/src/CaptureRecords.h"
#include "driver/src/MemoryWire.h"
#include "driver/src/RawSocketPort.h"

#include "platform/SecureEnvironment.h"

#include "ChildRun.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Checks the capture-record format first, then the in-memory port, then the raw-socket port, all
// through the same PacketPort and PacketAdapter calls. LinkFrame builds a frame with a one-byte
// tag, an adapter sends it, and ReceiveAll and Tags turn what another adapter delivers into a
// short list of tags to compare. Order, loss and duplication therefore show up directly in that
// list. The in-memory tests share one wire between three cards. The veth tests need real
// interfaces and skip themselves where no pair can be had.
const MacAddress PcMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
const MacAddress ModuleMac{{0x02, 0x00, 0x12, 0x34, 0x56, 0x78}};
const MacAddress OtherMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x09}};

// Bytes 0 to 5 hold the destination, 6 to 11 the source, 12 and 13 the EtherType, and byte 20 the
// tag, so length must be at least 21. The default of 24 is deliberately shorter than
// MinFrameBytes, which lets tests observe the padding.
std::vector<uint8_t> LinkFrame(const MacAddress& to, const MacAddress& from, uint8_t tag, size_t length = 24)
{
    std::vector<uint8_t> frame(length, 0);
    to.CopyTo(frame.data());
    from.CopyTo(frame.data() + 6);
    frame[12] = 0x15;
    frame[13] = 0xB3;
    frame[20] = tag;
    return frame;
}

// Every frame of one Receive, in order.
struct Received {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> wireLengths;
};

// Makes a single Receive call and copies the frames out, because the records point into a buffer
// that ends with this function. A time-out (0) and a closed adapter (-1) both give an empty
// result.
Received ReceiveAll(PacketAdapter& adapter)
{
    std::vector<uint8_t> buffer(ReceiveBufferBytes);
    Received received;
    const int bytes = adapter.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
    uint32_t position = 0;
    CaptureRecord record;
    // The test for bytes > 0 has to come before the cast: -1 would turn into 4294967295 delivered
    // bytes.
    while (bytes > 0 && ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
        received.frames.emplace_back(record.frame, record.frame + record.capturedLength);
        received.wireLengths.push_back(record.wireLength);
        position = record.next;
    }
    return received;
}

// A frame of 20 bytes or fewer has no tag byte and yields 0, so tests use tags from 1 upwards.
std::vector<uint8_t> Tags(const Received& received)
{
    std::vector<uint8_t> tags;
    for (const auto& frame : received.frames) tags.push_back(frame.size() > 20 ? frame[20] : 0);
    return tags;
}

TEST(CaptureRecordTest, RecordsWrittenBackToBackWalkInOrder)
{
    std::vector<uint8_t> buffer(256);
    const std::vector<uint8_t> first(13, 0xAA), second(60, 0xBB);
    uint32_t used = AppendCaptureRecord(buffer.data(), 256, 0, first.data(), 13, 13, 5);
    EXPECT_EQ(used, CaptureRecordSize(13));
    EXPECT_EQ(used % CaptureRecordAlignment, 0u);
    // Captured length 60 and wire length 70 differ, as for a frame cut off by the capture; the two
    // values must come back separately.
    used = AppendCaptureRecord(buffer.data(), 256, used, second.data(), 60, 70, 6);
    ASSERT_NE(used, 0u);
    // The frames alone would need 13 + 60 + 200 = 273 of the 256 bytes. The result is not stored
    // in used, since the 0 that reports failure would lose the end position the walk below needs.
    EXPECT_EQ(AppendCaptureRecord(buffer.data(), 256, used, second.data(), 200, 200, 7), 0u) << "does not fit";

    CaptureRecord record;
    ASSERT_TRUE(ReadCaptureRecord(buffer.data(), used, 0, record));
    EXPECT_EQ(record.capturedLength, 13u);
    EXPECT_EQ(record.timestampUs, 5);
    EXPECT_EQ(std::vector<uint8_t>(record.frame, record.frame + 13), first);
    ASSERT_TRUE(ReadCaptureRecord(buffer.data(), used, record.next, record));
    EXPECT_EQ(record.capturedLength, 60u);
    EXPECT_EQ(record.wireLength, 70u);
    EXPECT_EQ(record.frame[59], 0xBB);
    EXPECT_FALSE(ReadCaptureRecord(buffer.data(), used, record.next, record)) << "end of the delivered bytes";
}

// Headers and lengths that reach past what was delivered end the walk instead of being read.
TEST(CaptureRecordTest, WalkNeverReadsPastTheDeliveredBytes)
{
    // One forged record header: how many bytes count as delivered, and the two length fields the
    // reader must not believe.
    struct Case {
        const char* name;
        uint32_t delivered;
        uint32_t capturedLength;
        uint16_t headerLength;
    };
    // Each row breaks a different check. In the second, 20 + 100 = 120 exceeds the 40 delivered
    // bytes. In the third, 20 + 0xFFFFFFF0 wraps to 4 in 32 bits, so a plain sum would seem to fit
    // in 64.
    const Case cases[] = {
        {"header cut short", 10, 4, 20},
        {"frame reaches past the end", 40, 100, 20},
        {"captured length near 2^32", 64, 0xFFFFFFF0u, 20},
        {"header length shorter than the header", 64, 4, 2},
        {"header length past the end", 64, 4, 0xFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(64, 0);
        // The captured length lies at offset 8 and the header length at offset 16 of a record; a
        // change to the record layout must be followed here, or the cases no longer test what
        // their names say.
        std::memcpy(buffer.data() + 8, &c.capturedLength, 4);
        std::memcpy(buffer.data() + 16, &c.headerLength, 2);
        CaptureRecord record;
        EXPECT_FALSE(ReadCaptureRecord(buffer.data(), c.delivered, 0, record)) << c.name;
    }
    CaptureRecord record;
    std::vector<uint8_t> buffer(64, 0);
    // With unsigned arithmetic 64 - 70 becomes 4294967290, so the position has to be compared with
    // the end before any remaining length is computed.
    EXPECT_FALSE(ReadCaptureRecord(buffer.data(), 64, 70, record)) << "position past the end";
}

// One card on the PC's port and two on the module's port, all on one wire. The second module card
// shows what reaches a card that was not addressed.
class MemoryWireTest : public testing::Test {
protected:
    void SetUp() override
    {
        pc_.AddAdapter({"pc0", "first card", PcMac, true}, wire_);
        module_.AddAdapter({"mod0", "", ModuleMac, true}, wire_);
        module_.AddAdapter({"other0", "", OtherMac, true}, wire_);
        pcAdapter_ = Open(pc_, "pc0");
        moduleAdapter_ = Open(module_, "mod0");
        otherAdapter_ = Open(module_, "other0");
        // A short time-out keeps ReceiveAll from stalling in the tests that expect an empty queue.
        for (PacketAdapter* a : {pcAdapter_.get(), moduleAdapter_.get(), otherAdapter_.get()}) a->SetReadTimeout(1);
    }

    // Uses EXPECT because the ASSERT macros only work in functions returning void.
    static std::unique_ptr<PacketAdapter> Open(PacketPort& port, const std::string& name)
    {
        std::string error;
        auto adapter = port.OpenAdapter(name, error);
        EXPECT_NE(adapter, nullptr) << error;
        return adapter;
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on and fails at its own
    // comparisons.
    void SendToModule(uint8_t tag)
    {
        const auto frame = LinkFrame(ModuleMac, PcMac, tag);
        ASSERT_TRUE(pcAdapter_->Send(frame.data(), static_cast<uint32_t>(frame.size())));
    }

    std::shared_ptr<MemoryWire> wire_ = std::make_shared<MemoryWire>();
    MemoryPort pc_;
    MemoryPort module_;
    // Declared after the ports and the wire, so the adapters are destroyed before them.
    std::unique_ptr<PacketAdapter> pcAdapter_, moduleAdapter_, otherAdapter_;
};

TEST_F(MemoryWireTest, FramesReachTheAddressedCardAndEveryCardForBroadcasts)
{
    SendToModule(1);
    const auto broadcast = LinkFrame(BroadcastMac, PcMac, 2);
    ASSERT_TRUE(pcAdapter_->Send(broadcast.data(), static_cast<uint32_t>(broadcast.size())));

    const Received atModule = ReceiveAll(*moduleAdapter_);
    EXPECT_EQ(Tags(atModule), (std::vector<uint8_t>{1, 2}));
    ASSERT_EQ(atModule.frames.size(), 2u);
    EXPECT_EQ(atModule.frames[0].size(), MinFrameBytes) << "short frames are padded like on Ethernet";
    // other0 belongs to the same port as mod0, so this shows that addressing is decided per card
    // and not per port.
    EXPECT_EQ(Tags(ReceiveAll(*otherAdapter_)), (std::vector<uint8_t>{2})) << "only the broadcast";
    EXPECT_TRUE(ReceiveAll(*pcAdapter_).frames.empty()) << "a card never receives its own frames";
}

TEST_F(MemoryWireTest, FaultHookDropsDuplicatesAndReorders)
{
    // The tag selects the fault. Of tags 1 to 5, 2 is lost, 3 arrives twice, and 4 waits until 5
    // has passed it, which gives 1, 3, 3, 5, 4.
    wire_->SetFaultHook([](const uint8_t* frame, uint32_t) {
        switch (frame[20]) {
        case 2: return WireAction::Drop;
        case 3: return WireAction::Duplicate;
        case 4: return WireAction::HoldBack;
        default: return WireAction::Deliver;
        }
    });
    for (uint8_t tag = 1; tag <= 5; ++tag) SendToModule(tag);
    EXPECT_EQ(Tags(ReceiveAll(*moduleAdapter_)), (std::vector<uint8_t>{1, 3, 3, 5, 4}));
    const MemoryWire::Counters counters = wire_->GetCounters();
    // A dropped frame still counts as sent, and a duplicated one counts as sent once.
    EXPECT_EQ(counters.sent, 5u);
    EXPECT_EQ(counters.dropped, 1u);
    EXPECT_EQ(counters.duplicated, 1u);
    EXPECT_EQ(counters.heldBack, 1u);

    SendToModule(4);
    EXPECT_TRUE(ReceiveAll(*moduleAdapter_).frames.empty()) << "held back, and nothing came after it yet";
    wire_->ReleaseHeldFrames();
    EXPECT_EQ(Tags(ReceiveAll(*moduleAdapter_)), (std::vector<uint8_t>{4}));
}

TEST_F(MemoryWireTest, FullQueueDropsAndCountsAndABufferTooSmallKeepsTheRest)
{
    // The limit is charged with padded frames: three fit, and tags 4 and 5 are the ones dropped,
    // since a full queue refuses newcomers and keeps what it holds.
    moduleAdapter_->SetKernelBuffer(3 * MinFrameBytes);
    for (uint8_t tag = 1; tag <= 5; ++tag) SendToModule(tag);
    EXPECT_EQ(wire_->GetCounters().overflowed, 2u);

    // Room for exactly two records. Receive must fill it to the last byte, alignment included, and
    // leave the third frame queued instead of cutting or losing it.
    std::vector<uint8_t> small(CaptureRecordSize(MinFrameBytes) * 2);
    EXPECT_EQ(moduleAdapter_->Receive(small.data(), static_cast<uint32_t>(small.size())),
              static_cast<int>(small.size()));
    EXPECT_EQ(Tags(ReceiveAll(*moduleAdapter_)), (std::vector<uint8_t>{3})) << "the third waited";
}

TEST_F(MemoryWireTest, ReceiveTimesOutAndCloseWakesAWaitingReceiver)
{
    std::vector<uint8_t> buffer(1024);
    EXPECT_EQ(moduleAdapter_->Receive(buffer.data(), 1024), 0) << "time-out with nothing";

    // Long enough that only Close can end the wait in reasonable time.
    moduleAdapter_->SetReadTimeout(60000);
    int result = 0;
    std::thread receiver([&] { result = moduleAdapter_->Receive(buffer.data(), 1024); });
    // Close may run before or after the thread enters Receive. Both orders must give -1, as the
    // last check of this test confirms for a Receive that starts after Close. The result is read
    // only after join, so the threads do not race on it.
    moduleAdapter_->Close();
    receiver.join();
    EXPECT_EQ(result, -1);
    const auto frame = LinkFrame(PcMac, ModuleMac, 1);
    EXPECT_FALSE(moduleAdapter_->Send(frame.data(), static_cast<uint32_t>(frame.size())));
    EXPECT_EQ(moduleAdapter_->Receive(buffer.data(), 1024), -1);
}

TEST_F(MemoryWireTest, SendRefusesFramesWithoutPayloadOrTooLong)
{
    // One byte over the limit, so that the longest length passed below is still backed by memory.
    std::vector<uint8_t> frame(MaxFrameBytes + 1, 0);
    // 14 bytes are just the Ethernet header: two addresses of 6 bytes and the 2-byte EtherType.
    EXPECT_FALSE(pcAdapter_->Send(frame.data(), 14));
    EXPECT_FALSE(pcAdapter_->Send(frame.data(), MaxFrameBytes + 1));
    EXPECT_EQ(wire_->GetCounters().sent, 0u);
}

TEST(MemoryPortTest, ListsCardsInOrderAndRefusesWhatCannotBeOpened)
{
    auto wire = std::make_shared<MemoryWire>();
    MemoryPort port;
    port.AddAdapter({"lo", "", {}, false}, wire);
    port.AddAdapter({"eth0", "wired", PcMac, true}, wire);
    port.AddAdapter({"eth1", "", OtherMac, true}, wire);
    // Refusing to open a card does not hide it: eth1 is still among the three listed.
    port.RefuseOpen("eth1");

    std::vector<AdapterEntry> adapters;
    std::string error;
    ASSERT_TRUE(port.ListAdapters(adapters, error));
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[1].name, "eth0");
    EXPECT_EQ(adapters[1].description, "wired");
    // Three different refusals: lo has no known Ethernet address, eth1 was set to refuse, and eth9
    // does not exist.
    EXPECT_EQ(port.OpenAdapter("lo", error), nullptr);
    EXPECT_EQ(port.OpenAdapter("eth1", error), nullptr);
    EXPECT_EQ(port.OpenAdapter("eth9", error), nullptr);
    auto adapter = port.OpenAdapter("eth0", error);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->Mac(), PcMac);

    port.FailList(true);
    EXPECT_FALSE(port.ListAdapters(adapters, error));
    EXPECT_FALSE(error.empty());
}

// An implementation built against another version of the door is refused when it opens.
TEST(PacketPortTest, OpeningChecksTheVersionWord)
{
    // Despite its name it reports a version one above the expected. The flag records whether the
    // base class's OpenAdapter got as far as calling the override, which it must not on a
    // mismatch.
    class OldPort : public PacketPort {
    public:
        OldPort() : PacketPort(PacketPortVersion + 1) {}
        bool ListAdapters(std::vector<AdapterEntry>&, std::string&) override { return true; }
        bool opened = false;

    protected:
        std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string&, std::string&) override
        {
            opened = true;
            return nullptr;
        }
    };
    OldPort port;
    std::string error;
    EXPECT_EQ(port.OpenAdapter("eth0", error), nullptr);
    EXPECT_FALSE(port.opened);
    EXPECT_NE(error.find("version"), std::string::npos) << error;
}

TEST(RawSocketPortTest, ListsTheLoopbackWithoutEthernetAddressAndChecksAccess)
{
    RawSocketPort port;
    std::vector<AdapterEntry> adapters;
    std::string error;
    ASSERT_TRUE(port.ListAdapters(adapters, error)) << error;
    bool sawLoopback = false;
    for (const AdapterEntry& adapter : adapters) {
        if (adapter.name != "lo") continue;
        sawLoopback = true;
        EXPECT_FALSE(adapter.macKnown);
    }
    EXPECT_TRUE(sawLoopback);
    EXPECT_EQ(port.OpenAdapter("no-such-card", error), nullptr);

    std::string advice;
    const bool access = RawSocketPort::CheckAccess(advice);
    // Only root is required to have access. Another user may or may not have it, so for them just
    // the advice on refusal is checked.
    if (geteuid() == 0) {
        EXPECT_TRUE(access) << advice;
    }
    if (!access) {
        EXPECT_NE(advice.find("CAP_NET_RAW"), std::string::npos) << advice;
    }
}

// Real raw Ethernet between the two ends of a veth pair: only the link's EtherType
// arrives, and a card does not see what it sent itself.
TEST(RawSocketPortTest, CarriesLinkFramesOverAVethPair)
{
    // Declared before the adapters so that the interfaces outlive the sockets bound to them.
    VethPair veth("pp");
    if (!veth.Available()) GTEST_SKIP() << veth.SkipReason();
    RawSocketPort port;
    std::string error;
    auto first = port.OpenAdapter(veth.First(), error);
    ASSERT_NE(first, nullptr) << error;
    auto second = port.OpenAdapter(veth.Second(), error);
    ASSERT_NE(second, nullptr) << error;
    first->SetReadTimeout(200);
    second->SetReadTimeout(200);

    auto frame = LinkFrame(second->Mac(), first->Mac(), 7);
    auto foreign = LinkFrame(second->Mac(), first->Mac(), 8);
    foreign[12] = 0x08; // IPv4
    foreign[13] = 0x00;
    // The foreign frame goes first: once tag 7 has arrived, tag 8 would have been there too, had
    // it not been filtered.
    ASSERT_TRUE(first->Send(foreign.data(), static_cast<uint32_t>(foreign.size())));
    ASSERT_TRUE(first->Send(frame.data(), static_cast<uint32_t>(frame.size())));

    Received received;
    // A single Receive may time out before the frame is through, so up to ten are tried, ending
    // with the first that delivers something.
    for (int attempt = 0; attempt < 10 && received.frames.empty(); ++attempt) received = ReceiveAll(*second);
    ASSERT_EQ(Tags(received), (std::vector<uint8_t>{7}));
    // Only 24 bytes were handed to Send, so the frame was padded on its way.
    EXPECT_EQ(received.wireLengths[0], MinFrameBytes);
    EXPECT_EQ(MacAddress::FromBytes(received.frames[0].data() + 6), first->Mac());
    EXPECT_TRUE(ReceiveAll(*first).frames.empty()) << "own frame skipped";

    second->SetReadTimeout(60000);
    int result = 0;
    std::vector<uint8_t> buffer(ReceiveBufferBytes);
    std::thread receiver([&] { result = second->Receive(buffer.data(), ReceiveBufferBytes); });
    second->Close();
    receiver.join();
    EXPECT_EQ(result, -1);
}

// Sockets opened in advance carry the link after the process has given up the right to open
// raw sockets: binding and using one needs no right, and the port opens no socket of its
// own any more. A port that opened none in advance then cannot open a card.
TEST(RawSocketPortTest, SocketsOpenedInAdvanceCarryTheLinkOnceTheRightIsGivenUp)
{
    VethPair veth("pr");
    if (!veth.Available()) GTEST_SKIP() << veth.SkipReason();
    // In a process of its own: the right given up is the process's.
    const ChildRunResult run = RunInChild(
        [&] {
            // The number of the failing step becomes the child's exit code, which is how the
            // parent learns of it; 0 is kept for success.
            const auto fail = [](int step, const std::string& why) {
                std::fprintf(stderr, "step %d: %s\n", step, why.c_str());
                return step;
            };
            RawSocketPort port;
            std::string error;
            // Must come before the capability is dropped, since afterwards no raw socket can be
            // opened.
            if (!port.OpenSocketsInAdvance(error)) return fail(1, error);
            if (!DropCapability(CAP_NET_RAW, error)) return fail(2, error);
            // Proves that the right is really gone; otherwise the later steps would pass without
            // the sockets opened in advance.
            const int fresh = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
            if (fresh >= 0 || errno != EPERM) return fail(3, "a raw socket could still be opened");
            // Access must still be reported although a new raw socket has just been refused.
            if (!RawSocketPort::CheckAccess(error)) return fail(4, "the cards are reachable, yet: " + error);
            auto first = port.OpenAdapter(veth.First(), error);
            if (!first) return fail(5, error);
            auto second = port.OpenAdapter(veth.Second(), error);
            if (!second) return fail(6, error);
            first->SetReadTimeout(200);
            second->SetReadTimeout(200);
            const auto frame = LinkFrame(second->Mac(), first->Mac(), 7);
            if (!first->Send(frame.data(), static_cast<uint32_t>(frame.size()))) return fail(7, "not sent");
            Received received;
            for (int attempt = 0; attempt < 10 && received.frames.empty(); ++attempt) received = ReceiveAll(*second);
            if (Tags(received) != std::vector<uint8_t>{7}) return fail(8, "the frame did not arrive");
            RawSocketPort without;
            // OpenAdapter runs first and fills error, which the second condition then searches; an
            // open that succeeds fails the step straight away.
            if (without.OpenAdapter(veth.First(), error) || error.find("CAP_NET_RAW") == std::string::npos)
                return fail(9, "a port without sockets opened in advance: " + error);
            return 0;
        },
        std::chrono::seconds(60));
    // Checked first, because an exit code means nothing for a child that did not finish.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << "the step that failed (its reason is on standard error)";
}

} // namespace
