// The real machine's compensations: the tangential-knife filter, backlash and the
// lead-screw map, between the planner's positions and the module's step counts (see the
// compensation block of RealMachine.h). The arithmetic is in CompensationMath.

#include "motion/RealMachine.h"

#include "core/AxisAssignment.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "machine/ConfigTransformSet.h"
#include "machine/MachineState.h"
#include "machine/SpindleMapping.h"
#include "machine/StateChange.h"
#include "motion/CompensationMath.h"

#include <cstdlib>

namespace {

// BacklashEna: 0 off, 1 on, 2 on with Z taken as upwards at standstill, 3 the lead-screw
// map carries the backlash.
constexpr int BacklashZAlwaysUp = 2;
constexpr int BacklashFromMap = 3;

// The state change that carries the backlash direction bits to the view.
constexpr char BacklashSignCode = 'b';

bool IsZero(const AxisIntVector& v)
{
    return v == AxisIntVector{};
}

// The masks tested here hold one bit per motor; a set bit means the motor last moved in negative
// direction, so an empty mask reads as all positive.
bool HasBit(std::uint32_t mask, int bit)
{
    return ((mask >> bit) & 1u) != 0;
}

} // namespace

// ---- Set-up -----------------------------------------------------------------------------

void RealMachine::InitCompensation()
{
    PlannerState& s = Planner().State();
    backlashFilter_.Clear();
    backlashVec_ = AxisVector();
    const int enable = TheMachineConfig.BacklashEna;
    s.backlashOn = enable != 0;
    // One flag for the whole machine: a single enabled map sends every motor through the screw-map
    // branches, where BacklashStage drops the plain backlash offsets.
    screwMapOn_ = IsAnyAxisMappingEnabled();
    if (screwMapOn_) {
        // A table that cannot be built switches its map off.
        for (int motor = 0; motor < NumMotors; ++motor) {
            const int axis = TheAxisAssignment.GetMotorAxis(motor);
            SpindleMapping& map = AxisMappings[static_cast<std::size_t>(motor)];
            if (axis < 0 || !map.IsMappingEnabled()) continue;
            const AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
            map.EnableMapping(map.Build(params.MinPosition, params.MaxPosition));
        }
    }
    LogMessage(LogPositionMessage, "InitCompensation() SMap=%d Backlash=%d", screwMapOn_ ? 1 : 0, s.backlashOn ? 1 : 0);
    // The backlash arrays and compNomPos_ are not refreshed on this path; their readers test
    // backlashOn first.
    if (!s.backlashOn) return;

    GetInternalActPos();
    const AxisVector act = actPos_;
    int t1max = 0;
    int t2max = 0;
    for (int motor = 0; motor < NumMotors; ++motor) {
        const int axis = TheAxisAssignment.GetMotorAxis(motor);
        if (axis < 0) {
            backlashSteps_[motor] = 0;
            continue;
        }
        const AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
        const double counts = s.countsPerUnit[static_cast<std::size_t>(motor)];
        double backlash = 0.0;
        if (enable == BacklashFromMap) {
            // The largest backlash of the map only sizes the filter and places compNomPos_. The
            // steps stay zero because BacklashStage takes its offsets from the map.
            backlash = GetAxisMaxBacklash(motor);
            backlashSteps_[motor] = 0;
        } else {
            // Half the backlash is applied to either side, so a reversal moves the full amount.
            // With 400 counts per unit and a backlash of 0.05 this gives 10 steps; going from +10
            // to -10 moves 20 steps, which is 0.05.
            backlashSteps_[motor] = RoundToInt(counts * params.Backlash / 2.0);
            // Converted back from the rounded steps, so that PositionToCounter adds the same
            // offset that the stage sends as whole steps. A negative count factor cancels out
            // here.
            backlash = backlashSteps_[motor] / counts;
            backlashVec_[axis] = backlash;
        }
        if (backlash != 0.0) {
            const FilterSizes sizes = CompensationFilterSizes(backlash, params.MaxVelocity, params.WorkAcceler);
            // The longest lengths over all motors win, because every motor gets the same filter
            // and therefore the same delay.
            t1max = std::max(t1max, sizes.t1);
            t2max = std::max(t2max, sizes.t2);
        }
        // The machine is taken to stand on the positive offset, so the nominal position lies below
        // the actual one by that offset.
        compNomPos_[axis] = act[axis] - backlash;
    }
    LogMessage(LogPositionInfo, "Backlash filter t1=%d t2=%d", t1max, t2max);
    // No axis has any backlash to smooth, so the stage is switched off and cycles take the direct
    // path in CompensateCycle.
    if (t1max == 0 && t2max == 0) {
        s.backlashOn = false;
        return;
    }
    // The averages start settled on the positive offset: the machine was last moved in
    // positive direction.
    for (int motor = 0; motor < NumMotors; ++motor) {
        if (TheAxisAssignment.GetMotorAxis(motor) < 0) continue;
        for (const int length : {t1max, t2max}) {
            if (length <= 0) continue;
            auto* average = new MovingAvg(length, false);
            // Without settling, the averages would start from another value and the first cycles
            // would send a movement towards the offset.
            average->Settle(backlashSteps_[motor]);
            backlashFilter_.AddFilter(motor, average);
        }
    }
    // Two averages in series delay their input by about half the sum of their lengths, so the
    // velocity is held back as long: t1=20 and t2=10 give 15 cycles. A sum below 2 would give a
    // buffer of length zero.
    if (t1max + t2max >= 2) backlashFilter_.AddScalarFilter(new RingBuffer((t1max + t2max) / 2, false));
}

