// The emulator program on a real (virtual) wire: corva-emulator runs in a network
// namespace of its own on one end of a veth pair; the test stands on the other end as the
// computer, with a raw socket of the packet port and a capture socket that records every
// frame on that end. The module must answer a broadcast RESCOM with its identification
// and a numbered NOP with a status report, and the capture must show the frames of both
// sides with the link's EtherType 0x15B3. Needs root (CI runs as root); skipped, with the
// reason, without it. The namespace, the veth pair and the process are removed at the end.

#include "../VethPair.h"
#include "EmulatorProcess.h"

#include "driver/src/CaptureRecords.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/ModuleFrames.h"
#include "driver/src/ModuleLinkState.h"
#include "driver/src/RawSocketPort.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

const MacAddress ModuleMac{{0x02, 0xC2, 0x4D, 0x0A, 0x00, 0x20}};
constexpr auto AnswerLimit = std::chrono::seconds(5);

// Every frame on an interface, whatever its type and direction.
class Capture {
public:
    explicit Capture(const std::string& interfaceName)
    {
        fd_ = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(if_nametoindex(interfaceName.c_str()));
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Capture()
    {
        if (fd_ >= 0) close(fd_);
    }

    bool Open() const { return fd_ >= 0; }

    // The frames captured so far.
    std::vector<std::vector<uint8_t>> Drain()
    {
        std::vector<std::vector<uint8_t>> frames;
        uint8_t buffer[2048];
        pollfd wait{fd_, POLLIN, 0};
        while (poll(&wait, 1, 0) > 0) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            frames.emplace_back(buffer, buffer + n);
        }
        return frames;
    }

private:
    int fd_ = -1;
};

// Waits (within the limit) for a module frame that `accept` takes.
template <typename Accept>
std::optional<std::vector<uint8_t>> WaitForFrame(PacketAdapter& adapter, Accept accept,
                                                 const std::function<void()>& resend)
{
    std::vector<uint8_t> buffer(ReceiveBufferBytes);
    const auto deadline = std::chrono::steady_clock::now() + AnswerLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        resend();
        const int bytes = adapter.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (bytes < 0) return std::nullopt;
        CaptureRecord record;
        uint32_t position = 0;
        while (ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
            std::vector<uint8_t> frame(record.frame, record.frame + record.capturedLength);
            if (accept(frame)) return frame;
            position = record.next;
        }
    }
    return std::nullopt;
}

TEST(EmulatorVeth, TheEmulatorProgramAnswersIdentificationOverRawEthernet)
{
    VethPair pair("em");
    if (!pair.Available()) GTEST_SKIP() << "no veth pair: " << pair.SkipReason();
    ASSERT_TRUE(pair.MoveSecondToNamespace(FormatMac(ModuleMac)));
    Capture capture(pair.First());
    ASSERT_TRUE(capture.Open());

    std::string error;
    RawSocketPort port;
    std::unique_ptr<PacketAdapter> adapter = port.OpenAdapter(pair.First(), error);
    ASSERT_TRUE(adapter) << error;
    adapter->SetReadTimeout(50);

    EmulatorProcess emulator(pair.Namespace(), pair.Second());
    ASSERT_TRUE(emulator.Started());

    // The computer's scan: a broadcast RESCOM from our address, repeated until answered
    // (the program needs a moment to start).
    uint8_t rescom[LinkHeaderBytes];
    BuildControlFrame(rescom, BroadcastMac, adapter->Mac(), LinkLenRescom);
    auto last = std::chrono::steady_clock::time_point{};
    const auto sendRescom = [&] {
        if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(100)) return;
        last = std::chrono::steady_clock::now();
        adapter->Send(rescom, sizeof rescom);
    };
    const auto identification = WaitForFrame(
        *adapter,
        [](const std::vector<uint8_t>& f) {
            ModuleFrameView view;
            return ParseModuleFrame(f.data(), f.size(), view) && view.dataInFrame &&
                   view.code == ModuleCodeIdentification;
        },
        sendRescom);
    ASSERT_TRUE(identification) << "no identification within " << AnswerLimit.count() << " s";
    ModuleFrameView view;
    ASSERT_TRUE(ParseModuleFrame(identification->data(), identification->size(), view));
    EXPECT_EQ(view.header.source, ModuleMac);
    EXPECT_EQ(view.header.dest, adapter->Mac());
    const ModuleIdentText text = ParseIdentification(view.data, view.hlpLen);
    EXPECT_EQ(text.name, "Lonvek2 Talvesk-Electronics");
    EXPECT_EQ(text.software, "Sw V1.42");

    // Data frame 1 of the new link, a NOP: answered with a status report acknowledging it.
    LinkAckState ack;
    ModuleReport report;
    LinkReceiveCounters counters;
    std::vector<uint8_t> nop(LinkHeaderBytes + 2);
    LinkHeader header;
    header.dest = ModuleMac;
    header.source = adapter->Mac();
    header.len = 2;
    header.sn = ack.NextSequence();
    header.ab = 0xFF;
    WriteLinkHeader(nop.data(), header);
    CommandRecord record;
    EncodeNop(record);
    std::copy(record.bytes, record.bytes + record.Size(), nop.begin() + LinkHeaderBytes);
    ASSERT_TRUE(adapter->Send(nop.data(), static_cast<uint32_t>(nop.size())));
    const auto status = WaitForFrame(
        *adapter,
        [](const std::vector<uint8_t>& f) {
            ModuleFrameView v;
            return ParseModuleFrame(f.data(), f.size(), v) && v.dataInFrame && v.code == ModuleCodeStatus;
        },
        [] {});
    ASSERT_TRUE(status) << "no status report within " << AnswerLimit.count() << " s";
    const ReceiveOutcome out = ReceiveModuleFrame(status->data(), status->size(), ack, report, counters);
    EXPECT_EQ(out.result, ReceiveResult::Accepted);
    EXPECT_EQ(out.ack.releaseCount, 1);
    EXPECT_TRUE(out.ack.allAcknowledged);

    // The capture on our end shows both directions with the link's EtherType (besides
    // whatever the kernels say on a fresh link, such as IPv6 neighbour discovery).
    int fromModule = 0;
    int fromUs = 0;
    for (const std::vector<uint8_t>& f : capture.Drain()) {
        if (f.size() < LinkHeaderBytes || f[12] != 0x15 || f[13] != 0xB3) continue;
        const MacAddress source = MacAddress::FromBytes(f.data() + LinkOffSource);
        if (source == ModuleMac) ++fromModule;
        else if (source == adapter->Mac()) ++fromUs;
    }
    EXPECT_GE(fromModule, 2); // identification and status
    EXPECT_GE(fromUs, 2);     // RESCOM and NOP
}

} // namespace
