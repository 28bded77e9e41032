#pragma once

// The packet port: the one door between the module link and the wire. Everything that
// puts link frames on an Ethernet segment or takes them off goes through it: the
// driver's adapters, the module emulator and the tests. Three implementations stand
// behind it: RawSocketPort (AF_PACKET sockets on the machine's interfaces), LinkHelperPort
// (the cards of the link helper, a process of its own that holds such sockets and passes the
// link's frames only: the program's port) and MemoryPort (network cards on MemoryWire, a
// virtual segment inside the process, for the tests).
//
// A PacketPort is one machine's set of network cards; a PacketAdapter is one opened
// card. The entries, and the threads that call them:
//
//   PacketPort::ListAdapters     required; the thread that opens the adapters (the
//                                driver core while it is built, the emulator's start)
//   PacketPort::OpenAdapter      required; the same thread. Checks the version word the
//                                implementation was built with against PacketPortVersion
//                                and refuses a mismatch.
//   PacketAdapter::SetKernelBuffer, SetReadTimeout
//                                optional (no effect where meaningless); the opening
//                                thread, before the receive thread starts
//   PacketAdapter::Receive       required; the adapter's receive thread only (one
//                                reader). Waits at most the read time-out.
//   PacketAdapter::Send          required; any thread, several at once (the send thread,
//                                a scan, the emulator's clock)
//   PacketAdapter::Wake          required; any thread: a Receive waiting now (or the next
//                                one) returns at once
//   PacketAdapter::Close         required; any thread, once the adapter is to go: wakes a
//                                Receive in progress, which then returns failure
//   PacketAdapter destructor     after the receive thread has been joined
//
// The port calls nothing back. The one callback behind the door is the in-memory wire's
// fault hook (MemoryWire::SetFaultHook), installed by a test and called on the thread
// that sends.
//
// Frames are raw Ethernet II frames, destination first. The link's frames carry the
// EtherType 0x15B3 (the bytes 0x15, 0xB3); the raw port receives nothing else.

#include "driver/src/MacAddress.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Raised whenever an entry below changes its meaning.
inline constexpr uint32_t PacketPortVersion = 1;

inline constexpr uint16_t LinkEtherType = 0x15B3;
// Frames shorter than this are padded with zeros by Send (the Ethernet minimum without
// the frame check sequence); receivers take lengths from the frame's own fields.
inline constexpr uint32_t MinFrameBytes = 60;
// The largest frame Send takes (an Ethernet frame without VLAN tag and check sequence).
inline constexpr uint32_t MaxFrameBytes = 1514;

// Defaults of the packet library the driver was written for: kernel buffer 512 KB, user
// buffer 256 KB, read time-out 10 ms.
inline constexpr uint32_t DefaultKernelBufferBytes = 0x80000;
inline constexpr uint32_t ReceiveBufferBytes = 0x40000;
inline constexpr int DefaultReadTimeoutMs = 10;

// One network card as the port lists it.
struct AdapterEntry {
    std::string name;        // as the port names it ("eth0", "veth-pc")
    std::string description; // empty when there is none
    MacAddress mac;
    bool macKnown = false;   // false for cards without an Ethernet address (loopback, tunnels)
};

class PacketAdapter {
public:
    virtual ~PacketAdapter() = default;
    PacketAdapter(const PacketAdapter&) = delete;
    PacketAdapter& operator=(const PacketAdapter&) = delete;

    const std::string& Name() const { return name_; }
    const MacAddress& Mac() const { return mac_; }

    virtual void SetKernelBuffer(uint32_t bytes) = 0;
    // A negative time-out: Receive waits until frames arrive, Wake is called or the
    // adapter is closed.
    virtual void SetReadTimeout(int milliseconds) = 0;

    // Waits until frames arrive, the read time-out passes or Wake is called, then writes
    // every frame that is waiting (as many as fit) as capture records (CaptureRecords.h)
    // into the buffer.
    // Returns the bytes written, 0 when the time-out passed with nothing, -1 when the
    // adapter is closed or receiving failed. Frames this adapter sent itself are not
    // delivered.
    virtual int Receive(uint8_t* buffer, uint32_t capacity) = 0;

    // Puts one frame on the wire (padded to MinFrameBytes). False when the adapter is
    // closed, the length is 14 or less or above MaxFrameBytes, or the card refused it.
    virtual bool Send(const uint8_t* frame, uint32_t length) = 0;

    // Lets a Receive that waits now, or else the next one, return without waiting (with 0
    // when nothing has arrived). Several Wakes before a Receive count as one.
    virtual void Wake() = 0;

    // Ends the adapter: a Receive waiting now, and every later one, returns -1; Send
    // fails from now on. Idempotent.
    virtual void Close() = 0;

protected:
    PacketAdapter(std::string name, const MacAddress& mac) : name_(std::move(name)), mac_(mac) {}

private:
    const std::string name_;
    const MacAddress mac_;
};

class PacketPort {
public:
    virtual ~PacketPort() = default;
    PacketPort(const PacketPort&) = delete;
    PacketPort& operator=(const PacketPort&) = delete;

    // The version word the implementation was built against.
    uint32_t Version() const { return version_; }

    // The network cards of this machine, in the port's order. False (and `error` says
    // why) when the list cannot be had.
    virtual bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) = 0;

    // Opens a card by its listed name; null (and `error` says why) when it cannot be
    // opened or the implementation was built for another version of this door.
    std::unique_ptr<PacketAdapter> OpenAdapter(const std::string& name, std::string& error);

protected:
    explicit PacketPort(uint32_t version) : version_(version) {}
    virtual std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) = 0;

private:
    const uint32_t version_;
};
