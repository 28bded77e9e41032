// The link helper and the window's port to it, on the in-memory wire: the helper serves the
// cards of a MemoryPort on a thread of the test, over a socket pair, as the helper program
// serves its raw sockets. What reaches the wire from the window, and the window from the
// wire, is the cards' link frames only; what the helper refuses; what the window is told
// when the helper ends; and the whole driver through the helper.

#include "DriverTestSupport.h"
#include "ServedHelper.h"

#include "driver/src/LinkHelper.h"
#include "driver/src/LinkHelperPort.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

const MacAddress HelperCardMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
const MacAddress PeerMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x61}};
const MacAddress StrangerMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x77}};

std::vector<uint8_t> EtherFrame(const MacAddress& to, const MacAddress& from, uint16_t etherType, uint8_t tag,
                           size_t length = 24)
{
    std::vector<uint8_t> frame(length, 0);
    to.CopyTo(frame.data());
    from.CopyTo(frame.data() + 6);
    frame[12] = static_cast<uint8_t>(etherType >> 8);
    frame[13] = static_cast<uint8_t>(etherType);
    if (length > 20) frame[20] = tag;
    return frame;
}

// The tags (byte 20) of the frames one Receive of `adapter` delivers, and their lengths.
std::vector<uint8_t> ReceiveTags(PacketAdapter& adapter, std::vector<uint32_t>* lengths = nullptr)
{
    std::vector<uint8_t> buffer(ReceiveBufferBytes);
    const int bytes = adapter.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
    std::vector<uint8_t> tags;
    uint32_t position = 0;
    CaptureRecord record;
    while (bytes > 0 && ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
        tags.push_back(record.capturedLength > 20 ? record.frame[20] : 0);
        if (lengths) lengths->push_back(record.capturedLength);
        position = record.next;
    }
    return tags;
}

// Receives until the frame tagged `last` came (at most 5 s); every tag seen, in order.
std::vector<uint8_t> ReceiveThrough(PacketAdapter& adapter, uint8_t last)
{
    std::vector<uint8_t> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<uint8_t> tags = ReceiveTags(adapter);
        seen.insert(seen.end(), tags.begin(), tags.end());
        if (!tags.empty() && tags.back() == last) break;
    }
    return seen;
}

class LinkHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        cards_.AddAdapter({"lo", "loopback", {}, false}, wire_);
        cards_.AddAdapter({"eth0", "first card", HelperCardMac, true}, wire_);
        module_.AddAdapter({"mod0", "", PeerMac, true}, wire_);
        stranger_.AddAdapter({"x0", "", StrangerMac, true}, wire_);
        std::string error;
        moduleCard_ = module_.OpenAdapter("mod0", error);
        strangerCard_ = stranger_.OpenAdapter("x0", error);
        for (PacketAdapter* card : {moduleCard_.get(), strangerCard_.get()}) card->SetReadTimeout(20);
        ASSERT_TRUE(helper_.Window().Problem().empty()) << helper_.Window().Problem();
    }

    std::unique_ptr<PacketAdapter> OpenThroughHelper(const std::string& name)
    {
        std::string error;
        auto card = helper_.Window().OpenAdapter(name, error);
        EXPECT_NE(card, nullptr) << error;
        if (card) card->SetReadTimeout(20);
        return card;
    }

    std::shared_ptr<MemoryWire> wire_ = std::make_shared<MemoryWire>();
    MemoryPort cards_;
    MemoryPort module_;
    MemoryPort stranger_;
    std::unique_ptr<PacketAdapter> moduleCard_, strangerCard_;
    ServedHelper helper_{cards_};
};

