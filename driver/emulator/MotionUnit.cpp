/*
 * Simulates the module's motion: queued position entries are interpolated cycle by cycle, with
 * handwheel jog, torch height control and stop logic beside them. Records enter one ordered queue
 * and take effect at their place in it, while stops, feed override and buffer clears act outside
 * it. RunCycle then turns rate_, the fraction of an entry run per cycle, into movement. The movers
 * write axis positions through SetPosition, and the rounded counters drive the simulated switches,
 * whose inputs feed back into the stop checks. Nothing here locks, so the caller must serialise
 * the calls.
 */
#include "driver/emulator/MotionUnit.h"

#include "driver/src/LinkEncodings.h"
#include "driver/src/ModuleFrames.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Epsilon = 1e-9;
constexpr uint32_t InputMask = 0xFFFFFF;
// The handwheel's step vector is 1.28 times the jog speed (the computer's scaling).
constexpr double WheelVectorScale = 1.28;

} // namespace

MotionUnit::MotionUnit(const EmulatorConfig& config)
    : axes_(config.EffectiveAxes()), capacity_(std::max(1, config.bufferCapacity)),
      estopInput_(config.EffectiveEstopInput()), estopActiveHigh_(config.estopActiveHigh), switches_(config.switches),
      thcSurface_(config.thcSurfaceSteps), thcVoltsAtSurface_(config.thcVoltsAtSurface),
      thcVoltsPerStep_(config.thcVoltsPerStep), resting_(config.restingInputs & InputMask)
{
    // Gives inputs_ its levels from the resting inputs and switches before a first cycle or stop
    // check reads them.
    UpdateInputs();
}

// ---- Records ---------------------------------------------------------------------------------

void MotionUnit::SetAxisPosition(int axis, int32_t position)
{
    // lastQueued_ moves along because the next entry's low words are resolved against it. Entries
    // already queued keep their absolute targets.
    if (axis < 0 || axis >= MaxAxes) return;
    SetPosition(axis, position);
    lastQueued_[axis] = position;
    // With start and target equal, the rest of the running entry leaves this axis where it was
    // just set.
    if (inSegment_) {
        segStart_[axis] = position;
        segTarget_[axis] = position;
    }
    UpdateInputs();
}

bool MotionUnit::AppendPositions(uint16_t refNum, const int32_t* lowWords, int count)
{
    // positions_ includes the entry being run, so that one takes up capacity too. A refused entry
    // leaves lastQueued_ alone, and overflow_ keeps the gauge warning up until ClearBuffer.
    if (positions_ >= capacity_) {
        overflow_ = true;
        ++counters_.positionsRefused;
        return false;
    }
    Item item;
    item.kind = ItemKind::Position;
    item.hasRef = true;
    item.refNum = refNum;
    // Only differences of -32768 to 32767 steps can be told from a low word. With 65530 queued
    // last and a word of 4, the difference wraps to 10 and the target becomes 65540. Axes from
    // `count` on repeat their last target.
    for (int i = 0; i < MaxAxes; ++i) {
        if (i < count) {
            // The nearest count whose low word is the one sent.
            const auto delta = static_cast<int16_t>(static_cast<uint16_t>(lowWords[i]) -
                                                    static_cast<uint16_t>(lastQueued_[i]));
            lastQueued_[i] = static_cast<int32_t>(static_cast<uint32_t>(lastQueued_[i]) + static_cast<uint32_t>(delta));
        }
        item.target[i] = lastQueued_[i];
    }
    items_.push_back(item);
    ++positions_;
    return true;
}

bool MotionUnit::PushItem(const Item& item)
{
    // Records other than positions have their own limit, so they never use up position capacity. A
    // refusal here is counted but does not set overflow_.
    if (stepItems_ >= MaxStepItems) {
        ++counters_.itemsRefused;
        return false;
    }
    items_.push_back(item);
    ++stepItems_;
    return true;
}

void MotionUnit::QueueAcceleration(const uint16_t words[4], bool longForm)
{
    Item item;
    item.kind = ItemKind::Acceleration;
    std::copy(words, words + 4, item.words);
    item.longForm = longForm;
    PushItem(item);
}

void MotionUnit::QueueVelocity(uint16_t word)
{
    // The velocity the held motion waits for: the entries run on (the record itself takes
    // effect at its place in the stream).
    if (word != 0) velocityHold_ = false;
    Item item;
    item.kind = ItemKind::Velocity;
    item.words[0] = word;
    PushItem(item);
}

