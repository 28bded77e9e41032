/*
 * Opens the usable network cards one by one and runs a receive thread for each that passes link
 * frames on to the modules. AdapterList::OpenNextAdapter prepares a card, StartReadThread starts
 * its thread, and ReadThread then alternates between ReceiveNextFrame and DispatchFrame. Listeners
 * are counted under signal_'s lock; suspended_ and stopping_ are atomics, so the thread can test
 * them without that lock while it walks the buffer. Whoever sets one of them must also wake the
 * thread, which may be sleeping in the card's Receive or in signal_.Wait.
 */
#include "driver/src/NetInterface.h"

#include "driver/src/CaptureRecords.h"
#include "driver/src/Log_Client.h"
#include "driver/src/NetworkBuffer.h"
#include "platform/RealTimeScheduling.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The driver's cards have no read time-out: the receive thread sleeps in Receive until
// frames arrive, and StopListening and StopReadThread wake it.
constexpr int NoReadTimeout = -1;

// The card names that are never opened: loopback, wireless, the capture-all pseudo card.
bool IsSkippedName(const std::string& name)
{
    // Searching backwards from position 0 is a prefix test, so wlan0 and wlan1 both match.
    return name.rfind("lo", 0) == 0 || name.rfind("wlan", 0) == 0 || name.rfind("any", 0) == 0;
}

} // namespace

InterfaceInfo::~InterfaceInfo()
{
    CloseAdapter();
}

// Returns 0 when the card took the frame and -1 when it did not or no card is open.
int InterfaceInfo::TransmitFrame(const uint8_t* frame, uint32_t length)
{
    if (!adapter_) return -1;
    return adapter_->Send(frame, length) ? 0 : -1;
}

// May be called again: a second call finds no adapter and empty fields. The receive thread must
// have ended first, because it reads through adapter_ and receiveBuffer_.
void InterfaceInfo::CloseAdapter()
{
    if (adapter_) adapter_->Close();
    adapter_.reset();
    receiveBuffer_.clear();
    receiveBuffer_.shrink_to_fit();
    bytes_ = 0;
    position_ = 0;
}

// Each call goes on behind the entry where the last one stopped, and returns true with one opened
// card in info. After the last entry the list is cleared while loaded_ stays set, so further calls
// return false at once. If listing the cards fails, loaded_ stays false and the next call tries
// again.
bool AdapterList::OpenNextAdapter(InterfaceInfo& info)
{
    if (!loaded_) {
        std::string error;
        if (!port_.ListAdapters(entries_, error)) {
            SharedLogPrint(LogDriverError, "PacketGetAdapterNames failed");
            return false;
        }
        loaded_ = true;
    }
    while (next_ < entries_.size()) {
        const AdapterEntry& entry = entries_[next_++];
        // Only the stored name is cut; the card is opened below under its full name.
        info.name_ = entry.name.substr(0, InterfaceInfo::NameMax);
        SharedLogPrint(LogDriverMessage, "Adapter found: %s", info.name_.c_str());
        if (!entry.description.empty()) {
            info.description_ = entry.description.substr(0, InterfaceInfo::DescriptionMax);
            SharedLogPrint(LogDriverMessage, " description: %s", info.description_.c_str());
        } else {
            info.description_.clear();
            SharedLogPrint(LogDriverMessage, " Adapter has no description");
        }
        // The MAC address is required because ReceiveNextFrame uses it to recognise the card's own
        // frames. A card passed over here leaves its name in info until the next entry overwrites
        // it.
        if (IsSkippedName(entry.name) || !entry.macKnown) continue;
        info.mac_ = entry.mac;
        SharedLogPrint(LogDriverMessage, " MAC: %s", FormatMac(info.mac_).c_str());
        std::string error;
        std::unique_ptr<PacketAdapter> adapter = port_.OpenAdapter(entry.name, error);
        if (!adapter) {
            SharedLogPrint(LogDriverMessage, " open failed");
            SharedLogPrint(LogDriverMessage, " %s", error.c_str());
            continue;
        }
        SharedLogPrint(LogDriverMessage, " open successful");
        adapter->SetKernelBuffer(DefaultKernelBufferBytes);
        adapter->SetReadTimeout(NoReadTimeout);
        info.adapter_ = std::move(adapter);
        info.receiveBuffer_.assign(ReceiveBufferBytes, 0);
        // Equal values mean an empty buffer, so the first ReceiveNextFrame asks the card.
        info.bytes_ = 0;
        info.position_ = 0;
        return true;
    }
    entries_.clear();
    return false;
}

