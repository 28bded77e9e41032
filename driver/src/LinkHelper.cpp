/*
 * Serves network cards to the program at the other end of a control socket, the window, and codes
 * the messages the two exchange. ServeLinkHelper sends a hello, then answers one request at a
 * time: with a list of cards, or with an opened card and one end of a new socket pair. From then
 * on that card's frames bypass the control socket, as a ServedCard's two threads carry them
 * between adapter and socket pair. Encoders and decoders must agree on field order, since the
 * messages carry no field names.
 */
#include "driver/src/LinkHelper.h"

#include "driver/src/CaptureRecords.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <thread>

#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t EthernetHeaderBytes = 14;
constexpr size_t NameBytesMax = 255;
constexpr size_t DescriptionBytesMax = 65535;

// ---- Message coding -------------------------------------------------------------------------

class Writer {
public:
    explicit Writer(uint8_t kind) { bytes_.push_back(kind); }
    void Byte(uint8_t value) { bytes_.push_back(value); }
    void Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Mac(const MacAddress& mac) { bytes_.insert(bytes_.end(), mac.bytes.begin(), mac.bytes.end()); }
    // A text with a length of `lengthBytes` bytes before it, cut to what that length holds.
    void CountedText(const std::string& text, int lengthBytes)
    {
        const size_t most = lengthBytes == 1 ? NameBytesMax : DescriptionBytesMax;
        const size_t n = std::min(text.size(), most);
        for (int i = 0; i < lengthBytes; ++i) bytes_.push_back(static_cast<uint8_t>(n >> (8 * i)));
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // The rest of the message, cut to the message's limit.
    void Rest(const std::string& text)
    {
        const size_t room = LinkHelperMessageMax > bytes_.size() ? LinkHelperMessageMax - bytes_.size() : 0;
        bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(room, text.size())));
    }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

