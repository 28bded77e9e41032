#include "driver/src/RawSocketPort.h"

#include "driver/src/CaptureRecords.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/ethernet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr const char* AccessAdvice =
    "raw Ethernet needs root or the CAP_NET_RAW capability; grant it to the program with "
    "\"sudo setcap cap_net_raw+ep <program>\"";

std::string ErrnoText(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// Set once a port of this process has opened its sockets in advance.
std::atomic<bool> SocketsOpenedInAdvance{false};

// A raw socket of no protocol: it receives nothing until it is bound to a card and the
// link's EtherType, so no frame of another card slips in before the bind.
int OpenRawSocket(std::string& error)
{
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) error = (errno == EPERM || errno == EACCES) ? AccessAdvice : ErrnoText("raw socket", errno);
    return fd;
}

int64_t WallClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The Ethernet address of a card; false when it has none.
bool ReadHardwareAddress(int fd, const std::string& name, MacAddress& mac)
{
    ifreq request{};
    if (name.size() >= sizeof request.ifr_name) return false;
    std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) return false;
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return false;
    mac = MacAddress::FromBytes(reinterpret_cast<const uint8_t*>(request.ifr_hwaddr.sa_data));
    return true;
}

class RawSocketAdapter : public PacketAdapter {
public:
    RawSocketAdapter(std::string name, const MacAddress& mac, int socketFd, int wakeFd)
        : PacketAdapter(std::move(name), mac), socket_(socketFd), wake_(wakeFd)
    {
    }

    ~RawSocketAdapter() override
    {
        ::close(socket_);
        ::close(wake_);
    }

    void SetKernelBuffer(uint32_t bytes) override
    {
        const int size = static_cast<int>(bytes);
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }

    void SetReadTimeout(int milliseconds) override { timeoutMs_.store(milliseconds, std::memory_order_relaxed); }

    int Receive(uint8_t* buffer, uint32_t capacity) override
    {
        if (closed_.load(std::memory_order_acquire)) return -1;
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs_.load(std::memory_order_relaxed));
        if (closed_.load(std::memory_order_acquire)) return -1;
        if (ready < 0) return errno == EINTR ? 0 : -1;
        if (ready == 0) return 0;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return -1;
        if (fds[1].revents & POLLIN) {
            // A Wake: taken here, so that the next Receive waits again.
            uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_, &wakes, sizeof wakes);
        }
        uint32_t used = 0;
        // Take what is waiting, as long as a full-sized frame still fits behind it.
        while (capacity - used >= CaptureRecordSize(MaxFrameBytes)) {
            uint8_t* frame = buffer + used + CaptureHeaderLength;
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(socket_, frame, MaxFrameBytes, MSG_DONTWAIT | MSG_TRUNC,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
                return used > 0 ? static_cast<int>(used) : -1;
            }
            if (from.sll_pkttype == PACKET_OUTGOING) continue;
            const uint32_t wire = static_cast<uint32_t>(n);
            const uint32_t captured = wire < MaxFrameBytes ? wire : MaxFrameBytes;
            used = CommitCaptureRecord(buffer, capacity, used, captured, wire, WallClockUs());
        }
        return static_cast<int>(used);
    }

    bool Send(const uint8_t* frame, uint32_t length) override
    {
        if (closed_.load(std::memory_order_acquire)) return false;
        if (length <= 14 || length > MaxFrameBytes) return false;
        uint8_t padded[MinFrameBytes] = {};
        const uint8_t* data = frame;
        if (length < MinFrameBytes) {
            std::memcpy(padded, frame, length);
            data = padded;
            length = MinFrameBytes;
        }
        for (;;) {
            const ssize_t n = ::send(socket_, data, length, 0);
            if (n == static_cast<ssize_t>(length)) return true;
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }

    void Wake() override
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    void Close() override
    {
        if (closed_.exchange(true, std::memory_order_acq_rel)) return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

private:
    const int socket_;
    const int wake_;
    std::atomic<int> timeoutMs_{DefaultReadTimeoutMs};
    std::atomic<bool> closed_{false};
};

} // namespace

RawSocketPort::RawSocketPort() : PacketPort(PacketPortVersion) {}

RawSocketPort::~RawSocketPort()
{
    for (const int fd : opened_) ::close(fd);
}

bool RawSocketPort::ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error)
{
    adapters.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        error = ErrnoText("getifaddrs", errno);
        return false;
    }
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        bool seen = false;
        for (const AdapterEntry& known : adapters) seen = seen || known.name == entry->ifa_name;
        if (seen) continue;
        AdapterEntry adapter;
        adapter.name = entry->ifa_name;
        adapter.macKnown = probe >= 0 && ReadHardwareAddress(probe, adapter.name, adapter.mac);
        adapters.push_back(adapter);
    }
    if (probe >= 0) ::close(probe);
    freeifaddrs(list);
    return true;
}

bool RawSocketPort::OpenSocketsInAdvance(std::string& message)
{
    if (inAdvance_) return true;
    std::vector<AdapterEntry> adapters;
    std::string listError;
    size_t wanted = 1;
    if (ListAdapters(adapters, listError)) {
        size_t cards = 0;
        for (const AdapterEntry& adapter : adapters) cards += adapter.macKnown ? 1 : 0;
        wanted = std::max(wanted, cards);
    }
    while (opened_.size() < wanted) {
        const int fd = OpenRawSocket(message);
        if (fd < 0) break;
        opened_.push_back(fd);
    }
    if (opened_.empty()) return false;
    inAdvance_ = true;
    SocketsOpenedInAdvance.store(true);
    return true;
}

bool RawSocketPort::CheckAccess(std::string& message)
{
    if (SocketsOpenedInAdvance.load()) return true;
    const int fd = OpenRawSocket(message);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int RawSocketPort::TakeSocket(std::string& error)
{
    if (!inAdvance_) return OpenRawSocket(error);
    if (opened_.empty()) {
        error = "no raw socket is left: the program opens one for each network card it has at its start";
        return -1;
    }
    const int fd = opened_.back();
    opened_.pop_back();
    return fd;
}

std::unique_ptr<PacketAdapter> RawSocketPort::OpenCheckedAdapter(const std::string& name, std::string& error)
{
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0) {
        error = ErrnoText(("network interface " + name).c_str(), errno);
        return nullptr;
    }
    MacAddress mac;
    {
        // The address first, through a socket that needs no right: a card that cannot be
        // opened costs none of the sockets opened in advance.
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const bool known = probe >= 0 && ReadHardwareAddress(probe, name, mac);
        if (probe >= 0) ::close(probe);
        if (!known) {
            error = "network interface " + name + " has no Ethernet address";
            return nullptr;
        }
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        error = ErrnoText("eventfd", errno);
        return nullptr;
    }
    const int fd = TakeSocket(error);
    if (fd < 0) {
        ::close(wake);
        return nullptr;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(LinkEtherType);
    address.sll_ifindex = static_cast<int>(index);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = ErrnoText(("bind to " + name).c_str(), errno);
        // A failed bind leaves the socket unbound: one opened in advance goes back.
        if (inAdvance_)
            opened_.push_back(fd);
        else
            ::close(fd);
        ::close(wake);
        return nullptr;
    }
    return std::make_unique<RawSocketAdapter>(name, mac, fd, wake);
}
