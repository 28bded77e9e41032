#pragma once

// The real machine's look-ahead planner: turns the interpreter's lines and arcs into
// segments in machine coordinates, holds one segment back until the corner after it is
// known, limits the speed through that corner and hands what can be executed to move
// generation. Modal changes travel with the motion: planned on the look-ahead view at
// once, queued while a segment is pending, and written into the trace buffer where that
// segment ends, so that the executing view changes when the machine gets there.
//
// The plan
// --------
// Speed profile at a corner in continuous-path mode (filter time T, corner speed vCorn,
// d = v x T, the distance the module's path filter needs at speed v):
//
//   v
//   pendVmax ----------------+             +------------------- newVmax
//                            |             |
//   vCorn                    +------+------+
//                                   |
//   -----pending segment-----|-d/2--o-d/2--|--rest of the new segment (now pending)--
//                         cut before corner  cut after
//
// The points of each piece are evenly spaced at its own speed; the module's filter turns
// the speed steps into ramps and rounds the corner within the path tolerance. Where a
// segment is shorter than d the whole of it runs at vCorn ("slow down"). In exact-stop
// mode (filter time 0) nothing is cut: a corner slower than either segment stops the
// machine there. A corner that cannot be passed in motion stops it in either mode.
//
// Passes, once per move as it arrives (there is no backward pass):
//   1. convert the target with the look-ahead transformation; drop a move shorter than
//      the position tolerance (a line in continuous-path mode: a tenth of TrajectTol);
//   2. limit the speed: the programmed feed over the feed factor (up to 1.5 x the feed,
//      where the axes leave that headroom; the module's override is scaled by the factor,
//      so that 100 % runs the feed), the axes' MaxVelocity, the arc's centripetal
//      acceleration (its share beside a shared ramp, below), the velocity scale; a move
//      that needs a higher factor than its polyline has stops at its corner and starts a
//      new polyline; surface-mapped or distorted moves are cut into pieces of one cycle
//      first;
//   3. corner (AddSegment): vCorn between the pending and the new segment; stop, or cut
//      and slow both sides; execute the pending segment (MoveGenerator);
//   4. shift: the new segment, or its rest, becomes the pending one.
//
// Queue positions (machine coordinates):
//
//   executed (streamed to the module)   pending (held back)        new (being planned)
//   ...--*--*--*--*  lastOutPos         pendStart ------- nomPos   nomPos ------- newEnd
//                 |<-- remSegLen -->|   changeQueue: the changes planned since pendStart,
//                                       written to the trace buffer at the end of pending
//
// The module's filter rounds a corner over one filter time: its blend turns the velocity
// within that time and cuts the corner inside (the more, the faster); two corners closer
// together than one filter window (the path covered within the filter time at the speed
// the machine has there) are rounded as one. The corner speed therefore also
// keeps, besides the one-corner rule, the summed turn of the corners within one filter
// window behind it, the path tolerance with the filter the module runs (whole 1.25 ms
// units, at least 10 ms) and the cut that the stream itself makes across a corner
// between its points (whose chord, run at the same speed, also puts the machine ahead
// after the corner), and every axis's acceleration in the blend: the filtered velocity
// is the mean of the stream's over one filter time, so the blend asks each axis for the
// stream's velocity change between two instants one filter time apart. An arc beside a
// corner adds to both: the filter pulls it inside by its own sag, and it turns the
// velocity within the window as far as the window reaches into it, no further than its
// own sweep, with the corner's turn or against it. A junction tangent within the
// program's rounding is no corner, unless an arc meets it within the window of a corner
// just behind. The slow pieces at a corner last at least one filter time on each side,
// so that the speed ramps before and after a corner stay out of its blend; beside an arc
// that the corner passes at the arc's own speed, the faster side (a line or an arc) ramps
// to and from it without a slow piece where the blend takes the ramp. The window of a
// corner after a short arc reaches back through the arc to the corner before it and the
// side before that, as it came in (ramping, or at that corner's speed). Where the
// module's speed ramp lies on an arc (the machine passes one of its ends slower, or stops
// there), the ramp and the arc's turn within one filter time together ask no axis of its
// plane for more than its acceleration: the arc runs no faster than that allows.
// Where the polyline's ramp would take more of the acceleration of the axes an arc turns
// through than it leaves for the turn (the smallest of X, Y and Z against the arc's
// plane: on the 3-axis mill Z's 250 mm/s² is both in the XZ and YZ planes), the stream's
// own slowdowns cannot be kept off the arcs: with one segment of look-ahead a segment is
// slowed for the corner after it once the segment before has been sent, and the module
// then ramps down on what it holds. There the ramp and the turn share the axes: the
// polyline ramps at half their acceleration, the arcs turn at no more than the rest at
// right angles to it (0.87 of it), and a corner whose next segment is too short to keep a
// later ramp out of its window, and the window through a short segment to the side
// before it, leave room for the ramp either way. A polyline that starts with a line ramps
// as the run's last arc needs (before any arc, shared where every plane shares); one that
// began with a faster ramp stops before such an arc and starts anew.
//
// Known limits:
//   - one segment of look-ahead: a run of short segments is planned corner by corner, and
//     a segment is never slowed for a corner beyond its successor; the module's buffer
//     and ramp take care of stopping within the streamed points. An arc slowed at its end
//     for the ramp along it comes after the segment before it has been sent, whose own
//     ramp into the arc is not looked at again;
//   - where the ramp leaves the axes room (the XY plane of the 3-axis mill: X and Y 400,
//     the ramp 250 mm/s²), a ramp that comes from a slowdown planned after the segment
//     before it was sent is not looked at: there the ramp and a turn or a corner's blend
//     at their own limit can still ask an axis for a few percent more than its
//     acceleration (up to 1.03 of it at 150 % on the generated engravings and chains);
//   - the corner speed (MaxCornerVelocity) reads the continuous-path switch of the active
//     view, the cut decision that of the look-ahead view; they differ only for the
//     corner right at a G61/G64 change;
//   - arc pieces are cut with the look-ahead transformation: a work offset changed
//     between an arc and the next move (without a command that releases the arc) cuts
//     the arc in the new offset's coordinates;
//   - the centripetal limit of an arc uses the program radius, not the scaled one;
//   - a move shorter than the tolerance is absorbed into the next one; where the machine
//     stops after it (exact stop, a command), it stands at the old end, less than the
//     tolerance away. Only the end of the run goes to the short move's end.
//
// Threads: the real machine's worker thread only, inside the interpreter's FrontEnd calls
// and the worker's waits. The trace buffer and the StateChange pool lock themselves.

