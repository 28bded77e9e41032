#pragma once

// The per-module end of the module link: every module the driver knows has one
// NetworkBuffer (the driver core's ModuleInfo derives from it). It collects command
// records into bundle frames, numbers them, keeps up to eight unacknowledged frames in a
// window, hands frames to the send thread (JobList.h), repeats what the module does not
// acknowledge, sends keep-alive NOPs, takes apart the frames the module sends back and
// keeps the module's latest status for the callers. It also carries the link's state.
//
// Bundling: a queued record waits in the open bundle, which goes out when ten records are
// in it, when a record no longer fits its 256 bytes, or 5 ms after the last append; an
// immediate record sends the bundle at once. Nine buffers serve the eight window slots
// and the open bundle; a sender waits while all eight slots are taken.
//
// Repeats: the no-acknowledge timer (25 ms, doubled on each expiry up to 500 ms) repeats
// the newest frame; a gap the module reports is filled at once by repeating the oldest
// unacknowledged frame. The 26th expiry in a row (about 11.3 s without acknowledgement)
// makes the link BROKEN, which releases every frame and every waiting caller.
//
// Threads: callers of the driver (the machine's worker, the GUI, dialogs) append records
// and read the status; the adapter's receive thread calls ReceiveFrame; the timer thread
// fires EventBundle, EventIdle and EventNoAck; the send thread calls SendPacket. One lock
// (an InterthreadSignal) guards every field; waiting callers give it up while they wait.
// Lock order: the driver's registry lock before this lock; this lock before the job
// list's and the timer thread's. Operations ending in "Locked" expect the lock held.
//
// Refusals: SendBundled, SendImmediate and SendEndcom return false (the record is not
// sent) when they had to wait for a window slot and the link stopped being served
// meanwhile (BROKEN, closed), or when the window is full and the link is not served (not
// CONNECTED or UPDATE: nothing would ever free a slot). WaitAllAcked returns at once in
// such states.
// Broken internal invariants (a buffer used twice, a full free list, the guard word
// overwritten) are logged with their text and end the program.

#include "driver/src/AlarmClock.h"
#include "driver/src/DriverStatistics.h"
#include "driver/src/InterthreadSignal.h"
#include "driver/src/JobList.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/ModuleLinkState.h"

#include <memory>
#include <mutex>

class NetInterface;

class NetworkBuffer {
public:
    enum LinkState : int32_t {
        StatDown = -2,
        StatBroken = -1,
        StatFree = 0,
        StatConnected = 1,
        StatUpdate = 2,
        StatRescom = 3,
    };

    static constexpr int WindowSlots = 8;
    static constexpr int BufferCount = WindowSlots + 1;
    static constexpr int BundleMaxCommands = 10;
    static constexpr int64_t BundleDelayUs = 5'000;
    static constexpr int64_t IdlePeriodUs = 1'000'000;
    static constexpr int32_t NoAckFirstUs = 25'000;
    static constexpr int32_t NoAckMaxUs = 500'000;
    static constexpr int NoAckBrokenCount = 26;  // expiries in a row that break the link
    static constexpr int BadConnectionCount = 6; // more than this: the connection is bad
    static constexpr int RepeatWarningCount = 30;
    static constexpr int ParameterReadAttempts = 5;
    // How long SendEndcom waits for the send thread to take the ENDCOM frame.
    static constexpr int EndcomWaitStepMs = 50;
    static constexpr int EndcomWaitSteps = 20;

    NetworkBuffer(JobList& jobs, AlarmClock& alarm, DriverStatistics& statistics);
    virtual ~NetworkBuffer();
    NetworkBuffer(const NetworkBuffer&) = delete;
    NetworkBuffer& operator=(const NetworkBuffer&) = delete;

    // The card the module answered on and the two addresses of every frame (the card's
    // as source, the module's as destination). Set at each identification.
    void SetAddresses(NetInterface* adapter, const MacAddress& adapterMac, const MacAddress& moduleMac);
    NetInterface* Adapter();
    MacAddress ModuleMac();

    // ---- Sending (callers of the driver) ------------------------------------------------
    bool SendBundled(const CommandRecord& record);
    bool SendImmediate(const CommandRecord& record);
    // Sends the open bundle, then waits until every frame is acknowledged or the link is
    // reset (BROKEN, RESCOM) or not served.
    void WaitAllAcked();
    // Sends a parameter read (`request`, command 23) at once and waits for the module's
    // parameter reply that answers it: one taken after the request went out, from a frame
    // that acknowledges the request. When the request is acknowledged without such a
    // reply (the reply was lost and the answer to another frame acknowledged it), the
    // request goes out again, up to ParameterReadAttempts times. Copies `count` (0..6)
    // words; false, nothing copied, when no answer came or the link stopped being served.
    // One read at a time per module.
    bool ReadParameterWords(const CommandRecord& request, int32_t* words, int count);
    // Closing: sends the open bundle and a numbered ENDCOM frame, unless the connection is
    // bad (then logs the lost link and sends nothing); waits (bounded) until the send
    // thread has taken it.
    bool SendEndcom();
    // The next reference number for a command that carries one, sign-extended.
    int32_t NextReference();

