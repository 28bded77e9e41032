/*
 * Plays the module's side of the link: it takes numbered frames, runs their records and answers
 * with status frames. HandleFrame and Service both lock mutex_, catch up on due cycles in
 * ServiceLocked and finish in Deliver. A frame goes through ProcessFrame and HandleNumbered to
 * RunRecord, which acts on the motion unit, the Modbus bus, the parameter words or the firmware
 * image. Answers gather in outbox_ through Emit and leave only in Deliver. The private steps in
 * between expect mutex_ to be held; sendMutex_ is taken after it, not before.
 */
#include "driver/emulator/ModuleEmulator.h"

#include "driver/src/LinkEncodings.h"
#include "driver/src/ModuleFrames.h"

#include <algorithm>
#include <cmath>

namespace {

// The CRC-32 of IEEE 802.3 over the image, as the firmware files carry it.
uint32_t ImageCrc32(const std::vector<uint8_t>& image)
{
    uint32_t crc = 0xFFFFFFFFU;
    for (const uint8_t byte : image) {
        crc ^= byte;
        // The low bit goes first, which is why the register shifts right and the polynomial stands
        // in its reversed form.
        for (int k = 0; k < 8; ++k) crc = (crc & 1U) ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    }
    return ~crc;
}

} // namespace

namespace {

// Parameter word the torch voltage settles in after automatic control (1/409.6 V).
constexpr uint16_t ParameterThcVoltage = 4;
// A held voltage of 100 V becomes the word 40960; any fraction is cut off.
constexpr double ThcVoltageWordScale = 409.6;
constexpr size_t FirmwareUnits = ModuleEmulator::FirmwareImageBytes / FirmwareBlockUnit;

} // namespace

ModuleEmulator::ModuleEmulator(const EmulatorConfig& config, EmulatorClock& clock)
    : config_(config), clock_(clock), motion_(config), bus_(config.modbusTcp),
      image_(FirmwareImageBytes, 0xFF), imageUnits_(FirmwareUnits, false)
{
    inFaults_.Configure(config.faults, true);
    outFaults_.Configure(config.faults, false);
    // The first cycle falls due one period after construction, not at once.
    nextCycleUs_ = clock_.NowUs() + CycleUs;
}

ModuleEmulator::~ModuleEmulator() = default;

void ModuleEmulator::SetFrameSink(FrameSink sink)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Deliver holds sendMutex_ while it calls the sink, so this waits for a delivery under way,
    // and the old sink is not called once the method has returned. Both methods take the locks in
    // the same order, or they could block each other. A sink must not call this method: it would
    // wait for itself.
    std::lock_guard<std::mutex> send(sendMutex_);
    sink_ = std::move(sink);
}

void ModuleEmulator::SetRecordObserver(RecordObserver observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void ModuleEmulator::SetCycleObserver(CycleObserver observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cycleObserver_ = std::move(observer);
}

void ModuleEmulator::SetSelfStopTrigger(CycleTrigger trigger)
{
    std::lock_guard<std::mutex> lock(mutex_);
    selfStopTrigger_ = std::move(trigger);
}

void ModuleEmulator::SetHoldTrigger(CycleTrigger trigger)
{
    std::lock_guard<std::mutex> lock(mutex_);
    holdTrigger_ = std::move(trigger);
}

void ModuleEmulator::ReleaseHold()
{
    std::lock_guard<std::mutex> lock(mutex_);
    motion_.HoldMotion(false);
}

void ModuleEmulator::SetFaults(const FaultSettings& faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Configure seeds the generators anew but leaves frames that are already waiting.
    // ServiceLocked still takes those out when they fall due, even if the new settings switch all
    // faults off.
    inFaults_.Configure(faults, true);
    outFaults_.Configure(faults, false);
}

// ---- Frames in ----------------------------------------------------------------------------------

void ModuleEmulator::HandleFrame(const uint8_t* frame, size_t size)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const int64_t now = clock_.NowUs();
    // Cycles that are already due run first, so the frame's records meet the module as it stands
    // now and not as it stood at the last service.
    ServiceLocked(now);
    if (inFaults_.Active()) {
        std::vector<std::vector<uint8_t>> due;
        // May yield no frame (dropped or waiting), one, or several (a duplicate, or one held back
        // before), and each is processed as if it had just arrived.
        inFaults_.Submit(std::vector<uint8_t>(frame, frame + size), now, due);
        for (const auto& f : due) ProcessFrame(f.data(), f.size());
    } else {
        ProcessFrame(frame, size);
    }
    Deliver(lock);
}