void MotionUnit::StopMotion()
{
    Halt(false);
}

void MotionUnit::SetFeedOverride(uint16_t word)
{
    // Not queued: UpdateRate ramps towards it from the next cycle, so it also affects entries
    // already buffered.
    feedOverride_ = word;
}

void MotionUnit::QueueOutputSync(uint16_t refNum, uint16_t outputs)
{
    Item item;
    item.kind = ItemKind::OutputSync;
    item.hasRef = true;
    item.refNum = refNum;
    item.words[0] = outputs;
    PushItem(item);
}

void MotionUnit::ClearBuffer()
{
    // Keeps velocityHold_ and the velocity and ramp words: after a velocity 0, new entries still
    // wait for a velocity.
    items_.clear();
    positions_ = 0;
    stepItems_ = 0;
    inSegment_ = false;
    progress_ = 0.0;
    // Drops fractions of a step and resolves the next low words from where the axes stand, not
    // from the discarded entries.
    for (int i = 0; i < MaxAxes; ++i) {
        pos_[i] = counter_[i];
        lastQueued_[i] = counter_[i];
    }
    halted_ = false;
    haltRamped_ = false;
    stopMatched_ = false;
    // An e-stop input that is still active stays latched, and the next CheckStops halts again.
    estopLatched_ = estopActive_;
    overflow_ = false;
    motionHeld_ = false;
    // The rate jumps straight to the override, without a ramp.
    rate_ = std::min(1.0, OverrideFraction(feedOverride_));
}

void MotionUnit::SetStopMasks(uint32_t select, uint32_t state, uint32_t estopSelect)
{
    select_ = select & InputMask;
    state_ = state & InputMask;
    estopSelect_ = estopSelect & InputMask;
    // Inputs that already match halt at once instead of at the next cycle.
    CheckStops();
}

void MotionUnit::QueuePwm(uint16_t refNum, uint16_t duty, std::optional<uint16_t> analogue)
{
    Item item;
    item.kind = ItemKind::Pwm;
    item.hasRef = true;
    item.refNum = refNum;
    item.words[0] = duty;
    // longForm records whether an analogue value came; without one ExecuteItem leaves pwmAnalogue_
    // as it was.
    item.longForm = analogue.has_value();
    item.words[1] = analogue.value_or(0);
    PushItem(item);
}

void MotionUnit::QueueOutput(int output, bool on, std::optional<uint16_t> refNum)
{
    Item item;
    item.kind = ItemKind::Output;
    item.hasRef = refNum.has_value();
    item.refNum = refNum.value_or(0);
    item.output = output;
    item.on = on;
    PushItem(item);
}

void MotionUnit::SetHandwheelJog(int32_t fraction, uint8_t ramp, uint8_t filter)
{
    if (fraction == 0 && ramp == 0 && filter == 0) {
        // Leave the mode: come to a stop with the acceleration in force.
        wheelActive_ = false;
        std::fill(wheelTarget_, wheelTarget_ + MaxAxes, 0.0);
        return;
    }
    wheelActive_ = true;
    wheelFraction_ = fraction;
}

void MotionUnit::SetHandwheelTargets(int32_t head, const int32_t* steps, int count)
{
    if (!wheelActive_) return;
    wheelIdleCycles_ = 0;
    const double speed = std::clamp(head / static_cast<double>(HandwheelFractionUnity), 0.0, 1.0);
    const double accel = std::clamp(wheelFraction_ / static_cast<double>(HandwheelFractionUnity), 0.0, 1.0);
    // In a 5 ms cycle, an entry of 12800 gives 12800 / 1.28 = 10000 steps per second, or 50 steps
    // per cycle; half speed makes the target 25. A wheelStep_ of 0, from no acceleration or a zero
    // entry, lets MoveHandwheel make the whole change in one cycle.
    for (int i = 0; i < MaxAxes; ++i) {
        // The vector is the direction at 1.28 x full jog speed, in steps per second.
        const double full = (i < count ? steps[i] : 0) / WheelVectorScale * LinkCycleSeconds;
        wheelTarget_[i] = full * speed;
        wheelStep_[i] = accel > 0.0 ? std::abs(full) * accel : 0.0;
    }
}