    // ---- Link state ---------------------------------------------------------------------
    void SetModStat(LinkState state);
    LinkState GetModStat();
    void ResetLink();
    // More than six no-acknowledge expiries in a row, or BROKEN.
    bool IsConnectionBad();
    // Microseconds since the last accepted module frame, saturated; the int32 maximum
    // when nothing was ever received.
    int32_t TimeSinceReceive();

    // ---- Status (any thread) ------------------------------------------------------------
    // Fill level (bufGauge + motion entries in the window and the open bundle) and flags;
    // returns the flags.
    uint16_t GetStatus(int32_t* fillLevel, uint16_t* flags);
    void ClearStatusModbus();
    // Counts are clamped to 0..6.
    void CopyPositions(int32_t* positions, int count, int32_t* refNum);
    void CopyInputs(uint32_t* inputs);
    // Copies the waiting Modbus reply (at most `size` bytes) and marks it taken; returns
    // the bytes copied.
    size_t TakeModbusReply(uint8_t* buffer, size_t size);

    // ---- Threads of the driver ------------------------------------------------------------
    // Receive thread: one module frame of `length` received bytes that arrived on
    // `adapter`. Only a frame from the module's recorded address on its recorded adapter
    // is taken: another card or another address with the same module id is dropped.
    void ReceiveFrame(const NetInterface* adapter, const uint8_t* frame, uint32_t length);
    // Send thread: puts a queued buffer on the wire once.
    void SendPacket(SendBuffer* buffer);
    // Timer thread.
    void EventBundle();
    void EventIdle();
    void EventNoAck();

    // ---- For tests ----------------------------------------------------------------------
    struct WindowView {
        int usedFrames = 0;
        int32_t usedCmd = 0;
        int freeBuffers = 0;
        bool bundleOpen = false;
        int32_t bundleLength = 0;
        int32_t bundleCount = 0;
        int noAckCount = 0;
        int32_t noAckPeriodUs = 0;
        uint16_t newestSent = 0;
        uint16_t oldestUnacknowledged = 0;
        uint16_t lastAccepted = 0; // sn of the last module frame whose data was taken
        int waiters = 0; // callers waiting for a window slot or for acknowledgements
    };
    WindowView GetWindowView();
    // What became of the module frames received so far.
    LinkReceiveCounters GetReceiveCounters();

private:
    bool IsServedLocked() const { return state_ == StatConnected || state_ == StatUpdate; }
    bool AppendLocked(const CommandRecord& record);
    bool GetFreeBufferLocked();
    void FlushBufferLocked();
    void DropUsedBufferLocked(uint16_t sn);
    void ReleaseSlotLocked(int slot);
    void SendNewBufferLocked(SendBuffer* buffer, uint16_t len);
    bool RepeatSendLocked(uint16_t sn);
    void SetModStatLocked(LinkState state);
    void ResetLinkLocked();
    void StopTimersLocked();

    DriverStatistics& statistics_;
    JobList& jobs_;

    std::mutex readLock_;    // one parameter read at a time; taken before lock_
    InterthreadSignal lock_; // guards every field below
    NetInterface* adapter_ = nullptr;
    MacAddress adapterMac_;
    MacAddress moduleMac_;
    SendBuffer buffers_[BufferCount];
    SendBuffer* freeList_ = nullptr;
    SendBuffer* bundle_ = nullptr;
    SendBuffer* window_[WindowSlots] = {};
    int32_t usedCmd_ = 0;
    int usedFrames_ = 0;
    int32_t bundleLength_ = 0;
    int32_t bundleCount_ = 0;
    LinkState state_ = StatDown;
    int waiting_ = 0; // threads waiting for a window slot or for acknowledgements
    int32_t noAckPeriodUs_ = NoAckFirstUs;
    int64_t lastReceiveUs_ = 0;
    int noAckCount_ = 0;
    LinkAckState ack_;
    ModuleReport report_;
    LinkReceiveCounters receiveCounters_;
    uint16_t refCounter_ = 0;

    // Last: destroyed first, so no timer fires into a half-destroyed transport.
    std::unique_ptr<TimeoutEvent> bundleTimer_;
    std::unique_ptr<TimeoutEvent> idleTimer_;
    std::unique_ptr<TimeoutEvent> noAckTimer_;
    AlarmClock& alarm_;
};