void ModuleEmulator::ProcessFrame(const uint8_t* frame, size_t size)
{
    ++counters_.framesReceived;
    LinkHeader header;
    if (!ReadLinkHeader(frame, size, header)) {
        ++counters_.shortFrames;
        return;
    }
    // Frames that carry the module's own address as source are skipped as well, should the card
    // hand back what was sent. Broadcast frames pass.
    if (header.source == config_.mac || (header.dest != config_.mac && !header.dest.IsBroadcast())) {
        ++counters_.notForUs;
        return;
    }
    // RESCOM and ENDCOM are marked in the length field, so both are sorted out before that field
    // is taken as a payload length. RESCOM also comes before the link and peer checks: it is what
    // sets the link and the peer, and it may start a new conversation in the middle of an old one.
    if (header.len == LinkLenRescom) {
        HandleRescom(header);
        return;
    }
    if (!linked_) {
        ++counters_.unlinked;
        return;
    }
    if (header.source != peer_) {
        ++counters_.foreignPeer;
        return;
    }
    if (header.len == LinkLenEndcom) {
        HandleNumbered(header, nullptr, 0, true);
        return;
    }
    if (header.len > LinkMaxPayload) {
        ++counters_.forgedFrames;
        return;
    }
    // A frame longer than its header says is accepted, since short Ethernet frames are padded;
    // only header.len bytes are read.
    if (size < LinkHeaderBytes + header.len) {
        ++counters_.shortFrames;
        return;
    }
    // A payload whose records run past its end, or that holds a record of an unknown code
    // or of a length that does not fit its code, is not trusted at all: none of its
    // records runs, and it is not acknowledged.
    const uint8_t* payload = frame + LinkOffPayload;
    CommandReader reader(payload, header.len);
    CommandView view;
    bool decodable = true;
    while (reader.Next(view)) {
        DecodedCommand record;
        decodable = DecodeCommand(view, record) && decodable;
    }
    // Known only after the loop has read to the end. This first pass decodes without running
    // anything; RunPayload decodes the same bytes again to run them.
    if (reader.Truncated()) {
        ++counters_.forgedFrames;
        return;
    }
    if (!decodable) {
        ++counters_.badRecords;
        return;
    }
    HandleNumbered(header, payload, header.len, false);
}

void ModuleEmulator::HandleRescom(const LinkHeader& header)
{
    ++counters_.rescoms;
    // Only the conversation starts over. The motion unit, the parameter words and the firmware
    // state stay as they are, so a buffer in progress runs on.
    linked_ = true;
    peer_ = header.source;
    moduleSn_ = 0;
    // The RESCOM itself counts as number 0, so the computer's first numbered frame is 1.
    nextExpected_ = 1;
    newestReceived_ = 0;
    held_.clear();

    LinkHeader reply = NextHeader(); // frame 0
    uint8_t frame[ModuleMaxFrameBytes];
    const size_t size = BuildIdentificationFrame(frame, reply, config_.EffectiveName(), config_.EffectiveHardware(),
                                                 config_.EffectiveSoftware());
    Emit(frame, size);
}