#include "core/Coordinates.h"
#include "machine/CallBackHook.h"
#include "machine/MachineState.h"
#include "motion/MoveGenerator.h"
#include "motion/PlannerState.h"
#include "motion/VelocityControl.h"

#include <cstdint>
#include <optional>
#include <vector>

class Condition;
class FrontEnd;
class PointSink;
class StateChange;
class Transformation;
struct CommandWord;

class LookaheadPlanner {
public:
    // Plans for the FrontEnd `stage` (whose current line, view and torch-height state it
    // reads; the view is the executing view) into the sink. Neither is owned; both
    // outlive the planner.
    LookaheadPlanner(FrontEnd& stage, PointSink& sink);
    LookaheadPlanner(const LookaheadPlanner&) = delete;
    LookaheadPlanner& operator=(const LookaheadPlanner&) = delete;

    PlannerState& State() { return state_; }
    VelocityControl& Velocity() { return velocity_; }
    MoveGenerator& Moves() { return moves_; }
    // The planner's own view, "Lookahead": the modal state as far as planned.
    MachineState& Lookahead() { return lookahead_; }
    // Its transformation, program to machine coordinates (`trans`).
    const Transformation& Trans() const { return lookahead_.GetCurrentTransformation(); }
    // The view the machine executes on (the stage's view); null while none is attached.
    MachineState* ExecutingView() const;

