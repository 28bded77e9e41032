/*
 * Turns the program's calls, addressed by module id, into command records for the modules on the
 * link. A typical call looks the module up in the core, checks its arguments, encodes a
 * CommandRecord and passes it to Send, which either sends it at once or adds it to the bundle.
 * Failures are mostly left as an error on the module or the core, for GetLastError to pick up. The
 * link state steers the order of calls: a scan or search yields an id, OpenModule takes a free
 * module to connected, StartFirmwareUpdate takes it to update, and CloseModule ends either.
 */
#include "driver/src/CorvaDriver.h"

#include "driver/src/LinkEncodings.h"
#include "driver/src/RawSocketPort.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

std::atomic<CorvaDriver*> TheDriver{nullptr};

namespace {

// Flush sends a NOP when nothing came from the module for longer than this.
constexpr int32_t FreshStatusUs = 20'000;
constexpr int32_t PercentFull = 100;

} // namespace

// The log client is built first because the core is given its statistics. The packet port comes
// next, since the core takes it by reference.
CorvaDriver::CorvaDriver(const DriverSetup& setup)
{
    logClient_ = std::make_unique<Log_Client>(setup.logSection);
    // The driver logs as the program's log settings say, changed or not.
    logClient_->FollowLogSettings();
    // Installs this driver's log client only where none is installed. With a second driver the
    // exchange fails, the first one's client stays, and installedLogClient_ remembers that there
    // is nothing to withdraw later.
    Log_Client* none = nullptr;
    installedLogClient_ = TheLogClient.compare_exchange_strong(none, logClient_.get());
    SharedLogPrint(LogDriverMessage, "Creator MainThread self=%04X thread=%d", static_cast<unsigned>(getpid()) & 0xFFFF,
                   static_cast<int>(syscall(SYS_gettid)));
    PacketPort* port = setup.port;
    // A port handed in stays the caller's and must outlive the driver; only the raw socket port
    // made here is owned.
    if (port == nullptr) {
        ownedPort_ = std::make_unique<RawSocketPort>();
        port = ownedPort_.get();
    }
    DriverClock& clock = setup.clock != nullptr ? *setup.clock : SystemDriverClock();
    core_ = std::make_unique<CorvaInternal>(*port, clock, logClient_->GetStatistics(), setup.scanPassUs);
}

CorvaDriver::~CorvaDriver()
{
    // The core goes first, while the statistics and the port it was built with still exist. An
    // owned port is a member and is destroyed only after this body.
    core_.reset();
    // Withdrawn before the client is deleted, so the shared pointer does not dangle, and only if
    // this driver installed it; otherwise another driver's client would be unhooked.
    if (installedLogClient_) TheLogClient.store(nullptr);
    logClient_.reset();
}

// ---- Helpers ----------------------------------------------------------------------------------

bool CorvaDriver::RangeError(ModuleInfo& module)
{
    // Returns false so that a caller can record the error and leave in one statement.
    core_->SetModuleError(module, DriverErrorRange);
    return false;
}

// The common way out for commands. A refusal by either route is recorded as a module state error
// here, so callers need only pass the result on.
bool CorvaDriver::Send(ModuleInfo& module, const CommandRecord& record, bool immediate)
{
    const bool sent = immediate ? module.SendImmediate(record) : module.SendBundled(record);
    if (!sent) core_->SetModuleError(module, DriverErrorModuleState);
    return sent;
}

// A queued record joins the bundle alone. Otherwise it is sent at once and a zero velocity follows
// in the bundle; if the record is refused, no velocity is sent. A false can therefore also mean
// that the record was accepted and only the velocity was not.
bool CorvaDriver::SendSynchronised(ModuleInfo& module, const CommandRecord& record, bool queued)
{
    if (queued) return Send(module, record, false);
    if (!Send(module, record, true)) return false;
    CommandRecord velocity;
    EncodeVelocity(velocity, 0);
    return Send(module, velocity, false);
}

