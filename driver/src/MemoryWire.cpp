/*
 * Simulates an Ethernet segment in memory, with cards that queue frames for their readers. A
 * card's Send runs the wire's Transmit on the calling thread, which asks the fault hook and puts
 * the frame straight into the queues of the accepting cards, where Receive picks it up. Locks are
 * taken in the order port, wire, card, and code that holds a card's lock must not call into the
 * wire. The wire keeps plain pointers to its cards, so a card has to detach before it is
 * destroyed.
 */
#include "driver/src/MemoryWire.h"

#include "driver/src/CaptureRecords.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

// One card on a MemoryWire: a queue of received frames that Receive empties.
class MemoryAdapter : public PacketAdapter {
public:
    MemoryAdapter(const AdapterEntry& entry, std::shared_ptr<MemoryWire> wire)
        : PacketAdapter(entry.name, entry.mac), wire_(std::move(wire))
    {
        wire_->Attach(this);
    }

    // Closing here removes the wire's pointer to this card before the queue and the mutex are
    // destroyed.
    ~MemoryAdapter() override { Close(); }

    void SetKernelBuffer(uint32_t bytes) override
    {
        std::lock_guard lock(mutex_);
        kernelBufferBytes_ = bytes;
    }

    void SetReadTimeout(int milliseconds) override
    {
        std::lock_guard lock(mutex_);
        timeoutMs_ = milliseconds;
    }

    int Receive(uint8_t* buffer, uint32_t capacity) override
    {
        std::unique_lock lock(mutex_);
        const auto ready = [this] { return closed_ || woken_ || !queue_.empty(); };
        // A negative timeout waits without limit, and zero only looks at what is there. A timeout
        // or a Wake with nothing queued makes Receive return 0.
        if (timeoutMs_ < 0)
            cv_.wait(lock, ready);
        else if (!ready())
            cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs_), ready);
        // The flag stays set until a Receive consumes it, so a Wake that comes before the wait
        // still ends the next one.
        woken_ = false;
        if (closed_) return -1;
        uint32_t used = 0;
        while (!queue_.empty()) {
            const std::vector<uint8_t>& frame = queue_.front();
            const uint32_t length = static_cast<uint32_t>(frame.size());
            const uint32_t next = AppendCaptureRecord(buffer, capacity, used, frame.data(), length, length, NowUs());
            // A frame that no longer fits stays at the front of the queue for the next call, so
            // the order is kept.
            if (next == 0) break;
            used = next;
            queuedBytes_ -= length;
            queue_.pop_front();
        }
        return static_cast<int>(used);
    }

    bool Send(const uint8_t* frame, uint32_t length) override
    {
        if (closed_.load(std::memory_order_acquire)) return false;
        if (length <= 14 || length > MaxFrameBytes) return false;
        wire_->Transmit(this, frame, length);
        return true;
    }

    void Wake() override
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
        cv_.notify_all();
    }

    void Close() override
    {
        // The exchange lets the first caller alone do the detaching; later calls, such as the
        // destructor's after an explicit Close, return at once.
        if (closed_.exchange(true, std::memory_order_acq_rel)) return;
        // Detach takes the wire's lock, so it must come before this card's lock is taken. Delivery
        // locks the wire first and then the card, and the opposite order here could deadlock.
        wire_->Detach(this);
        // Taking the lock orders the flag before a waiting Receive's next look at it.
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }

    // Called by the wire under its lock.
    bool Accepts(const uint8_t* frame) const
    {
        const MacAddress destination = MacAddress::FromBytes(frame);
        return destination.IsGroup() || destination == Mac();
    }

    // Called by the wire under its lock; false when the queue is full.
    bool Enqueue(const std::vector<uint8_t>& frame)
    {
        std::lock_guard lock(mutex_);
        // A closed card reports success, so the frame is not counted as an overflow.
        if (closed_) return true;
        // Only frame bytes count towards the limit, not the capture records made later. With a
        // limit of 1000 and 940 bytes queued, a 60-byte frame fits and a 61-byte one is refused.
        if (queuedBytes_ + frame.size() > kernelBufferBytes_) return false;
        queue_.push_back(frame);
        queuedBytes_ += frame.size();
        cv_.notify_one();
        return true;
    }

private:
    static int64_t NowUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    const std::shared_ptr<MemoryWire> wire_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::vector<uint8_t>> queue_;
    size_t queuedBytes_ = 0;
    bool woken_ = false;
    size_t kernelBufferBytes_ = DefaultKernelBufferBytes;
    int timeoutMs_ = DefaultReadTimeoutMs;
};

