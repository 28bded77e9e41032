/*
 * Turns command records into numbered frames and holds each frame until the module acknowledges it
 * or the link is reset. A buffer goes from the free list to the open bundle, then into the window
 * slot of its sequence number with a job for the send thread, and back to the free list on
 * release. SendPacket fills in the addresses and acknowledgement fields at each transmission, so a
 * repeat carries current ones. ReceiveFrame releases slots and updates the report; the timer
 * events flush, keep alive, repeat or break the link. All of them meet under lock_, whose signal
 * wakes callers waiting for a slot, an acknowledgement or a reply.
 */
#include "driver/src/NetworkBuffer.h"

#include "core/Assert.h"
#include "core/Logging.h"
#include "driver/src/Log_Client.h"
#include "driver/src/NetInterface.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Reports a broken internal invariant in the driver log, then as a program fault.
#define TRANSPORT_VERIFY(cond, text)                     \
    do {                                                 \
        if (!(cond)) {                                   \
            SharedLogPrint(LogDriverError, "%s", text);  \
            CORVA_VERIFY_MSG(cond, text);                \
        }                                                \
    } while (false)

// Reads LinkHeaderBytes from `frame` without knowing how much was received, so the caller must
// have at least a whole header there.
void LogHeader(const char* what, const uint8_t* frame)
{
    LinkHeader header;
    if (!ReadLinkHeader(frame, LinkHeaderBytes, header)) return;
    SharedLogPrint(LogDriverDebug, "%s %s->%s len=%d sn=%04X an=%02X ab=%02X", what, FormatMac(header.source).c_str(),
                   FormatMac(header.dest).c_str(), header.len, header.sn, header.an, header.ab);
}

} // namespace

// Chains the buffers from last to first, so the free list begins with buffers_[0]. The timers are
// only created here; an append, a sent frame or the change to CONNECTED starts them.
NetworkBuffer::NetworkBuffer(JobList& jobs, AlarmClock& alarm, DriverStatistics& statistics)
    : statistics_(statistics), jobs_(jobs), alarm_(alarm)
{
    for (int i = BufferCount - 1; i >= 0; --i) {
        buffers_[i].owner = this;
        buffers_[i].nextFree = freeList_;
        freeList_ = &buffers_[i];
    }
    bundleTimer_ = std::make_unique<TimeoutEvent>(alarm, [this] { EventBundle(); });
    idleTimer_ = std::make_unique<TimeoutEvent>(alarm, [this] { EventIdle(); });
    noAckTimer_ = std::make_unique<TimeoutEvent>(alarm, [this] { EventNoAck(); });
}

// The timers go before the jobs are forgotten, because a callback still running can queue another
// frame. lock_ must not be held here: the callbacks take it, so waiting for one with the lock held
// would deadlock.
NetworkBuffer::~NetworkBuffer()
{
    SharedLogPrint(LogDriverInfo, "Network Buffer destructor, delete Timers...");
    // Each waits for its own callback still running on the timer thread.
    bundleTimer_.reset();
    idleTimer_.reset();
    noAckTimer_.reset();
    jobs_.Forget(this);
    SharedLogPrint(LogDriverInfo, "Network Buffer destructor ok");
}

// SendPacket reads these values at each transmission, so frames already in the window are repeated
// to the new address through the new card. ReceiveFrame compares incoming frames with the same
// values.
void NetworkBuffer::SetAddresses(NetInterface* adapter, const MacAddress& adapterMac, const MacAddress& moduleMac)
{
    SectionLock lock(lock_);
    adapter_ = adapter;
    adapterMac_ = adapterMac;
    moduleMac_ = moduleMac;
}

NetInterface* NetworkBuffer::Adapter()
{
    SectionLock lock(lock_);
    return adapter_;
}

MacAddress NetworkBuffer::ModuleMac()
{
    SectionLock lock(lock_);
    return moduleMac_;
}

// ---- Sending ----------------------------------------------------------------------------

bool NetworkBuffer::SendBundled(const CommandRecord& record)
{
    statistics_.Count(StatCounter::SendBundled);
    SectionLock lock(lock_);
    return AppendLocked(record);
}

