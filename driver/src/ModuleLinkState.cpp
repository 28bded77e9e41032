/*
 * Applies the link's rules to received module frames and numbers the frames to be sent.
 * ReceiveModuleFrame parses a frame, passes it through the window, acknowledgement and freshness
 * tests of LinkAckState, and only then writes its data into the ModuleReport. Each test may end
 * the call, and the order counts, because EvaluateAck and NoteModuleSequence already change the
 * link state. The caller must hold the module's lock throughout.
 */
#include "driver/src/ModuleLinkState.h"

#include <cstring>

void LinkAckState::Reset()
{
    sequence_ = 0;
    newestSent_ = 0;
    // One ahead of newestSent_, which makes Unacknowledged 0 on a fresh link.
    oldestUnacked_ = 1;
    ackMap_ = AckAll;
    anToSend_ = 0;
    lastAccepted_ = 0;
    beyondCount_ = 0;
    beyondSn_ = 0;
}

uint16_t LinkAckState::NextSequence()
{
    ++sequence_;
    newestSent_ = sequence_;
    // Bit 7 stands for the newest frame and bit 0 for the one seven before it. The shift moves
    // each frame one place down and leaves the new frame's bit clear.
    ackMap_ = static_cast<uint8_t>(ackMap_ >> 1);
    return sequence_;
}

int LinkAckState::Unacknowledged() const
{
    const int pending = SeqDiff16(newestSent_, oldestUnacked_) + 1;
    return pending > 0 ? pending : 0;
}

AckOutcome LinkAckState::EvaluateAck(uint8_t an, uint8_t ab)
{
    AckOutcome out;
    out.offset = SeqDiff8(static_cast<uint8_t>(newestSent_), an);
    // Besides refusing an acknowledgement of frames not sent, this keeps the shift below within
    // the eight bits of the map.
    if (out.offset < 0 || out.offset >= WindowSize) {
        out.ignored = true;
        return out;
    }
    // Bit 7 of ab belongs to frame an, so the shift lines it up with the map. With newest 10, an 8
    // and ab 0xFF, the offset is 2 and 0x3F is merged in: 8 and older are acknowledged. If 7 was
    // the oldest pending, the loop releases 7 and 8 and stops at 9.
    ackMap_ = static_cast<uint8_t>(ackMap_ | (ab >> out.offset));
    out.releaseFirst = oldestUnacked_;
    while (Unacknowledged() > 0) {
        const int older = SeqDiff16(newestSent_, oldestUnacked_); // 0..7
        if ((ackMap_ & (1u << (7 - older))) == 0) break;
        ++oldestUnacked_;
        ++out.releaseCount;
    }
    // A clear bit in ab reports a gap, so the oldest pending frame goes out again. With 0xFF the
    // pending frames are merely not acknowledged yet.
    if (ab != AckAll && Unacknowledged() > 0) {
        out.repeatOldest = true;
        out.repeatSn = oldestUnacked_;
    }
    out.allAcknowledged = ackMap_ == AckAll;
    return out;
}

bool LinkAckState::IsWithinWindow(uint16_t sn)
{
    // Older frames give a negative difference and pass here; the freshness test deals with them
    // later.
    const int ahead = SeqDiff16(sn, lastAccepted_);
    if (ahead <= WindowSize) {
        beyondCount_ = 0;
        return true;
    }
    const int afterBeyond = SeqDiff16(sn, beyondSn_);
    beyondSn_ = sn;
    // With 100 accepted last, 500 and 501 are refused and 502 is taken. Receiving 500 twice gives
    // a difference of 0 and starts the count again at 1.
    if (beyondCount_ > 0 && afterBeyond > 0 && afterBeyond <= WindowSize) {
        // One more frame of the new numbering, none of the old one in between.
        if (++beyondCount_ < JumpConfirmFrames) return false;
        beyondCount_ = 0;
        return true;
    }
    beyondCount_ = 1;
    return false;
}

bool LinkAckState::NoteModuleSequence(uint16_t sn)
{
    // Compared in the low byte, so wrapping works: from 253 to 2 is 5 ahead.
    const int ahead = SeqDiff8(static_cast<uint8_t>(sn), anToSend_);
    if (ahead <= 0) return false;
    anToSend_ = static_cast<uint8_t>(sn);
    return ahead > WindowSize;
}

void ModuleReport::ResetLinkFields()
{
    // refNum keeps its value too.
    bufGauge = 0;
    flags = 0;
    std::memset(inputs, 0, sizeof inputs);
}