// ---- Discovery and connection -----------------------------------------------------------------

ModuleId CorvaDriver::ScanFirstModule()
{
    // The scan's result is not looked at: modules already known to be free are listed even if this
    // scan brings nothing new.
    core_->Scan(BroadcastMac);
    return core_->FirstFreeFrom(0);
}

ModuleId CorvaDriver::ScanNextModule(ModuleId id)
{
    // The id after UINT32_MAX would wrap to 0 and start the walk again from the beginning, so the
    // walk ends here instead. No new scan is made for later modules.
    if (id == UINT32_MAX) return 0;
    return core_->FirstFreeFrom(id + 1);
}

// Looks among the known modules first and scans for the address only when that gives nothing
// usable, so finding a module that is already connected causes no scan.
ModuleId CorvaDriver::SearchModule(const MacAddress& mac)
{
    SharedLogPrint(LogDriverMessage, "SearchModule() start");
    auto usable = [this, &mac]() -> ModuleId {
        const std::shared_ptr<ModuleInfo> module = core_->FindModuleByMac(mac);
        if (!module) return 0;
        // Connected and updating modules count as found too, though OpenModule accepts only a free
        // one. In any other state, such as StatDown, the module gives 0 and so leads to a scan.
        const NetworkBuffer::LinkState state = module->GetModStat();
        const bool found = state == NetworkBuffer::StatFree || state == NetworkBuffer::StatConnected ||
                           state == NetworkBuffer::StatUpdate;
        return found ? module->Id() : 0;
    };
    ModuleId id = usable();
    if (id == 0 && core_->Scan(mac)) id = usable();
    SharedLogPrint(LogDriverMessage, id != 0 ? "SearchModule() ok" : "SearchModule() fail");
    return id;
}

bool CorvaDriver::GetModuleInfo(ModuleId id, ModuleInfoRecord* output, size_t size)
{
    const std::shared_ptr<ModuleInfo> module = core_->FindModule(id);
    if (!module) {
        core_->SetError(DriverErrorModuleNotFound);
        // For an unknown id only the id field is cleared, and only if the caller's buffer has room
        // for it. The size test relies on moduleId lying at the start of the record.
        if (output != nullptr && size >= sizeof output->moduleId) output->moduleId = 0;
        return false;
    }
    // Without a buffer the call merely tells whether the id is known.
    if (output == nullptr || size == 0) return true;
    ModuleInfoRecord record;
    core_->FillModuleInfo(*module, record);
    // The caller's size decides how much is copied: a shorter buffer gets the front of the record,
    // and bytes of a longer one beyond the record stay as they were.
    std::memcpy(static_cast<void*>(output), &record, std::min(size, sizeof record));
    return true;
}

// Opens only a module that is free; one already connected or updating gives false, with its link
// left untouched. After a failed scan the link has been reset all the same, and no error is
// recorded here.
bool CorvaDriver::OpenModule(ModuleId id, bool forUpdate)
{
    SharedLogPrint(LogDriverMessage, "OpenModule() start");
    bool opened = false;
    const std::shared_ptr<ModuleInfo> module = core_->FindModule(id);
    if (module && module->GetModStat() == NetworkBuffer::StatFree) {
        // Reset before the scan, so that the new connection does not begin with what the last one
        // left behind. Doing it afterwards would throw away what the scan set up.
        module->ResetLink();
        NetInterface* adapter = module->Adapter();
        core_->Scan(module->ModuleMac(), adapter, forUpdate);
        // StatRescom after the scan is what shows that the module answered. A module that had no
        // card before the scan is not opened, even if it has one now.
        if (adapter != nullptr && module->GetModStat() == NetworkBuffer::StatRescom) {
            // Listen on the card the module answered on (the scan may have moved it).
            NetInterface* card = module->Adapter();
            card->StartListening();
            // Remembered so that CloseModule stops this same card, and each start is matched by
            // one stop.
            module->SetListeningOn(card);
            // Set last, so the module counts as connected only once its card has been told to
            // listen.
            module->SetModStat(NetworkBuffer::StatConnected);
            Statistics().Count(StatCounter::OpenModule);
            SharedLogPrint(LogDriverMessage, "OpenModule() ok");
            opened = true;
        }
    }
    SharedLogPrint(LogDriverMessage, "OpenModule() end");
    return opened;
}