// The append may already have sent the bundle, when this was its tenth record; the flush then
// finds no open bundle and does nothing more.
bool NetworkBuffer::SendImmediate(const CommandRecord& record)
{
    statistics_.Count(StatCounter::SendImmediate);
    SectionLock lock(lock_);
    if (!AppendLocked(record)) return false;
    FlushBufferLocked();
    return true;
}

// Copies the record into the open bundle, opening one if needed, and may give up the lock while it
// waits for a slot. After the last wait the lock is held until the record is in, so a bundle that
// others can see is never empty.
bool NetworkBuffer::AppendLocked(const CommandRecord& record)
{
    const int32_t size = static_cast<int32_t>(record.Size());
    // Another thread may open or send the bundle while this one waits for a slot: look
    // again after every wait.
    for (;;) {
        if (bundle_ == nullptr) {
            if (!GetFreeBufferLocked()) return false;
            continue;
        }
        // A bundle may be filled to the last byte: with 240 bytes in it, a record of 16 still fits
        // 256, while one of 24 would make 264 and sends the bundle first.
        if (bundleLength_ + size > static_cast<int32_t>(LinkMaxPayload)) {
            FlushBufferLocked();
            continue;
        }
        break;
    }
    std::memcpy(bundle_->frame + LinkOffPayload + bundleLength_, record.bytes, size);
    bundleLength_ += size;
    SharedLogPrint(LogDriverDebug, "SendBundled size=%d", bundleLength_);
    // Only position records count as motion entries; the count follows the buffer into usedCmd_
    // and serves the fill level in GetStatus.
    if (record.Code() == static_cast<uint8_t>(LinkCmd::Positions)) ++bundle_->motionEntries;
    // Records one to nine start the delay again; the tenth makes the count 10 and sends the bundle
    // without waiting for the timer.
    if (++bundleCount_ < BundleMaxCommands) bundleTimer_->Start(BundleDelayUs);
    else FlushBufferLocked();
    return true;
}

// Makes sure a bundle is open. One is opened only while fewer than eight frames are in the window,
// and only sending that bundle takes a slot, so an open bundle has its slot guaranteed and
// FlushBufferLocked never has to wait.
bool NetworkBuffer::GetFreeBufferLocked()
{
    statistics_.Count(StatCounter::GetFreeBuffer);
    bool waited = false;
    // Waiting makes sense only on a served link. On an unserved one frames are still accepted
    // while slots are free, but a full window refuses at once.
    while (usedFrames_ >= WindowSlots && IsServedLocked()) {
        SharedLogPrint(LogDriverDebug, "GetFreeBuffer wait");
        ++waiting_;
        lock_.Wait();
        --waiting_;
        waited = true;
        SharedLogPrint(LogDriverDebug, "GetFreeBuffer wakeup used=%d count=%d", usedFrames_, bundleCount_);
    }
    // A link that stopped being served while this caller waited (broken, closed) takes
    // nothing more; nor does a full window that nothing will empty.
    if ((waited && !IsServedLocked()) || usedFrames_ >= WindowSlots) return false;
    if (bundle_ != nullptr) return true; // opened by another thread meanwhile
    // At most seven slots are taken and no bundle is open at this point, so at least two of the
    // nine buffers must be free.
    TRANSPORT_VERIFY(freeList_ != nullptr, "No free Send buffer left!");
    SendBuffer* buffer = freeList_;
    TRANSPORT_VERIFY(!buffer->inUse, "GetFreeBuffer() already used!");
    freeList_ = buffer->nextFree;
    buffer->nextFree = nullptr;
    buffer->inUse = true;
    buffer->motionEntries = 0;
    buffer->transmissions = 0;
    bundle_ = buffer;
    bundleLength_ = 0;
    bundleCount_ = 0;
    return true;
}