TEST_F(LinkHelperTest, TheWindowReachesTheHelpersCardsWithTheLinksFramesOnly)
{
    std::vector<AdapterEntry> listed;
    std::string error;
    ASSERT_TRUE(helper_.Window().ListAdapters(listed, error)) << error;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "lo");
    EXPECT_FALSE(listed[0].macKnown);
    EXPECT_EQ(listed[1].name, "eth0");
    EXPECT_EQ(listed[1].description, "first card");
    EXPECT_EQ(listed[1].mac, HelperCardMac);

    auto card = OpenThroughHelper("eth0");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Mac(), HelperCardMac);
    const auto out = EtherFrame(PeerMac, HelperCardMac, LinkEtherType, 1);
    ASSERT_TRUE(card->Send(out.data(), static_cast<uint32_t>(out.size())));
    std::vector<uint32_t> lengths;
    std::vector<uint8_t> atModule;
    for (int i = 0; i < 250 && atModule.empty(); ++i) atModule = ReceiveTags(*moduleCard_, &lengths);
    EXPECT_EQ(atModule, std::vector<uint8_t>{1});
    EXPECT_EQ(lengths, std::vector<uint32_t>{MinFrameBytes}) << "padded as on Ethernet";

    // Up: another station's frames of other EtherTypes, addressed to the card or to all,
    // never reach the window; the link frames do, in order.
    for (const auto& [etherType, to, tag] : {std::tuple{uint16_t{0x0800}, HelperCardMac, uint8_t{2}},
                                            std::tuple{uint16_t{0x0806}, BroadcastMac, uint8_t{3}},
                                            std::tuple{LinkEtherType, HelperCardMac, uint8_t{4}},
                                            std::tuple{uint16_t{0x8100}, HelperCardMac, uint8_t{5}},
                                            std::tuple{LinkEtherType, BroadcastMac, uint8_t{6}}}) {
        const auto frame = EtherFrame(to, PeerMac, etherType, tag);
        ASSERT_TRUE(moduleCard_->Send(frame.data(), static_cast<uint32_t>(frame.size())));
    }
    EXPECT_EQ(ReceiveThrough(*card, 6), (std::vector<uint8_t>{4, 6}));
    EXPECT_EQ(helper_.Counters().refusedUp.load(), 3u);
    // Counted once handed on: the window may have it first.
    EXPECT_TRUE(WaitUntilTrue([&] { return helper_.Counters().framesUp.load() == 2; }));
}

// Whatever the window writes to a card's socket, only the card's own link frames reach the
// wire: the helper refuses the rest, and the window's port does not even send them.
TEST_F(LinkHelperTest, TheHelperPutsOnlyTheCardsOwnLinkFramesOnTheWire)
{
    auto card = OpenThroughHelper("eth0");
    ASSERT_NE(card, nullptr);
    auto vlan = EtherFrame(PeerMac, HelperCardMac, 0x8100, 0, 28);
    vlan[16] = 0x15; // the link's EtherType behind a VLAN tag
    vlan[17] = 0xB3;
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
    };
    const Case refused[] = {
        {"IPv4", EtherFrame(PeerMac, HelperCardMac, 0x0800, 10)},
        {"ARP to all", EtherFrame(BroadcastMac, HelperCardMac, 0x0806, 11)},
        {"the link behind a VLAN tag", vlan},
        {"another station's address as source", EtherFrame(PeerMac, StrangerMac, LinkEtherType, 12)},
        {"the module's own address as source", EtherFrame(StrangerMac, PeerMac, LinkEtherType, 13)},
        {"header only", EtherFrame(PeerMac, HelperCardMac, LinkEtherType, 0, 14)},
        {"longer than a frame", EtherFrame(PeerMac, HelperCardMac, LinkEtherType, 14, MaxFrameBytes + 1)},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(card->Send(c.frame.data(), static_cast<uint32_t>(c.frame.size()))) << c.name;

    // The same frames written to the card's socket as the helper hands it over, without the
    // port's checks.
    ServedHelper bare(cards_, true);
    int socket = -1;
    ASSERT_EQ(bare.Ask({HelperKindOpen, 'e', 't', 'h', '0'}, &socket), HelperKindOpen);
    ASSERT_GE(socket, 0);
    for (const Case& c : refused) ::send(socket, c.frame.data(), c.frame.size(), MSG_NOSIGNAL);
    const auto good = EtherFrame(PeerMac, HelperCardMac, LinkEtherType, 20);
    ::send(socket, good.data(), good.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReceiveThrough(*moduleCard_, 20), std::vector<uint8_t>{20});
    EXPECT_TRUE(ReceiveTags(*strangerCard_).empty()) << "nothing reached the other station";
    EXPECT_EQ(bare.Counters().refusedDown.load(), std::size(refused));
    EXPECT_TRUE(WaitUntilTrue([&] { return bare.Counters().framesDown.load() == 1; }));
    ::close(socket);
}

