/*
 * Brings requested accelerations, velocities and overrides into the range the link can carry and
 * sends them through the sink. The methods share PlannerState, which remembers the values in
 * effect, so a request that changes nothing ends early. ChangeAcceleration also sets the velocity
 * scale, currVmax, against which ChangeVelocity cuts and encodes, and therefore brings the motion
 * to a stop first. The override methods combine the operator's percentage with the feed factor,
 * the tool's speed limit and the flags of the executing view.
 */
#include "motion/VelocityControl.h"

#include "core/Assert.h"
#include "core/AxisAssignment.h"
#include "core/AxisIds.h"
#include "core/GeneralConfig.h"
#include "core/Logging.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"
#include "driver/src/LinkEncodings.h"
#include "machine/MachineState.h"
#include "machine/PathGeometry.h"
#include "machine/ThcState.h"
#include "motion/LookaheadPlanner.h"
#include "motion/PlannerState.h"
#include "motion/PointSink.h"

#include <algorithm>
#include <cmath>

namespace {

// Above this the acceleration is not a configured one (it is logged; the encoding caps it).
constexpr double UndefinedAcceleration = 1e6;
// A velocity above the scale by more than this share is reported before it is cut.
constexpr double VelocityScaleSlack = 1.001;

constexpr int ThcVelocityWord = 5;

// The effective feed override can only slow the motion down, while the spindle may be raised by
// half.
constexpr double MaxFeedOverride = 100.0;
constexpr double MaxSpindleOverride = 150.0;

// `value` within 0..max; an undefined value counts as 0.
double Percent(double value, double max)
{
    if (!(value > 0.0)) return 0.0;
    return std::min(value, max);
}

bool IsEngraver(int machineType)
{
    return machineType == MachineTypeLaser || machineType == MachineTypeVoicecoil;
}

} // namespace

VelocityControl::VelocityControl(PlannerState& state, PointSink& sink, LookaheadPlanner& planner)
    : state_(state), sink_(sink), planner_(planner)
{
}

// Needs a positive, finite vmax, which ChangeAcceleration checks first. The small share added to
// the lower bound keeps rounding from pushing the ramp word below 1.
double VelocityControl::SaturateAcceleration(double a, double vmax, const char* what)
{
    // The ramp word is the velocity step per cycle in 1/65535 of vmax: at least 1 (a ramp
    // of 0 would never move), at most 65535 (full speed within one cycle).
    const double lowest = vmax / (LinkFullScale * LinkCycleSeconds) * (1.0 + 1e-9);
    // With vmax=100 and a cycle of 5 ms the range would be about 0.305 to 20000.
    const double highest = vmax / LinkCycleSeconds;
    double result = a;
    if (!(result >= lowest)) result = lowest; // NaN too
    if (result > highest) result = highest;
    if (result != a)
        LogMessage(LogPositionWarning, "ChangeAcceleration %s=%f saturated to %f (vmax=%f)", what, a, result, vmax);
    return result;
}

double VelocityControl::SaturateFilterTime(double seconds)
{
    // The time is carried as a count of LinkTimeUnitSeconds, so a full-scale word is the longest
    // one. A negative or undefined time becomes 0.
    const double highest = LinkFullScale * LinkTimeUnitSeconds;
    double result = seconds;
    if (!(result >= 0.0)) result = 0.0;
    if (result > highest) result = highest;
    if (result != seconds) LogMessage(LogPositionWarning, "filterTime=%f saturated to %f", seconds, result);
    return result;
}

void VelocityControl::ChangeAcceleration(double a, double vmax)
{
    PlannerState& s = state_;
    // A smaller vmax still fits the scale in effect, so it is no reason to stop; only a larger one
    // or another acceleration is.
    if (a == s.currAcc && !(vmax > s.currVmax)) return;
    // Velocities are encoded as shares of vmax, so the motion under the old scale has to end
    // before a new scale is sent.
    ChangeVelocity(0.0);
    if (a > UndefinedAcceleration) LogMessage(LogPositionError, "ChangeAcceleration a undefiniert!!!");
    planner_.InternalWaitStop(false);
    if (!(vmax > 0.0) || !std::isfinite(vmax)) {
        // No velocity scale: nothing can be encoded against it. Nothing is sent, and the
        // next polyline tries again.
        LogMessage(LogPositionError, "ChangeAcceleration vmax=%f refused", vmax);
        CORVA_ASSERT_MSG(vmax > 0.0 && std::isfinite(vmax), "ChangeAcceleration without a velocity scale");
        return;
    }
    const double sent = SaturateAcceleration(a, vmax, "a");
    const double estop = SaturateAcceleration(GetMinXYZStopAccel(), vmax, "estopAcc");
    sink_.SendAcceleration(sent, vmax, s.filterTime, estop);
    LogMessage(LogPositionMessage, "ChangeAcceleration a=%f vmax=%f filterTime=%f estopAcc=%f", sent, vmax,
               s.filterTime, estop);
    // Keeps the requested value, not the saturated one. If 30000 was sent as 20000, storing 20000
    // would make the next request for 30000 look new and stop the motion again.
    s.currAcc = a;
    s.currVmax = vmax;
}