// Closes the bundle and sends it; with none open it only stops the timer. The bundle fields are
// cleared before the send, so the next append opens a new buffer and cannot write into a frame
// already queued.
void NetworkBuffer::FlushBufferLocked()
{
    bundleTimer_->Stop();
    if (bundle_ == nullptr) return;
    SendBuffer* buffer = bundle_;
    const int32_t length = bundleLength_;
    bundle_ = nullptr;
    bundleLength_ = 0;
    bundleCount_ = 0;
    SendNewBufferLocked(buffer, static_cast<uint16_t>(length));
}

// Gives the frame its sequence number and slot and queues it. Only length and number are written
// here; SendPacket completes the header and reads these two back to recognise the frame.
void NetworkBuffer::SendNewBufferLocked(SendBuffer* buffer, uint16_t len)
{
    statistics_.Count(StatCounter::SendNewBuffer);
    TRANSPORT_VERIFY(buffer->guard == SendBufferGuard, "SendBundled() guard overwritten!");
    if (IsServedLocked()) idleTimer_->Start(IdlePeriodUs);
    // A new frame brings the repeat period back to 25 ms but leaves noAckCount_ alone: only an
    // accepted module frame or a link reset clears it, so steady sending does not hide a silent
    // module.
    noAckTimer_->Start(NoAckFirstUs);
    noAckPeriodUs_ = NoAckFirstUs;
    TRANSPORT_VERIFY(ack_.CanSend(), "SendNewBuffer: rack_ored overflow!");
    const uint16_t sn = ack_.NextSequence();
    SharedLogPrint(LogDriverDebug, "SendNewBuffer %4X", sn);
    // Eight consecutive numbers fall into eight different slots, also across the wrap: 0xFFFF goes
    // to slot 7 and 0x0000 to slot 0.
    SendBuffer*& slot = window_[sn % WindowSlots];
    TRANSPORT_VERIFY(slot == nullptr, "SendNewBuffer: buffer already used!");
    slot = buffer;
    PutLe16(buffer->frame + LinkOffLen, len);
    PutLe16(buffer->frame + LinkOffSn, sn);
    ++usedFrames_;
    usedCmd_ += buffer->motionEntries;
    SharedLogPrint(LogDriverDebug, "UsedCmd + %d = %d", buffer->motionEntries, usedCmd_);
    jobs_.AddNewJob(buffer);
}

void NetworkBuffer::DropUsedBufferLocked(uint16_t sn)
{
    ReleaseSlotLocked(sn % WindowSlots);
}

// Returns the slot's buffer to the free list and takes its motion entries out of the fill level. A
// job still queued for the buffer is left alone here, since SendPacket drops a job whose buffer is
// no longer in its slot.
void NetworkBuffer::ReleaseSlotLocked(int slot)
{
    statistics_.Count(StatCounter::DropUsedBuffer);
    SendBuffer* buffer = window_[slot];
    TRANSPORT_VERIFY(buffer != nullptr, "DropUsedBuffer() null pointer!");
    TRANSPORT_VERIFY(buffer->inUse, "DropUsedBuffer() unused buffer!");
    window_[slot] = nullptr;
    --usedFrames_;
    usedCmd_ -= buffer->motionEntries;
    SharedLogPrint(LogDriverDebug, "UsedCmd - %d = %d", buffer->motionEntries, usedCmd_);
    buffer->inUse = false;
    buffer->nextFree = freeList_;
    freeList_ = buffer;
    lock_.Signal();
}

// False when the slot is empty, as when the frame was acknowledged in the meantime; EventNoAck
// then does not start its timer again.
bool NetworkBuffer::RepeatSendLocked(uint16_t sn)
{
    SendBuffer* buffer = window_[sn % WindowSlots];
    if (buffer == nullptr) return false;
    SharedLogPrint(LogDriverDebug, "RepeatSend sn=%04X dest=%s", sn, FormatMac(moduleMac_).c_str());
    jobs_.AddNewJob(buffer);
    return true;
}

// usedFrames_ covers the whole window, so frames that other threads send during the wait are
// waited for as well.
void NetworkBuffer::WaitAllAcked()
{
    statistics_.Count(StatCounter::WaitAllAcked);
    SectionLock lock(lock_);
    FlushBufferLocked();
    while (usedFrames_ > 0 && IsServedLocked()) {
        ++waiting_;
        lock_.Wait();
        --waiting_;
    }
}