// Asked for anything but its cards' list or one card by its name, the helper opens nothing
// and serves on.
TEST_F(LinkHelperTest, TheHelperOpensNothingButACardByItsName)
{
    // The names that reach the cards' port: a raw port reads a name up to its first zero byte.
    class NamesSeen : public PacketPort {
    public:
        explicit NamesSeen(PacketPort& port) : PacketPort(PacketPortVersion), port_(port) {}
        bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override
        {
            return port_.ListAdapters(adapters, error);
        }
        std::vector<std::string> Seen()
        {
            std::lock_guard lock(mutex_);
            return seen_;
        }

    protected:
        std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) override
        {
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(name);
            }
            return port_.OpenAdapter(name, error);
        }

    private:
        PacketPort& port_;
        std::mutex mutex_;
        std::vector<std::string> seen_;
    };
    NamesSeen port(cards_);
    ServedHelper bare(port, true);
    struct Case {
        const char* name;
        std::vector<uint8_t> request;
        uint8_t answer;
    };
    const auto open = [](const std::string& name) {
        std::vector<uint8_t> request{HelperKindOpen};
        request.insert(request.end(), name.begin(), name.end());
        return request;
    };
    const Case cases[] = {
        {"no such card", open("eth9"), HelperKindOpen},
        {"a card without an Ethernet address", open("lo"), HelperKindOpen},
        {"no name", open(""), HelperKindOpen},
        {"a path", open("../eth0"), HelperKindOpen},
        {"a name with a zero byte", open(std::string("eth0\0x", 6)), HelperKindOpen},
        {"a name longer than a card's", open("eth0eth0eth0eth0eth0"), HelperKindOpen},
        {"every card at once", open("any"), HelperKindOpen},
        {"a list with more", {HelperKindList, 'x'}, HelperKindUnknown},
        {"no request", {'P'}, HelperKindUnknown},
        {"a message longer than any request", std::vector<uint8_t>(LinkHelperMessageMax + 10, 'O'), HelperKindUnknown},
    };
    for (const Case& c : cases) {
        int socket = -1;
        EXPECT_EQ(bare.Ask(c.request, &socket), c.answer) << c.name;
        EXPECT_EQ(socket, -1) << c.name;
        if (socket >= 0) ::close(socket);
    }
    // A request that hands the helper a descriptor is no request either.
    std::vector<uint8_t> reply;
    ASSERT_TRUE(SendHelperMessage(bare.Control(), {HelperKindList}, STDIN_FILENO));
    ASSERT_GT(ReceiveHelperMessage(bare.Control(), reply, 5000), 0);
    EXPECT_EQ(reply[0], HelperKindUnknown);
    EXPECT_EQ(bare.Counters().refusedRequests.load(), 4u);
    EXPECT_EQ(port.Seen(), (std::vector<std::string>{"eth9", "lo", "any"})) << "only what can be a card's name";

    int socket = -1;
    EXPECT_EQ(bare.Ask(open("eth0"), &socket), HelperKindOpen) << "it serves on";
    EXPECT_GE(socket, 0);
    ::close(socket);
}

// The helper ends (killed, or failed) while a card waits for frames: the card fails at once,
// requests fail, and the handler is told once what became of the helper.
TEST_F(LinkHelperTest, WhenTheHelperEndsTheCardsFailAndTheOperatorIsToldOnce)
{
    EndedTexts ended(helper_.Window());
    auto card = OpenThroughHelper("eth0");
    auto second = OpenThroughHelper("eth0");
    ASSERT_TRUE(card && second);
    card->SetReadTimeout(-1);
    std::atomic<int> received{0};
    std::thread receiver([&] {
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        received = card->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
    });
    helper_.End();
    receiver.join();
    EXPECT_EQ(received.load(), -1);
    // The other card fails too, once the helper's end of its pair has closed (a process
    // that ends closes its descriptors one after the other).
    std::vector<uint8_t> buffer(ReceiveBufferBytes);
    EXPECT_TRUE(WaitUntilTrue(
        [&] { return second->Receive(buffer.data(), static_cast<uint32_t>(buffer.size())) == -1; }));
    const auto frame = EtherFrame(PeerMac, HelperCardMac, LinkEtherType, 1);
    EXPECT_FALSE(card->Send(frame.data(), static_cast<uint32_t>(frame.size())));
    std::vector<AdapterEntry> listed;
    std::string error;
    EXPECT_FALSE(helper_.Window().ListAdapters(listed, error));
    EXPECT_NE(error.find("link helper"), std::string::npos) << error;
    EXPECT_EQ(helper_.Window().OpenAdapter("eth0", error), nullptr);

    const std::vector<std::string> told = ended.WaitTold();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("The module link helper"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("has ended"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("cannot be reached until the program is started again"), std::string::npos) << told[0];
}

// No card in use (the driver's cards sleep while no module is open): the helper's end is told
// all the same, at once.
TEST_F(LinkHelperTest, AHelperThatEndsWhileNothingUsesItIsToldAtOnce)
{
    EndedTexts ended(helper_.Window());
    auto card = OpenThroughHelper("eth0");
    helper_.End();
    EXPECT_EQ(ended.WaitTold().size(), 1u);
    EXPECT_NE(helper_.Window().EndedText().find("has ended"), std::string::npos) << helper_.Window().EndedText();
}

// What the helper says at its start: the port takes its sockets as held only from a helper
// of its own version that says so.
TEST(LinkHelperPortStart, TheHelpersFirstWordSaysWhetherTheCardsCanBeReached)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> hello; // empty: the helper ends without a word
        const char* problem;        // "" when the sockets are held
    };
    HelperHello held{LinkHelperVersion, true, {}};
    HelperHello none{LinkHelperVersion, false, "raw Ethernet needs root or the CAP_NET_RAW capability"};
    HelperHello newer{LinkHelperVersion + 1, true, {}};
    const Case cases[] = {
        {"sockets held", EncodeHello(held), ""},
        {"no socket", EncodeHello(none), "raw Ethernet needs root or the CAP_NET_RAW capability"},
        {"another version", EncodeHello(newer), "is of version"},
        {"no hello", {HelperKindList, 1}, "does not speak to this program"},
        {"a hello cut short", {HelperKindHello, 1, 0}, "does not speak to this program"},
        {"ended at once", {}, "has ended"},
    };
    for (const Case& c : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        if (c.hello.empty()) {
            ::close(pair[1]);
        } else {
            ASSERT_TRUE(SendHelperMessage(pair[1], c.hello));
        }
        LinkHelperPort port(pair[0]);
        if (*c.problem == '\0') {
            EXPECT_EQ(port.Problem(), "") << c.name;
        } else {
            EXPECT_NE(port.Problem().find(c.problem), std::string::npos) << c.name << ": " << port.Problem();
        }
        std::vector<AdapterEntry> listed;
        std::string error;
        if (!port.Problem().empty()) {
            EXPECT_FALSE(port.ListAdapters(listed, error)) << c.name;
            EXPECT_EQ(error, port.Problem()) << c.name;
        }
        if (!c.hello.empty()) ::close(pair[1]);
    }
}

