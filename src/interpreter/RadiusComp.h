#pragma once

// Tool-radius compensation (G41 left, G42 right of the direction of travel): a FrontEnd
// stage that the interpreter splices in front of its own output while compensation is
// on. It holds back one segment, resolves the corner between that segment and the next
// one (a flat join, the crossing of the offset elements on an inside corner, an arc
// around the programmed corner on an outside corner) and passes the offset segments on to
// the stage behind it. Every programmed segment is also passed on at once through
// AddProgrammedLine/Arc so that the preview can draw the contour beside the tool path.
//
// Only X and Y of program coordinates are offset; Z and the other axes pass through. Arcs
// must lie in the XY plane.
//
// Each emitted segment leaves its programmed start, G number and the stage's state in
// the executing view (SetMotionStart); a program resumed inside a compensated section
// reads them back (Begin with side 3) and rebuilds the held segment from them.
//
// The stage runs on the thread of the interpreter that owns it and takes no lock.

#include "core/Coordinates.h"
#include "machine/FrontEnd.h"

#include <cstdint>
#include <functional>

class MachineState;

// Sides of Begin.
constexpr int RadiusCompOff = 0;
constexpr int RadiusCompLeft = 1;   // G41
constexpr int RadiusCompRight = 2;  // G42
constexpr int RadiusCompResume = 3; // resume the section that was active at the stop

// Error codes of the compensation.
namespace RadiusCompError {
constexpr int32_t AlreadyActive = -1100;
constexpr int32_t EndedEarly = -1101;
constexpr int32_t Intersection = -1102;
constexpr int32_t CornerArc = -1103;
constexpr int32_t NotXYPlane = -1104;
constexpr int32_t Reversal = -1105;
constexpr int32_t OutOfRange = -1106;
constexpr int32_t RadiusDiffers = -1022;
constexpr int32_t WaitCondition = -1042;
} // namespace RadiusCompError

class RadiusComp : public FrontEnd {
public:
    // What the stage needs of the interpreter that owns it.
    struct Host {
        // The interpreter's working copy of the machine's view: its position and motion
        // start are read, its flags 4 and 5 mark the compensation.
        MachineState* privateView = nullptr;
        // The view of the machine the interpreter drives; becomes the stage's own view
        // (soft limits, transformation, the position at a resume).
        MachineState* machineView = nullptr;
        // Raises an error with the interpreter's current line; expected to throw. When it
        // is empty or returns, the stage throws Error_t(code) itself.
        std::function<void(int32_t code)> raise;
    };

    RadiusComp() = default;

    // side 1/2 starts compensation with radius r and splices the stage in at the host
    // slot (the interpreter's front-end pointer); side 0 ends it (with the next segment
    // as the lead-out, or at once with `immediate`); side 3 resumes the section that was
    // active at the stop. The interpreter passes `immediate` false except from its error
    // handler, which ends an active stage with side 0, no slot and `immediate` set (its
    // host may then be empty: the stage keeps the host of its start).
    void Begin(const Host& host, int side, FrontEnd** hostSlot, double r, bool immediate);
    bool IsActive() const { return side_ != RadiusCompOff; }
    // Hands the stage to another interpreter of the same run (a subprogram's parser, and
    // back to its caller): from now on it raises through `host` and marks its views, and
    // when it is spliced in at `from` it moves to `to`.
    void Rehome(const Host& host, FrontEnd** from, FrontEnd** to);
    int GetSide() const { return side_; }
    // Resumed in the lead-in, which has not come again yet.
    bool IsResumingLeadIn() const { return restarting_ && state_ == 1; }
    int GetState() const { return state_; }

    // FrontEnd: segments are held and offset; commands and the execution mode go straight
    // to the stage behind (commands therefore overtake the held segment).
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3D& centre, double feed, int normalAxis,
                bool clockwise) override;
    void AddCmd(const CommandWord& word) override;
    void SetExecMode(int mode) override;
    int GetExecMode() override;

    // ---- Geometry of the XY plane (public for their tests) ------------------------------
    // False when the XY length is not above GeometryEpsilon; otherwise X and Y are scaled
    // to unit length.
    static bool NormalizeXY(Point3D& v);
    // Angle of a minus angle of b, in [-180, 180].
    static double XYAngleDifference(const Point3D& a, const Point3D& b);
    static bool SameDirection(double ax, double ay, double bx, double by);
    // Crossing of the lines p1 + w d1 and p2 + v d2; false when they are parallel.
    static bool IntersectLines(const Point3D& p1, const Point3D& d1, const Point3D& p2, const Point3D& d2,
                               Point3D& crossing, double& w);

private:
    [[noreturn]] void Raise(int32_t code);
    void End(bool immediate);
    void ClearSideFlags();

    // point += r times the unit normal towards the tool side of tangent t.
    void OffsetPoint(const Point3D& t, Point3D& point) const;
    void OffsetPoint(const Point3D& t, AxisVector& point) const;
    // The arc radius of the tool path around an arc; false when it would be negative.
    bool OffsetArcRadius(bool clockwise, double& arcRadius) const;
    bool IntersectLineCircle(const Point3D& p, const Point3D& d, const Point3D& c, double radius, Point3D& q) const;
    bool IntersectCircles(const Point3D& c1, double r1, const Point3D& c2, double r2, Point3D& q) const;
    // The tangent of the arc at `point`. `atEnd`: the end moved to `point`, the sweep
    // changes by the tangent's turn; otherwise the start moved and the remaining sweep
    // changes by the opposite amount.
    static void UpdateArcTangent(double arcRadius, bool clockwise, const Point3D& centre, const Point3D& point,
                                 Point3D& tangent, double& sweep, bool atEnd);
    void FitLeadArc(const Point3D& e, const Point3D& t, const Point3D& s, bool& clockwise, bool& isArc,
                    Point3D& centre) const;

    void ReceiveSegment(const AxisVector& target);
    void AddSegment(const AxisVector& target);
    void AddFirstResumedSegment(const AxisVector& target);
    void Shift();
    void EmitPending();
    void FlatCorner();
    void OutsideCorner();
    void InsideCorner();
    void CheckPendingSweep();
    void OffsetNewArcRadius(int32_t error);

    FrontEnd* next_ = nullptr;
    FrontEnd** hostSlot_ = nullptr;
    Host host_;
    int side_ = RadiusCompOff;
    int lastSide_ = RadiusCompOff;
    int state_ = 1;
    AxisVector newTarget_;
    AxisVector pendEnd_;
    AxisVector pendStart_;
    AxisVector pendProgEnd_;
    AxisVector pendProgStart_;
    Point3D pendTangent_;
    Point3D newStartTangent_;
    Point3D newEndTangent_;
    double pendFeed_ = 0.0;
    double newFeed_ = 0.0;
    double radius_ = 0.0;
    double maxFlatAngle_ = 0.0;
    double tolerance_ = 0.0;
    double newArcRadius_ = 0.0;
    Point3D newArcCentre_;
    double pendArcRadius_ = 0.0;
    Point3D pendArcCentre_;
    bool newArcCw_ = false;
    bool pendArcCw_ = false;
    bool pendIsArc_ = false;
    bool newIsArc_ = false;
    bool pendRapid_ = false;
    bool newRapid_ = false;
    bool pendKeepC_ = false;
    bool newKeepC_ = false;
    bool restarting_ = false;
    double newSweep_ = 0.0;
    double pendSweep_ = 0.0;
    double cornerAngle_ = 0.0;
    std::int32_t pendLine_ = 0;
};