// Needs countsPerUnit and modulePos_ to be current. Each early return leaves tangentialOn false,
// which makes CompensateCycle pass the steps by this stage.
void RealMachine::InitTangentialFilter()
{
    PlannerState& s = Planner().State();
    tangFilter_.Clear();
    s.tangentialOn = false;
    if (TheGeneralConfig.MachineType != MachineTypeKnifeCutter) return;
    tangMotor_ = TheAxisAssignment.GetSlaveMotor(AxisC);
    if (tangMotor_ < 0) {
        LogMessage(LogPositionMessage, "Tangential knife filter: no motor drives axis C");
        return;
    }
    // The count factor may be negative for a reversed axis; the turn length is kept positive. 100
    // counts per degree give 36000 steps per turn and 18000 for the half turn.
    tangFullTurn_ = std::abs(RoundToInt(360.0 * s.countsPerUnit[static_cast<std::size_t>(tangMotor_)]));
    tangHalfTurn_ = tangFullTurn_ / 2;
    if (tangFullTurn_ <= 0) {
        LogMessage(LogPositionMessage, "Tangential knife filter: axis C has no steps per turn");
        return;
    }
    tangAccu_ = modulePos_;
    tangPrevSteps_ = tangAccu_;
    const KnifeCounter knife = SplitKnifeCounter(tangAccu_[tangMotor_], tangFullTurn_);
    // tangAccu_ keeps the module's full knife counter, while tangPrevSteps_ holds the knife as the
    // planner gives it, within one turn. tangTurnOffset_ records the whole turns between the two.
    tangPrevSteps_[tangMotor_] = knife.withinTurn;
    tangTurnOffset_ = knife.turnSteps;
    s.tangentialOn = true;

    const AxisParams& knifeAxis = TheMachineConfig.Axes[AxisC];
    const FilterSizes sizes =
        CompensationFilterSizes(TheGeneralConfig.TanStopAngle, knifeAxis.MaxVelocity, knifeAxis.WorkAcceler);
    // The delay of the two averages in series, in cycles; lengths 30 and 11 give 20. It sets the
    // ring buffers of the other motors and of the velocity, and limits the start phase in
    // TangentialStage.
    tangDelay_ = (sizes.t1 + sizes.t2) / 2;
    LogMessage(LogPositionInfo, "Tangential knife filter t1=%d t2=%d", sizes.t1, sizes.t2);
    // The knife is smoothed; every other motor is delayed by as many cycles, so that the
    // path and the knife stay in step.
    for (int motor = 0; motor < NumMotors; ++motor) {
        if (motor == tangMotor_) {
            for (const int length : {sizes.t1, sizes.t2})
                if (length > 0) tangFilter_.AddFilter(motor, new MovingAvg(length, true));
        } else if (TheAxisAssignment.GetMotorAxis(motor) >= 0 && tangDelay_ > 0) {
            tangFilter_.AddFilter(motor, new RingBuffer(tangDelay_, true));
        }
    }
    if (tangDelay_ > 0) tangFilter_.AddScalarFilter(new RingBuffer(tangDelay_, false));
}

