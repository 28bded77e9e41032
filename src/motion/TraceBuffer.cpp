/*
 * Keeps the entries in a ring where the slot at the read index is the entry in effect, not a free
 * one. Writes go to the slot at the write index, which moves on when the reference number changes.
 * Read follows with the other index and runs the changes of the entries it leaves, oldest first.
 * One lock covers the indexes, the slots and the last number written.
 */
#include "motion/TraceBuffer.h"

#include "core/Assert.h"
#include "core/Logging.h"
#include "machine/MachineState.h"
#include "machine/StateChange.h"

namespace {

// Category 0x20, trace buffer.
constexpr std::int32_t LogError = 0x21;

// Without a Real view the changes are dropped, so they cannot pile up. gChange is set but not
// cleared here, so one flag gathers the results of several lists.
void ApplyOrDispose(StateChangeList& changes, bool& gChange)
{
    if (MachineState* view = RealState) {
        if (changes.ExecuteAll(*view)) gChange = true;
    } else {
        changes.Clear();
    }
}

} // namespace

int CmpRefNum(std::uint16_t a, std::uint16_t b)
{
    // The subtraction wraps at 16 bits, so the order survives an overflow of the number: $0002
    // against $FFFE gives 4, which is newer.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}

// The mask starts at 511 and grows to 1023 and so on: a capacity of 300 needs 600, so the ring
// gets 1024 slots.
TraceBuffer::TraceBuffer(int capacity, std::uint16_t ref)
{
    while (mask_ < 2 * capacity) mask_ = 2 * mask_ + 1;
    entries_ = std::make_unique<Entry[]>(static_cast<std::size_t>(mask_) + 1);
    entries_[0].refNum = ref;
    entries_[0].line = 0;
    lastRef_ = ref;
}

TraceBuffer::~TraceBuffer() = default;

void TraceBuffer::Clear(std::uint16_t ref, std::int32_t line)
{
    std::lock_guard guard(lock_);
    LogMessage(LogBufferMessage, "TraceBuffer::Clear ref=$%04X line=%d", ref, line);
    ri_ = wi_ = 0;
    for (int i = 0; i <= mask_; ++i) entries_[i].changes.Clear();
    entries_[0].refNum = ref;
    entries_[0].line = line;
    entries_[0].value = 0.0;
    lastRef_ = ref;
}

// The caller holds the lock. Afterwards wi_ points to the entry for ref, and the caller adds its
// changes there.
void TraceBuffer::InternalWrite(std::uint16_t ref, std::int32_t line, double value)
{
    if (CmpRefNum(lastRef_, ref) > 0) {
        ReportAssertFailure(__FILE__, __LINE__, __func__, "CmpRefNum (lastRef, refNum) <= 0",
                            "TraceBuffer write refNum decreased");
        LogMessage(LogError, "TraceBuffer::Write ### ref=$%04X last=$%04X", ref, lastRef_);
    }
    if (ref != lastRef_) {
        const int next = (wi_ + 1) & mask_;
        if (next == ri_) {
            // Stepping onto the read index would make the ring look empty and drop the
            // changes queued in it: the newest entry takes this one over instead.
            ReportAssertFailure(__FILE__, __LINE__, __func__, "wi != ri", "TraceBuffer write overflow");
            LogMessage(LogError | LogPassAlways,
                       "TraceBuffer::Write overflow ref=$%04X merged into the newest entry wi=$%04X ri=$%04X", ref,
                       wi_, ri_);
        } else {
            wi_ = next;
        }
    }
    LogMessage(LogBufferTrace, "TraceBuffer::Write ref=$%04X line=%d wi=$%04X ri=$%04X", ref, line, wi_, ri_);
    Entry& entry = entries_[wi_];
    entry.refNum = ref;
    entry.line = line;
    entry.value = value;
    lastRef_ = ref;
}

void TraceBuffer::Write(std::uint16_t ref, std::int32_t line, double value, StateChange* change)
{
    std::lock_guard guard(lock_);
    InternalWrite(ref, line, value);
    if (change) entries_[wi_].changes.Add(change);
}

void TraceBuffer::Write(std::uint16_t ref, std::int32_t line, double value, StateChangeList& changes)
{
    std::lock_guard guard(lock_);
    InternalWrite(ref, line, value);
    entries_[wi_].changes.Transfer(changes);
}

bool TraceBuffer::Read(std::uint16_t ref, double& value)
{
    std::lock_guard guard(lock_);
    bool gChange = false;
    while (wi_ != ri_) {
        const int next = (ri_ + 1) & mask_;
        // Stops in front of the first entry newer than ref: with 5 in effect and 6 and 9 queued, a
        // ref of 7 puts 6 in effect and leaves 9 waiting.
        if (CmpRefNum(entries_[next].refNum, ref) > 0) break;
        ApplyOrDispose(entries_[ri_].changes, gChange);
        ri_ = next;
    }
    Entry& current = entries_[ri_];
    LogMessage(LogBufferTrace, "TraceBuffer::Read ref=$%04X line=%d wi=$%04X ri=$%04X", ref, current.line, wi_, ri_);
    if (MachineState* view = RealState) view->SetCurrLine(current.line);
    // Done even when no entry was consumed, because a write with the same number can add changes
    // to the entry already in effect.
    ApplyOrDispose(current.changes, gChange);
    value = current.value;
    return gChange;
}

bool TraceBuffer::IsEmpty() const
{
    std::lock_guard guard(lock_);
    return ri_ == wi_;
}

std::uint16_t TraceBuffer::CurrentRef() const
{
    std::lock_guard guard(lock_);
    return entries_[ri_].refNum;
}

std::int32_t TraceBuffer::CurrentLine() const
{
    std::lock_guard guard(lock_);
    return entries_[ri_].line;
}