void ModuleEmulator::HandleNumbered(const LinkHeader& header, const uint8_t* payload, size_t length, bool endcom)
{
    // The distance from the frame due next. With 10 expected, number 9 gives -1 (run before), 10
    // gives 0 (run now) and 12 gives 2 (kept until 10 and 11 have come).
    const int ahead = SeqDiff16(header.sn, nextExpected_);
    if (endcom && ahead < 0) {
        // A scan's ENDCOM carries no number of the conversation: it ends it unanswered.
        EndConversation();
        return;
    }
    // Dropped without an answer, and before newestReceived_ moves. The newest number thus stays
    // less than ReceiveWindow ahead of the expected one, and the acknowledgement bits, which look
    // back that far, still cover the first missing frame.
    if (ahead >= ReceiveWindow) {
        ++counters_.beyondWindow;
        return;
    }
    if (SeqDiff16(header.sn, newestReceived_) > 0) newestReceived_ = header.sn;
    Reply reply;
    if (ahead < 0) {
        // Executed already. A repeated parameter read gets its words again: the first
        // answer may be the frame that was lost.
        ++counters_.duplicates;
        // Only the last read is kept. The words are looked up again in SendStatus, so the repeated
        // answer carries their present values.
        if (lastRead_.parameterRead && header.sn == lastReadSn_) reply = lastRead_;
        SendStatus(reply);
        return;
    }
    if (ahead > 0) {
        // The payload is copied, as the frame belongs to the caller. A number that is already kept
        // is not stored twice, but it is acknowledged again like the first.
        if (held_.find(header.sn) == held_.end()) {
            ++counters_.heldBack;
            held_[header.sn] = HeldFrame{endcom, std::vector<uint8_t>(payload, payload + length)};
        } else {
            ++counters_.duplicates;
        }
        SendStatus(reply);
        return;
    }
    // In order: run it, then whatever waited behind it.
    const auto run = [&](bool isEndcom, const uint8_t* bytes, size_t size) {
        if (isEndcom) {
            reply.endcom = true;
        } else {
            // One reply serves all the payloads run here. The flag is cleared to see whether this
            // payload reads parameters itself, so that lastReadSn_ names the frame that did, and
            // is put back if it does not. When several payloads read, the last one is answered.
            const bool readBefore = reply.parameterRead;
            reply.parameterRead = false;
            RunPayload(bytes, size, reply);
            // nextExpected_ is still the number of the payload just run; it moves on below.
            if (reply.parameterRead) lastReadSn_ = nextExpected_;
            else reply.parameterRead = readBefore;
        }
        ++nextExpected_;
    };
    run(endcom, payload, length);
    for (auto it = held_.find(nextExpected_); it != held_.end() && !reply.endcom; it = held_.find(nextExpected_)) {
        // Taken out of the map before the erase destroys the entry. An ENDCOM ends the loop, and
        // EndConversation discards what still waits behind it.
        const HeldFrame next = std::move(it->second);
        held_.erase(it);
        run(next.endcom, next.payload.data(), next.payload.size());
    }
    if (reply.parameterRead) lastRead_ = reply;
    // Sent before the conversation ends, because EndConversation clears updateMode_, which decides
    // the form of this last status.
    SendStatus(reply);
    if (reply.endcom) EndConversation();
}

void ModuleEmulator::EndConversation()
{
    ++counters_.endcoms;
    // The firmware image and key stay readable after the end; only update mode is left, so further
    // data needs a new key record first.
    linked_ = false;
    updateMode_ = false;
    held_.clear();
}

void ModuleEmulator::RunPayload(const uint8_t* payload, size_t length, Reply& reply)
{
    CommandReader reader(payload, length);
    CommandView view;
    while (reader.Next(view)) {
        DecodedCommand record;
        if (!DecodeCommand(view, record)) continue; // not taken in (ProcessFrame)
        RunRecord(record, reply);
        ++counters_.recordsRun;
        // Called after the record has taken effect and with mutex_ held: an observer that calls
        // one of the emulator's locking methods would wait for itself.
        if (observer_) observer_(record);
    }
}

