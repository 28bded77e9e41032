#pragma once

// The driver's network adapters: every network card of the packet port (PacketPort.h)
// that can carry the link is opened when the driver starts, and each gets a receive
// thread that walks the capture records the card delivers, keeps the link's frames that
// the card did not send itself and hands each to the driver core (AdapterOwner).
//
// AdapterList::OpenNextAdapter (the driver core's thread, while it is built) opens the
// cards one by one, skipping "lo*", "wlan*", "any*" and cards without an Ethernet address.
// NetInterface is one opened card: TransmitFrame is called from any thread at once (the
// send thread, a scan); the receive buffer and its walk belong to the receive thread;
// StartListening / StopListening (any thread) wake it and let it sleep: it sleeps while
// no scan and no open module needs the card. The destructor closes the card, wakes and
// joins the thread. The receive thread runs real-time where the system grants it
// (platform/RealTimeScheduling.h): the module's reports pace the motion stream.
//
// Frame dispatch (receive thread): the module of the frame's source is looked up through
// the owner, which hands out a shared reference, so a scan that removes the module from
// the registry meanwhile does not free it under the receive thread. While a scan runs
// the frame also goes to the owner's identification handling; then, when the module was
// known before the frame, to the module's ReceiveFrame.

#include "driver/src/DriverStatistics.h"
#include "driver/src/InterthreadSignal.h"
#include "driver/src/LinkFrame.h"
#include "driver/src/PacketPort.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class NetInterface;
class NetworkBuffer;

// What an adapter needs of the driver core, which installs itself as the owner of every
// adapter it creates. All three are called on the adapter's receive thread.
class AdapterOwner {
public:
    virtual ~AdapterOwner() = default;
    // The module of that id (under the registry's lock for reading), or null.
    virtual std::shared_ptr<NetworkBuffer> FindModuleShared(ModuleId id) = 0;
    // A scan runs now.
    virtual bool IsScanRunning() const = 0;
    // A frame received while a scan runs (an identification, perhaps).
    virtual void HandleIdentification(NetInterface& adapter, const uint8_t* frame, uint32_t length) = 0;
};

// One opened card.
class InterfaceInfo {
public:
    static constexpr size_t NameMax = 63;
    static constexpr size_t DescriptionMax = 255;

    InterfaceInfo() = default;
    virtual ~InterfaceInfo();
    InterfaceInfo(const InterfaceInfo&) = delete;
    InterfaceInfo& operator=(const InterfaceInfo&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Description() const { return description_; }
    const MacAddress& Mac() const { return mac_; }
    bool IsOpened() const { return opened_; }
    void SetOpened(bool opened) { opened_ = opened; }

    // Sends one frame: 0, or -1 when the card is missing or the send failed. Any thread.
    int TransmitFrame(const uint8_t* frame, uint32_t length);

    // Frees the card; only while no receive thread uses it.
    void CloseAdapter();

protected:
    friend class AdapterList;
    friend class NetInterface;

    std::string name_;
    std::string description_;
    MacAddress mac_;
    std::unique_ptr<PacketAdapter> adapter_;
    std::vector<uint8_t> receiveBuffer_; // ReceiveBufferBytes; the receive thread's
    uint32_t bytes_ = 0;                 // delivered into the buffer; the receive thread's
    uint32_t position_ = 0;              // of the walk; the receive thread's
    std::atomic<bool> suspended_{true}; // until listened to
    bool opened_ = false;
};

// The cards of a packet port, opened one at a time.
class AdapterList {
public:
    explicit AdapterList(PacketPort& port) : port_(port) {}

    // Opens the next usable card of the port's list into `info`; false when the list is
    // used up (or could not be had).
    bool OpenNextAdapter(InterfaceInfo& info);

private:
    PacketPort& port_;
    std::vector<AdapterEntry> entries_;
    bool loaded_ = false;
    size_t next_ = 0;
};

class NetInterface : public InterfaceInfo {
public:
    NetInterface(AdapterOwner& owner, DriverStatistics& statistics);
    ~NetInterface() override;

    // Starts the receive thread; false when it cannot be started.
    bool StartReadThread();
    // Ends the receive thread and waits for it (the card stays open for sending). Not
    // from the receive thread itself.
    void StopReadThread();

    void StartListening();
    void StopListening();
    int ListenCount();

    // Result codes of ReceiveNextFrame besides a frame.
    static constexpr int ReceiveFailed = -1;
    static constexpr int ReceiveSuspended = -2;

    // The next frame of the link in the receive buffer (receive thread): its captured
    // length, with `frame` pointing at it and `wireLength` its length on the wire;
    // ReceiveFailed or ReceiveSuspended.
    int ReceiveNextFrame(const uint8_t*& frame, uint32_t& wireLength);

    // Hands one received frame of `length` bytes on (receive thread).
    void DispatchFrame(const uint8_t* frame, uint32_t length);

private:
    void ReadThread();

    AdapterOwner& owner_;
    DriverStatistics& statistics_;
    InterthreadSignal signal_; // guards listenCount_ and wakes the suspended thread
    int32_t listenCount_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