namespace {

// Status data of an accepted frame into the report.
void StoreStatus(const ModuleFrameView& view, ModuleReport& report, ReceiveOutcome& out)
{
    ModuleStatusData status;
    // The result needs no check: the caller lets only frames with at least ModuleStatusBytes of
    // data through to here.
    ParseStatusData(view.data, view.hlpLen, status);
    report.bufGauge = status.bufGauge;
    report.flags = status.flags;
    out.modbusFlagSet = (status.flags & ModuleFlagModbusReply) != 0;
    report.inputs[0] = static_cast<uint8_t>(status.inputs);
    report.inputs[1] = static_cast<uint8_t>(status.inputs >> 8);
    report.inputs[2] = static_cast<uint8_t>(status.inputs >> 16);
    report.inputs[3] = 0;
    if (view.code == ModuleCodeParameterReply) {
        ++report.parameterReplies;
        report.parameterReplyAn = view.header.an;
    }
    // A parameter reply with words leaves refNum alone. Fewer than six words overwrite only the
    // first entries, and the rest keep their earlier values.
    if (status.count == 0) {
        report.refNum = status.refNum;
    } else if (view.code == ModuleCodeParameterReply) {
        std::memcpy(report.parameterWords, status.words, sizeof(int32_t) * status.count);
    } else {
        report.refNum = status.refNum;
        std::memcpy(report.positions, status.words, sizeof(int32_t) * status.count);
    }
}

} // namespace

ReceiveOutcome ReceiveModuleFrame(const uint8_t* frame, size_t size, LinkAckState& ack, ModuleReport& report,
                                  LinkReceiveCounters& counters)
{
    ReceiveOutcome out;
    ModuleFrameView view;
    if (!ParseModuleFrame(frame, size, view) || !view.hasPayload) {
        ++counters.shortFrames;
        out.result = ReceiveResult::DroppedShort;
        return out;
    }
    // Filled in before the remaining tests, so the caller can also see the lengths and code of a
    // dropped frame.
    out.llpLen = view.llpLen;
    out.hlpLen = view.hlpLen;
    out.code = view.code;
    if (!view.dataInFrame) {
        ++counters.forgedFrames;
        out.result = ReceiveResult::DroppedForged;
        return out;
    }

    // Must precede EvaluateAck, so that a frame outside the window cannot release anything.
    if (!ack.IsWithinWindow(view.header.sn)) {
        ++counters.farAhead;
        out.result = ReceiveResult::DroppedAhead;
        return out;
    }
    out.ack = ack.EvaluateAck(view.header.an, view.header.ab);
    if (out.ack.ignored) {
        ++counters.ignoredOffset;
        out.result = ReceiveResult::Ignored;
        return out;
    }
    out.lostFrames = ack.NoteModuleSequence(view.header.sn);
    if (out.lostFrames) ++counters.lostJumps;

    // A module in update state may answer with a short code-15 frame: gauge and reference
    // number (four data bytes) are all it needs to carry.
    const bool sizeOk = view.llpLen >= ModuleMinLlpLen && view.hlpLen >= ModuleStatusBytes;
    out.updateShort = !sizeOk && view.code == ModuleCodeUpdate && view.hlpLen >= 4;
    if (!sizeOk && !out.updateShort) {
        ++counters.sizeErrors;
        out.result = ReceiveResult::SizeError;
        return out;
    }
    if (!ack.IsFreshModuleSequence(view.header.sn)) {
        ++counters.staleFrames;
        out.result = ReceiveResult::Stale;
        return out;
    }

    if (out.updateShort) {
        report.bufGauge = GetLe16(view.data);
        report.refNum = GetLeS16(view.data + 2);
    } else if (view.code == ModuleCodeModbusReply) {
        if (view.hlpLen >= 1 && view.hlpLen <= ModbusReplyMax) {
            std::memcpy(report.modbusReply, view.data, view.hlpLen);
            report.modbusLength = view.hlpLen;
            out.modbusStored = true;
        }
    } else if (view.code != ModuleCodeIdentification) {
        // An identification's text is no status: it answers a scan and carries no data.
        StoreStatus(view, report, out);
    }
    // Reached only by frames that passed every test. A frame refused for its size leaves
    // lastAccepted_ unchanged, so its number still counts as fresh.
    ack.AcceptModuleSequence(view.header.sn);
    ++counters.accepted;
    out.result = ReceiveResult::Accepted;
    return out;
}
