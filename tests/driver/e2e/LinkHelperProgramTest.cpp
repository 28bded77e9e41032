// The link helper program (corvanto2-link) as the program starts it, over real raw Ethernet:
// the driver reaches an emulated module in a network namespace through it; the helper holds
// no right once it serves, has nothing of its starter but the control socket, puts on the wire
// nothing but the card's own link frames whatever the window writes, and its end is told to
// the window, whose driver then ends without waiting on it. Needs root for the veth pairs
// (CI runs as root); skipped, with the reason, without it. The namespaces, pairs and
// processes are removed.

#include "../ChosenCardsPort.h"
#include "../LinkTestSupport.h"
#include "../VethPair.h"
#include "EmulatorProcess.h"

#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkHelper.h"
#include "driver/src/LinkHelperPort.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const MacAddress HelperModuleMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x81}};
// The bytes every frame of the refusal test carries behind its header.
constexpr char Marker[] = "CORVANTO";

// A line of /proc/<pid>/status ("CapEff", "NoNewPrivs"), as it stands there.
std::string StatusField(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
    return "?";
}

// A frame of `etherType` from `from` to `to`, the marker and a tag behind its header.
std::vector<uint8_t> MarkedFrame(const MacAddress& to, const MacAddress& from, uint16_t etherType, uint8_t tag)
{
    std::vector<uint8_t> frame(60, 0);
    to.CopyTo(frame.data());
    from.CopyTo(frame.data() + 6);
    frame[12] = static_cast<uint8_t>(etherType >> 8);
    frame[13] = static_cast<uint8_t>(etherType);
    std::memcpy(frame.data() + 20, Marker, sizeof Marker - 1);
    frame[30] = tag;
    return frame;
}

// Every frame of any EtherType that arrives at a card of this namespace (an AF_PACKET socket
// bound to all of them), as the test process, root, may open one.
class CardListener {
public:
    explicit CardListener(const std::string& card)
    {
        fd_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(if_nametoindex(card.c_str()));
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~CardListener()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Bound() const { return bound_; }
    bool Send(const std::vector<uint8_t>& frame) { return ::send(fd_, frame.data(), frame.size(), 0) == 60; }

    // The tags of the marked frames that arrive until the one tagged `last` (at most 5 s).
    std::vector<uint8_t> MarkedThrough(uint8_t last)
    {
        std::vector<uint8_t> tags;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        uint8_t frame[2048];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd_, frame, sizeof frame, 0);
            if (n < 31 || std::memcmp(frame + 20, Marker, sizeof Marker - 1) != 0) continue;
            tags.push_back(frame[30]);
            if (frame[30] == last) break;
        }
        return tags;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// The helper program started as the program starts it, and spoken to without the port:
// the control socket as the test's.
class BareHelper {
public:
    BareHelper()
    {
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
        started_ = StartProgramWithDescriptor({CORVANTO2_LINK_PATH}, pair[1], pid_) == 0;
        ::close(pair[1]);
        control_ = pair[0];
        std::vector<uint8_t> message;
        HelperHello hello;
        const long n = started_ ? ReceiveHelperMessage(control_, message, 10'000) : -1;
        held_ = n > 0 && DecodeHello(message.data(), static_cast<size_t>(n), hello) && hello.socketsHeld;
    }
    ~BareHelper()
    {
        ::close(control_);
        if (started_) WaitProcess(pid_);
    }
    bool Serves() const { return held_; }
    // The card's socket as the helper hands it over; -1 when it does not.
    int OpenCard(const std::string& name)
    {
        std::vector<uint8_t> request{HelperKindOpen};
        request.insert(request.end(), name.begin(), name.end());
        std::vector<uint8_t> reply;
        int socket = -1;
        if (!SendHelperMessage(control_, request) || ReceiveHelperMessage(control_, reply, 10'000, &socket) <= 0)
            return -1;
        return socket;
    }

private:
    pid_t pid_ = 0;
    int control_ = -1;
    bool started_ = false;
    bool held_ = false;
};

TEST(LinkHelperProgram, LoadsNothingButTheRunTimeLibraries)
{
    const ProcessOutput dynamic = RunProcess({"readelf", "-d", CORVANTO2_LINK_PATH}, std::chrono::seconds(20));
    if (dynamic.startError != 0) GTEST_SKIP() << "readelf is not installed";
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.output;
    std::set<std::string> allowed = {"libc.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libm.so.6"};
    // A sanitizer build links its run-time into every program it makes, the helper too.
#if defined(__SANITIZE_ADDRESS__)
    allowed.insert({"libasan.so.8", "libubsan.so.1"});
#endif
#if defined(__SANITIZE_THREAD__)
    allowed.insert("libtsan.so.2");
#endif
    std::istringstream lines(dynamic.output);
    int needed = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find("RPATH"), std::string::npos) << line;
        EXPECT_EQ(line.find("RUNPATH"), std::string::npos) << line;
        if (line.find("(NEEDED)") == std::string::npos) continue;
        ++needed;
        const size_t open = line.find('[');
        const std::string library = line.substr(open + 1, line.find(']') - open - 1);
        EXPECT_TRUE(allowed.contains(library)) << "the helper loads " << library;
    }
    EXPECT_GT(needed, 0);
}

TEST(LinkHelperProgram, CarriesTheDriverToTheModuleAndHoldsNoRightWhileItServes)
{
    VethPair pair("lh");
    if (!pair.Available()) GTEST_SKIP() << "no veth pair: " << pair.SkipReason();
    ASSERT_TRUE(pair.MoveSecondToNamespace(FormatMac(HelperModuleMac)));
    EmulatorProcess emulator(pair.Namespace(), pair.Second(), "tarvik");
    ASSERT_TRUE(emulator.Started());
    // A file of the starter's that is not closed at exec: the helper must not have it.
    const int inherited = ::open("/dev/null", O_RDONLY);
    std::unique_ptr<LinkHelperPort> helper = LinkHelperPort::Start(CORVANTO2_LINK_PATH);
    ::close(inherited);
    ASSERT_EQ(helper->Problem(), "");
    const pid_t pid = helper->HelperPid();
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(StatusField(pid, set), "\t0000000000000000") << set;
    EXPECT_EQ(StatusField(pid, "NoNewPrivs"), "\t1");
    EXPECT_EQ(::getpgid(pid), pid) << "a Ctrl+C at the program's terminal reaches the program, which lets it go";
    EXPECT_EQ(fs::file_size("/proc/" + std::to_string(pid) + "/environ"), 0u) << "no variable of its starter";
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        if (std::stoi(fd.path().filename().string()) <= 2) continue;
        EXPECT_EQ(fs::read_symlink(fd.path()).string().rfind("socket:", 0), 0u) << fd.path() << " is no socket";
    }