// readLock_ is held through all attempts, because the report keeps just one set of parameter words
// and a second reader could take the wrong reply. Other senders can still work, since lock_ is
// given up during each wait.
bool NetworkBuffer::ReadParameterWords(const CommandRecord& request, int32_t* words, int count)
{
    std::lock_guard reading(readLock_);
    SectionLock lock(lock_);
    for (int attempt = 0; attempt < ParameterReadAttempts; ++attempt) {
        // Taken before the append, which may itself wait. A reply to an earlier frame arriving
        // then changes the count, but its acknowledgement number still lies before this request
        // and `answered` rejects it.
        const uint32_t repliesBefore = report_.parameterReplies;
        if (!AppendLocked(request)) return false;
        FlushBufferLocked();
        // The frame just sent holds the request.
        const uint16_t sn = ack_.NewestSent();
        // The reply carries only the low byte of the number it acknowledges, so the comparison is
        // made in 8 bits: for sn 0x0102 a reply with 0x02 or 0x03 answers the request, one with
        // 0x01 does not.
        const auto answered = [&] {
            return report_.parameterReplies != repliesBefore &&
                   SeqDiff8(report_.parameterReplyAn, static_cast<uint8_t>(sn)) >= 0;
        };
        const auto acknowledged = [&] { return SeqDiff16(ack_.OldestUnacknowledged(), sn) > 0; };
        while (IsServedLocked() && !answered() && !acknowledged()) {
            ++waiting_;
            lock_.Wait();
            --waiting_;
        }
        // Tested before giving up on this attempt, because one module frame can both acknowledge
        // the request and carry its reply.
        if (answered()) {
            count = std::clamp(count, 0, LinkMaxAxes);
            if (words != nullptr) std::copy_n(report_.parameterWords, count, words);
            return true;
        }
        if (!IsServedLocked()) return false;
        SharedLogPrint(LogDriverWarning, "ReadParameterWords: request sn=%04X acknowledged without its reply", sn);
    }
    return false;
}

// The ENDCOM frame takes a number and a window slot like a data frame, so it needs a free buffer
// and may wait for one. True means that it was queued.
bool NetworkBuffer::SendEndcom()
{
    SharedLogPrint(LogDriverMessage, "Send ENDCOM");
    if (IsConnectionBad()) {
        SharedLogPrint(LogDriverWarning, "Send ENDCOM: link lost, nothing sent dest=%s",
                       FormatMac(ModuleMac()).c_str());
        return false;
    }
    SendBuffer* endcom = nullptr;
    uint16_t sn = 0;
    {
        SectionLock lock(lock_);
        // A bundle another thread opened while this one waited for a slot goes out first.
        do {
            FlushBufferLocked();
            if (!GetFreeBufferLocked()) return false;
        } while (bundleLength_ > 0);
        endcom = bundle_;
        bundle_ = nullptr;
        bundleLength_ = 0;
        bundleCount_ = 0;
        // Sent directly instead of through FlushBufferLocked, which would write the bundle's
        // length of 0 where the ENDCOM mark belongs.
        SendNewBufferLocked(endcom, LinkLenEndcom);
        // Read under the lock: the send thread rewrites the frame's header when it sends.
        sn = GetLe16(endcom->frame + LinkOffSn);
    }
    // Waits until the send thread has copied the frame out, not only taken its job: a
    // caller that resets the link right after would otherwise make it obsolete unsent.
    const auto taken = [&] {
        SectionLock lock(lock_);
        // An acknowledged or released frame also counts as taken. Its buffer may already be in use
        // again for another frame, which the slot comparison detects.
        return !endcom->inUse || window_[sn % WindowSlots] != endcom || endcom->transmissions > 0;
    };
    // Sleeps without the lock, which SendPacket needs to take the frame; 20 steps of 50 ms limit
    // the wait to about a second.
    for (int step = 0; step < EndcomWaitSteps && !taken(); ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(EndcomWaitStepMs));
    return true;
}