void ModuleEmulator::RunRecord(const DecodedCommand& c, Reply& reply)
{
    switch (c.code) {
    case LinkCmd::Nop: break;
    case LinkCmd::SetAxisPosition: motion_.SetAxisPosition(c.axis, c.head); break;
    case LinkCmd::Positions: motion_.AppendPositions(c.refNum, c.values, c.count); break;
    case LinkCmd::Acceleration: motion_.QueueAcceleration(c.word, c.longForm); break;
    case LinkCmd::Velocity: motion_.QueueVelocity(c.word[0]); break;
    case LinkCmd::StopMotion: motion_.StopMotion(); break;
    case LinkCmd::FeedOverride: motion_.SetFeedOverride(c.word[0]); break;
    case LinkCmd::OutputSync: motion_.QueueOutputSync(c.refNum, c.word[0]); break;
    case LinkCmd::ClearBuffer: motion_.ClearBuffer(); break;
    case LinkCmd::StopMasks: motion_.SetStopMasks(c.select, c.stateMask, c.estopSelect); break;
    case LinkCmd::ConfigPair: configRegisters_[c.output] = c.state; break;
    case LinkCmd::Pwm:
        motion_.QueuePwm(c.refNum, c.word[0], c.longForm ? std::optional<uint16_t>(c.word[1]) : std::nullopt);
        break;
    case LinkCmd::FirmwareKey:
        // A key record starts a fresh download. The image goes back to 0xFF and every unit counts
        // as missing, so units of an earlier download cannot help to complete this one.
        updateMode_ = true;
        key_.assign(c.bytes, c.bytes + c.byteCount);
        std::fill(image_.begin(), image_.end(), 0xFF);
        std::fill(imageUnits_.begin(), imageUnits_.end(), false);
        blocksTaken_ = 0;
        lastBlockAddress_ = 0;
        break;
    case LinkCmd::FirmwareData:
        // Data that comes without a key record before it is ignored.
        if (updateMode_) WriteFirmware(c.index, c.bytes, c.byteCount);
        break;
    case LinkCmd::SpindleOverride: spindleOverride_ = c.word[0]; break;
    case LinkCmd::UBufOutput: motion_.QueueOutput(c.output, c.state != 0, std::nullopt); break;
    case LinkCmd::Thc: {
        // Both values are read before SetThc replaces the state they describe.
        const bool automaticBefore = motion_.ThcOn() && motion_.ThcAutomatic();
        const double autoVolts = motion_.ThcAutoVolts();
        motion_.SetThc(c.thc);
        // Switched off after automatic control: the voltage it held is read back as word 4.
        if (automaticBefore && !motion_.ThcOn())
            parameters_[ParameterThcVoltage] = static_cast<uint32_t>(autoVolts * ThcVoltageWordScale);
        break;
    }
    case LinkCmd::Command21: std::copy(c.word, c.word + 3, command21_); break;
    case LinkCmd::SetParameterWords:
        for (int i = 0; i < c.count; ++i) parameters_[static_cast<uint16_t>(c.index + i)] = static_cast<uint32_t>(c.values[i]);
        break;
    case LinkCmd::ReadParameterWords:
        // Only the range is noted here. SendStatus fetches the words after the whole payload has
        // run, so a write that follows the read in the same payload shows in the answer.
        reply.parameterRead = true;
        reply.index = c.index;
        reply.count = c.count;
        break;
    case LinkCmd::SetOutput: motion_.QueueOutput(c.output, c.state != 0, c.refNum); break;
    case LinkCmd::HandwheelJog: motion_.SetHandwheelJog(c.head, c.output, c.state); break;
    case LinkCmd::HandwheelPositions: motion_.SetHandwheelTargets(c.head, c.values, c.count); break;
    case LinkCmd::DisplayText:
        displaySelector_ = c.index;
        // Stored by length, so zero bytes inside the text are kept.
        displayText_.assign(reinterpret_cast<const char*>(c.bytes), c.byteCount);
        break;
    // Even when the bus has its reply at once, it is not sent before the next cycle, where
    // ServiceLocked collects it.
    case LinkCmd::ModbusRequest: bus_.Submit(c.bytes, c.byteCount); break;
    case LinkCmd::ModbusAck: modbusWaiting_ = false; break;
    }
}