// The program builds its port before it gives up root's rights, and a thread started by then
// would keep them (the program refuses to start so): the port starts its watcher only with
// the handler.
TEST(LinkHelperPortStart, ThePortStartsNoThreadBeforeItsHandlerIsSet)
{
    const auto threads = [] {
        namespace fs = std::filesystem;
        return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
    };
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_TRUE(SendHelperMessage(pair[1], EncodeHello({LinkHelperVersion, true, {}})));
    const auto before = threads();
    {
        LinkHelperPort port(pair[0]);
        ASSERT_EQ(port.Problem(), "");
        EXPECT_EQ(threads(), before);
        EndedTexts ended(port);
        EXPECT_EQ(threads(), before + 1) << "the watcher";
        ::close(pair[1]);
        EXPECT_EQ(ended.WaitTold().size(), 1u);
    }
}

// The driver as the program runs it: its cards are the helper's, an emulated module answers
// on the wire; the module is found, opened, streamed to, read back and closed.
TEST(LinkHelperDriver, TheDriverReachesAModuleThroughTheHelper)
{
    auto wire = std::make_shared<MemoryWire>();
    MemoryPort cards;
    cards.AddAdapter({"eth0", "", PcMac0, true}, wire);
    ServedHelper helper(cards);
    ModuleOnWire module(wire, ModuleMacA, EmulatedKind::Tarvik);
    DriverSetup setup;
    setup.port = &helper.Window();
    setup.scanPassUs = TestScanPassUs;
    setup.logSection = "Corvanto_driverTestNoViewer";
    CorvaDriver driver(setup);
    const ModuleId id = ModuleIdOfMac(ModuleMacA);
    ASSERT_EQ(driver.ScanFirstModule(), id);
    ASSERT_TRUE(driver.OpenModule(id, false));
    ASSERT_TRUE(driver.SetAcceleration(id, 1000.0, 100.0, 0.01, 2000.0, 0.0));
    constexpr int Cycles = 60;
    for (int i = 1; i <= Cycles; ++i) {
        const int32_t values[2] = {i * 10, -i};
        ASSERT_TRUE(driver.SendPositions(id, values, 2, nullptr, nullptr)) << "cycle " << i;
    }
    ASSERT_TRUE(WaitUntilTrue([&] {
        int32_t fill = -1;
        return driver.Flush(id, true) && driver.ReadStatus(id, &fill, nullptr) && fill == 0;
    }));
    int32_t positions[2] = {};
    ASSERT_TRUE(driver.GetPositions(id, positions, 2, nullptr));
    EXPECT_EQ(positions[0], Cycles * 10);
    EXPECT_EQ(positions[1], -Cycles);
    EXPECT_TRUE(driver.CloseModule(id));
    EXPECT_EQ(helper.Counters().refusedDown.load(), 0u) << "the driver sends nothing the helper refuses";
}

} // namespace