// Counts in 16 bits and returns them signed: 1 comes first, 32767 is followed by -32768, and -1 by
// 0.
int32_t NetworkBuffer::NextReference()
{
    SectionLock lock(lock_);
    return static_cast<int16_t>(++refCounter_);
}

// ---- Send thread --------------------------------------------------------------------------

void NetworkBuffer::SendPacket(SendBuffer* buffer)
{
    // The frame is copied under the lock and sent from this copy, so a slow card does not block
    // callers, and the buffer may be released and refilled during the transmission.
    uint8_t frame[LinkMaxFrameBytes];
    uint32_t length = 0;
    int32_t transmissions = 0;
    NetInterface* adapter = nullptr;
    {
        SectionLock lock(lock_);
        // A job can outlive its frame. The number in the buffer must still lead to the slot
        // holding this buffer; a released buffer, or one reopened as a bundle, fails the test and
        // nothing is sent.
        const uint16_t sn = GetLe16(buffer->frame + LinkOffSn);
        if (!buffer->inUse || window_[sn % WindowSlots] != buffer) {
            SharedLogPrint(LogDriverDebug, "SendPacket buffer obsolete %d", sn);
            return;
        }
        const uint16_t len = GetLe16(buffer->frame + LinkOffLen);
        LinkHeader header;
        header.dest = moduleMac_;
        header.source = adapterMac_;
        header.len = len;
        header.sn = sn;
        header.an = ack_.AnToSend();
        header.ab = ack_.AbToSend();
        WriteLinkHeader(buffer->frame, header);
        // For an ENDCOM the length field holds a mark and not a byte count, so only the header
        // goes out.
        length = static_cast<uint32_t>(LinkHeaderBytes) + (len == LinkLenEndcom ? 0 : len);
        std::memcpy(frame, buffer->frame, length);
        transmissions = ++buffer->transmissions;
        adapter = adapter_;
        // Counted as it is taken, under the lock: whoever sees the module's answer to it sees
        // the count, and so does whoever changes the link's state after it was taken (a break,
        // a close), though the frame may still be on its way to the wire.
        statistics_.Count(transmissions == 1 ? StatCounter::FirstSends : StatCounter::Repeats);
    }
    if (adapter != nullptr) adapter->TransmitFrame(frame, length);
    LogHeader("Send:", frame);
    if (transmissions > RepeatWarningCount)
        SharedLogPrint(LogDriverWarning, "SendPacket repeated same packet too often");
}

// ---- Receive thread -----------------------------------------------------------------------