void RealMachine::ResetTangential()
{
    if (TheGeneralConfig.MachineType != MachineTypeKnifeCutter || !Planner().State().tangentialOn) return;
    // The filter carries step differences, not positions, so settling it on zero drops movement
    // still held in it. The accumulators must then be reloaded from the module position.
    tangFilter_.Settle(AxisIntVector());
    tangAccu_ = modulePos_;
    tangPrevSteps_ = tangAccu_;
    // The program sees the knife within one turn; the turns the counter is further ahead
    // join the offset.
    const KnifeCounter knife = SplitKnifeCounter(tangAccu_[tangMotor_] - tangTurnOffset_, tangFullTurn_);
    // With 36000 steps per turn, an offset of 36000 and a counter of 75000, the split sees 39000:
    // 3000 remain within the turn and the offset grows to 72000.
    tangPrevSteps_[tangMotor_] = knife.withinTurn;
    tangTurnOffset_ += knife.turnSteps;
    LogMessage(LogPositionMessage, "ResetTangential: X%d Y%d Z%d C%d", tangPrevSteps_[0], tangPrevSteps_[1],
               tangPrevSteps_[2], tangPrevSteps_[tangMotor_]);
}

// ---- The stages of one cycle ------------------------------------------------------------

void RealMachine::CompensateCycle(AxisIntVector steps, const AxisVector& position, double velocity, int mode,
                                  CycleSink& sink)
{
    const PlannerState& s = Planner().State();
    const bool knife = s.tangentialOn && IsTangentialTool();
    if (s.tangentialOn) {
        // False means that this cycle has no steps to send, so the later stages are skipped as
        // well.
        if (!TangentialStage(steps, velocity, mode, sink)) return;
        // Behind the knife filter the velocity travels with its positions: into the
        // backlash filter, or out to the module.
        if (knife && s.backlashOn)
            tangFilter_.GetScalar(velocity);
        else if (knife)
            SendFilterVelocity(tangFilter_, "Tangential", sink);
    }
    // BacklashStage drains both filters itself at the end of a motion, hence the return.
    if (s.backlashOn) {
        BacklashStage(steps, position, velocity, mode, sink);
        return;
    }
    // Without backlash compensation the lead-screw offsets (all directions positive) are
    // added once.
    const AxisIntVector screw = GetForwardCompensation(0);
    if (!sink.SendSteps(steps + screw)) return;
    // Only the end of a motion empties the knife filter here; in other cycles the movement still
    // held comes out with the following ones.
    if (mode != PositionOptional || !knife) return;
    while (!tangFilter_.IsSettled()) {
        TangentialSettleStep(steps, velocity);
        SendFilterVelocity(tangFilter_, "Tangential", sink);
        if (!sink.SendSteps(steps + screw)) return;
    }
    LogMessage(LogPositionDebug, "Tangential filter settled!");
}

// Turns the planner's absolute steps into differences, filters these and adds the result to
// tangAccu_, which replaces the steps. The return value tells whether there is something to send.
bool RealMachine::TangentialStage(AxisIntVector& steps, double velocity, int mode, CycleSink& sink)
{
    PlannerState& s = Planner().State();
    AxisIntVector diff = steps - tangPrevSteps_;
    // The planner's knife position jumps where a turn wraps. From 35000 to 1000 with 36000 steps
    // per turn the plain difference is -34000; the short way is +2000.
    diff[tangMotor_] = ShortKnifeSteps(diff[tangMotor_], tangFullTurn_);
    // Updated before the tool test, so that a change between tangential and other tools does not
    // produce a jump in the next difference.
    tangPrevSteps_ = steps;
    if (!IsTangentialTool()) {
        tangAccu_ += diff;
        steps = tangAccu_;
        return true;
    }
    AxisIntVector out = tangFilter_.DoFilter(diff, velocity);
    tangAccu_ += out;
    // While the filter fills after a start, a cycle whose output is still all zero sends
    // nothing; the end of a motion (mode 1) feeds it until it gives output or settles.
    while (s.tangStartCount < tangDelay_) {
        LogMessage(LogPositionTrace, "Tangential filter start X%d Y%d Z%d C%d", tangAccu_[0], tangAccu_[1],
                   tangAccu_[2], tangAccu_[tangMotor_]);
        ++s.tangStartCount;
        if (!IsZero(out)) break;
        SendFilterVelocity(tangFilter_, "Tangential", sink);
        if (mode != PositionOptional || tangFilter_.IsSettled()) return false;
        out = tangFilter_.DoFilter(AxisIntVector(), velocity);
        tangAccu_ += out;
    }
    steps = tangAccu_;
    return true;
}

