#pragma once

// A virtual Ethernet segment inside the process, and the packet port whose cards sit on
// such segments: the second implementation of the door of PacketPort.h, on which the
// tests run the driver against the module emulator without a network.
//
// MemoryWire is the segment. Every open card on it receives the frames the others send
// that are addressed to its own address or to a group address (as a card outside
// promiscuous mode does); a card never receives its own frames. Each card queues what it
// received up to its kernel buffer size (frames beyond are dropped and counted). The
// wire can misbehave on request: a fault hook, installed by the test (any thread, at any
// time), decides for every frame whether it is delivered, dropped, delivered twice or
// held back and delivered after the next frame that passes (reordering). The hook runs
// on the sending thread under the wire's lock: it must not call back into the wire.
//
// MemoryPort is one machine's set of cards: the test adds cards (AddAdapter) before the
// port is used; ListAdapters and OpenAdapter then behave as the raw port's do. Threads
// of the adapters as PacketPort.h says.

#include "driver/src/PacketPort.h"

#include <functional>
#include <mutex>
#include <set>

class MemoryAdapter;

enum class WireAction {
    Deliver,
    Drop,
    Duplicate, // delivered twice in a row
    HoldBack,  // delivered after the next frame that is delivered
};

using WireFaultHook = std::function<WireAction(const uint8_t* frame, uint32_t length)>;

class MemoryWire {
public:
    struct Counters {
        uint64_t sent = 0;       // frames put on the wire
        uint64_t dropped = 0;    // by the fault hook
        uint64_t duplicated = 0; // by the fault hook
        uint64_t heldBack = 0;   // by the fault hook
        uint64_t overflowed = 0; // a receiving card's queue was full
    };

    MemoryWire() = default;
    MemoryWire(const MemoryWire&) = delete;
    MemoryWire& operator=(const MemoryWire&) = delete;

    // Installs the fault hook; an empty hook delivers everything.
    void SetFaultHook(WireFaultHook hook);
    // Delivers the frames held back now.
    void ReleaseHeldFrames();
    Counters GetCounters() const;

private:
    friend class MemoryAdapter;

    void Attach(MemoryAdapter* adapter);
    void Detach(MemoryAdapter* adapter);
    void Transmit(const MemoryAdapter* sender, const uint8_t* frame, uint32_t length);
    void DeliverLocked(const MemoryAdapter* sender, const std::vector<uint8_t>& frame);

    mutable std::mutex mutex_;
    std::vector<MemoryAdapter*> adapters_;
    WireFaultHook hook_;
    std::vector<std::pair<const MemoryAdapter*, std::vector<uint8_t>>> held_;
    Counters counters_;
};

class MemoryPort : public PacketPort {
public:
    MemoryPort();

    // Adds a card on the wire. A card whose entry has no known address is listed but
    // cannot be opened, like a loopback interface.
    void AddAdapter(const AdapterEntry& entry, std::shared_ptr<MemoryWire> wire);
    // Makes opening the named card fail (a card the system refuses to open).
    void RefuseOpen(const std::string& name);
    // Makes the adapter list itself unavailable.
    void FailList(bool fail);

    bool ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error) override;

protected:
    std::unique_ptr<PacketAdapter> OpenCheckedAdapter(const std::string& name, std::string& error) override;

private:
    struct Card {
        AdapterEntry entry;
        std::shared_ptr<MemoryWire> wire;
    };

    std::mutex mutex_;
    std::vector<Card> cards_;
    std::set<std::string> refused_;
    bool failList_ = false;
};