void MotionUnit::SetThc(const ThcRecord& thc)
{
    const bool wasOn = ThcOn();
    // ArcVolts reads the axis from thc_, so the new record must be in place before the automatic
    // set point is sampled. A record arriving while control is on keeps the earlier sample and
    // velocity.
    thc_ = thc;
    if (ThcOn() && !wasOn) {
        thcVel_ = 0.0;
        if (thc_.automatic) thcAutoVolts_ = ArcVolts();
    }
}

void MotionUnit::SetInput(int bit, bool level)
{
    if (bit < 0 || bit >= InputBits) return;
    // This is the level with no switch active; an active switch on the same bit inverts it in
    // UpdateInputs.
    if (level) resting_ |= 1u << bit;
    else resting_ &= ~(1u << bit);
    UpdateInputs();
}

// ---- The cycle ---------------------------------------------------------------------------------

void MotionUnit::RunCycle()
{
    // The order matters. The first check catches inputs and masks changed since the last cycle,
    // before rate_ becomes this cycle's movement. Switches follow the new counters, and the second
    // check lets a switch just reached halt the axes before they move again.
    moved_ = false;
    CheckStops();
    UpdateRate();
    Advance();
    MoveHandwheel();
    MoveThc();
    UpdateInputs();
    CheckStops();
}

void MotionUnit::Halt(bool ramped)
{
    // An immediate halt can replace a ramped one, but not the reverse. A ramped halt leaves rate_
    // and wheelVel_ to run down in UpdateRate and MoveHandwheel.
    if (halted_ && !haltRamped_) return; // already halted at once
    halted_ = true;
    haltRamped_ = ramped;
    if (!ramped) rate_ = 0.0;
    std::fill(wheelTarget_, wheelTarget_ + MaxAxes, 0.0);
    if (!ramped) std::fill(wheelVel_, wheelVel_ + MaxAxes, 0.0);
    thcVel_ = 0.0;
}

void MotionUnit::CheckStops()
{
    if (estopInput_ >= 0) {
        const bool level = (inputs_ >> estopInput_) & 1u;
        estopActive_ = level == estopActiveHigh_;
        if (estopActive_) {
            // estopActive_ follows the input, while the latch outlasts it until ClearBuffer.
            estopLatched_ = true;
            Halt(true);
        }
    }
    // A bit is set where input and wanted state agree. Inputs 0101 and state 0100 agree in every
    // bit but bit 0, so selecting bit 2 stops and selecting bit 0 does not.
    const uint32_t match = ~(inputs_ ^ state_) & InputMask;
    if (match & estopSelect_) {
        stopMatched_ = true;
        Halt(true);
    } else if (match & select_) {
        stopMatched_ = true;
        Halt(false);
    }
}

void MotionUnit::UpdateRate()
{
    // Capped at 1, so an override above unity does not speed the entries up.
    const double target = halted_ ? 0.0 : std::min(1.0, OverrideFraction(feedOverride_));
    if (rate_ == target) return;
    const uint16_t ramp = halted_ && haltRamped_ ? estopRampWord_ : rampWord_;
    // The velocity step per cycle relative to the entries' nominal velocity.
    const double step = ramp > 0 && velocityWord_ > 0 ? static_cast<double>(ramp) / velocityWord_ : 1.0;
    if (rate_ < target) rate_ = std::min(target, rate_ + step);
    else rate_ = std::max(target, rate_ - step);
    // Advance, Gauge and Flags compare the rate with exactly 0.0, so a tiny remainder must not
    // survive.
    if (rate_ < Epsilon) rate_ = 0.0;
}

void MotionUnit::ExecuteItem(const Item& item)
{
    if (item.hasRef) refNum_ = item.refNum;
    switch (item.kind) {
    case ItemKind::Position: break;
    case ItemKind::Velocity:
        velocityWord_ = item.words[0];
        velocityHold_ = velocityWord_ == 0;
        break;
    case ItemKind::Acceleration:
        rampWord_ = item.words[0];
        filterWord_ = item.words[1];
        // The short form leaves the stop and e-stop words in force.
        if (item.longForm) {
            stopWord_ = item.words[2];
            estopRampWord_ = item.words[3];
        }
        break;
    // Replaces the low 16 outputs together and keeps those above.
    case ItemKind::OutputSync: outputs_ = (outputs_ & ~0xFFFFu) | item.words[0]; break;
    case ItemKind::Output:
        if (item.output < 0 || item.output >= OutputBits) {
            ++counters_.outputsOutOfRange;
            break;
        }
        if (item.on) outputs_ |= 1u << item.output;
        else outputs_ &= ~(1u << item.output);
        break;
    case ItemKind::Pwm:
        pwmDuty_ = item.words[0];
        if (item.longForm) pwmAnalogue_ = item.words[1];
        break;
    }
}