void ModuleEmulator::WriteFirmware(uint32_t address, const uint8_t* data, size_t length)
{
    ++blocksTaken_;
    lastBlockAddress_ = std::max(lastBlockAddress_, static_cast<uint16_t>(address));
    // Bytes that would fall beyond the image are left out.
    for (size_t i = 0; i < length && address + i < image_.size(); ++i) image_[address + i] = data[i];
    // A unit counts as received once a block reaches its end: a block that starts at unit 3 and is
    // two and a half units long marks 3 and 4, but not 5.
    for (size_t unit = address / FirmwareBlockUnit; unit < (address + length) / FirmwareBlockUnit && unit < FirmwareUnits;
         ++unit)
        imageUnits_[unit] = true;
}

// ---- Frames out -----------------------------------------------------------------------------------

LinkHeader ModuleEmulator::NextHeader()
{
    LinkHeader header;
    header.dest = peer_;
    header.source = config_.mac;
    // Every header uses up a number, so this is called once for each frame that is built, whether
    // status, Modbus reply or identification.
    header.sn = moduleSn_++;
    // Only the low 8 bits travel: 0x0123 is sent as 0x23.
    header.an = static_cast<uint8_t>(newestReceived_);
    header.ab = AckBits();
    return header;
}

uint8_t ModuleEmulator::AckBits() const
{
    uint8_t bits = 0;
    // The top bit stands for the newest number and each lower bit for the one before. With 10
    // expected and 12 held, 12 is there, 11 and 10 are missing and 9 and below have run; over a
    // window of 8 that gives 0x9F.
    for (int k = 0; k < ReceiveWindow; ++k) {
        const auto sn = static_cast<uint16_t>(newestReceived_ - k);
        const bool have = SeqDiff16(sn, nextExpected_) < 0 || held_.count(sn) != 0;
        if (have) bits = static_cast<uint8_t>(bits | (0x80 >> k));
    }
    return bits;
}

void ModuleEmulator::SendStatus(const Reply& reply)
{
    ModuleStatusData status;
    uint8_t code = ModuleCodeStatus;
    status.bufGauge = motion_.Gauge();
    status.refNum = motion_.RefNum();
    status.flags = static_cast<uint8_t>(motion_.Flags() | (modbusWaiting_ ? ModuleFlagModbusReply : 0));
    status.inputs = motion_.Inputs();
    // The I/O extension's first eight pins read back as they are switched.
    if (config_.kind == EmulatedKind::Pexlo) status.inputs |= motion_.Outputs() & 0xFFu;
    // One frame has room for one kind of content. A parameter read goes first, then update mode,
    // then the handwheel words, and a plain module reports its step counters.
    if (reply.parameterRead) {
        code = ModuleCodeParameterReply;
        status.count = reply.count;
        for (int i = 0; i < reply.count; ++i) {
            // A word that was never set is answered as 0, and the lookup does not create it.
            const auto it = parameters_.find(static_cast<uint16_t>(reply.index + i));
            status.words[i] = it == parameters_.end() ? 0 : static_cast<int32_t>(it->second);
        }
    } else if (updateMode_) {
        code = ModuleCodeUpdate;
        const bool accepted = !config_.rejectFirmware &&
                              std::all_of(imageUnits_.begin(), imageUnits_.end(), [](bool b) { return b; });
        // In update mode the gauge and the reference number carry other values: the gauge is the
        // accepted mark or the number of blocks taken so far, the reference number the highest
        // block address.
        status.bufGauge = accepted ? FirmwareAcceptedGauge : blocksTaken_;
        status.refNum = static_cast<int16_t>(lastBlockAddress_);
    } else if (IdentityOf(config_.kind).handwheel) {
        const int64_t now = clock_.NowUs();
        status.count = 3;
        status.words[0] = wheelCount_;
        // The time of the last turn and the present time go through the same conversion, so the
        // receiver can compare them.
        status.words[1] = static_cast<int32_t>(WheelTicks(wheelChangedUs_));
        status.words[2] = static_cast<int32_t>(WheelTicks(now));
        if (config_.kind == EmulatedKind::Zemt4) {
            status.count = 6;
            // The three knobs follow the three wheel words and fill places 3 to 5.
            std::copy(knobs_, knobs_ + 3, status.words + 3);
        }
    } else {
        status.count = motion_.Axes();
        for (int i = 0; i < status.count; ++i) status.words[i] = motion_.Counter(i);
    }
    uint8_t frame[ModuleMaxFrameBytes];
    const size_t size = BuildStatusFrame(frame, NextHeader(), code, status);
    Emit(frame, size);
}