bool CorvaDriver::CloseModule(ModuleId id)
{
    SharedLogPrint(LogDriverMessage, "CloseModule() start");
    Statistics().Count(StatCounter::CloseModule);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, true);
    if (!module) return false;
    // Read before the state is overwritten. A connected module becomes free and can be opened
    // again; from any other state, a firmware update included, it goes to StatDown, which
    // OpenModule refuses.
    const bool wasConnected = module->GetModStat() == NetworkBuffer::StatConnected;
    module->SendEndcom();
    module->SetModStat(wasConnected ? NetworkBuffer::StatFree : NetworkBuffer::StatDown);
    module->ResetLink();
    // Stops listening on the card it started on, even when a scan has moved the module.
    if (NetInterface* card = module->ListeningOn()) {
        card->StopListening();
        // Cleared so that closing the module a second time does not stop the card again for a
        // start that was already undone.
        module->SetListeningOn(nullptr);
    }
    SharedLogPrint(LogDriverMessage, "CloseModule() end");
    return true;
}

bool CorvaDriver::IsConnectionBad(ModuleId id)
{
    // An unknown id gives false as well, so false alone does not prove that there is a connection.
    const std::shared_ptr<ModuleInfo> module = core_->FindModule(id);
    return module && module->IsConnectionBad();
}

bool CorvaDriver::Flush(ModuleId id, bool wait)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, true);
    if (!module) return false;
    switch (module->GetModStat()) {
    case NetworkBuffer::StatConnected:
        // After 25,000 µs of silence a NOP goes out even without wait; at exactly 20,000 µs it
        // does not. With wait it is always sent, so there is a fresh command to be acknowledged.
        if (wait || module->TimeSinceReceive() > FreshStatusUs) {
            CommandRecord nop;
            EncodeNop(nop);
            if (!Send(*module, nop, true)) return false;
        }
        if (wait) module->WaitAllAcked();
        return true;
    case NetworkBuffer::StatUpdate:
        // During an update this waits even when wait is false, and no NOP is put among the
        // firmware data.
        module->WaitAllAcked();
        return true;
    default:
        return false;
    }
}

// The module's own error comes before the core's general one. An unknown id falls through to the
// general error, which is where a failed lookup is recorded in GetModuleInfo and SendFirmwareData.
bool CorvaDriver::GetLastError(ModuleId id, DriverErrorRecord* output, size_t size)
{
    if (output == nullptr) return false;
    DriverErrorRecord record;
    bool found = false;
    if (const std::shared_ptr<ModuleInfo> module = core_->FindModule(id)) found = module->TakeError(record, true);
    if (!found) found = core_->TakeGlobalError(record, true);
    if (!found) {
        // Zero in the number tells a caller who ignores the result that there was no error.
        if (size >= sizeof output->number) output->number = 0;
        return false;
    }
    // The record is formatted in place, as both source and target, and only for a caller who takes
    // all of it; a shorter buffer gets the unformatted front part.
    if (size >= sizeof record) CorvaInternal::FormatError(record, record);
    std::memcpy(static_cast<void*>(output), &record, std::min(size, sizeof record));
    return true;
}

// ---- Motion and outputs -----------------------------------------------------------------------

