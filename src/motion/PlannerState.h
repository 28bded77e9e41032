#pragma once

// The fields that the real machine's look-ahead planner, its move generation and its
// velocity control share with each other and with the rest of the real machine (the
// position stream, the compensations, the waits for standstill and the modal commands).
// LookaheadPlanner owns the one record; RealMachine reaches it through
// LookaheadPlanner::State and keeps no second copy of any of these fields.
//
// Threads: the real machine's worker thread writes and reads everything here. The GUI
// reads the overrides and `inWaitLoop` directly (GetFeedOverride, GetSpindleOverride,
// PollIo): those are atomics; a stale value is harmless. Nothing else is read from
// another thread.
//
// Coordinates are machine coordinates unless a field says otherwise; lengths in machine
// units, speeds in units per second, accelerations in units per second squared, angles in
// degrees.

#include "core/Coordinates.h"
#include "machine/StateChangeList.h"

#include <array>
#include <cmath>
#include <atomic>
#include <cstdint>

// Length of one interpolation cycle of the motion module.
constexpr double CycleSeconds = 0.005;

// Modes of a point handed to the position stream (PointSink::NextPosition).
constexpr int PositionNormal = 0;   // one interpolation cycle
constexpr int PositionOptional = 1; // the exact end of a motion: sent only when it differs
constexpr int PositionHoming = 2;   // a homing move

// A turn of the tangential knife the short way: reduced by whole turns into -180..180
// degrees (180 and -180 stay as they are).
inline double ShortTurn(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees > 180.0) degrees -= 360.0;
    if (degrees < -180.0) degrees += 360.0;
    return degrees;
}

// Marks an acceleration or override that must be sent again at the next opportunity.
constexpr double NotSent = -1.0;

struct PlannerState {
    // ---- Segments (look-ahead planner) ------------------------------------------------
    // The machine position at the end of everything planned so far; the new segment
    // starts here, and while a segment is pending it is that segment's end.
    AxisVector nomPos;
    // The new segment: the move being planned.
    AxisVector newEnd;
    AxisVector newVec;      // newEnd - nomPos for a line
    AxisVector newDirStart; // unit directions at its start and end
    AxisVector newDirEnd;
    double newVmax = 0.0;
    double newLen = 0.0;    // path length (an arc's helical length)
    bool newIsArc = false;
    bool newTangential = false; // it turns the tangential knife
    // Arc of the new segment, in program coordinates of the look-ahead transformation.
    double newRadius = 0.0;
    Point3D newCenter;
    int32_t newPlane = 2;   // index of the axis normal to the arc's plane
    double newAngStart = 0.0;
    double newAngEnd = 0.0;

    // The pending segment: planned, held back until the corner after it is known.
    bool segPending = false;
    AxisVector pendStart;
    AxisVector pendVec;     // nomPos - pendStart for a line
    AxisVector pendDirEnd;
    double pendVmax = 0.0;
    double pendLen = 0.0;
    bool pendIsArc = false;
    bool pendTangential = false;
    int32_t pendLine = 0;   // program line reported for the pending segment
    double pendRadius = 0.0;
    Point3D pendCenter;
    int32_t pendPlane = 2;
    double pendAngStart = 0.0;
    double pendAngEnd = 0.0;

    // Time constant of the module's path filter for the current polyline, seconds.
    double filterTime = 0.0;
    // Modal changes planned while a segment is pending; they travel with its end.
    StateChangeList changeQueue;

    // ---- Move generation --------------------------------------------------------------
    // The last point handed to the position stream.
    AxisVector lastOutPos;
    // Path distance from the last point to the end of the segment generated last: the
    // next segment's first point lies one step after that point.
    double remSegLen = 0.0;
    // Speed of the segment being generated (the trace entries show execVmax x feedFactor).
    double execVmax = 0.0;
    // A point-to-point move runs its line: the GUI's I/O poll is not passed to the worker.
    std::atomic<bool> inWaitLoop{false};

    // ---- Velocity, acceleration and overrides -----------------------------------------
    double currVel = 0.0;  // path velocity last commanded
    double currAcc = 0.0;  // acceleration last sent; NotSent: send again
    double currVmax = 0.0; // velocity scale sent with it, the cap of currVel
    std::atomic<double> feedOvr{100.0};      // percent requested by the operator
    double feedFactor = 1.0;                 // planned speed x factor = programmed speed
    double actFeedOvr = NotSent;             // effective percent last sent, 0..100
    std::atomic<double> spindleOvr{100.0};   // percent requested
    std::atomic<double> spindleOvrEff{100.0}; // effective percent last sent, 0..150
    double toolMaxS = 0.0;                   // spindle limit of the current tool, 0: none
    double thcVolt = 0.0;                    // set voltage of the torch-height control

    // ---- Spindle averaging (S words of an engraver travel with the path) ---------------
    double nomS = 0.0;
    double actS = 0.0;
    int32_t sCount = 0;
    double sSum = 0.0;
    double sStartX = 0.0;
    double sStartY = 0.0;
    int32_t pendSCount = 0;
    double pendSStartX = 0.0;
    double pendSStartY = 0.0;
    bool engraverMode = false;

    // ---- Read or reset here, owned by the stream and the compensations -----------------
    int32_t refNum = 0;          // reference number of the stream's next entry (for the log)
    int32_t delayCount = 0;      // the stream's trace-entry cycle; 0: the next point writes one
    int32_t tangStartCount = 0;  // cycles fed into the knife filter since it started
    bool tangentialOn = false;   // the knife filter is set up
    bool backlashOn = false;     // backlash compensation is active
    std::atomic<int32_t> execMode{0}; // execution phase (0: the program itself)

    // ---- Machine constants (VelocityControl::InitMachineValues) -------------------------
    // Motor steps per unit, by motor: 4 x Resolution of its axis, negative when the motor
    // runs inverted, 1 for a motor without an axis.
    std::array<double, NumAxes> countsPerUnit{1, 1, 1, 1, 1, 1, 1, 1, 1};
    double pwmTime = 0.0;        // share of a cycle before an on-the-fly PWM change
    double thcMinZ = 0.0;        // Z range of the torch-height control
    double thcMaxZ = 0.0;
    double mistSectorHalf = 45.0; // half the sector of a directional mist nozzle, degrees
};
