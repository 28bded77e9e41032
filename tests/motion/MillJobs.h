#pragma once

// Jobs on the shipped 3-axis mill, planned and run through the model of the motion module
// (ModuleModel.h), for the planner's tests and PlannerJobTimeBench: the mill's
// configuration as its set ships it, a job as the moves the interpreter hands the planner,
// the programmed path of a job and the largest distance of the module's positions from
// it, and the jobs both use: a plasma lead-in (a rapid, an arc at its speed limit and a
// line leaving it at a corner) and a series of them.

#include "ModuleModel.h"
#include "PlannerInvariants.h"
#include "RecordingSink.h"

#include "core/Coordinates.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "machine/MachineState.h"
#include "motion/PlannerStage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The shipped "3-axis mill" (resources/defaults/sets/3-axis-mill.set): X/Y 50 mm/s and
// 400 mm/s², Z 25 mm/s and 250 mm/s² (the axes after Z as Z), a path tolerance of 0.05 mm,
// continuous path; soft limits off, so that a job may lie anywhere.
inline void ConfigureShippedMill()
{
    for (int axis = 0; axis < NumAxes; ++axis) {
        AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(axis)];
        const bool xy = axis < 2;
        a.Resolution = xy ? 320.0 : 400.0;
        a.MaxVelocity = xy ? 50.0 : 25.0;
        a.WorkAcceler = xy ? 400.0 : 250.0;
        a.StopAcceler = xy ? 800.0 : 500.0;
        a.MaxJumpVel = xy ? 1.0 : 0.5;
        a.MinPosition = -1e6;
        a.MaxPosition = 1e6;
    }
    TheMachineConfig.DrumAxis = -1;
    TheMachineConfig.CheckLimits();
    TheGeneralConfig.TrajectTol = 0.05;
    TheGeneralConfig.MaxBendAngle = 80.0;
    TheGeneralConfig.MaxStopAngle = 10.0;
    TheGeneralConfig.CvAcceler = 400.0;
    TheGeneralConfig.CenterTolerance = 0.02;
    RealState->SetSoftLimitsOn(false);
    RealState->SetFlag(ContinuousPathMode, true);
    ActiveMachineState = RealState;
}

// One programmed move of a job, as the planner is handed it.
struct JobMove {
    AxisVector end;
    bool arc = false;
    Point3D centre;
    bool clockwise = false; // in the plane's own sense (G2)
    bool rapid = false;
    double feed = 0.0; // mm/s; 0: the job's
    int plane = 2;     // of an arc: the axis normal to it (2 G17, 1 G18, 0 G19)
};

struct Job {
    std::string name;
    double feed = 0.0; // mm/s
    bool timed = true; // held to the bench's time bound
    std::vector<JobMove> moves;
};

inline AxisVector JobPoint(double x, double y, double z = 0.0)
{
    AxisVector v;
    v[AxisX] = x;
    v[AxisY] = y;
    v[AxisZ] = z;
    return v;
}

// Gives the stage one move of the job, at its own feed or the job's.
inline void AddJobMove(PlannerStage& stage, const Job& job, const JobMove& m)
{
    const double feed = m.feed > 0.0 ? m.feed : job.feed;
    if (m.arc)
        stage.AddArc(m.end, m.centre, feed, m.plane, m.clockwise);
    else
        stage.AddLine(m.end, feed, m.rapid, nullptr, false);
}

// Plans the job from the machine's position (the origin), from StartProgram to EndProgram.
inline void PlanJob(PlannerStage& stage, const Job& job)
{
    stage.StartProgram("job");
    for (const JobMove& m : job.moves) AddJobMove(stage, job, m);
    stage.EndProgram();
}

// A line of `length` along `heading` (degrees) from `at`, which moves to its end.
inline JobMove MillLine(AxisVector& at, double heading, double length)
{
    constexpr double Rad = 3.14159265358979323846 / 180.0;
    at = at + JobPoint(length * std::cos(heading * Rad), length * std::sin(heading * Rad));
    return {at, false, {}, false, false, 0.0};
}

// An arc of `radius` from `at` starting along `heading` (degrees) and sweeping `sweep`
// degrees (to the left when positive); `heading` becomes its end tangent.
inline JobMove MillArc(AxisVector& at, double& heading, double radius, double sweep)
{
    constexpr double Rad = 3.14159265358979323846 / 180.0;
    const double side = sweep > 0.0 ? 1.0 : -1.0;
    const double h = heading * Rad;
    const Point3D centre(at[AxisX] - side * radius * std::sin(h), at[AxisY] + side * radius * std::cos(h), 0.0);
    const double to = std::atan2(at[AxisY] - centre.y, at[AxisX] - centre.x) + sweep * Rad;
    at = JobPoint(centre.x + radius * std::cos(to), centre.y + radius * std::sin(to));
    heading += sweep;
    return {at, true, centre, sweep < 0.0, false, 0.0};
}

// The job's programmed path, from the origin.
inline std::vector<ReferenceMove> JobPath(const Job& job)
{
    std::vector<ReferenceMove> path;
    AxisVector at;
    for (const JobMove& m : job.moves) {
        ReferenceMove r;
        r.arc = m.arc;
        r.clockwise = m.clockwise;
        r.plane = m.plane;
        r.start = at;
        r.end = m.end;
        r.centre = m.centre;
        path.push_back(r);
        at = m.end;
    }
    return path;
}