void MemoryWire::SetFaultHook(WireFaultHook hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

void MemoryWire::ReleaseHeldFrames()
{
    std::lock_guard lock(mutex_);
    // Released frames go directly to delivery: the hook is not asked again and the sent counter
    // does not change.
    auto held = std::move(held_);
    held_.clear();
    for (const auto& [sender, frame] : held) DeliverLocked(sender, frame);
}

MemoryWire::Counters MemoryWire::GetCounters() const
{
    std::lock_guard lock(mutex_);
    return counters_;
}

void MemoryWire::Attach(MemoryAdapter* adapter)
{
    std::lock_guard lock(mutex_);
    adapters_.push_back(adapter);
}

void MemoryWire::Detach(MemoryAdapter* adapter)
{
    std::lock_guard lock(mutex_);
    std::erase(adapters_, adapter);
    // Frames held back from this card go with it, since their sender pointer would otherwise
    // outlive the card.
    std::erase_if(held_, [adapter](const auto& entry) { return entry.first == adapter; });
}

void MemoryWire::Transmit(const MemoryAdapter* sender, const uint8_t* data, uint32_t length)
{
    std::vector<uint8_t> frame(data, data + length);
    // Short frames are padded with zeros for the receivers, while the hook below still sees the
    // sender's own data and length.
    if (frame.size() < MinFrameBytes) frame.resize(MinFrameBytes, 0);
    std::lock_guard lock(mutex_);
    ++counters_.sent;
    const WireAction action = hook_ ? hook_(data, length) : WireAction::Deliver;
    switch (action) {
    case WireAction::Drop:
        ++counters_.dropped;
        return;
    case WireAction::HoldBack:
        ++counters_.heldBack;
        // Returning here leaves earlier held frames waiting too. If A and B are held back and C is
        // delivered, the receivers get C, A, B.
        held_.emplace_back(sender, std::move(frame));
        return;
    case WireAction::Duplicate:
        ++counters_.duplicated;
        // This is the extra copy; the break leads to the common delivery below, which sends the
        // second one and then the held frames.
        DeliverLocked(sender, frame);
        break;
    case WireAction::Deliver:
        break;
    }
    DeliverLocked(sender, frame);
    auto held = std::move(held_);
    held_.clear();
    for (const auto& [heldSender, heldFrame] : held) DeliverLocked(heldSender, heldFrame);
}

void MemoryWire::DeliverLocked(const MemoryAdapter* sender, const std::vector<uint8_t>& frame)
{
    for (MemoryAdapter* adapter : adapters_) {
        if (adapter == sender || !adapter->Accepts(frame.data())) continue;
        // Overflow counts per receiving card, so one broadcast that meets two full queues adds 2.
        if (!adapter->Enqueue(frame)) ++counters_.overflowed;
    }
}

MemoryPort::MemoryPort() : PacketPort(PacketPortVersion) {}

void MemoryPort::AddAdapter(const AdapterEntry& entry, std::shared_ptr<MemoryWire> wire)
{
    std::lock_guard lock(mutex_);
    cards_.push_back({entry, std::move(wire)});
}

void MemoryPort::RefuseOpen(const std::string& name)
{
    std::lock_guard lock(mutex_);
    refused_.insert(name);
}

void MemoryPort::FailList(bool fail)
{
    std::lock_guard lock(mutex_);
    failList_ = fail;
}

bool MemoryPort::ListAdapters(std::vector<AdapterEntry>& adapters, std::string& error)
{
    std::lock_guard lock(mutex_);
    // The caller's list is emptied even when the call then fails.
    adapters.clear();
    if (failList_) {
        error = "adapter list unavailable";
        return false;
    }
    for (const Card& card : cards_) adapters.push_back(card.entry);
    return true;
}

std::unique_ptr<PacketAdapter> MemoryPort::OpenCheckedAdapter(const std::string& name, std::string& error)
{
    std::lock_guard lock(mutex_);
    for (const Card& card : cards_) {
        // The first card with the name decides the result, even if another of the same name was
        // added later. Each successful open makes a new adapter with its own queue.
        if (card.entry.name != name) continue;
        if (!card.entry.macKnown) {
            error = "network interface " + name + " has no Ethernet address";
            return nullptr;
        }
        if (refused_.count(name) != 0) {
            error = "network interface " + name + " refused to open";
            return nullptr;
        }
        return std::make_unique<MemoryAdapter>(card.entry, card.wire);
    }
    error = "no network interface " + name;
    return nullptr;
}