// Feeds one cycle without new movement, which pushes out steps the filter still holds. Callers
// repeat it until the filter is settled and add their own offsets to the result.
void RealMachine::TangentialSettleStep(AxisIntVector& steps, double velocity)
{
    tangAccu_ += tangFilter_.DoFilter(AxisIntVector(), velocity);
    steps = tangAccu_;
    LogMessage(LogPositionDebug, "Tangential filter stop X%d Y%d Z%d C%d", tangAccu_[0], tangAccu_[1], tangAccu_[2],
               tangAccu_[tangMotor_]);
}

// Returns the new direction mask without storing it, since BacklashStage compares it with the old
// one. compNomPos_ is already moved on here, so call this once per cycle.
std::uint32_t RealMachine::UpdateBacklashDirections(const AxisVector& position)
{
    const PlannerState& s = Planner().State();
    const bool zAlwaysUp = TheMachineConfig.BacklashEna == BacklashZAlwaysUp;
    std::uint32_t dir = backlashDirMask_;
    // One decision per axis, made at its first motor and taken by every motor of the axis
    // (the motors of a gantry turn together).
    std::array<BacklashMove, NumAxes> moves{};
    std::array<bool, NumAxes> decided{};
    std::array<double, NumAxes> diffs{};
    for (int motor = 0; motor < NumMotors; ++motor) {
        const int axis = TheAxisAssignment.GetMotorAxis(motor);
        if (axis < 0) continue;
        const auto a = static_cast<std::size_t>(axis);
        if (!decided[a]) {
            // The size of one step in axis units, the yardstick for the move: 400 counts per unit
            // give 0.0025.
            const double step = 1.0 / std::fabs(s.countsPerUnit[static_cast<std::size_t>(motor)]);
            diffs[a] = position[axis] - compNomPos_[axis];
            moves[a] = ClassifyBacklashMove(diffs[a], step, zAlwaysUp && axis == AxisZ);
            // An unchanged axis keeps its old reference, so creeping adds up instead of being
            // lost: three such cycles of 0.001 make a difference of 0.003.
            if (moves[a] != BacklashMove::Unchanged) compNomPos_[axis] = position[axis];
            decided[a] = true;
        }
        const std::uint32_t bit = 1u << motor;
        const bool negative = (dir & bit) != 0;
        if (moves[a] == BacklashMove::Negative && !negative) {
            dir |= bit;
        } else if (moves[a] == BacklashMove::Positive && negative) {
            dir &= ~bit;
        } else {
            continue;
        }
        LogMessage(LogPositionInfo, "Backlash change axis=%d diff=%1.3f", axis, diffs[a]);
    }
    return dir;
}

void RealMachine::BacklashStage(const AxisIntVector& cycleSteps, const AxisVector& position, double velocity, int mode,
                                CycleSink& sink)
{
    PlannerState& s = Planner().State();
    const std::uint32_t dir = UpdateBacklashDirections(position);
    AxisIntVector offset;
    for (int motor = 0; motor < NumMotors; ++motor) {
        if (TheAxisAssignment.GetMotorAxis(motor) < 0) continue;
        offset[motor] = HasBit(dir, motor) ? -backlashSteps_[motor] : backlashSteps_[motor];
    }
    if (dir != backlashDirMask_) {
        LogMessage(LogPositionInfo, "Backlash new signs %x", dir);
        backlashDirMask_ = dir;
        // The view's sign word follows when the module reaches this position.
        StateChange* change = StateChange::NewCode(BacklashSignCode, dir);
        change->word.number = static_cast<std::int32_t>(dir);
        WriteTrace(s.pendLine, s.execVmax * s.feedFactor, change);
    }
    // The lead-screw table replaces the plain backlash.
    if (screwMapOn_) offset = GetForwardCompensation(dir);

    AxisIntVector steps = cycleSteps;
    const bool knife = s.tangentialOn && IsTangentialTool();
    // An ordinary cycle makes one pass. At the end of a motion the same offset is fed again until
    // the averages have reached it and the knife filter, if in use, is empty.
    for (;;) {
        const AxisIntVector taken = backlashFilter_.DoFilter(offset, velocity);
        LogMessage(LogPositionInfo, "Backlash blPos = X%d Y%d Z%d", taken[0], taken[1], taken[2]);
        SendFilterVelocity(backlashFilter_, "Backlash", sink);
        // Sending comes before the settled test, so the last filtered values still go out. A
        // refusal by the sink ends the cycle without draining.
        if (!sink.SendSteps(steps + taken)) return;
        if (mode != PositionOptional) return;
        if (backlashFilter_.IsSettled() && (!knife || tangFilter_.IsSettled())) break;
        if (knife) TangentialSettleStep(steps, velocity);
    }
    if (knife) LogMessage(LogPositionDebug, "Tangential filter settled!");
}