void NetworkBuffer::ReceiveFrame(const NetInterface* adapter, const uint8_t* frame, uint32_t length)
{
    statistics_.Count(StatCounter::FramesOffered);
    statistics_.Mark(ReceiveAt::ReceiveStart);
    if (!IsLinkFrame(frame, length)) return;
    SectionLock lock(lock_);
    statistics_.Mark(ReceiveAt::ReceiveLocked);
    // RESCOM is accepted here although senders do not count it as served, so the module's frames
    // are still processed in that state.
    if (state_ != StatConnected && state_ != StatUpdate && state_ != StatRescom) return;
    if (adapter != adapter_ || MacAddress::FromBytes(frame + LinkOffSource) != moduleMac_) {
        SharedLogPrint(LogDriverWarning, "Recv: dropped, not from the module's address and card src=%s",
                       FormatMac(frame + LinkOffSource).c_str());
        return;
    }
    LogHeader("Recv:", frame);
    // Updates the acknowledgement state and the report in one step. The four results that return
    // below leave window, timers and receive time untouched; the others have a usable
    // acknowledgement, even when their data was not stored.
    const ReceiveOutcome outcome = ReceiveModuleFrame(frame, length, ack_, report_, receiveCounters_);
    switch (outcome.result) {
    case ReceiveResult::DroppedShort:
    case ReceiveResult::DroppedForged:
        SharedLogPrint(LogDriverDebug, "Recv: dropped, lengths beyond the frame llpLen=%d hlpLen=%d", outcome.llpLen,
                       outcome.hlpLen);
        return;
    case ReceiveResult::DroppedAhead:
        SharedLogPrint(LogDriverWarning, "Recv: dropped, sn=%04X beyond the window (last taken %04X)",
                       GetLe16(frame + LinkOffSn), ack_.LastAccepted());
        return;
    case ReceiveResult::Ignored:
        SharedLogPrint(LogDriverWarning, "Ignoring packet with offset=%d", outcome.ack.offset);
        return;
    default:
        break;
    }
    statistics_.Count(StatCounter::AcksAccepted);
    statistics_.Mark(ReceiveAt::ReceiveAcknowledged);
    // The cast lets the numbers wrap: three releases from 0xFFFE free 0xFFFE, 0xFFFF and 0x0000,
    // in slots 6, 7 and 0. Callers woken by a release go on only once this method gives up the
    // lock, so they find the report complete.
    for (int i = 0; i < outcome.ack.releaseCount; ++i)
        DropUsedBufferLocked(static_cast<uint16_t>(outcome.ack.releaseFirst + i));
    if (outcome.ack.repeatOldest) RepeatSendLocked(outcome.ack.repeatSn);
    // Any accepted acknowledgement proves the module alive, even one that releases nothing, so the
    // count towards BROKEN starts again.
    noAckCount_ = 0;
    if (outcome.ack.allAcknowledged) {
        noAckTimer_->Stop();
    } else {
        noAckPeriodUs_ = NoAckFirstUs;
        noAckTimer_->Start(NoAckFirstUs);
    }
    if (outcome.lostFrames) SharedLogPrint(LogDriverWarning, "HandleSendAck: 8 packets lost!");
    switch (outcome.result) {
    case ReceiveResult::SizeError:
        SharedLogPrint(LogDriverWarning, "HandleRecvData Size Error ! llpLen=%d hlpLen=%d", outcome.llpLen,
                       outcome.hlpLen);
        break;
    case ReceiveResult::Stale:
        SharedLogPrint(LogDriverWarning, "HandleRecvData SNUM Error !!!");
        break;
    default:
        statistics_.Count(StatCounter::FramesStored);
        statistics_.Mark(ReceiveAt::ReceiveStored);
        if (outcome.updateShort)
            SharedLogPrint(LogDriverWarning, "UPDATE bufGauge=%d refNum=%d", report_.bufGauge, report_.refNum);
        if (outcome.modbusFlagSet) LogMessage(LogModbusInfo, "HandleRecvData() Modbus set");
        break;
    }
    lastReceiveUs_ = alarm_.Now();
    statistics_.Mark(ReceiveAt::ReceiveDone);
}

// ---- Timer thread ---------------------------------------------------------------------------

void NetworkBuffer::EventBundle()
{
    // The bundle may have been sent while this callback waited for the lock; the flush then does
    // nothing, or sends a newer bundle a little early.
    statistics_.Count(StatCounter::EventBundle);
    SectionLock lock(lock_);
    FlushBufferLocked();
}

// Sends the NOP only with an empty window, so the append cannot make the timer thread wait for a
// slot. The NOP needs an acknowledgement like other frames, which lets EventNoAck discover a dead
// link without any traffic.
void NetworkBuffer::EventIdle()
{
    statistics_.Count(StatCounter::EventIdle);
    SectionLock lock(lock_);
    if (usedFrames_ == 0 && bundle_ == nullptr && IsServedLocked()) {
        SharedLogPrint(LogDriverInfo, "EventIdle... send NOP");
        CommandRecord nop;
        EncodeNop(nop);
        if (AppendLocked(nop)) FlushBufferLocked();
    } else {
        SharedLogPrint(LogDriverDebug, "EventIdle... no action");
    }
}