bool CorvaDriver::SetAcceleration(ModuleId id, double acceleration, double vmax, double filterTime,
                                  double estopDeceleration, double stopTime)
{
    Statistics().Count(StatCounter::SetAcceleration);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    // Written as negated comparisons so that NaN is refused too: NaN > 0 is false, and its
    // negation is true.
    if (!(acceleration > 0) || !(vmax > 0) || !(filterTime >= 0) || !(stopTime >= 0)) return RangeError(*module);
    // Kept on the module because ScaleVelocity and SetVelocity scale against it. It is stored
    // before the send, so it holds even if the command is then refused.
    module->SetVmax(vmax);
    CommandRecord record;
    const uint16_t ramp = EncodeRampWord(acceleration, vmax);
    const uint16_t filter = EncodeFilterWord(filterTime);
    // Only modules from 135 on get the long form. For older ones stopTime and estopDeceleration
    // are dropped without an error.
    if (module->IsAtLeast135())
        EncodeAcceleration(record, ramp, filter, EncodeTimeWord(stopTime), EncodeRampWord(estopDeceleration, vmax));
    else
        EncodeAcceleration(record, ramp, filter);
    return Send(*module, record, false);
}

// Only computes the word and sends nothing. The result is held at both ends: a negative velocity
// or NaN gives 0 without an error, and one out of range gives LinkFullScale and records a range
// error.
int CorvaDriver::ScaleVelocity(ModuleId id, double velocity)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return 0;
    const double vmax = module->Vmax();
    if (!(velocity >= 0)) return 0;
    if (!IsVelocityInRange(velocity, vmax)) {
        RangeError(*module);
        return LinkFullScale;
    }
    return EncodeVelocityWord(velocity, vmax);
}

bool CorvaDriver::SetVelocity(ModuleId id, double velocity)
{
    Statistics().Count(StatCounter::SetVelocity);
    SharedLogPrint(LogDriverDebug, "SetVelocity 1");
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    const double vmax = module->Vmax();
    // Unlike ScaleVelocity, this does not limit the value: a velocity out of range is refused and
    // the module keeps the one it had.
    if (!IsVelocityInRange(velocity, vmax)) return RangeError(*module);
    CommandRecord record;
    EncodeVelocity(record, EncodeVelocityWord(velocity, vmax));
    SharedLogPrint(LogDriverDebug, "SetVelocity 2");
    return Send(*module, record, false);
}

bool CorvaDriver::SendPositions(ModuleId id, const int32_t* values, int count, int32_t* refNum, int32_t* fillLevel)
{
    Statistics().Count(StatCounter::SendPositions);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    if (values == nullptr || count < 1 || count > LinkMaxAxes) return RangeError(*module);
    // Read before this command is sent, so the level does not include the positions given here.
    if (fillLevel != nullptr) module->GetStatus(fillLevel, nullptr);
    // The reference is drawn and handed out before the send, so a refused command still uses up
    // its number. Only the low 16 bits travel: 65,537 would go out as 1, which matters when
    // comparing it with a number the module reports.
    const int32_t reference = module->NextReference();
    if (refNum != nullptr) *refNum = reference;
    CommandRecord record;
    EncodePositions(record, static_cast<uint16_t>(reference), values, count);
    return Send(*module, record, false);
}

bool CorvaDriver::ClearBuffer(ModuleId id)
{
    Statistics().Count(StatCounter::ClearBuffer);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    EncodeClearBuffer(record);
    // Sent at once rather than left for the bundle, as is StopMotion.
    return Send(*module, record, true);
}

bool CorvaDriver::StopMotion(ModuleId id)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    EncodeStopMotion(record);
    return Send(*module, record, true);
}

bool CorvaDriver::SetAxisPosition(ModuleId id, int axis, int32_t position)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    // The encoder checks the axis; when it refuses, nothing is sent.
    if (!EncodeSetAxisPosition(record, axis, position)) return RangeError(*module);
    return Send(*module, record, true);
}

bool CorvaDriver::SetFeedOverride(ModuleId id, double percent)
{
    Statistics().Count(StatCounter::SetFeedOverride);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    EncodeFeedOverride(record, EncodeOverrideWord(percent, LinkFeedOverrideMax));
    return Send(*module, record, true);
}