void ModuleEmulator::SendModbusReply(const std::vector<uint8_t>& reply)
{
    // The batch has already left the bus, so a reply that comes while no conversation is open is
    // lost and not kept for the next one.
    if (reply.empty() || !linked_) return;
    ++counters_.modbusReplies;
    // Shown as a flag in each status from now on, until the computer sends the ModbusAck record.
    modbusWaiting_ = true;
    uint8_t frame[ModuleMaxFrameBytes];
    const size_t size = BuildModbusReplyFrame(frame, NextHeader(), reply.data(), std::min(reply.size(), ModbusReplyMax));
    Emit(frame, size);
}

void ModuleEmulator::Emit(const uint8_t* frame, size_t size)
{
    std::vector<uint8_t> bytes(frame, frame + size);
    // Nothing is sent here. With faults on, the frame may reach outbox_ later, twice or not at
    // all.
    if (outFaults_.Active()) outFaults_.Submit(std::move(bytes), clock_.NowUs(), outbox_);
    else outbox_.push_back(std::move(bytes));
}

void ModuleEmulator::Deliver(std::unique_lock<std::mutex>& lock)
{
    if (outbox_.empty()) return;
    std::vector<std::vector<uint8_t>> frames;
    // The frames are moved out while the state is still locked; the sink is then called without
    // that lock, so a slow card does not hold up the module. Callers must not touch the state
    // after this call, because the lock is given up whenever there was something to send.
    frames.swap(outbox_);
    counters_.framesSent += frames.size();
    // Taken before the state lock is given up, so frames leave in the order they were made.
    std::lock_guard<std::mutex> send(sendMutex_);
    lock.unlock();
    // Without a sink the frames are counted as sent and discarded.
    if (sink_)
        for (const auto& f : frames) sink_(f.data(), f.size());
}

// ---- Time -------------------------------------------------------------------------------------------

void ModuleEmulator::Service()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ServiceLocked(clock_.NowUs());
    Deliver(lock);
}

void ModuleEmulator::ServiceLocked(int64_t nowUs)
{
    // Missed cycles are made up one by one. If nowUs is three periods past nextCycleUs_, four
    // cycles run, and since the due time moves by whole periods, lateness does not shift the later
    // ones.
    while (nextCycleUs_ <= nowUs) {
        motion_.RunCycle();
        ++cycles_;
        if (cycleObserver_ || selfStopTrigger_ || holdTrigger_) {
            int32_t counters[MotionUnit::MaxAxes];
            // Copied after the cycle, so triggers and observer see the positions it reached.
            for (int i = 0; i < MotionUnit::MaxAxes; ++i) counters[i] = motion_.Counter(i);
            // A trigger fires once.
            const auto fires = [&counters](CycleTrigger& trigger) {
                if (!trigger || !trigger(counters)) return false;
                // The trigger is cleared only when it returns true; until then it is asked again
                // after every cycle.
                trigger = nullptr;
                return true;
            };
            if (fires(selfStopTrigger_)) motion_.HoldForVelocity();
            if (fires(holdTrigger_)) motion_.HoldMotion(true);
            // Comes last, so the flags it is given are those after both triggers have acted.
            if (cycleObserver_) cycleObserver_(cycles_, counters, motion_.Flags());
        }
        nextCycleUs_ += CycleUs;
        std::vector<uint8_t> reply;
        while (bus_.TakeReply(reply)) SendModbusReply(reply);
    }
    std::vector<std::vector<uint8_t>> due;
    // Delayed inbound frames run after all the cycles due by now, not in between them.
    inFaults_.TakeDue(nowUs, due);
    for (const auto& f : due) ProcessFrame(f.data(), f.size());
    // Goes straight into outbox_, which the caller empties with Deliver.
    outFaults_.TakeDue(nowUs, outbox_);
}

