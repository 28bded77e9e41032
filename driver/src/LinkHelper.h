#pragma once

// The link helper: the small process that holds the raw sockets of the module link, so that
// the program's window process holds none. The window process runs code it does not choose
// (the toolkit loads the modules its user's settings name, OpenGL the driver its user's
// environment names); such code must find no raw socket to listen to every frame of a card
// or to put frames of its own on the wire. The helper program (corvanto2-link, started by
// the program before its toolkit, the only file that carries CAP_NET_RAW) opens one raw
// socket for each network card, gives up every capability and then serves the program over
// one socket pair, speaking the link's frames only:
//
//   - the window asks for the list of cards and opens a card by its name; the helper binds a
//     raw socket to that card and the link's EtherType 0x15B3 and hands the window one end of
//     a new socket pair for the card (SOCK_SEQPACKET, one frame a message);
//   - a frame the window writes there goes on the wire only when it is a link frame (EtherType
//     0x15B3, no VLAN tag) whose source is the card's own address; every other frame is
//     refused and counted (LinkHelperCounters);
//   - the card's link frames from other stations go up to the window; nothing else does;
//   - a card is closed when the window closes its end; the helper ends when the window closes
//     the control socket (the window's process ended, or let it go).
//
// There is no request to bind a socket to every EtherType or to put a card in promiscuous
// mode, and the helper never hands out a raw socket: only ends of socket pairs.
//
// The control socket's messages (SOCK_SEQPACKET, one message each way per request):
//   helper -> window, once at the start:  'H', version (4 bytes), sockets held (1 byte),
//                                         the reason when none are held (text)
//   window -> helper:  'L'                list the cards
//                      'O' name           open the card of that name
//   helper -> window:  'L', ok (1 byte), then per card: name (1 byte length, text),
//                      description (2 bytes length, text), address known (1 byte), address
//                      (6 bytes); or the reason (text)
//                      'O', ok (1 byte), the card's address (6 bytes), the reason (text); the
//                      card's socket-pair end travels with it (SCM_RIGHTS) when ok
// Numbers are little-endian. Anything else the helper receives is answered with '?' and
// otherwise ignored.
//
// ServeLinkHelper runs on the helper's main thread; it starts two threads for each opened
// card (wire to window, window to wire) and joins them before it returns. The counters are
// read by any thread.

#include "driver/src/MacAddress.h"
#include "driver/src/PacketPort.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Raised whenever a message above changes its meaning.
inline constexpr uint32_t LinkHelperVersion = 1;
// The helper program's file name; it stands beside the program (see LinkHelperPort.h).
inline constexpr const char* LinkHelperProgramName = "corvanto2-link";
// The descriptor the helper program finds its control socket on (StartProgramWithDescriptor
// hands it over there).
inline constexpr int LinkHelperControlFd = 3;
// The largest control message either side sends.
inline constexpr uint32_t LinkHelperMessageMax = 65536;

enum : uint8_t {
    HelperKindHello = 'H',
    HelperKindList = 'L',
    HelperKindOpen = 'O',
    HelperKindUnknown = '?',
};

// What the helper refused or passed since it started (all cards together).
struct LinkHelperCounters {
    std::atomic<uint64_t> framesDown{0};      // window -> wire
    std::atomic<uint64_t> framesUp{0};        // wire -> window
    std::atomic<uint64_t> refusedDown{0};     // not a link frame of the card's own address
    std::atomic<uint64_t> refusedUp{0};       // another EtherType, too short, or the card's own
    std::atomic<uint64_t> refusedRequests{0}; // a message of the window that is no request
};

// Whether `frame` may go on the wire of a card with address `card`: an Ethernet frame
// longer than its header and at most MaxFrameBytes, of the link's EtherType, from the card's
// own address.
bool IsLinkFrameFrom(const uint8_t* frame, uint32_t length, const MacAddress& card);

// ---- The control socket's messages, for both ends ----

struct HelperHello {
    uint32_t version = 0;
    bool socketsHeld = false;
    std::string problem; // why no socket is held
};

std::vector<uint8_t> EncodeHello(const HelperHello& hello);
std::vector<uint8_t> EncodeListReply(bool ok, const std::vector<AdapterEntry>& cards, const std::string& problem);
std::vector<uint8_t> EncodeOpenReply(bool ok, const MacAddress& mac, const std::string& problem);
// Each false when the message is not one of its kind or is cut short; nothing of the
// message is trusted beyond its length.
bool DecodeHello(const uint8_t* message, size_t length, HelperHello& hello);
bool DecodeListReply(const uint8_t* message, size_t length, bool& ok, std::vector<AdapterEntry>& cards,
                     std::string& problem);
bool DecodeOpenReply(const uint8_t* message, size_t length, bool& ok, MacAddress& mac, std::string& problem);

// Sends one message, with the descriptor `passed` when it is 0 or more. False when the
// socket failed (the other end has gone).
bool SendHelperMessage(int socket, const std::vector<uint8_t>& message, int passed = -1);
// Receives one message of at most LinkHelperMessageMax bytes, waiting at most `limitMs`
// (-1: without limit). Returns its length; 0 when the other end has gone, -1 when the socket
// failed, -2 when the limit passed. A descriptor that came with it is put into `passed`
// (close-on-exec; -1 when none). -3 for a message refused: longer than the limit, or with
// descriptors where none (or more than one) may come, which are closed.
long ReceiveHelperMessage(int socket, std::vector<uint8_t>& message, int limitMs, int* passed = nullptr);

// Serves the window over `control` (a SOCK_SEQPACKET socket) with the cards of `port`: sends
// the hello, with `problem` when the helper holds no sockets (then it returns at once), and
// answers requests until the window closes its end. Every card it opened is closed and its
// threads joined when it returns. `counters` may be null. Returns 0, or 1 when the control
// socket failed.
int ServeLinkHelper(int control, PacketPort& port, const std::string& problem, LinkHelperCounters* counters = nullptr);
