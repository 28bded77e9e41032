/*
 * Lists the machine's cards and turns a card's name into a bound raw socket with an eventfd beside
 * it, both handed to the adapter that closes them. Sockets come from one of two sources: a new one
 * for each open, or the stock in opened_, which OpenSocketsInAdvance fills, TakeSocket draws from
 * and a failed bind refills. The stock has to be filled while the process still has the right to
 * open raw sockets. What is left in it is closed with the port.
 */
#include "driver/src/RawSocketPort.h"

#include "driver/src/SocketAdapter.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/ethernet.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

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
    // EPERM and EACCES mean that the right is missing, so the advice replaces the bare system
    // text. On success `error` stays untouched.
    if (fd < 0) error = (errno == EPERM || errno == EACCES) ? AccessAdvice : ErrnoText("raw socket", errno);
    return fd;
}

// The Ethernet address of a card; false when it has none.
bool ReadHardwareAddress(int fd, const std::string& name, MacAddress& mac)
{
    ifreq request{};
    // The name must leave room for its terminating null: ifr_name has 16 bytes, so 15 characters
    // fit and 16 are refused.
    if (name.size() >= sizeof request.ifr_name) return false;
    std::memcpy(request.ifr_name, name.c_str(), name.size() + 1);
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) return false;
    // Loopback answers the request too, but with another hardware type; its bytes must not pass
    // for an Ethernet address.
    if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return false;
    mac = MacAddress::FromBytes(reinterpret_cast<const uint8_t*>(request.ifr_hwaddr.sa_data));
    return true;
}

// A card's raw socket. Frames the machine sends itself come back to it marked as outgoing
// and are skipped.
class RawSocketAdapter : public SocketAdapter {
public:
    RawSocketAdapter(std::string name, const MacAddress& mac, int socketFd, int wakeFd)
        : SocketAdapter(std::move(name), mac, socketFd, wakeFd, 0)
    {
    }

    void SetKernelBuffer(uint32_t bytes) override
    {
        const int size = static_cast<int>(bytes);
        ::setsockopt(Socket(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }

protected:
    long TakeFrame(uint8_t* frame, uint32_t& wireLength) override
    {
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC makes recvfrom return the frame's full length even when the frame is cut to
        // the buffer: a frame of 2000 bytes gives n = 2000 with 1514 stored, so wireLength becomes
        // 2000 and the return value 1514.
        const ssize_t n = ::recvfrom(Socket(), frame, MaxFrameBytes, MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        // An interrupted read counts as nothing waiting: the frame stays queued for the next
        // Receive.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? NothingWaiting : SocketEnded;
        if (from.sll_pkttype == PACKET_OUTGOING) return FrameSkipped;
        wireLength = static_cast<uint32_t>(n);
        return wireLength < MaxFrameBytes ? wireLength : MaxFrameBytes;
    }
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
    // A plain datagram socket is enough to ask for addresses, so listing needs no special right.
    // If it cannot be had, the cards are still listed, with macKnown false.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        bool seen = false;
        // getifaddrs gives an entry for each address, so a card with an IPv4 and an IPv6 address
        // comes more than once; its first entry is kept.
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
    // One socket is tried even when the list fails or has no Ethernet card, so the right to open
    // one is tested in any case. Loopback and three Ethernet cards give 3.
    size_t wanted = 1;
    if (ListAdapters(adapters, listError)) {
        size_t cards = 0;
        for (const AdapterEntry& adapter : adapters) cards += adapter.macKnown ? 1 : 0;
        wanted = std::max(wanted, cards);
    }
    while (opened_.size() < wanted) {
        const int fd = OpenRawSocket(message);
        // Running short is no failure once one socket is open: with 1 of 3 opened the call returns
        // true, and `message` still holds the reason.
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
    // inAdvance_ decides here, not the stock: once it is set, an empty stock is an error and no
    // new socket is tried, as the right may be gone by then.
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
    // Taken after the steps that can fail without it. From here on a failure must also close the
    // eventfd.
    const int fd = TakeSocket(error);
    if (fd < 0) {
        ::close(wake);
        return nullptr;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    // The socket was made with protocol 0, so this bind starts the delivery of frames. The kernel
    // expects the protocol in network byte order.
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
    // The adapter owns both descriptors now and closes them in its destructor, so a socket opened
    // in advance does not return to the stock when its card goes.
    return std::make_unique<RawSocketAdapter>(name, mac, fd, wake);
}