void VelocityControl::ChangeVelocity(double v)
{
    PlannerState& s = state_;
    // Written as a negated comparison so that NaN becomes a stop as well.
    if (!(v >= 0.0)) {
        LogMessage(LogPositionError, "ChangeVelocity !!! v=%f max=%f", v, s.currVmax);
        v = 0.0;
    }
    // Each excess is logged and cut, but only one above 0.1 percent trips the assertion: at a
    // scale of 100, 100.05 is just cut, 100.2 is reported too.
    if (v > s.currVmax) {
        CORVA_ASSERT_MSG(v <= s.currVmax * VelocityScaleSlack, "ChangeVelocity: v > Vmax!");
        LogMessage(LogPositionError, "ChangeVelocity !!! v=%f max=%f", v, s.currVmax);
        v = s.currVmax;
    }
    // Compared after the cut, so a repeated excessive request ends here. Past this line a v of 0
    // also means that currVel is not 0, which the division below relies on.
    if (v == s.currVel) return;
    if (v != 0.0 && s.execMode != 0) LogMessage(LogPositionInfo, "ChangeVelocity != execStd");
    const bool knife = IsTangentialTool();
    if (v == 0.0) {
        // The last partial step takes exactly one cycle.
        const double remaining = (s.nomPos - s.lastOutPos).Length();
        if (remaining > TheMachineConfig.PositionTolerance && !knife) {
            // At velocity 100 and 5 ms one cycle covers 0.5; with 0.2 remaining that is 0.4
            // cycles, so velocity 40 covers the rest in one whole cycle. From 0.99 cycles on the
            // velocity stays as it is.
            const double cycles = remaining / (s.currVel * CycleSeconds);
            if (cycles < 0.99) sink_.SendVelocity(s.currVel * cycles);
        }
        LogMessage(LogPositionInfo, "NextPosition(optional)");
        // The end point goes out before the zero velocity below, and the rest of the segment is
        // then forgotten.
        planner_.Moves().EmitPoint(s.nomPos, PositionOptional);
        s.remSegLen = 0.0;
        s.tangStartCount = 0;
    }
    LogMessage(LogPositionMessage, "ChangeVelocity %f", v);
    // Behind a knife or backlash filter the velocity travels with its position through the
    // filter's delay line; the stream sends it there.
    const bool immediate = v == 0.0 || s.currVel == 0.0 || (!knife && !s.backlashOn);
    // The order of the conditions matters: TakeChanged is asked only after SendVelocity returned
    // true for a velocity above 0, so a stop does not use up a pending THC change.
    if (immediate && sink_.SendVelocity(v) && v > 0.0 && thc_ && thc_->TakeChanged()) {
        const uint16_t word = EncodeVelocityWord(v, s.currVmax);
        LogMessage(LogPositionMessage, "NomVelocity THC %x", static_cast<unsigned>(word));
        sink_.SendParameterWord(ThcVelocityWord, word);
    }
    // Recorded even when nothing was sent here, so the next request is compared with this
    // velocity.
    s.currVel = v;
}

void VelocityControl::ChangeFeedOvr(double percent)
{
    PlannerState& s = state_;
    // Operator 80 percent times factor 1.5 is 120, cut to 100. The comparison below uses the cut
    // value, so further raises send nothing.
    const double eff = Percent(s.feedFactor * LockedFeedOvr(percent), MaxFeedOverride);
    if (eff == s.actFeedOvr) return;
    LogMessage(LogPositionMessage, "ChangeFeedOvr eff=%f fact=%f", eff, s.feedFactor);
    sink_.SendFeedOverride(eff);
    s.actFeedOvr = eff;
}

void VelocityControl::ChangeFeedFactor(double f)
{
    PlannerState& s = state_;
    if (f == s.feedFactor) return;
    s.feedFactor = f;
    // Makes the next ChangeAcceleration miss its early return, so it stops the motion and sends
    // the acceleration again. The override itself is not sent here.
    s.currAcc = NotSent;
    LogMessage(LogPositionMessage, "ChangeFeedFactor f=%f", f);
}

double VelocityControl::LockedFeedOvr(double percent) const
{
    const MachineState* view = planner_.ExecutingView();
    // While the flag is set the operator's percentage is ignored; without an executing view it
    // applies unchanged.
    return view && view->TestFlag(M50Flag) ? 100.0 : percent;
}