NetInterface::NetInterface(AdapterOwner& owner, DriverStatistics& statistics)
    : owner_(owner), statistics_(statistics)
{
}

NetInterface::~NetInterface()
{
    SharedLogPrint(LogDriverInfo, "NetInterface destructor, close Interface");
    // The thread has to be joined before the card and the buffer it uses go away.
    StopReadThread();
    CloseAdapter();
    SharedLogPrint(LogDriverInfo, "NetInterface destructor ok");
}

// Ends the thread wherever it is waiting: the signal reaches it in the suspended wait, Wake in
// Receive. Both flags are set before either, so the woken thread finds them. It must not be called
// on the receive thread, which cannot join itself.
void NetInterface::StopReadThread()
{
    if (!thread_.joinable()) return;
    stopping_.store(true, std::memory_order_release);
    // The walk, woken, gives up at its next look and the thread, finding itself stopped,
    // ends.
    suspended_.store(true, std::memory_order_release);
    {
        // Signalling under the lock closes the gap between the thread's test of its condition and
        // its Wait, where a signal would otherwise be lost.
        SectionLock lock(signal_);
        signal_.Signal();
    }
    if (adapter_) adapter_->Wake();
    SharedLogPrint(LogDriverInfo, "NetInterface destructor, join thread");
    thread_.join();
}

bool NetInterface::StartReadThread()
{
    // One thread per card, and none without an open card.
    if (thread_.joinable() || !adapter_) return false;
    try {
        thread_ = std::thread([this] { ReadThread(); });
    } catch (const std::system_error&) {
        return false;
    }
    SharedLogPrint(LogDriverInfo, " ReadThread started");
    return true;
}

void NetInterface::StartListening()
{
    SectionLock lock(signal_);
    // Only the step from 0 to 1 wakes the thread; further listeners just raise the count.
    if (++listenCount_ == 1) {
        suspended_.store(false, std::memory_order_release);
        signal_.Signal();
    }
}

void NetInterface::StopListening()
{
    SectionLock lock(signal_);
    // Each call must match one StartListening. With two listeners the first stop leaves the count
    // at 1 and reception goes on.
    if (--listenCount_ != 0) return;
    suspended_.store(true, std::memory_order_release);
    // Out of its wait in Receive and into the suspended one.
    if (adapter_) adapter_->Wake();
}

int NetInterface::ListenCount()
{
    SectionLock lock(signal_);
    return listenCount_;
}

// Returns the captured length of the next link frame, or ReceiveFailed or ReceiveSuspended. The
// frame points into receiveBuffer_, so it is valid only until the next call, which may refill the
// buffer. One Receive can deliver several records; position_ remembers where to go on.
int NetInterface::ReceiveNextFrame(const uint8_t*& frame, uint32_t& wireLength)
{
    SharedLogPrint(LogDriverInfo, "listen...");
    for (;;) {
        if (position_ >= bytes_) {
            if (!adapter_) return ReceiveFailed;
            if (suspended_.load(std::memory_order_acquire)) return ReceiveSuspended;
            const int delivered =
                adapter_->Receive(receiveBuffer_.data(), static_cast<uint32_t>(receiveBuffer_.size()));
            if (delivered < 0) return ReceiveFailed;
            bytes_ = static_cast<uint32_t>(delivered);
            position_ = 0;
            if (bytes_ == 0) continue; // woken: suspended now, perhaps
        }
        CaptureRecord record;
        while (ReadCaptureRecord(receiveBuffer_.data(), bytes_, position_, record)) {
            // Tested before position_ moves on, so the record at hand is not lost: it is the first
            // one looked at after resuming.
            if (suspended_.load(std::memory_order_acquire)) return ReceiveSuspended;
            position_ = record.next;
            // The length is tested before the type and source bytes are read. Frames whose source
            // is this card's own address are skipped, as they are not from a module.
            if (record.capturedLength >= 16 && record.frame[LinkOffType] == LinkTypeHigh &&
                record.frame[LinkOffType + 1] == LinkTypeLow &&
                MacAddress::FromBytes(record.frame + LinkOffSource) != mac_) {
                frame = record.frame;
                wireLength = record.wireLength;
                return static_cast<int>(record.capturedLength);
            }
        }
        // Used up, or the rest is no whole record: ask the card again.
        bytes_ = 0;
        position_ = 0;
    }
}