bool CorvaDriver::ResumeFeed(ModuleId id)
{
    // Always goes to 100 percent: an override of 60 set before HoldFeed is not brought back and
    // must be set again by the caller.
    return SetFeedOverride(id, PercentFull);
}

bool CorvaDriver::HoldFeed(ModuleId id)
{
    // A hold is just an override of 0, so a later SetFeedOverride with another value ends it as
    // well as ResumeFeed does.
    return SetFeedOverride(id, 0);
}

bool CorvaDriver::SetSpindleOverride(ModuleId id, double percent)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    // The spindle has its own upper limit, separate from that of the feed.
    EncodeSpindleOverride(record, EncodeOverrideWord(percent, LinkSpindleOverrideMax));
    return Send(*module, record, true);
}

bool CorvaDriver::SetPwm(ModuleId id, double dutyPercent, int32_t* refNum, bool queued, double analogue)
{
    Statistics().Count(StatCounter::SetPwm);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    // Drawn before the send, as in SendPositions, so the caller has the number even if the call
    // then fails.
    const int32_t reference = module->NextReference();
    if (refNum != nullptr) *refNum = reference;
    CommandRecord record;
    const uint16_t duty = EncodePwmDutyWord(dutyPercent);
    // Modules up to 131 get the short form, and the analogue value is left out without an error.
    if (module->IsNewerThan131())
        EncodePwm(record, static_cast<uint16_t>(reference), duty, EncodeAnalogueWord(analogue));
    else
        EncodePwm(record, static_cast<uint16_t>(reference), duty);
    return SendSynchronised(*module, record, queued);
}

bool CorvaDriver::SendOutputSync(ModuleId id, uint16_t outputs, int32_t* refNum, bool queued)
{
    Statistics().Count(StatCounter::SendOutputSync);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    const int32_t reference = module->NextReference();
    if (refNum != nullptr) *refNum = reference;
    CommandRecord record;
    EncodeOutputSync(record, static_cast<uint16_t>(reference), outputs);
    return SendSynchronised(*module, record, queued);
}

bool CorvaDriver::SetOutput(ModuleId id, uint8_t output, bool on, int32_t* refNum, bool queued)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    const int32_t reference = module->NextReference();
    if (refNum != nullptr) *refNum = reference;
    CommandRecord record;
    EncodeSetOutput(record, static_cast<uint16_t>(reference), output, on);
    return SendSynchronised(*module, record, queued);
}

// Unlike SetOutput, it carries no reference number and no velocity follows it, so the caller gets
// nothing by which to track it.
bool CorvaDriver::UBufOutput(ModuleId id, uint8_t output, bool on)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    EncodeUBufOutput(record, output, on);
    SharedLogPrint(LogDriverMessage, "UBufOutput c=%d l=%d, b=%d s=%d", record.Code(), record.DataLength(), output,
                   on ? 1 : 0);
    return Send(*module, record, true);
}

bool CorvaDriver::SetStopMasks(ModuleId id, uint32_t select, uint32_t state, uint32_t estopSelect)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    // The module's version goes to the encoder, which picks the form of the record.
    EncodeStopMasks(record, select, state, estopSelect, module->IsAtLeast135());
    return Send(*module, record, true);
}

bool CorvaDriver::SendConfigPairs(ModuleId id, const uint8_t* pairs, int count)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    // The count is of pairs, not bytes: the caller must supply 2 * count bytes. A count of 0 sends
    // nothing and succeeds.
    if (pairs == nullptr || count < 0) return RangeError(*module);
    for (int i = 0; i < count; ++i) {
        CommandRecord record;
        // With a count of 2 the records carry bytes 0 and 1, then bytes 2 and 3.
        EncodeConfigPair(record, pairs[2 * i], pairs[2 * i + 1]);
        // Stops at the first refusal. The pairs before it are already accepted and are not taken
        // back, so a false can leave the configuration partly sent.
        if (!Send(*module, record, false)) return false;
    }
    return true;
}