// With nothing new sent or received, expiries come at 25, 75, 175, 375 and 775 ms and then every
// 500 ms. The seventh, at about 1.8 s, makes the connection bad, and the 26th, at 775 + 21 * 500 =
// 11275 ms, breaks it.
void NetworkBuffer::EventNoAck()
{
    statistics_.Count(StatCounter::EventNoAck);
    SectionLock lock(lock_);
    if (!IsServedLocked()) return;
    ++noAckCount_;
    SharedLogPrint(LogDriverDebug, "EventNoAck...");
    if (noAckCount_ >= NoAckBrokenCount) {
        SharedLogPrint(LogDriverError, "EventNoAck... connection lost");
        statistics_.Count(StatCounter::LinksBroken);
        SetModStatLocked(StatBroken);
        return;
    }
    noAckPeriodUs_ = std::min(noAckPeriodUs_ * 2, NoAckMaxUs);
    SharedLogPrint(LogDriverDebug, "EventNoAck... repeat+retrigger nack=%d adr=%X", noAckCount_,
                   ModuleIdOfMac(moduleMac_));
    // Started again only if the newest frame is still in the window; otherwise the next frame sent
    // starts the timer.
    if (RepeatSendLocked(ack_.NewestSent())) noAckTimer_->Start(noAckPeriodUs_);
}

// ---- Link state -----------------------------------------------------------------------------

void NetworkBuffer::SetModStat(LinkState state)
{
    SectionLock lock(lock_);
    SetModStatLocked(state);
}

NetworkBuffer::LinkState NetworkBuffer::GetModStat()
{
    SectionLock lock(lock_);
    return state_;
}

// BROKEN and RESCOM discard the window and the open bundle, while DOWN and FREE only stop the
// timers and keep both. This also runs inside EventNoAck, on the timer thread with the lock held.
void NetworkBuffer::SetModStatLocked(LinkState state)
{
    state_ = state;
    switch (state) {
    case StatDown:
        SharedLogPrint(LogDriverInfo, "SetModStat STAT_DOWN");
        StopTimersLocked();
        break;
    case StatBroken:
        SharedLogPrint(LogDriverInfo, "SetModStat STAT_BROKEN");
        StopTimersLocked();
        ResetLinkLocked();
        break;
    case StatFree:
        SharedLogPrint(LogDriverInfo, "SetModStat STAT_FREE");
        StopTimersLocked();
        break;
    case StatConnected:
        SharedLogPrint(LogDriverInfo, "SetModStat STAT_CONNECTED");
        idleTimer_->Start(IdlePeriodUs);
        break;
    case StatUpdate:
        SharedLogPrint(LogDriverInfo, "SetModStat STAT_UPDATE");
        break;
    case StatRescom:
        SharedLogPrint(LogDriverInfo, "SetModStat STAT_RESCOM");
        ResetLinkLocked();
        break;
    }
    // A waiter whose link is no longer served gives up (or finds its frames released).
    lock_.Signal();
}

// Called with the lock held, so a callback may already be waiting for it and run after the stop;
// for that reason the events check the state or the bundle again themselves.
void NetworkBuffer::StopTimersLocked()
{
    bundleTimer_->Stop();
    idleTimer_->Stop();
    noAckTimer_->Stop();
}

void NetworkBuffer::ResetLink()
{
    SectionLock lock(lock_);
    ResetLinkLocked();
}

// Puts every buffer back on the free list and restarts the numbering, leaving state_ as it is.
// Frames not yet acknowledged are lost, not sent again.
void NetworkBuffer::ResetLinkLocked()
{
    // The sequence numbers are gone after this, so the loop below releases by slot index and not
    // by number.
    ack_.Reset();
    for (int slot = 0; slot < WindowSlots; ++slot) {
        if (window_[slot] == nullptr) continue;
        jobs_.RemoveJob(window_[slot]);
        ReleaseSlotLocked(slot);
    }
    // The open bundle has no slot and no job yet, so the loop above misses it and it is returned
    // by hand.
    if (bundle_ != nullptr) {
        bundleTimer_->Stop();
        bundle_->inUse = false;
        bundle_->nextFree = freeList_;
        freeList_ = bundle_;
        bundle_ = nullptr;
    }
    noAckCount_ = 0;
    usedCmd_ = 0;
    usedFrames_ = 0;
    bundleLength_ = 0;
    bundleCount_ = 0;
    report_.ResetLinkFields();
    lock_.Signal();
}