int64_t ModuleEmulator::NextServiceUs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The earliest of the next cycle and the delayed frames of both directions. The result lies in
    // the past when a service is overdue, so callers have to allow for a negative wait.
    int64_t next = nextCycleUs_;
    if (const auto due = inFaults_.NextDue()) next = std::min(next, *due);
    if (const auto due = outFaults_.NextDue()) next = std::min(next, *due);
    return next;
}

// ---- The machine and inspection ------------------------------------------------------------------------

void ModuleEmulator::SetInput(int bit, bool level)
{
    std::lock_guard<std::mutex> lock(mutex_);
    motion_.SetInput(bit, level);
}

void ModuleEmulator::TurnHandwheel(int counts)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wheelCount_ += counts;
    // Count and time change under one lock, so a status never pairs the new count with the old
    // time.
    wheelChangedUs_ = clock_.NowUs();
}

void ModuleEmulator::SetHandsetKnob(int knob, int32_t counts)
{
    if (knob < 0 || knob >= 3) return;
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_[knob] = counts;
}

ModuleEmulator::Snapshot ModuleEmulator::GetSnapshot() const
{
    // One lock covers the whole copy, so the values belong together. No due cycles are run here:
    // the state is that of the last service or frame.
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot s;
    s.linked = linked_;
    s.updateMode = updateMode_;
    // Says whether every unit came. The rejectFirmware setting changes only what the module
    // reports in SendStatus, not this value.
    s.firmwareAccepted = std::all_of(imageUnits_.begin(), imageUnits_.end(), [](bool b) { return b; });
    // Covers the full image on each call, including units not yet received, which still hold 0xFF.
    s.firmwareCrc = ImageCrc32(image_);
    s.cycles = cycles_;
    for (int i = 0; i < MotionUnit::MaxAxes; ++i) s.counters[i] = motion_.Counter(i);
    s.gauge = motion_.Gauge();
    s.refNum = motion_.RefNum();
    s.flags = static_cast<uint8_t>(motion_.Flags() | (modbusWaiting_ ? ModuleFlagModbusReply : 0));
    // The inputs alone, without the output pins that SendStatus mixes in for the Pexlo.
    s.inputs = motion_.Inputs();
    s.outputs = motion_.Outputs();
    s.pwmDuty = motion_.PwmDuty();
    s.pwmAnalogue = motion_.PwmAnalogue();
    s.feedOverride = motion_.FeedOverride();
    s.spindleOverride = spindleOverride_;
    s.velocityWord = motion_.VelocityWord();
    s.rampWord = motion_.RampWord();
    s.positionsBuffered = motion_.PositionsBuffered();
    s.rate = motion_.Rate();
    s.halted = motion_.Halted();
    s.motionHeld = motion_.MotionHeld();
    s.handwheelActive = motion_.HandwheelActive();
    s.thcOn = motion_.ThcOn();
    s.arcVolts = motion_.ArcVolts();
    s.displaySelector = displaySelector_;
    s.displayText = displayText_;
    std::copy(command21_, command21_ + 3, s.command21);
    s.modbusWaiting = modbusWaiting_;
    return s;
}

ModuleEmulator::Counters ModuleEmulator::GetCounters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
}

FaultInjector::Counters ModuleEmulator::GetInboundFaults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inFaults_.GetCounters();
}

FaultInjector::Counters ModuleEmulator::GetOutboundFaults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outFaults_.GetCounters();
}

MotionUnit::Counters ModuleEmulator::GetMotionCounters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return motion_.GetCounters();
}

std::vector<uint8_t> ModuleEmulator::FirmwareImage() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returned as a copy, so the caller can examine it while a download goes on.
    return image_;
}

std::vector<uint8_t> ModuleEmulator::FirmwareKey() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return key_;
}

uint8_t ModuleEmulator::ConfigRegister(uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return configRegisters_[reg];
}

uint32_t ModuleEmulator::ParameterWord(uint16_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up without creating an entry; a word never set reads 0, as it does over the link.
    const auto it = parameters_.find(index);
    return it == parameters_.end() ? 0 : it->second;
}