void NetInterface::DispatchFrame(const uint8_t* frame, uint32_t length)
{
    statistics_.Count(StatCounter::FramesDispatched);
    statistics_.Mark(ReceiveAt::DispatchStart);
    const ModuleId id = ModuleIdOfMac(frame + LinkOffSource);
    // Held to the end of this call: a scan may drop the module from the registry meanwhile.
    const std::shared_ptr<NetworkBuffer> module = owner_.FindModuleShared(id);
    statistics_.Mark(ReceiveAt::DispatchLookedUp);
    if (owner_.IsScanRunning()) {
        statistics_.Mark(ReceiveAt::DispatchIdentification);
        owner_.HandleIdentification(*this, frame, length);
    }
    if (module) {
        statistics_.Mark(ReceiveAt::DispatchToModule);
        module->ReceiveFrame(this, frame, length);
    }
    statistics_.Mark(ReceiveAt::DispatchDone);
}

void NetInterface::ReadThread()
{
    statistics_.Mark(ReceiveAt::ThreadStarted);
    SharedLogPrint(LogDriverInfo, "ReadThread self=%04X thread=%d", static_cast<unsigned>(getpid()) & 0xFFFF,
                   static_cast<int>(syscall(SYS_gettid)));
    SharedLogPrint(LogDriverInfo, "ReadThread real-time priority %d", ApplyRealTimePriority(MotionLinkRealTimePriority));
    for (;;) {
        statistics_.Mark(ReceiveAt::Listening);
        const uint8_t* frame = nullptr;
        uint32_t wireLength = 0;
        const int length = ReceiveNextFrame(frame, wireLength);
        if (length == ReceiveFailed) {
            // A failed Receive while stopping is part of the shutdown and is not logged as an
            // error.
            if (!stopping_.load(std::memory_order_acquire))
                SharedLogPrint(LogDriverError, "ReadThread aborted due to error!!!");
            break;
        }
        if (length == ReceiveSuspended) {
            statistics_.Mark(ReceiveAt::Suspended);
            SharedLogPrint(LogDriverInfo, "ReadThread suspended");
            // Held across the test and the wait, since listenCount_ belongs to this lock. The loop
            // tests again after each wake-up, so a signal without a listener or a stop puts the
            // thread back to sleep.
            SectionLock lock(signal_);
            while (listenCount_ <= 0 && !stopping_.load(std::memory_order_acquire)) signal_.Wait();
            if (stopping_.load(std::memory_order_acquire)) break;
            statistics_.Mark(ReceiveAt::Resumed);
            SharedLogPrint(LogDriverInfo, "ReadThread resumed");
            continue;
        }
        statistics_.Mark(ReceiveAt::FrameTaken);
        // Both lengths must exceed the link header, so a frame with nothing behind it is dropped
        // here.
        if (wireLength > LinkHeaderBytes && static_cast<uint32_t>(length) > LinkHeaderBytes) {
            DispatchFrame(frame, static_cast<uint32_t>(length));
            statistics_.Mark(ReceiveAt::Dispatched);
        }
    }
    statistics_.Mark(ReceiveAt::ThreadEnded);
}