void VelocityControl::LowerFeedFactorInMotion(double f)
{
    PlannerState& s = state_;
    // The effective override is the operator's times the factor, within 0..100: a factor
    // down to 100 / operator's leaves it where it is.
    const double percent = LockedFeedOvr(s.feedOvr);
    // Also keeps the division below from a divisor of 0.
    if (!(percent > 0.0)) return;
    // With the operator at 50 percent the bound is 2: going from factor 3 to a requested 1.2 stops
    // at 2, and the effective override stays at 100. Unlike ChangeFeedFactor this leaves currAcc
    // alone, so it causes no stop.
    f = std::max(f, MaxFeedOverride / percent);
    if (!(f < s.feedFactor)) return;
    s.feedFactor = f;
    LogMessage(LogPositionMessage, "ChangeFeedFactor f=%f in motion", f);
    ChangeFeedOvr(s.feedOvr);
}

void VelocityControl::ChangeSpindleOvr(double percent)
{
    PlannerState& s = state_;
    const MachineState* view = planner_.ExecutingView();
    if (view && view->TestFlag(M51Flag)) percent = 100.0;
    // A toolMaxS of 0 means no limit. With nomS=20000 and toolMaxS=24000 a request for 150 percent
    // becomes 120. The limit comes after the M51 flag, so it also cuts a locked 100 percent.
    if (s.toolMaxS != 0.0 && s.nomS > 0.0 && s.toolMaxS < s.nomS * percent / 100.0) {
        percent = s.toolMaxS / s.nomS * 100.0;
        LogMessage(LogIoError, "ChangeSpindleOvr rate limited, toolMaxS=%f", s.toolMaxS);
    }
    percent = Percent(percent, MaxSpindleOverride);
    if (percent == s.spindleOvrEff) return;
    LogMessage(LogIoInfo, "ChangeSpindleOvr rate=%f nomS=%f", percent, s.nomS);
    sink_.SendSpindleOverride(percent);
    s.spindleOvrEff = percent;
}

void VelocityControl::SetThcVoltageFromOverride()
{
    PlannerState& s = state_;
    // Uses the override in effect, so ChangeSpindleOvr has to run first. The result replaces
    // thcVolt, and another call scales it again: 120 at 110 percent gives 132, then 145.2.
    s.thcVolt = s.thcVolt * s.spindleOvrEff / 100.0;
    const uint16_t word = SaturateWord(s.thcVolt / TheGeneralConfig.ThcDivider * ThcVoltageScale);
    sink_.SendParameterWord(ThcVoltageWord, word);
    if (MachineState* view = planner_.ExecutingView()) view->SetVar(ThcVoltageVariable, s.thcVolt);
}

void VelocityControl::SetMaxRpm(double rpm)
{
    // Sends nothing; the limit takes effect with the next ChangeSpindleOvr.
    state_.toolMaxS = rpm;
    LogMessage(LogIoInfo, "SetMaxRpm toolMaxS=%f", rpm);
}

void VelocityControl::InitMachineValues()
{
    PlannerState& s = state_;
    const MotorAxisIds ids = TheAxisAssignment.GetMotorAxisIds();
    for (int motor = 0; motor < NumMotors; ++motor) {
        const int axis = TheAxisAssignment.GetMotorAxis(motor);
        double& counts = s.countsPerUnit[static_cast<std::size_t>(motor)];
        // A motor without an axis gets a neutral factor and no lookup, as a negative index must
        // not reach the axis table.
        if (axis < 0) {
            counts = 1.0;
            continue;
        }
        const AxisParams& params = TheMachineConfig.Axes[static_cast<std::size_t>(axis)];
        const double scale = 4.0 * params.Resolution;
        // The sign of the counts carries the direction. A further motor on the same axis has its
        // own inversion setting, so the two can turn opposite ways for one movement.
        const bool inverted = IsDuplicateAxisId(ids, motor) ? params.SlaveInverted : params.DirInverted;
        counts = inverted ? -scale : scale;
    }
    // Has to come before the limits are read below, since they are taken from the look-ahead view
    // that this merge updates.
    if (MachineState* executing = planner_.ExecutingView()) planner_.Lookahead().Merge(*executing);
    s.engraverMode = IsEngraver(TheGeneralConfig.MachineType);
    s.pwmTime = 0.0;
    s.thcMinZ = planner_.Lookahead().GetLowerLimit(2);
    s.thcMaxZ = planner_.Lookahead().GetUpperLimit(2);
    const int nozzles = TheGeneralConfig.MistNozzles;
    // Any nozzle count other than 1 or 2, including 0, gets 45.
    s.mistSectorHalf = nozzles == 1 ? 90.0 : nozzles == 2 ? 0.0 : 45.0;
}