bool NetworkBuffer::IsConnectionBad()
{
    SectionLock lock(lock_);
    if (noAckCount_ > 4) SharedLogPrint(LogDriverMessage, "ConnectionIsBad nack=%d", noAckCount_);
    // A broken link has had its count reset with the rest of the link: it is bad all the same.
    return state_ == StatBroken || noAckCount_ > BadConnectionCount;
}

// A receive time of 0 stands for "nothing received yet".
int32_t NetworkBuffer::TimeSinceReceive()
{
    SectionLock lock(lock_);
    if (lastReceiveUs_ == 0) return std::numeric_limits<int32_t>::max();
    return SaturatedDiff(alarm_.Now(), lastReceiveUs_);
}

// ---- Status ---------------------------------------------------------------------------------

uint16_t NetworkBuffer::GetStatus(int32_t* fillLevel, uint16_t* flags)
{
    // Counts motion from its append until the module reports it: with a gauge of 40, two window
    // frames of 5 entries and 3 in the open bundle, the level is 53.
    SectionLock lock(lock_);
    const int32_t bundled = bundle_ != nullptr ? bundle_->motionEntries : 0;
    SharedLogPrint(LogDriverDebug, "GetStatus() bufGauge=%d usedCmd=%d bufCmdCnt=%d", report_.bufGauge, usedCmd_,
                   bundled);
    if (fillLevel != nullptr) *fillLevel = report_.bufGauge + usedCmd_ + bundled;
    if (flags != nullptr) *flags = report_.flags;
    return report_.flags;
}

// Clears the flag only; the reply itself stays until TakeModbusReply fetches it.
void NetworkBuffer::ClearStatusModbus()
{
    SectionLock lock(lock_);
    report_.flags = static_cast<uint16_t>(report_.flags & ~ModuleFlagModbusReply);
    LogMessage(LogModbusInfo, "ClearStatusModbus ()");
}

// Positions and reference number are read under one lock, so they come from the same state of the
// report. Either pointer may be null.
void NetworkBuffer::CopyPositions(int32_t* positions, int count, int32_t* refNum)
{
    SectionLock lock(lock_);
    count = std::clamp(count, 0, LinkMaxAxes);
    if (positions != nullptr) std::copy_n(report_.positions, count, positions);
    if (refNum != nullptr) *refNum = report_.refNum;
}

// Copies the whole input array of the report, so `inputs` must have room for all of it.
void NetworkBuffer::CopyInputs(uint32_t* inputs)
{
    SectionLock lock(lock_);
    if (inputs != nullptr) std::memcpy(inputs, report_.inputs, sizeof report_.inputs);
}

// The reply is used up by any call: what does not fit into `size` is lost, and a null buffer
// discards it and returns 0.
size_t NetworkBuffer::TakeModbusReply(uint8_t* buffer, size_t size)
{
    SectionLock lock(lock_);
    const size_t copied = std::min<size_t>(size, report_.modbusLength);
    if (buffer != nullptr && copied > 0) std::memcpy(buffer, report_.modbusReply, copied);
    report_.modbusLength = 0;
    return buffer != nullptr ? copied : 0;
}

// Free buffers are counted by walking the list, so they can be checked against the rest: free,
// window and open bundle together make nine.
NetworkBuffer::WindowView NetworkBuffer::GetWindowView()
{
    SectionLock lock(lock_);
    WindowView view;
    view.usedFrames = usedFrames_;
    view.usedCmd = usedCmd_;
    for (const SendBuffer* buffer = freeList_; buffer != nullptr; buffer = buffer->nextFree) ++view.freeBuffers;
    view.bundleOpen = bundle_ != nullptr;
    view.bundleLength = bundleLength_;
    view.bundleCount = bundleCount_;
    view.noAckCount = noAckCount_;
    view.noAckPeriodUs = noAckPeriodUs_;
    view.newestSent = ack_.NewestSent();
    view.oldestUnacknowledged = ack_.OldestUnacknowledged();
    view.lastAccepted = ack_.LastAccepted();
    view.waiters = waiting_;
    return view;
}

LinkReceiveCounters NetworkBuffer::GetReceiveCounters()
{
    SectionLock lock(lock_);
    return receiveCounters_;
}