class Reader {
public:
    // The cursor runs from p_ to end_, and the first read that asks for more than is left clears
    // ok_ for good. Later Byte, Word, Mac and CountedText calls then give zeros or empty values,
    // so a decoder may read its fields in a row and ask Ok once at the end.
    Reader(const uint8_t* message, size_t length) : p_(message), end_(message + length) {}
    // Byte runs first and may clear ok_; testing ok_ after it keeps the 0 of an empty message from
    // matching a kind of 0.
    bool Kind(uint8_t kind) { return Byte() == kind && ok_; }
    uint8_t Byte()
    {
        if (!Need(1)) return 0;
        return *p_++;
    }
    uint32_t Word()
    {
        if (!Need(4)) return 0;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t{*p_++} << (8 * i);
        return value;
    }
    MacAddress Mac()
    {
        if (!Need(6)) return {};
        const MacAddress mac = MacAddress::FromBytes(p_);
        p_ += 6;
        return mac;
    }
    std::string CountedText(int lengthBytes)
    {
        size_t n = 0;
        for (int i = 0; i < lengthBytes; ++i) n |= size_t{Byte()} << (8 * i);
        if (!Need(n)) return {};
        std::string text(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return text;
    }
    std::string Rest()
    {
        std::string text(reinterpret_cast<const char*>(p_), static_cast<size_t>(end_ - p_));
        p_ = end_;
        return text;
    }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return p_ == end_; }

private:
    bool Need(size_t n)
    {
        if (!ok_ || static_cast<size_t>(end_ - p_) < n) ok_ = false;
        return ok_;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// ---- The helper's cards ---------------------------------------------------------------------

void Count(std::atomic<uint64_t>* counter)
{
    if (counter) counter->fetch_add(1, std::memory_order_relaxed);
}

// One card opened for the window: its adapter, the helper's end of its socket pair and the
// two threads that carry frames between them. Whichever way ends first ends the other: the
// socket pair is shut down and the adapter closed.
class ServedCard {
public:
    // Takes over the adapter and the descriptor window, which the destructor closes; counters may
    // be null and otherwise must outlive the card.
    ServedCard(std::unique_ptr<PacketAdapter> adapter, int window, LinkHelperCounters* counters)
        : adapter_(std::move(adapter)), window_(window), counters_(counters)
    {
        adapter_->SetKernelBuffer(DefaultKernelBufferBytes);
        adapter_->SetReadTimeout(-1);
        up_ = std::thread([this] { Up(); });
        down_ = std::thread([this] { Down(); });
    }

    ~ServedCard()
    {
        // End wakes both threads so that the joins return. The descriptor is closed after them,
        // because its number could otherwise be reused for another file while a thread still sends
        // or receives on it.
        End();
        up_.join();
        down_.join();
        ::close(window_);
    }

    ServedCard(const ServedCard&) = delete;
    ServedCard& operator=(const ServedCard&) = delete;

    bool Ended() const { return ended_.load(std::memory_order_acquire) == 2; }

private:
    void End()
    {
        ::shutdown(window_, SHUT_RDWR);
        // Each thread and the destructor come through here, perhaps at once, so Close has to bear
        // repeated and concurrent calls. The shutdown ends a blocked recv in Down but keeps the
        // descriptor number reserved.
        adapter_->Close();
    }

    // The card's link frames from other stations, to the window.
    void Up()
    {
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        for (bool open = true; open;) {
            const int bytes = adapter_->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (bytes < 0) break;
            uint32_t position = 0;
            CaptureRecord record;
            // One Receive can deliver several capture records; record.next leads from each to the
            // following one until the buffer is used up or a send fails.
            while (open && ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
                position = record.next;
                const uint8_t* frame = record.frame;
                const uint32_t length = record.capturedLength;
                // The length test must come first, as it makes the type bytes at 12 and 13 and the
                // source address at 6 readable. Frames bearing the card's own source address are
                // dropped, so the window does not get back what it sent through Down.
                if (length <= EthernetHeaderBytes || frame[12] != (LinkEtherType >> 8) ||
                    frame[13] != (LinkEtherType & 0xFF) || MacAddress::FromBytes(frame + 6) == adapter_->Mac()) {
                    Count(counters_ ? &counters_->refusedUp : nullptr);
                    continue;
                }
                ssize_t sent;
                do {
                    // The socket pair keeps packet boundaries, so one send is one frame.
                    // MSG_NOSIGNAL turns a closed window end into an error instead of a SIGPIPE,
                    // which by default ends the process.
                    sent = ::send(window_, frame, length, MSG_NOSIGNAL);
                } while (sent < 0 && errno == EINTR);
                open = sent == static_cast<ssize_t>(length);
                if (open) Count(counters_ ? &counters_->framesUp : nullptr);
            }
        }
        End();
        ended_.fetch_add(1, std::memory_order_acq_rel);
    }

    // The window's frames, to the wire when they are the card's link frames.
    void Down()
    {
        std::vector<uint8_t> frame(MaxFrameBytes + 1);
        for (;;) {
            // MSG_TRUNC makes recv return the packet's real length even when it exceeds the
            // buffer, so an oversized frame shows up as longer than MaxFrameBytes and is refused
            // instead of being sent cut short.
            const ssize_t n = ::recv(window_, frame.data(), frame.size(), MSG_TRUNC);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const uint32_t length = static_cast<uint32_t>(n);
            if (length > MaxFrameBytes || !IsLinkFrameFrom(frame.data(), length, adapter_->Mac())) {
                Count(counters_ ? &counters_->refusedDown : nullptr);
                continue;
            }
            if (adapter_->Send(frame.data(), length)) Count(counters_ ? &counters_->framesDown : nullptr);
        }
        End();
        ended_.fetch_add(1, std::memory_order_acq_rel);
    }

    std::unique_ptr<PacketAdapter> adapter_;
    const int window_;
    LinkHelperCounters* const counters_;
    std::atomic<int> ended_{0};
    std::thread up_;
    std::thread down_;
};

// A card name as the window may ask for it: a network interface's name, nothing else.
bool IsCardName(const std::string& name)
{
    // IFNAMSIZ counts the terminating zero, so with its Linux value of 16 the longest name has 15
    // characters.
    if (name.empty() || name.size() >= IFNAMSIZ) return false;
    for (const char c : name)
        if (c == '\0' || c == '/' || static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

} // namespace

bool IsLinkFrameFrom(const uint8_t* frame, uint32_t length, const MacAddress& card)
{
    return frame != nullptr && length > EthernetHeaderBytes && length <= MaxFrameBytes &&
           frame[12] == (LinkEtherType >> 8) && frame[13] == (LinkEtherType & 0xFF) &&
           MacAddress::FromBytes(frame + 6) == card;
}

std::vector<uint8_t> EncodeHello(const HelperHello& hello)
{
    Writer writer(HelperKindHello);
    writer.Word(hello.version);
    writer.Byte(hello.socketsHeld ? 1 : 0);
    writer.Rest(hello.problem);
    return writer.Take();
}

bool DecodeHello(const uint8_t* message, size_t length, HelperHello& hello)
{
    Reader reader(message, length);
    if (!reader.Kind(HelperKindHello)) return false;
    hello.version = reader.Word();
    hello.socketsHeld = reader.Byte() != 0;
    hello.problem = reader.Rest();
    // A message under 6 bytes (kind, version, flag) fails here, after hello has been partly
    // overwritten, so its fields count only when the result is true.
    return reader.Ok();
}

std::vector<uint8_t> EncodeListReply(bool ok, const std::vector<AdapterEntry>& cards, const std::string& problem)
{
    Writer writer(HelperKindList);
    writer.Byte(ok ? 1 : 0);
    if (!ok) {
        writer.Rest(problem);
        return writer.Take();
    }
    for (const AdapterEntry& card : cards) {
        // A card that would not fit is left out (the list is far shorter on any computer).
        if (writer.Size() + 1 + card.name.size() + 2 + card.description.size() + 7 > LinkHelperMessageMax) break;
        // Each card takes 10 bytes beside its two texts: 1 and 2 for their lengths, 1 for the flag
        // and 6 for the address. With a 4-byte name and a 10-byte description that makes 24.
        writer.CountedText(card.name, 1);
        writer.CountedText(card.description, 2);
        writer.Byte(card.macKnown ? 1 : 0);
        writer.Mac(card.mac);
    }
    return writer.Take();
}

bool DecodeListReply(const uint8_t* message, size_t length, bool& ok, std::vector<AdapterEntry>& cards,
                     std::string& problem)
{
    Reader reader(message, length);
    if (!reader.Kind(HelperKindList)) return false;
    ok = reader.Byte() != 0;
    cards.clear();
    if (!ok) {
        problem = reader.Rest();
        return reader.Ok();
    }
    // No card count is sent; the list ends where the message ends. A message that breaks off
    // inside a card clears Ok, so that card is not added and the whole reply is refused.
    while (reader.Ok() && !reader.AtEnd()) {
        AdapterEntry card;
        card.name = reader.CountedText(1);
        card.description = reader.CountedText(2);
        card.macKnown = reader.Byte() != 0;
        card.mac = reader.Mac();
        if (reader.Ok()) cards.push_back(card);
    }
    return reader.Ok();
}

std::vector<uint8_t> EncodeOpenReply(bool ok, const MacAddress& mac, const std::string& problem)
{
    Writer writer(HelperKindOpen);
    writer.Byte(ok ? 1 : 0);
    // The address is written on failure too, which keeps the problem text at offset 8 for
    // DecodeOpenReply.
    writer.Mac(mac);
    writer.Rest(problem);
    return writer.Take();
}

bool DecodeOpenReply(const uint8_t* message, size_t length, bool& ok, MacAddress& mac, std::string& problem)
{
    Reader reader(message, length);
    if (!reader.Kind(HelperKindOpen)) return false;
    ok = reader.Byte() != 0;
    mac = reader.Mac();
    problem = reader.Rest();
    return reader.Ok();
}

bool SendHelperMessage(int socket, const std::vector<uint8_t>& message, int passed)
{
    iovec part{const_cast<uint8_t*>(message.data()), message.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passed >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        // The kernel gives the receiver a duplicate of the descriptor; the caller still owns this
        // one and must close it.
        std::memcpy(CMSG_DATA(rights), &passed, sizeof(int));
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(message.size());
}

// Returns the message's byte count, 0 when the other end has closed, -1 on a system error, -2 when
// limitMs runs out and -3 for a refused message. The buffer's content counts only with a positive
// result.
long ReceiveHelperMessage(int socket, std::vector<uint8_t>& message, int limitMs, int* passed)
{
    if (passed) *passed = -1;
    pollfd ready{socket, POLLIN, 0};
    int polled;
    do {
        polled = ::poll(&ready, 1, limitMs);
    } while (polled < 0 && errno == EINTR);
    if (polled < 0) return -1;
    if (polled == 0) return -2;
    message.resize(LinkHelperMessageMax);
    iovec part{message.data(), message.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Room for more descriptors than one, so that surplus ones arrive and are closed rather
    // than cut off.
    alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    std::vector<int> received;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // Taking the header's share off cmsg_len leaves the descriptors: with 16 header bytes and
        // a cmsg_len of 24, that is 8 / 4 = 2.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            received.push_back(fd);
        }
    }
    const bool refused = received.size() > 1 || (!received.empty() && !passed) || (header.msg_flags & MSG_CTRUNC) ||
                         (header.msg_flags & MSG_TRUNC);
    if (refused || n <= 0) {
        // Received descriptors belong to this process even when the message is refused, so they
        // would leak unless closed.
        for (const int fd : received) ::close(fd);
        if (n < 0) return -1;
        return refused ? -3 : 0;
    }
    if (passed && !received.empty()) *passed = received.front();
    message.resize(static_cast<size_t>(n));
    return n;
}

int ServeLinkHelper(int control, PacketPort& port, const std::string& problem, LinkHelperCounters* counters)
{
    HelperHello hello;
    hello.version = LinkHelperVersion;
    hello.socketsHeld = problem.empty();
    hello.problem = problem;
    if (!SendHelperMessage(control, EncodeHello(hello))) return 1;
    // A non-empty problem has been reported in the hello and ends the service at once with 0.
    if (!problem.empty()) return 0;

    std::list<std::unique_ptr<ServedCard>> cards;
    // Removing a card runs its destructor, which joins its threads; taking ended cards alone keeps
    // this from stalling the control loop.
    const auto sweep = [&cards] { cards.remove_if([](const std::unique_ptr<ServedCard>& card) { return card->Ended(); }); };
    std::vector<uint8_t> request;
    int result = 0;
    for (;;) {
        // No place for a descriptor is given, so a request that brings one is refused with -3.
        const long n = ReceiveHelperMessage(control, request, -1);
        if (n == 0) break;
        if (n == -3) {
            Count(counters ? &counters->refusedRequests : nullptr);
            // A refused request is answered as well, so a window waiting for its reply is not left
            // hanging.
            if (!SendHelperMessage(control, {HelperKindUnknown})) break;
            continue;
        }
        if (n < 0) {
            result = 1;
            break;
        }
        sweep();
        const uint8_t kind = request[0];
        if (kind == HelperKindList && n == 1) {
            std::vector<AdapterEntry> list;
            std::string error;
            const bool ok = port.ListAdapters(list, error);
            if (!SendHelperMessage(control, EncodeListReply(ok, list, error))) break;
            continue;
        }
        if (kind == HelperKindOpen) {
            const std::string name(reinterpret_cast<const char*>(request.data()) + 1, static_cast<size_t>(n - 1));
            std::string error;
            std::unique_ptr<PacketAdapter> adapter;
            if (!IsCardName(name))
                error = "no network card is named so";
            else
                adapter = port.OpenAdapter(name, error);
            int pair[2] = {-1, -1};
            if (adapter && ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
                // The text is built from errno before the adapter is reset, since releasing it may
                // change errno. With adapter empty, the next test sends the refusal.
                error = std::string("socketpair: ") + std::strerror(errno);
                adapter.reset();
            }
            if (!adapter) {
                if (!SendHelperMessage(control, EncodeOpenReply(false, MacAddress{}, error))) break;
                continue;
            }
            const MacAddress mac = adapter->Mac();
            cards.push_back(std::make_unique<ServedCard>(std::move(adapter), pair[0], counters));
            // This end goes to the window, and the local copy is closed whether or not the reply
            // went out. If the copy stayed open, Down would not see the window close its end.
            const bool sent = SendHelperMessage(control, EncodeOpenReply(true, mac, {}), pair[1]);
            ::close(pair[1]);
            if (!sent) break;
            continue;
        }
        Count(counters ? &counters->refusedRequests : nullptr);
        if (!SendHelperMessage(control, {HelperKindUnknown})) break;
    }
    // Stops and joins the remaining cards' threads before returning, so none of them touches
    // counters afterwards.
    cards.clear();
    return result;
}