    ChosenCardsOf port(*helper, {pair.First()});
    DriverSetup setup;
    setup.port = &port;
    setup.scanPassUs = 100'000;
    setup.logSection = "Corvanto_driverVethNoViewer";
    {
        CorvaDriver driver(setup);
        const ModuleId id = ModuleIdOfMac(HelperModuleMac);
        ModuleId found = 0;
        for (int attempt = 0; attempt < 20 && found != id; ++attempt) found = driver.ScanFirstModule();
        ASSERT_EQ(found, id);
        ASSERT_TRUE(driver.OpenModule(id, false));
        ASSERT_TRUE(driver.SetAcceleration(id, 1000.0, 100.0, 0.01, 2000.0, 0.0));
        for (int i = 1; i <= 40; ++i) {
            const int32_t values[2] = {i * 3, -i};
            ASSERT_TRUE(driver.SendPositions(id, values, 2, nullptr, nullptr));
        }
        ASSERT_TRUE(WaitUntilTrue([&] {
            int32_t fill = -1;
            return driver.Flush(id, true) && driver.ReadStatus(id, &fill, nullptr) && fill == 0;
        }));
        int32_t positions[2] = {};
        ASSERT_TRUE(driver.GetPositions(id, positions, 2, nullptr));
        EXPECT_EQ(positions[0], 120);
        EXPECT_EQ(positions[1], -40);
        EXPECT_TRUE(driver.CloseModule(id));

        // The helper is killed under the open driver: the window is told what became of it,
        // and the driver ends without waiting on it.
        ASSERT_TRUE(driver.OpenModule(id, false));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(WaitUntilTrue([&] { return !helper->EndedText().empty(); }, std::chrono::seconds(10)));
        EXPECT_NE(helper->EndedText().find("corvanto2-link, process " + std::to_string(pid) + ") was ended by signal 9"),
                  std::string::npos)
            << helper->EndedText();
    }
}

// Whatever the window writes to its card's socket, the wire carries only the card's own link
// frames; and the window gets the card's link frames only.
TEST(LinkHelperProgram, PutsOnlyTheCardsOwnLinkFramesOnTheWire)
{
    VethPair pair("lr");
    if (!pair.Available()) GTEST_SKIP() << "no veth pair: " << pair.SkipReason();
    CardListener far(pair.Second());
    ASSERT_TRUE(far.Bound());
    BareHelper helper;
    ASSERT_TRUE(helper.Serves());
    const int card = helper.OpenCard(pair.First());
    ASSERT_GE(card, 0);
    MacAddress own;
    {
        std::ifstream address("/sys/class/net/" + pair.First() + "/address");
        std::string text;
        address >> text;
        own.Parse(text);
    }
    const MacAddress farMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x82}};
    auto vlan = MarkedFrame(farMac, own, 0x8100, 4);
    vlan[16] = 0x15;
    vlan[17] = 0xB3;
    const std::vector<std::vector<uint8_t>> refused = {
        MarkedFrame(farMac, own, 0x0800, 1),              // IPv4
        MarkedFrame(BroadcastMac, own, 0x0806, 2),         // ARP
        MarkedFrame(farMac, farMac, LinkEtherType, 3),   // another station's address as source
        vlan,                                              // the link behind a VLAN tag
        MarkedFrame(farMac, own, 0x88B5, 5),              // an EtherType for experiments
    };
    for (const auto& frame : refused) ASSERT_EQ(::send(card, frame.data(), frame.size(), MSG_NOSIGNAL), 60);
    const auto good = MarkedFrame(farMac, own, LinkEtherType, 9);
    ASSERT_EQ(::send(card, good.data(), good.size(), MSG_NOSIGNAL), 60);
    EXPECT_EQ(far.MarkedThrough(9), std::vector<uint8_t>{9});

    ASSERT_TRUE(far.Send(MarkedFrame(own, farMac, 0x0800, 11)));
    ASSERT_TRUE(far.Send(MarkedFrame(BroadcastMac, farMac, 0x0806, 12)));
    ASSERT_TRUE(far.Send(MarkedFrame(own, farMac, LinkEtherType, 13)));
    std::vector<uint8_t> up;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && (up.empty() || up.back() != 13)) {
        pollfd p{card, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        uint8_t frame[2048];
        const ssize_t n = ::recv(card, frame, sizeof frame, 0);
        if (n >= 31 && std::memcmp(frame + 20, Marker, sizeof Marker - 1) == 0) up.push_back(frame[30]);
    }
    EXPECT_EQ(up, std::vector<uint8_t>{13}) << "only the link frame came up";
    ::close(card);
}

} // namespace