void RealMachine::SendFilterVelocity(VectorFilter& filter, const char* what, CycleSink& sink)
{
    double velocity = 0.0;
    if (!filter.GetScalar(velocity) || velocity == 0.0) return;
    LogMessage(LogPositionInfo, "%s delayed SetVelocity = %f", what, velocity);
    sink.SendDelayedVelocity(velocity);
}

// ---- Lookups ----------------------------------------------------------------------------

AxisIntVector RealMachine::GetForwardCompensation(std::uint32_t dirMask)
{
    AxisIntVector offsets;
    // Zero offsets with the map off let CompensateCycle add the result without a test.
    if (!screwMapOn_) return offsets;
    const PlannerState& s = Planner().State();
    for (int motor = 0; motor < NumMotors; ++motor) {
        if (TheAxisAssignment.GetMotorAxis(motor) < 0) continue;
        const auto m = static_cast<std::size_t>(motor);
        offsets[motor] = ScrewOffsetSteps(AxisMappings[m], motorPos_[motor], s.countsPerUnit[m], !HasBit(dirMask, motor));
    }
    LogMessage(LogPositionInfo, "Forward compensation offset X%f Y%f Z%f", offsets[0] / s.countsPerUnit[0],
               offsets[1] / s.countsPerUnit[1], offsets[2] / s.countsPerUnit[2]);
    return offsets;
}

// Goes from module counters back to program positions: counts to units, compensation removed, then
// the configured transform and last the tool offset.
void RealMachine::ReverseCompensation(const AxisIntVector& counters, AxisVector& out)
{
    const PlannerState& s = Planner().State();
    MachineState* view = GetMachineState();
    // The signs come from the view and not from backlashDirMask_, which the planner changes before
    // the module reaches the reversal. Without a view all directions count as positive.
    const std::uint32_t signs = view ? view->GetBacklashSigns() : 0;
    AxisVector raw;
    for (int axis = 0; axis < NumAxes; ++axis) {
        const int motor = TheAxisAssignment.GetSlaveMotor(axis);
        if (motor < 0 || motor >= numAxes_) {
            out[axis] = 0.0;
            continue;
        }
        const auto m = static_cast<std::size_t>(motor);
        const double counts = s.countsPerUnit[m];
        raw[axis] = counters[motor] / counts;
        const bool negative = HasBit(signs, motor);
        if (screwMapOn_) {
            out[axis] = ScrewActual(AxisMappings[m], raw[axis], !negative);
        } else if (s.backlashOn) {
            const std::int32_t taken = negative ? -backlashSteps_[motor] : backlashSteps_[motor];
            // With 400 counts per unit and 10 backlash steps, counter 4010 in positive direction
            // gives 10.025 - 0.025 = 10; in negative direction counter 3990 gives the same 10.
            out[axis] = raw[axis] - taken / counts;
        } else {
            out[axis] = raw[axis];
        }
    }
    if (screwMapOn_ || s.backlashOn)
        LogMessage(LogPositionInfo, "Reverse compensation offset X%f Y%f Z%f", raw[0] - out[0], raw[1] - out[1],
                   raw[2] - out[2]);
    out = GetConfigTransforms(TheMachineConfig).Compensation().ToProgram(out);
    if (view) view->AddToolOffset(out);
}

// Converts an axis position to the counter the motor has there, for the planner's current
// direction. Transforms and tool offset are not applied, and an axis or motor out of range gives
// 0.
std::int32_t RealMachine::PositionToCounter(int axis, int motor, double x)
{
    const PlannerState& s = Planner().State();
    if (axis < 0 || axis >= NumAxes || motor < 0 || motor >= NumMotors) return 0;
    const auto m = static_cast<std::size_t>(motor);
    const bool forward = !HasBit(backlashDirMask_, motor);
    if (screwMapOn_)
        x = ScrewNominal(AxisMappings[m], x, forward);
    else if (s.backlashOn)
        x += forward ? backlashVec_[axis] : -backlashVec_[axis];
    return RoundToInt(s.countsPerUnit[m] * x);
}