bool CorvaDriver::SendNop(ModuleId id)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    EncodeNop(record);
    return Send(*module, record, true);
}

// ---- Status ------------------------------------------------------------------------------------

bool CorvaDriver::ReadStatus(ModuleId id, int32_t* fillLevel, int32_t* flags)
{
    Statistics().Count(StatCounter::ReadStatus);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, true);
    if (!module) return false;
    if (fillLevel == nullptr && flags == nullptr) return RangeError(*module);
    // Taken once, so the fill level, the flags and the Modbus test below all come from the same
    // reading.
    const uint16_t status = module->GetStatus(fillLevel, nullptr);
    if (flags != nullptr) *flags = status;
    // Reading the status also acknowledges a waiting Modbus reply. The caller still sees the bit
    // in flags, which were filled beforehand, and fetches the reply itself with ReceiveModbus.
    if ((status & ModuleFlagModbusReply) != 0) {
        CommandRecord ack;
        EncodeModbusAck(ack);
        // Cleared before the acknowledgement goes out; done afterwards, it could wipe the mark of
        // a next reply.
        module->ClearStatusModbus();
        // A refused acknowledgement fails the call although fillLevel and flags are already
        // filled.
        if (!Send(*module, ack, true)) return false;
    }
    return true;
}

bool CorvaDriver::GetPositions(ModuleId id, int32_t* positions, int count, int32_t* refNum)
{
    Statistics().Count(StatCounter::GetPositions);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, true);
    if (!module) return false;
    // Null positions with a count of 0 or less are allowed, for a caller who wants only the
    // reference number. The error goes to the core, not the module, so GetLastError gives it only
    // after any error of the module's own.
    if (count > LinkMaxAxes || (positions != nullptr && count <= 0)) {
        core_->SetError(DriverErrorRange);
        return false;
    }
    module->CopyPositions(positions, count, refNum);
    return true;
}

bool CorvaDriver::GetInputs(ModuleId id, uint32_t* inputs)
{
    Statistics().Count(StatCounter::GetInputs);
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    if (inputs == nullptr) return RangeError(*module);
    module->CopyInputs(inputs);
    return true;
}

bool CorvaDriver::ReceiveModbus(ModuleId id, uint8_t* buffer, size_t size)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    // True only when bytes were taken; how many is not passed on, so the caller must tell the
    // length from the reply itself.
    return module->TakeModbusReply(buffer, size) > 0;
}

// ---- Parameters, devices and update ------------------------------------------------------------

bool CorvaDriver::SetParameterWords(ModuleId id, uint16_t index, const uint32_t* words, int count)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    // Null words are refused only with a positive count; whether an empty write is valid is left
    // to the encoder.
    if ((words == nullptr && count > 0) || !EncodeSetParameterWords(record, index, words, count))
        return RangeError(*module);
    return Send(*module, record, true);
}

bool CorvaDriver::ReadParameterWords(ModuleId id, uint16_t index, int32_t* words, int count)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    if (!EncodeReadParameterWords(record, index, count)) return RangeError(*module);
    // This does not go through Send, since the module object also has to bring back the answer in
    // words. The error is therefore recorded here, with the same number Send would use.
    if (module->ReadParameterWords(record, words, count)) return true;
    core_->SetModuleError(*module, DriverErrorModuleState);
    return false;
}