    // ---- The interpreter's motion (FrontEnd operations) --------------------------------
    // A run begins: nothing pending, the look-ahead view from the executing view.
    void StartProgram();
    // The start and G number (0..3) of the following motion, with its tag: recorded as a
    // change that travels with the motion; nomPos snaps to the start within half a step.
    void SetMotionStart(const Point3D& start, int mode, int tag);
    // A straight move to the target (program coordinates) at the feed (units/s): a rapid,
    // a probing move (probe condition given) or a feed move. cTurn: the interpreter's own
    // turn of a tangential knife. Throws: the motion-enable error, -1041 for a feed move
    // without a positive feed, 256/512 + axis or 1024 for a piece over a surface map that
    // leaves the soft limits or crosses the keep-out area, and what execution throws.
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* probe, bool cTurn);
    // An arc to the target around the centre (program coordinates) in the plane normal to
    // `plane`. Throws: the motion-enable error, -1041, -1052 (out of the soft limits),
    // -1062 (keep-out area), -1117 (knife arc outside the XY plane), -1008 (a piece of a
    // distorted arc out of range), and what execution throws.
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int plane, bool clockwise);
    // The run's motion ends: the last segment executed (or dropped after a stop), the
    // machine stands, a closing trace entry with speed 0.
    void EndProgram();

    // ---- Modal commands -----------------------------------------------------------------
    // True when the command ends the look-ahead (the pending segment is executed first):
    // all but G words with a value up to 3, F words, S words of an engraver and I, J, K.
    static bool ReleasesLookahead(const CommandWord& word, bool engraverMode);
    // Records the command as a change of the look-ahead view that travels with the motion.
    void RecordChange(const CommandWord& word);
    // The first half of RecordChange: a change copied from the command and executed on the
    // look-ahead view; the caller hands it to PropagateChange (or disposes of it).
    StateChange* NewChange(const CommandWord& word);
    // The look-ahead transformation becomes a copy of the executing view's (after the
    // interpreter scaled or turned that view's own node).
    void AdoptExecutingTransformation();

    // ---- Segments -----------------------------------------------------------------------
    // Corner handling of the new segment against the pending one (also used by the jog
    // over a surface map).
    void AddSegment();
    // A polyline starts in the module: acceleration, velocity scale and filter time.
    void StartNewPolyLine(double a, double vmax, double filterTime);
    // Shortens the pending segment from its end to path length l.
    void CutPendingSegment(double l);
    // The new segment becomes the pending one.
    void ShiftSegment();
    // Executes the pending segment, after which the machine stops; with push the queued
    // changes go to the trace buffer at its end.
    void DoLastMove(bool push);
    // A change of the look-ahead view: queued while a segment is pending, else written
    // into the trace buffer at once.
    void PropagateChange(StateChange* change);
    // Hands the queued changes to the trace buffer.
    void PushChangeQueue();

    // ---- Stops and waits ----------------------------------------------------------------
    // Ends the motion of a run, stopped or not; errors while doing so are swallowed.
    void HandleBreak();
    // Holds the feed for a stop and drops the pending segment.
    void CatchBreak();
    // Waits for standstill: the pending segment (unless a stop is being carried out) and
    // velocity 0 are sent first. Throws what the wait throws (-100, -1201).
    void InternalWaitStop(bool forceClear);
    // InternalWaitStop, then nomPos and the executing view's position from the position
    // reached.
    void WaitStop(bool forceClear);