void MotionUnit::ExecuteLeadingItems()
{
    while (!items_.empty() && items_.front().kind != ItemKind::Position) {
        // A copy, because pop_front destroys the queued item before it is executed.
        const Item item = items_.front();
        items_.pop_front();
        --stepItems_;
        ExecuteItem(item);
    }
}

bool MotionUnit::StandsAt(const Item& item) const
{
    for (int i = 0; i < MaxAxes; ++i)
        if (std::abs(pos_[i] - item.target[i]) >= 0.5) return false;
    return true;
}

bool MotionUnit::WaitsForVelocity() const
{
    // A position where the axes stand already is reached without a velocity: the module
    // takes it while it waits for one (the host sends one to sync the stream's start).
    return velocityHold_ && !items_.empty() && items_.front().kind == ItemKind::Position &&
           !StandsAt(items_.front());
}

bool MotionUnit::StartNextSegment()
{
    ExecuteLeadingItems();
    if (items_.empty() || WaitsForVelocity()) return false;
    // A reference into the queue, so the targets must be copied out before pop_front. positions_
    // drops only when Advance completes the entry.
    const Item& item = items_.front();
    refNum_ = item.refNum;
    for (int i = 0; i < MaxAxes; ++i) {
        segStart_[i] = pos_[i];
        segTarget_[i] = item.target[i];
    }
    items_.pop_front();
    progress_ = 0.0;
    inSegment_ = true;
    return true;
}

void MotionUnit::Advance()
{
    // rate_ and positions_ stay as they are, so Flags can go on reporting motion. Handwheel and
    // torch do not look at this hold.
    if (motionHeld_) return;
    if (halted_ && rate_ == 0.0) {
        // The e-stop holds the motion, not the records no motion precedes any more (those
        // sent after a buffer clear): they act at once. A halt by the stop masks holds
        // them too, until the buffer is cleared.
        if (!inSegment_ && (estopActive_ || estopLatched_)) ExecuteLeadingItems();
        return;
    }
    // The budget is counted in entries. At rate 0.6 the first cycle covers 0.6 of an entry; the
    // second uses 0.4 to finish it and spends the remaining 0.2 on the next.
    double budget = rate_;
    while (budget > Epsilon) {
        if (!inSegment_ && !StartNextSegment()) {
            // Clearing streaming_ counts each dry run once. StartNextSegment has already executed
            // a velocity 0 behind the last entry, so a planned end is no underrun.
            if (streaming_ && velocityWord_ != 0 && !halted_) ++counters_.underruns;
            streaming_ = false;
            break;
        }
        streaming_ = true;
        const double step = std::min(budget, 1.0 - progress_);
        progress_ += step;
        budget -= step;
        if (progress_ >= 1.0 - Epsilon) {
            for (int i = 0; i < MaxAxes; ++i) SetPosition(i, segTarget_[i]);
            inSegment_ = false;
            --positions_;
            ++counters_.positionsRun;
        } else {
            for (int i = 0; i < MaxAxes; ++i) SetPosition(i, segStart_[i] + (segTarget_[i] - segStart_[i]) * progress_);
        }
    }
    // Records behind the last entry (or sent on their own) take effect once it is done.
    if (!inSegment_ && !halted_) ExecuteLeadingItems();
}

void MotionUnit::MoveHandwheel()
{
    // A velocity no newer one followed in time ramps down to standstill.
    if (wheelActive_ && ++wheelIdleCycles_ > HandwheelHoldCycles) std::fill(wheelTarget_, wheelTarget_ + MaxAxes, 0.0);
    for (int i = 0; i < MaxAxes; ++i) {
        // The position keeps fractions, so speeds below one step per cycle still add up.
        const double want = halted_ ? 0.0 : wheelTarget_[i];
        double& v = wheelVel_[i];
        const double limit = wheelStep_[i] > 0.0 ? wheelStep_[i] : std::abs(want - v);
        v += std::clamp(want - v, -limit, limit);
        if (std::abs(v) < Epsilon) v = 0.0;
        if (v != 0.0) SetPosition(i, pos_[i] + v);
    }
}

