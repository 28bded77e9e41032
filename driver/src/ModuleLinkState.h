#pragma once

// The computer's end of one module's link in numbers: the sequence and acknowledgement
// bookkeeping of the frames it sends (a window of eight), the acknowledgement it owes the
// module, and the module's status as last reported. ReceiveModuleFrame takes one received
// module frame through the link's rules, in their order:
//   1. a frame too short for its header and payload head, or whose lengths claim more
//      than was received (hlpLen beyond llpLen, llpLen beyond the frame), is dropped
//      whole and counted;
//   2. a frame whose sn lies more than eight ahead of the last accepted one is outside
//      the acknowledgement window: it is dropped whole and counted (stray or forged
//      frames must not make the module's own later frames look stale). When the module's
//      numbering really jumped (its frames in between were lost), its frames go on in
//      the new numbering: the third of them in a row, with no frame of the old numbering
//      in between, is taken. (Three or more forged frames in a row, numbered so, still
//      move the window: the guard's limit.);
//   3. its an/ab acknowledge the computer's frames; an offset (newest sent - an) that is
//      negative or above 7 ignores the frame entirely;
//   4. its sn moves the acknowledgement owed to the module;
//   5. its data is used only when llpLen >= 10 and hlpLen >= 8 (a module in update state
//      may send a shorter code-15 frame) and its sn is ahead of the last accepted one:
//      a stale frame still acknowledges (step 3) but its data is dropped.
// The transport (the per-module NetworkBuffer) calls it under the module's lock, releases
// and repeats frames as the outcome says, runs the no-acknowledge timer and logs; nothing
// here locks, waits or logs.

#include "driver/src/LinkFrame.h"
#include "driver/src/ModuleFrames.h"

#include <cstddef>
#include <cstdint>

// What the acknowledgement of one module frame asks the transport to do.
struct AckOutcome {
    bool ignored = false;      // offset < 0 or > 7: use nothing of the frame
    int offset = 0;            // (newest sent - an) as a signed byte
    uint16_t releaseFirst = 0; // sn of the first frame released
    int releaseCount = 0;      // frames released, in sn order from releaseFirst
    bool repeatOldest = false; // repeat the oldest unacknowledged frame at once
    uint16_t repeatSn = 0;
    bool allAcknowledged = false; // the acknowledge map is full: stop the no-acknowledge timer
};

class LinkAckState {
public:
    static constexpr int WindowSize = 8;
    static constexpr uint8_t AckAll = 0xFF;

    LinkAckState() { Reset(); }

    // A fresh link (after each identification): nothing sent, nothing received.
    void Reset();

    // Numbers the next frame to send: the sequence counter + 1 becomes the newest sent and
    // the acknowledge map shifts (the new frame unacknowledged). Only while CanSend.
    uint16_t NextSequence();
    // A window slot is free: fewer than eight frames unacknowledged.
    bool CanSend() const { return Unacknowledged() < WindowSize; }
    // Frames sent and not yet released.
    int Unacknowledged() const;

    // Steps 1-4 of the acknowledgement of a module frame's an/ab.
    AckOutcome EvaluateAck(uint8_t an, uint8_t ab);

    // Moves the acknowledgement owed to the module to a module frame's sn when it is ahead
    // by 1..8 (or more, which returns true: frames of the module were lost).
    bool NoteModuleSequence(uint16_t sn);
    // The sn is ahead of the last accepted module frame (signed 16-bit difference > 0).
    bool IsFreshModuleSequence(uint16_t sn) const { return SeqDiff16(sn, lastAccepted_) > 0; }
    void AcceptModuleSequence(uint16_t sn) { lastAccepted_ = sn; }
    // Step 2: false for a frame more than WindowSize ahead of the last accepted one,
    // unless it is the JumpConfirmFrames-th in a row of such frames, each following the
    // one before within the window (the module's numbering jumped). A frame within the
    // window forgets the frames that were beyond it.
    static constexpr int JumpConfirmFrames = 3;
    bool IsWithinWindow(uint16_t sn);

    uint8_t AnToSend() const { return anToSend_; }
    uint8_t AbToSend() const { return AckAll; }
    uint16_t NewestSent() const { return newestSent_; }
    uint16_t OldestUnacknowledged() const { return oldestUnacked_; }
    uint8_t AckMap() const { return ackMap_; }
    uint16_t LastAccepted() const { return lastAccepted_; }

private:
    uint16_t sequence_ = 0;
    uint16_t newestSent_ = 0;
    uint16_t oldestUnacked_ = 1;
    uint8_t ackMap_ = AckAll;
    uint8_t anToSend_ = 0;
    uint16_t lastAccepted_ = 0;
    int beyondCount_ = 0; // frames beyond the window dropped in a row, each following the one before
    uint16_t beyondSn_ = 0;
};

// The module's status as last reported, as the computer keeps it.
struct ModuleReport {
    uint16_t bufGauge = 0;
    int16_t refNum = 0;
    uint16_t flags = 0;
    uint8_t inputs[4] = {}; // the fourth byte always 0
    int32_t positions[6] = {};
    int32_t parameterWords[6] = {};
    uint8_t modbusReply[ModbusReplyMax] = {};
    uint16_t modbusLength = 0; // 0: none waiting
    // Parameter replies (code 23) taken so far, and the an of the frame of the last one:
    // the newest computer frame the module had received when it answered.
    uint32_t parameterReplies = 0;
    uint8_t parameterReplyAn = 0;

    // Link reset: gauge, flags and inputs to 0; positions, parameter words (and their
    // count) and the Modbus reply keep their values.
    void ResetLinkFields();
};

// Receive statistics of one module (written under the caller's lock).
struct LinkReceiveCounters {
    uint64_t accepted = 0;      // data used
    uint64_t shortFrames = 0;   // dropped: too short for header and payload head, llpLen < 2
    uint64_t forgedFrames = 0;  // dropped: a length claims more than was received
    uint64_t farAhead = 0;      // dropped: sn beyond the acknowledgement window
    uint64_t ignoredOffset = 0; // acknowledgement offset out of range
    uint64_t sizeErrors = 0;    // llpLen < 10 or hlpLen < 8
    uint64_t staleFrames = 0;   // sn not ahead of the last accepted one
    uint64_t lostJumps = 0;     // the module's sn jumped by more than 8
};

enum class ReceiveResult {
    Accepted,     // acknowledged and data used
    DroppedShort, // nothing used
    DroppedForged,
    DroppedAhead, // sn beyond the window: nothing used
    Ignored,      // offset out of range: nothing used
    SizeError,    // acknowledged, data dropped
    Stale,        // acknowledged, data dropped
};

struct ReceiveOutcome {
    ReceiveResult result = ReceiveResult::DroppedShort;
    AckOutcome ack;           // valid from Ignored on
    bool lostFrames = false;  // "8 packets lost"
    int16_t llpLen = 0;
    uint8_t hlpLen = 0;
    uint8_t code = 0;
    bool updateShort = false; // a short code-15 frame of a module in update state was used
    bool modbusFlagSet = false;  // the status carried flag 0x10
    bool modbusStored = false;   // a Modbus reply was stored
};

// One received module frame (see the header comment). `frame` holds `size` bytes.
ReceiveOutcome ReceiveModuleFrame(const uint8_t* frame, size_t size, LinkAckState& ack, ModuleReport& report,
                                  LinkReceiveCounters& counters);