private:
    // Polls the machine while the StateChange pool is exhausted.
    class PoolWait : public CallBackHook {
    public:
        explicit PoolWait(PointSink& sink) : sink_(sink) {}
        std::int32_t Poll(std::int32_t line) override;

    private:
        PointSink& sink_;
    };

    std::int32_t CurrentLine() const;
    // Speed of a feed move or piece along `move`: the axes' MaxVelocity and the velocity
    // scale.
    double LimitSpeed(const AxisVector& move, double v) const;
    // The highest path speed the module runs: MaxAxisVelocity, or the velocity scale sent
    // when that is lower.
    double VelocityScale() const;
    // The factor between commanded and planned speed for a feed move: `needed` serves this
    // move at 100 % override, `start` is what a polyline starting with it takes (at least
    // `needed`, the same for the other directions of its axes). Within a polyline the
    // factor stays unless this move needs a higher one: then the machine stops at the
    // corner and the move starts a new polyline. `own` is the move's own speed (its axes,
    // an arc's turn) at `feed`: the module runs no entry faster than it was sent, whatever
    // the override, so a polyline whose first move runs below its feed at its own speed
    // starts at factor 1 (that speed at 100 % and at every override above it). A later
    // move whose own speed is above its feed takes `start`'s factor back, in motion, as far
    // as the operator's override leaves room above 100 % (the override falls at once on
    // what the module holds, which must not run slower for it).
    void UseFeedFactor(double needed, double start, double own, double feed);
    void AddMappedLine(const AxisVector& target, double v);
    // Plans a move in straight pieces of about one cycle (stepM, machine length), the
    // piece at parameter t (0..end) being pieceAt(t); `step` is the first guess of the
    // parameter's increment, corrected while a piece is outside 0.7..1.4 stepM. Each piece
    // is a line segment at up to v with its own corner. ofArc: the pieces of an arc
    // (its errors are -1008 and -1062).
    template <typename PieceAt>
    void AddPieces(double end, double step, double stepM, double v, bool ofArc, PieceAt pieceAt);
    void AddDistortedArc(const AxisVector& start, const Point3D& centre, int plane, double dn, double v,
                         double rotTime);
    // The corner speed between the pending and the new segment (vCorn, by the one-corner
    // rule) as the module's filter allows it: a junction tangent within the program's
    // rounding is no corner; the corners behind this one within one filter window (the
    // path covered within the filter time at the corner's speed, at most the pending
    // segment's) are rounded with it as one corner of their summed turn; the result is
    // the highest speed whose window holds only corners that allow it (a sum beyond
    // MaxBendAngle allows none: the corner is passed so slowly that the window leaves the
    // farther corner out); the rounding stays within the path tolerance with the filter
    // the module runs and the cut across the corner between the stream's points; and the
    // blend, the velocity change over one filter time, asks no axis for more than its
    // acceleration. `gap`: the path from the last corner to this one. An arc on either
    // side adds its sag to the rounding and its turn within the window to the blend. Where
    // the corner passes an arc at its own speed and the faster side beside it may ramp
    // within the blend, the result is the arc's speed and that side gets no slow piece
    // (rampBeside_). Records this corner for the ones that follow.
    double LimitCornerToFilter(double vCorn, double gap);
    // One side of a corner (machine coordinates): its direction of travel at the corner
    // and its fastest speed; an arc also its curvature (1 / radius; 0 for a line), the
    // unit vector towards its centre and the angle it sweeps from the corner; the
    // acceleration of a speed ramp away from the corner (0: it holds the corner's speed).
    // The side before a corner may end `length` back, where the side `beyond` (as at the
    // corner between them) comes before it.
    struct ArcBend {
        double curvature = 0.0;
        AxisVector inward;
        AxisVector along;
        double vmax = 0.0;
        double sweep = 0.0;
        double ramp = 0.0;
        bool rampEitherWay = false; // the ramp may go up or down away from the corner
        double rampDownTo = 0.0;    // the speed a ramp down reaches
        double length = 0.0;
        const ArcBend* beyond = nullptr;
        // A velocity on a side: `along` times the side's direction at its corner plus
        // `towards` times its unit vector towards the centre.
        struct Turned {
            double along = 0.0;
            double towards = 0.0;
            const ArcBend* side = nullptr;
            double On(int axis) const { return along * side->along[axis] + towards * side->inward[axis]; }
        };
        // The velocity `time` after passing the corner at v (sense 1) or before it
        // (sense -1), the speed ramping up (way 1) or down (way -1) away from the corner,
        // up to its own or down to rampDownTo.
        Turned Velocity(double v, double time, double sense, double way) const;
    };
    // The bend of the pending or the new arc at the corner (nomPos), `length` of it on
    // that side.
    ArcBend BendAtCorner(const Point3D& centre, double radius, int plane, const AxisVector& along, double vmax,
                         double length) const;
    // The filter's limit for a corner of `turn` degrees with the module's filter time;
    // `summed`: the turn of several corners within one window; `in`, `out`: the sides
    // that come into and leave the corner.
    double FilterCornerSpeed(double turn, double filter, bool summed, const ArcBend& in, const ArcBend& out) const;
    // Whether passing the corner at v changes the velocity over every filter window by no
    // more than each axis's acceleration times the window.
    static bool BlendFits(double v, double filter, const ArcBend& in, const ArcBend& out);
    // Forgets the corners passed (a polyline starts, the machine stops).
    void ForgetCorners();
    // Executes the pending segment (DoLastMove) where the machine goes on after it.
    void ExecutePending(bool push);
    // The speed of the pending or the new segment where the machine passes one of its
    // ends at `end`: an arc faster than that ramps along itself, and the ramp (at the
    // polyline's acceleration) and the arc's turn together ask no axis of its plane for
    // more than its acceleration (RampFitsOnArc); a line keeps its speed.
    double RampingSpeed(bool pending, double end) const;
    // Lowers the pending or the new segment's speed to RampingSpeed.
    void LeaveRoomForRamp(bool pending, double end);
    // The acceleration the polyline ramps at (sent, or the smallest of X, Y and Z before).
    double PolylineRamp() const;
    // The ramp a polyline with an arc in the plane normal to `plane` shares that arc's axes
    // with (SharedRampShare of their acceleration), or 0 where the polyline's own ramp
    // leaves them more for the turn than it takes.
    double SharedRamp(int plane) const;
    // The polyline ramps at a shared ramp (below the smallest of X, Y and Z).
    bool RampShared() const;
    // Whether an arc run at v, its speed ramping down along it as `arc` says, changes its
    // velocity over every filter window by no more than `accel` times the window.
    static bool RampFitsOnArc(double v, double filter, const ArcBend& arc, double accel);

    FrontEnd& stage_;
    PointSink& sink_;
    PlannerState state_;
    MachineState lookahead_{"Lookahead"};
    VelocityControl velocity_{state_, sink_, *this};
    MoveGenerator moves_{state_, sink_, *this};
    PoolWait poolWait_{sink_};
    // The factor the polyline has without the raise for a first move that runs at its own
    // speed (UseFeedFactor): feedFactor goes back towards it in motion.
    double baseFactor_ = 1.0;
    // The end of the last move when it was too short to plan: the next move absorbs it,
    // and the end of the run goes there.
    std::optional<AxisVector> absorbedEnd_;
    // The corners passed in motion since the polyline started or the machine last stood,
    // the latest last: the turn (degrees), the path from it to the latest corner, and the
    // direction the path came into it from.
    struct PassedCorner {
        double angle = 0.0;
        double distance = 0.0;
        AxisVector incoming;
    };
    std::vector<PassedCorner> corners_;
    // The path executed after the latest corner (the piece cut after it).
    double afterCorner_ = 0.0;
    // The corner the segment after the latest corner starts at: its sides, the speed it
    // is passed at and whether the side before it ramps down into an arc after it. None
    // after a junction that is no corner, a start or a stop.
    struct CornerSides {
        ArcBend in;
        ArcBend out;
        double speed = 0.0;
        bool rampIn = false;
    };
    std::optional<CornerSides> startCorner_;
    // The side the pending segment came from at its start (a corner or not), as the
    // machine passed it; none after a start or a stop.
    std::optional<ArcBend> sideBefore_;
    // The plane of the run's last arc: a polyline that starts with a line ramps as that
    // arc needed (shared or not).
    std::optional<int> lastArcPlane_;
    // The corner being planned passes an arc at its own speed, and the faster side beside
    // it ramps to or from that speed without a slow piece.
    bool rampBeside_ = false;
    // The faster side after a corner with a ramp beside an arc is planned, and its ramp
    // may reach the corner at its end.
    bool rampIntoNext_ = false;
};