double MotionUnit::ArcVolts() const
{
    const int axis = thc_.axis < MaxAxes ? thc_.axis : 0;
    // With 100 V at surface step 1000 and 0.05 V per step, position 1200 reads 110 V.
    return thcVoltsAtSurface_ + thcVoltsPerStep_ * (pos_[axis] - thcSurface_);
}

void MotionUnit::MoveThc()
{
    if (!ThcOn() || halted_ || thc_.axis >= MaxAxes) return;
    const double set = thc_.automatic ? thcAutoVolts_ : ThcVolts(thc_.setPoint);
    const double error = set - ArcVolts();
    const double deadband = ThcVolts(thc_.secondVoltage);
    const double vmax = std::max(0, thc_.velocity);
    // Full velocity at an error of 1 / gain volts; a negative gain turns the direction.
    double want = 0.0;
    // Factor 128, an error of 0.5 V and velocity 1000 give 0.5 * 0.5 * 1000 = 250 steps per
    // second. Inside the deadband the wanted velocity is 0, and thcVel_ ramps down to it.
    if (std::abs(error) > deadband) want = std::clamp(thc_.factor / 256.0 * error * vmax, -vmax, vmax);
    const double dv = thc_.acceleration * ThcAccelerationUnit * LinkCycleSeconds;
    thcVel_ += std::clamp(want - thcVel_, -dv, dv);
    const double here = pos_[thc_.axis];
    double next = here + thcVel_ * LinkCycleSeconds;
    // The torch stops at a limit (and does not move further out when it is beyond one).
    if (thcVel_ > 0.0 && next > thc_.upper) {
        next = std::max(here, static_cast<double>(thc_.upper));
        thcVel_ = 0.0;
    } else if (thcVel_ < 0.0 && next < thc_.lower) {
        next = std::min(here, static_cast<double>(thc_.lower));
        thcVel_ = 0.0;
    }
    if (next != here) SetPosition(thc_.axis, next);
}

void MotionUnit::SetPosition(int axis, double steps)
{
    // Compares unrounded steps, so creeping by less than a count still reports as moving.
    if (steps != pos_[axis]) moved_ = true;
    pos_[axis] = steps;
    counter_[axis] = static_cast<int32_t>(std::llround(steps));
}

void MotionUnit::UpdateInputs()
{
    uint32_t active = 0;
    for (const AxisSwitch& s : switches_) {
        if (s.axis < 0 || s.axis >= MaxAxes || s.inputBit < 0 || s.inputBit >= InputBits) continue;
        const int32_t at = counter_[s.axis];
        if (s.activeAbove ? at >= s.positionSteps : at <= s.positionSteps) active |= 1u << s.inputBit;
    }
    // Switches sharing a bit are ORed into `active` first, so two active ones do not cancel out.
    // An active switch pulls a resting 1 down to 0, and a resting 0 up to 1.
    inputs_ = (resting_ ^ active) & InputMask;
}

// ---- Status ---------------------------------------------------------------------------------------

uint16_t MotionUnit::Gauge() const
{
    // A ramped halt counts as held only once the rate has reached 0.
    const bool held = positions_ > 0 && rate_ == 0.0 && (halted_ || feedOverride_ == 0);
    const uint16_t level = static_cast<uint16_t>(std::min(positions_, 0x7FFF));
    return (overflow_ || held) ? static_cast<uint16_t>(level | ModuleGaugeWarning) : level;
}

uint8_t MotionUnit::Flags() const
{
    uint8_t flags = 0;
    // Records ahead of the next entry run at the next cycle and may bring the velocity.
    const bool waiting = !inSegment_ && WaitsForVelocity();
    // Entries braking in a ramped halt still count as working; moved_ adds jog and torch movement,
    // which need no entries.
    const bool working = positions_ > 0 && rate_ > 0.0 && !(halted_ && !haltRamped_) && !waiting;
    if (moved_ || working) flags |= ModuleFlagRunning;
    if (estopActive_ || estopLatched_) flags |= ModuleFlagEStop;
    if (waiting) flags |= ModuleFlagSelfStop;
    if (stopMatched_) flags |= ModuleFlagStopMatched;
    return flags;
}

int32_t MotionUnit::Counter(int axis) const
{
    return axis >= 0 && axis < MaxAxes ? counter_[axis] : 0;
}