// The largest distance of the positions from the path: each against the moves near the
// last one's (a little back, well ahead).
inline double LargestPathError(const std::vector<ReferenceMove>& path, const std::vector<RecordingSink::Point>& cycles)
{
    double largest = 0.0;
    size_t cursor = 0;
    for (const RecordingSink::Point& p : cycles) {
        double best = 1e300;
        size_t bestAt = cursor;
        const size_t from = cursor > 20 ? cursor - 20 : 0;
        for (size_t k = from; k < std::min(path.size(), cursor + 400); ++k) {
            const double d = DistanceToMove(path[k], p.position);
            if (d < best) {
                best = d;
                bestAt = k;
            }
        }
        cursor = bestAt;
        largest = std::max(largest, best);
    }
    return largest;
}

// A plasma cut's lead-in: a rapid to `start`, a quarter arc of `radius` starting along
// `heading` (degrees; counter-clockwise, G3, when ccw) onto the contour, and the contour's
// first line of `length`, turned from the arc's end tangent by `turn` degrees (to the left
// when positive).
inline void AddLeadIn(Job& job, const AxisVector& start, double heading, double radius, bool ccw, double turn,
                      double length)
{
    constexpr double Rad = 3.14159265358979323846 / 180.0;
    const double side = ccw ? 1.0 : -1.0; // the centre lies left of the travel for G3
    const double h = heading * Rad;
    const Point3D centre(start[AxisX] - side * radius * std::sin(h), start[AxisY] + side * radius * std::cos(h), 0.0);
    const double from = std::atan2(start[AxisY] - centre.y, start[AxisX] - centre.x);
    const double to = from + side * 90.0 * Rad;
    const AxisVector end = JobPoint(centre.x + radius * std::cos(to), centre.y + radius * std::sin(to));
    const double leave = h + side * 90.0 * Rad + turn * Rad;
    job.moves.push_back({start, false, {}, false, true, 0.0});
    job.moves.push_back({end, true, centre, !ccw, false, 0.0});
    const AxisVector line = JobPoint(length * std::cos(leave), length * std::sin(leave));
    job.moves.push_back({end + line, false, {}, false, false, 0.0});
}

// The plasma program's lead-in at F5840 (above the axes' speed): a G3 of radius 3.8 mm
// whose centripetal acceleration at the end lies along Y, into a line at 12 degrees that
// turns on the way the arc turns.
inline Job ArcIntoCorner()
{
    Job job{"arc r3.8 into 12 deg F5840", 5840.0 / 60.0, false, {}};
    AddLeadIn(job, JobPoint(10.0, 10.0), 90.0, 3.8, true, 12.0, 20.0);
    return job;
}

// Lead-ins of radius 3 to 5 mm at feeds above the axes' speed, into lines at 10 to 15
// degrees turning with the arc or against it, clockwise and counter-clockwise, in
// headings all round.
inline Job LeadInSeries()
{
    struct LeadIn {
        double radius;
        bool ccw;
        double turn;
        double feedPerMinute;
    };
    const LeadIn leadIns[] = {
        {3.0, true, 10.0, 3600.0},  {3.8, true, -12.0, 5840.0}, {4.4, false, 15.0, 4800.0},
        {5.0, false, -10.0, 5840.0}, {3.0, false, 12.0, 5840.0}, {3.8, true, 15.0, 4200.0},
        {4.4, true, -15.0, 3600.0},  {5.0, true, 12.0, 5840.0},
    };
    Job job{"8 lead-ins r3-5 10-15 deg", 5840.0 / 60.0, false, {}};
    double heading = 0.0;
    double x = 0.0;
    for (const LeadIn& l : leadIns) {
        x += 40.0;
        const size_t first = job.moves.size();
        AddLeadIn(job, JobPoint(x, 20.0), heading, l.radius, l.ccw, l.turn, 15.0);
        for (size_t k = first + 1; k < job.moves.size(); ++k) job.moves[k].feed = l.feedPerMinute / 60.0;
        heading += 45.0;
    }
    return job;
}

// An arc at its centripetal limit whose speed ramps along it, at F3000 (the axes' 50 mm/s
// at either override): a line of 10 mm into an arc of radius 6.25 mm turning 90 degrees
// (50 mm/s at X's and Y's 400 mm/s²), tangent to a tiny arc of radius 0.1 mm (6.3 mm/s)
// turning 90 degrees the same way, then a line: the stream slows along the large arc for
// the tiny one, at the polyline's 250 mm/s².
inline Job RampAlongArcAtItsLimit()
{
    Job job{"arc r6.25 ramping at limit", 3000.0 / 60.0, false, {}};
    AxisVector at;
    double heading = 0.0;
    job.moves.push_back(MillLine(at, heading, 10.0));
    job.moves.push_back(MillArc(at, heading, 6.25, 90.0));
    job.moves.push_back(MillArc(at, heading, 0.1, 90.0));
    job.moves.push_back(MillLine(at, heading, 10.0));
    return job;
}