bool CorvaDriver::SetThc(ModuleId id, bool on, int axis, double factor, double setPointVolts, double secondVolts,
                         int32_t lower, int32_t upper, int32_t velocity, double acceleration, bool automatic,
                         bool invert)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    ThcSettings settings;
    settings.on = on;
    settings.axis = axis;
    settings.factor = factor;
    settings.setPointVolts = setPointVolts;
    settings.secondVolts = secondVolts;
    settings.lower = lower;
    settings.upper = upper;
    settings.velocity = velocity;
    settings.acceleration = acceleration;
    settings.automatic = automatic;
    settings.invert = invert;
    ThcRecord thc;
    CommandRecord record;
    // Encoded in two steps, settings to THC record and that to the command. The second step runs
    // only if the first accepts the settings, so a half-filled record is never sent.
    if (!EncodeThcRecord(settings, thc) || !EncodeThc(record, thc)) return RangeError(*module);
    return Send(*module, record, true);
}

bool CorvaDriver::SetHandwheelJog(ModuleId id, double velocity, double vmax, double rampTime, double filterTime)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    // The vmax here is the caller's own; the one kept by SetAcceleration is neither used nor
    // changed.
    const HandwheelJogWords words = EncodeHandwheelJogWords(velocity, vmax, rampTime, filterTime);
    CommandRecord record;
    EncodeHandwheelJog(record, words.fraction, words.ramp, words.filter);
    return Send(*module, record, true);
}

bool CorvaDriver::SendHandwheelPositions(ModuleId id, int32_t head, const int32_t* positions, int count)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    // The null test must come first, as the encoder is handed the pointer; the count is left for
    // the encoder to judge.
    if (positions == nullptr || !EncodeHandwheelPositions(record, head, positions, count)) return RangeError(*module);
    return Send(*module, record, true);
}

bool CorvaDriver::SetDisplayText(ModuleId id, uint16_t selector, const char* text, int length)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    // The length is tested before the cast: -1 would otherwise turn into an enormous size_t.
    if (text == nullptr || length < 1 ||
        !EncodeDisplayText(record, selector, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(length)))
        return RangeError(*module);
    // Goes into the bundle, where the Modbus and handwheel commands are sent at once.
    return Send(*module, record, false);
}

bool CorvaDriver::SendModbus(ModuleId id, const uint8_t* bytes, int length)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    if (bytes == nullptr || length < 1 || !EncodeModbusRequest(record, bytes, static_cast<size_t>(length)))
        return RangeError(*module);
    return Send(*module, record, true);
}

bool CorvaDriver::SendCommand21(ModuleId id, uint16_t a, uint16_t b, uint16_t c)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    CommandRecord record;
    EncodeCommand21(record, a, b, c);
    return Send(*module, record, true);
}

// The block comes without a length, so the caller must supply as many bytes as EncodeFirmwareKey
// reads.
bool CorvaDriver::StartFirmwareUpdate(ModuleId id, const uint8_t* keyBlock)
{
    const std::shared_ptr<ModuleInfo> module = core_->GetModule(id, false);
    if (!module) return false;
    if (keyBlock == nullptr) return RangeError(*module);
    CommandRecord record;
    EncodeFirmwareKey(record, keyBlock);
    if (!Send(*module, record, true)) return false;
    // Only after the key was accepted, so a refused start leaves the module's state alone. From
    // here on SendFirmwareData is allowed and Flush waits for acknowledgements.
    module->SetModStat(NetworkBuffer::StatUpdate);
    return true;
}

bool CorvaDriver::SendFirmwareData(ModuleId id, uint32_t address, int length, const uint8_t* data)
{
    // Looked up without GetModule, so this method itself records an unknown id and checks the
    // state below.
    const std::shared_ptr<ModuleInfo> module = core_->FindModule(id);
    if (!module) {
        core_->SetError(DriverErrorModuleNotFound);
        return false;
    }
    CommandRecord record;
    // Data outside an update is reported as a range error too, so that number does not always mean
    // a bad argument. The negative length is caught before the cast to size_t.
    if (module->GetModStat() != NetworkBuffer::StatUpdate || data == nullptr || length < 0 ||
        !EncodeFirmwareData(record, address, data, static_cast<size_t>(length)))
        return RangeError(*module);
    return Send(*module, record, true);
}
