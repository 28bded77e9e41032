// The planner on the shipped 3-axis mill, as the machine moves: what it sends runs through
// the model of the motion module (its ramps and its path filter), and every 5 ms position
// is checked against the axes' accelerations and the path tolerance.

#include "MillJobs.h"
#include "PlannerFixture.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

class MillPlannerTest : public PlannerTest {
protected:
    void SetUp() override
    {
        PlannerTest::SetUp();
        ConfigureShippedMill();
    }

    // Plans the job at the feed override (percent) and runs it through the module's model
    // (returned): every axis within its acceleration and the path within the tolerance, on
    // every cycle.
    ModuleModel PlanWithinLimits(const Job& job, double override = 100.0)
    {
        StartAt(override);
        PlanJob(*stage, job);
        return ExpectWithinLimits(job);
    }

    // A new stage at the origin, the feed override at `override` (percent).
    void StartAt(double override)
    {
        MakeStage();
        // The job starts at the origin, wherever the one before left the machine's view
        // (a job that begins with an arc takes its start from there).
        RealState->SetPosition(AxisVector());
        sink.recordEvents = false;
        State().feedOvr = override;
    }

    // What the stage sent for the job, run through the module's model (returned): every
    // axis within its acceleration and the path within the tolerance, on every cycle.
    ModuleModel ExpectWithinLimits(const Job& job)
    {
        const ModuleModel module(sink, AxisVector());
        const std::vector<ModuleModel::Peak> peaks = module.AxisPeaks();
        for (int axis = 0; axis < NumAxes; ++axis) {
            const ModuleModel::Peak& peak = peaks[static_cast<size_t>(axis)];
            const AxisVector& at = module.Cycles()[peak.cycle].position;
            EXPECT_LE(peak.ratio, 1.0 + 1e-9) << "axis " << axis << " accelerates at " << peak.acceleration << " near X"
                                       << at[0] << " Y" << at[1];
        }
        const double error = LargestPathError(JobPath(job), module.Cycles());
        EXPECT_LE(error / TheGeneralConfig.TrajectTol, 1.0) << "the path error is " << error;
        return module;
    }

    // A path at F1400 planned at 100 % and at 150 %, each within the limits.
    void PlanPathWithinLimits(const char* name, const std::vector<JobMove>& moves)
    {
        SCOPED_TRACE(name);
        const Job job{name, 1400.0 / 60.0, false, moves};
        for (const double override : {100.0, 150.0}) {
            SCOPED_TRACE(std::to_string(override) + " %");
            PlanWithinLimits(job, override);
        }
    }

    // Sixty arcs of radius 0.1 to 0.2 mm sweeping 150 degrees to either side in turn, with
    // corners of 4 degrees, at F1400: each turns at its own limit far below the feed.
    // `heading` becomes the direction (degrees) after the last corner.
    static Job TightArcs(double& heading)
    {
        Job job{"tight arcs", 1400.0 / 60.0, false, {}};
        AxisVector at;
        heading = 0.0;
        const double radii[] = {0.1, 0.15, 0.2, 0.12, 0.18};
        for (int i = 0; i < 60; ++i) {
            job.moves.push_back(MillArc(at, heading, radii[i % 5], i % 2 ? -150.0 : 150.0));
            heading += i % 3 ? 4.0 : -4.0; // corners of 4 degrees
        }
        return job;
    }

    // The speeds the segments were sent with, as "LINE v" and "ARC v" (a slow piece at a
    // corner is a segment of its own).
    std::vector<std::string> SegmentSpeeds() const
    {
        std::vector<std::string> speeds;
        for (const RecordingSink::Segment& segment : sink.segments)
            speeds.push_back(Speed(segment.arc ? "ARC" : "LINE", segment.vmax));
        return speeds;
    }
    static std::string Speed(const char* kind, double v)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%s %.2f", kind, v);
        return text;
    }
};

// An arc at its speed limit into a corner: the centripetal acceleration on the arc and the
// velocity step that the module's filter turns into the corner's blend come together, in
// the acceleration of the axis the arc's centre lies along and in the corner's cut (which
// the arc's own sag under the filter adds to). Both stay within the limits: each axis's
// acceleration and the path tolerance, on every cycle.
TEST_F(MillPlannerTest, ArcsIntoCornersKeepTheAxesAndTheTolerance)
{
    for (const Job& job : {ArcIntoCorner(), LeadInSeries()}) {
        SCOPED_TRACE(job.name);
        PlanWithinLimits(job);
    }
}

// A plasma part's lines joined by arcs of 0.75 mm that are tangent within the rounding of
// its program (0.002 degrees either way), at a feed above the axes' speed: the junctions
// are no corners. Each line runs at the axes' speed up to the arc and from it, with no
// slow piece beside it, each arc at its own centripetal limit, and the machine still
// keeps its limits.
TEST_F(MillPlannerTest, JunctionTangentWithinTheRoundingIsNoCorner)
{
    Job job{"lines joined by tangent arcs", 5840.0 / 60.0, false, {}};
    AxisVector at;
    double heading = 0.0;
    job.moves.push_back(MillLine(at, heading, 20.0));
    heading += 0.002;
    job.moves.push_back(MillArc(at, heading, 0.75, 90.0));
    heading -= 0.002;
    job.moves.push_back(MillLine(at, heading, 20.0));
    heading -= 0.002;
    job.moves.push_back(MillArc(at, heading, 0.75, -60.0));
    job.moves.push_back(MillLine(at, heading, 20.0));

    PlanWithinLimits(job);
    const std::string arc = Speed("ARC", std::sqrt(400.0 * 0.75));
    EXPECT_EQ(SegmentSpeeds(), (std::vector<std::string>{"LINE 50.00", arc, "LINE 50.00", arc, "LINE 50.00"}));
}

// Short arcs beside small corners in an engraving at F1400 (planned at 35 mm/s for the
// override's 150 %): an arc shorter than the path within the filter time turns the
// velocity in the corner's blend by no more than its own sweep, so it runs at its own
// centripetal limit, and the line before it keeps its speed up to it (the module's ramp
// brings it down within the blend's limits) instead of a slow piece. An arc turning
// against the corner takes part of the turn back. The machine keeps its limits.
TEST_F(MillPlannerTest, ShortArcBesideACornerIsBoundByItsSweep)
{
    struct Case {
        double corner; // degrees, to the left
        double radius;
        double sweep;  // degrees, to the left when positive
    };
    for (const Case c : {Case{5.0, 0.1, 15.0}, Case{-3.0, 0.2, 20.0}, Case{2.0, 0.06, -30.0}}) {
        SCOPED_TRACE(std::to_string(c.corner) + " degrees into r" + std::to_string(c.radius));
        Job job{"short arc beside a corner", 1400.0 / 60.0, false, {}};
        AxisVector at;
        double heading = 0.0;
        job.moves.push_back(MillLine(at, heading, 10.0));
        heading += c.corner;
        job.moves.push_back(MillArc(at, heading, c.radius, c.sweep));
        job.moves.push_back(MillLine(at, heading, 10.0));

        PlanWithinLimits(job);
        const std::vector<std::string> speeds = SegmentSpeeds();
        ASSERT_GE(speeds.size(), 3u);
        EXPECT_EQ(speeds[0], "LINE 35.00");
        EXPECT_EQ(speeds[1], Speed("ARC", std::sqrt(400.0 * c.radius)));
    }
}


// The corner pulls the path towards the inside of its turn and an arc beside it towards
// its centre: an arc that turns against the corner takes part of the cut back, so the
// corner passes faster than with the same arc turning with it, and the machine keeps its
// limits either way.
TEST_F(MillPlannerTest, ArcTurningAgainstACornerTakesPartOfItsCutBack)
{
    for (const auto& [corner, radius] : {std::pair{20.0, 1.0}, std::pair{30.0, 2.0}}) {
        SCOPED_TRACE(std::to_string(corner) + " degrees into r" + std::to_string(radius));
        double speed[2] = {};
        for (int against = 0; against < 2; ++against) {
            Job job{"arc beside a corner", 1400.0 / 60.0, false, {}};
            AxisVector at;
            double heading = 0.0;
            job.moves.push_back(MillLine(at, heading, 10.0));
            heading += corner;
            job.moves.push_back(MillArc(at, heading, radius, against ? -60.0 : 60.0));
            job.moves.push_back(MillLine(at, heading, 10.0));
            PlanWithinLimits(job);
            ASSERT_GE(sink.segments.size(), 3u);
            speed[against] = sink.segments[1].vmax; // the slow piece before the corner, or the arc
        }
        EXPECT_GT(speed[1], speed[0] * 1.05);
    }
}

// An arc at its centripetal limit whose speed ramps along it: the module slows along the
// arc for a tiny arc after it, and over one filter time the ramp and the arc's turn add
// up in the velocity change that the filter turns into the axes' acceleration (at the
// arc's own limit, 1.008 times X's). The arc runs a little below its own limit
// (50 mm/s), as far as leaves every axis its acceleration.
TEST_F(MillPlannerTest, ArcWhoseSpeedRampsAlongItLeavesTheAxesTheirAcceleration)
{
    PlanWithinLimits(RampAlongArcAtItsLimit());
    ASSERT_GE(sink.segments.size(), 3u);
    EXPECT_TRUE(sink.segments[1].arc);
    EXPECT_LT(sink.segments[1].vmax, 50.0);
    EXPECT_GT(sink.segments[1].vmax, 45.0);
}

// Arcs that meet arcs at small corners in an engraving at F1400: where the corner passes
// the slower arc at its own speed, the faster arc beside it ramps to or from that speed by
// itself, as a line beside an arc does, instead of a slow piece or, where it is short,
// running whole at the corner's speed (an arc of radius 1.66 mm and 0.66 mm after one of
// 0.059 mm ran at 4 mm/s where it allows 26). The machine keeps its limits.
TEST_F(MillPlannerTest, ArcBesideASlowerArcRampsFromItsSpeed)
{
    struct Case {
        double corner; // degrees, to the left
        bool tinyFirst;
    };
    for (const Case c : {Case{3.0, true}, Case{-5.0, true}, Case{3.0, false}, Case{-5.0, false}}) {
        SCOPED_TRACE(std::to_string(c.corner) + (c.tinyFirst ? " degrees after" : " degrees before") + " r0.059");
        Job job{"arcs meeting arcs", 1400.0 / 60.0, false, {}};
        AxisVector at;
        double heading = 0.0;
        job.moves.push_back(MillLine(at, heading, 5.0));
        const auto tiny = [&] { job.moves.push_back(MillArc(at, heading, 0.059, 60.0)); };
        const auto large = [&] { job.moves.push_back(MillArc(at, heading, 1.66, -0.66 / 1.66 * RadToDeg)); };
        c.tinyFirst ? tiny() : large();
        heading += c.corner;
        c.tinyFirst ? large() : tiny();
        job.moves.push_back(MillLine(at, heading, 5.0));
        for (const double override : {100.0, 150.0}) {
            SCOPED_TRACE(std::to_string(override) + " %");
            PlanWithinLimits(job, override);
        }
        // The large arc is one segment, faster than three times the tiny one.
        size_t pieces = 0;
        for (const RecordingSink::Segment& segment : sink.segments)
            if (segment.arc && segment.radius > 1.0) {
                ++pieces;
                EXPECT_GT(segment.vmax, 3.0 * std::sqrt(400.0 * 0.059));
            }
        EXPECT_EQ(pieces, 1u);
    }
}

// Paths from generated engravings at F1400 whose filter windows reach back through a
// short arc into the corner before it and the side before that: an arc of radius 1.76 mm
// slowing along itself into one of 0.18 mm and 0.06 mm at a corner of 43 degrees, which
// goes on tangent into an arc of 0.87 mm that speeds up along itself; and a line whose
// slow piece comes into an arc of 0.38 mm and 0.27 mm at a corner of 38 degrees, with a
// line after the arc that speeds up from it. The machine keeps its limits at both
// overrides.
TEST_F(MillPlannerTest, WindowThroughAShortArcTakesTheCornerBeforeIt)
{
    struct Path {
        const char* name;
        std::vector<JobMove> moves;
    };
    const auto line = [](double x, double y) { return JobMove{JobPoint(x, y), false, {}, false, false, 0.0}; };
    const auto arc = [](double x, double y, double cx, double cy, bool clockwise) {
        return JobMove{JobPoint(x, y), true, Point3D(cx, cy, 0.0), clockwise, false, 0.0};
    };
    const std::vector<Path> paths = {
        {"ramps either side of a tiny arc",
         {line(4.390685, 2.392046), arc(6.556573, 2.001282, 5.230698, 0.850172, true),
          arc(6.616371, 2.004518, 6.576691, 2.183632, false), arc(7.286851, 2.704779, 6.427711, 2.856268, false),
          arc(7.523163, 2.866853, 7.500990, 2.645869, true), arc(7.678797, 2.823556, 7.578644, 2.764919, true),
          arc(8.823468, 2.738283, 8.272760, 3.071237, false), line(11.410382, 7.017053)}},
        {"a short arc after a slow piece",
         {line(5.858668, 3.763988), arc(5.951567, 3.783744, 5.931239, 3.651038, true), line(7.811051, 2.465397),
          arc(8.051453, 2.569528, 7.791637, 2.839785, false), line(8.327701, 3.368823),
          arc(8.583148, 3.634337, 8.692559, 3.273437, true), arc(9.646271, 4.833150, 8.139131, 5.098900, false),
          line(10.167216, 7.787573)}},
    };
    for (const Path& path : paths) PlanPathWithinLimits(path.name, path.moves);
}

// Paths in the XZ and YZ planes, where the arcs turn through Z, whose 250 mm/s² is also
// the acceleration the polyline ramps at: finishing passes over fillets of 0.5 to 2.4 mm
// whose junctions are tangent or corners of 15 to 40 degrees, an arc between two lines at
// corners of 20 and 60 degrees, a chain of arcs of 0.3 to 2.4 mm at small corners and
// arcs that reverse their curvature at tangent junctions, at F1400. Where the stream slows
// for a segment after the next, the module ramps down on the arcs and through the corners
// it holds; an arc at its own limit still ramping up from the slower corner behind it when
// it reaches the next corner, and a slowdown whose ramp reaches back through a tiny arc
// past the corner before it, hold the ramp and the turn in one window: Z keeps its
// acceleration at both overrides.
TEST_F(MillPlannerTest, ArcsThroughZKeepItsAccelerationWhereverTheStreamSlows)
{
    struct Path {
        const char* name;
        std::vector<JobMove> moves;
    };
    const auto line = [](double x, double y, double z) {
        return JobMove{JobPoint(x, y, z), false, {}, false, false, 0.0};
    };
    const auto arc = [](int plane) {
        return [plane](double x, double y, double z, double cx, double cy, double cz, bool clockwise) {
            JobMove m{JobPoint(x, y, z), true, Point3D(cx, cy, cz), clockwise, false, 0.0};
            m.plane = plane;
            return m;
        };
    };
    const auto xz = arc(1);
    const auto yz = arc(0);
    const std::vector<Path> paths = {
        {"G18 fillets",
         {xz(2.215775, 0.0, -0.979124, 0.751458, 0.0, -1.296167, false),
          xz(2.475908, 0.0, -1.644684, 0.197710, 0.0, -2.151498, false), line(2.845946, 0.0, -3.308023),
          xz(2.991880, 0.0, -3.707391, 1.714723, 0.0, -3.947732, false),
          xz(4.660695, 0.0, -3.870415, 3.904134, 0.0, -2.992011, true),
          xz(4.869390, 0.0, -3.820467, 4.938137, 0.0, -4.568674, false),
          xz(6.272535, 0.0, -2.529087, 4.725678, 0.0, -2.256335, true), line(6.738140, 0.0, 0.111435),
          xz(6.878526, 0.0, 0.220330, 7.187947, 0.0, -0.323511, false), line(7.832907, 0.0, 0.118650),
          xz(8.527131, 0.0, -0.163003, 7.688911, 0.0, -1.232666, false)}},
        {"G18 arcs between lines",
         {line(3.082000, 0.0, 0.320814), xz(5.278783, 0.0, -0.374708, 4.650552, 0.0, 1.458038, true),
          line(5.505895, 0.0, 0.785116), xz(8.103097, 0.0, 0.301895, 6.713971, 0.0, 0.056955, false),
          line(9.909549, 0.0, -2.826973), xz(10.662791, 0.0, -3.459018, 9.909549, 0.0, -3.591835, false),
          line(14.341039, 0.0, -4.797791), xz(16.390876, 0.0, -3.077774, 14.341039, 0.0, -2.716332, true),
          line(17.003467, 0.0, -2.016734), xz(18.625599, 0.0, -0.655604, 17.003467, 0.0, -0.369578, true),
          line(19.551383, 0.0, 0.947901)}},
        {"G18 fillets slowing past a tiny arc",
         {xz(2.162856, 0.0, -0.592701, 0.835035, 0.0, -1.195476, false),
          xz(2.554791, 0.0, -0.819880, 2.881990, 0.0, 0.196292, true),
          xz(4.452158, 0.0, -0.359848, 3.127811, 0.0, 0.959532, true),
          xz(6.179825, 0.0, -1.212163, 5.003422, 0.0, -1.419594, false),
          xz(7.206646, 0.0, -1.827235, 7.388458, 0.0, -0.359073, true),
          line(7.947984, 0.0, -1.650038),
          xz(8.103224, 0.0, -1.736063, 7.754513, 0.0, -2.182256, false),
          xz(9.892686, 0.0, -1.882565, 9.040878, 0.0, -1.285026, true),
          line(11.563216, 0.0, 0.498734)}},
        {"G18 arc at its limit between corners",
         {line(2.080825, 0.0, 0.370508), xz(3.971584, 0.0, 0.172808, 3.128801, 0.0, 1.252865, true),
          line(5.412652, 0.0, 2.475902), xz(6.581692, 0.0, 2.973464, 5.465840, 0.0, 3.973066, true),
          line(7.549644, 0.0, 5.386845), xz(9.418992, 0.0, 5.821815, 8.794382, 0.0, 4.271785, false)}},
        {"G19 chain",
         {yz(0.0, 1.924738, 1.040416, 0.0, 0.550154, 1.282793, false),
          yz(0.0, 2.325250, 1.340282, 0.0, 2.319008, 0.931217, true),
          yz(0.0, 2.885299, 1.551460, 0.0, 2.306906, 2.237151, false),
          yz(0.0, 3.592074, 1.334230, 0.0, 3.183141, 1.262124, true),
          yz(0.0, 3.873698, 1.010288, 0.0, 4.141293, 1.527313, false),
          yz(0.0, 4.605675, 0.113077, 0.0, 3.437293, -0.092940, true),
          yz(0.0, 7.430080, 0.266034, 0.0, 5.995379, 0.605005, false),
          yz(0.0, 7.827313, 1.124483, 0.0, 9.757528, -0.289824, true),
          yz(0.0, 8.352478, 1.577907, 0.0, 9.588128, -0.384088, true),
          yz(0.0, 8.781844, 1.429660, 0.0, 8.491653, 1.285089, true),
          yz(0.0, 9.002013, 0.838993, 0.0, 7.289510, 0.537033, true)}},
        {"G18 reversals of curvature",
         {xz(0.233232, 0.0, -0.100113, 0.421543, 0.0, 0.660324, true),
          xz(1.753119, 0.0, -1.330374, -0.321229, 0.0, -2.339084, false),
          xz(1.919540, 0.0, -1.527397, 2.224126, 0.0, -1.101323, true),
          xz(2.370510, 0.0, -2.105422, 1.550513, 0.0, -2.280243, false),
          xz(2.771950, 0.0, -2.768521, 3.525635, 0.0, -1.859175, true),
          xz(4.888449, 0.0, -2.841833, 3.887163, 0.0, -1.160653, true),
          xz(7.119001, 0.0, -3.036655, 5.832218, 0.0, -4.902848, false),
          xz(8.395028, 0.0, -2.887987, 7.672199, 0.0, -2.234346, true),
          xz(8.800096, 0.0, -2.254106, 6.712475, 0.0, -1.366422, true),
          xz(9.250044, 0.0, -1.689566, 10.337016, 0.0, -3.017480, false),
          xz(9.445830, 0.0, -1.409501, 8.851082, 0.0, -1.202195, true)}},
    };
    for (const Path& path : paths) PlanPathWithinLimits(path.name, path.moves);
}

// What the rule leaves alone: where X and Y leave an arc more of their 400 mm/s² beside the
// ramp's 250 than the ramp takes (the XY plane), the polyline ramps at Z's 250 and the arc
// runs at its own limit, sqrt(400 r). In the XZ and YZ planes the ramp and the turn share
// Z's 250: the polyline ramps at half of it and the arc turns at no more than 0.87 of it;
// a line at the start of the run began the polyline at 250, so the machine stops once
// before the first such arc. A quarter arc of 2 mm between two lines at F3000, which is
// above the arc's limit in every plane.
TEST_F(MillPlannerTest, OnlyArcsWhoseAxesTheRampFillsShareThem)
{
    struct Case {
        const char* name;
        int plane;
        int along; // the lines' axis
        int turnsTo;
        bool clockwise; // in the plane's own sense, turning from `along` to `turnsTo`
        double ramp;
        double turn; // the arc's centripetal acceleration
        int stops;   // commanded before the arc
    };
    const double radius = 2.0;
    for (const Case c : {Case{"G17", 2, AxisX, AxisY, false, 250.0, 400.0, 0},
                         Case{"G18", 1, AxisX, AxisZ, true, 125.0, 250.0 * std::sqrt(0.75), 1},
                         Case{"G19", 0, AxisY, AxisZ, false, 125.0, 250.0 * std::sqrt(0.75), 1}}) {
        SCOPED_TRACE(c.name);
        Job job{c.name, 3000.0 / 60.0, false, {}};
        AxisVector end;
        end[c.along] = 5.0;
        job.moves.push_back({end, false, {}, false, false, 0.0});
        AxisVector centre = end;
        centre[c.turnsTo] = radius;
        end[c.along] += radius;
        end[c.turnsTo] = radius;
        JobMove arc{end, true, Point3D::FromAxes(centre), c.clockwise, false, 0.0};
        arc.plane = c.plane;
        job.moves.push_back(arc);
        end[c.turnsTo] += 5.0;
        job.moves.push_back({end, false, {}, false, false, 0.0});
        PlanWithinLimits(job, 150.0);
        double fastest = 0.0;
        for (const RecordingSink::Segment& segment : sink.segments)
            if (segment.arc) {
                fastest = std::max(fastest, segment.vmax);
                EXPECT_DOUBLE_EQ(segment.acceleration, c.ramp);
                EXPECT_EQ(segment.stopsBefore, c.stops);
            }
        EXPECT_NEAR(fastest, std::sqrt(c.turn * radius), 1e-6);
    }
}

// A chain of tight arcs (radius 0.1 to 0.2 mm) at F1400, each turning at its own limit far
// below the feed: the module never runs a segment faster than it was sent, whatever the
// override, so the chain is sent at the arcs' own speed and runs it at 100 % as at 150 %
// (it ran at two thirds of it at 100 %, planned for 150 %'s headroom).
TEST_F(MillPlannerTest, TightArcsRunTheirOwnSpeedAtEveryOverride)
{
    double heading = 0.0;
    const Job job = TightArcs(heading);
    double seconds[2] = {};
    for (const int k : {0, 1}) {
        SCOPED_TRACE(k ? "150 %" : "100 %");
        seconds[k] = PlanWithinLimits(job, k ? 150.0 : 100.0).Seconds();
    }
    EXPECT_LE(seconds[0], 1.02 * seconds[1]) << "at 100 % " << seconds[0] << " s, at 150 % " << seconds[1] << " s";
}

// A line at the feed after the tight arcs could run faster than its feed: it takes the
// polyline's headroom back as far as the operator's override leaves room above 100 %.
// The override acts at once on everything the module holds (2 s of arcs sent at their
// own speed), so none of them may run slower for the line: at 100 % the line runs its
// feed and the arcs keep their speed (they ran at two thirds of it), at 120 % and 150 %
// the line runs 1.2 and 1.5 times its feed. The machine keeps its limits.
TEST_F(MillPlannerTest, ALineAfterTightArcsSlowsNoneOfThemAtAnyOverride)
{
    double heading = 0.0;
    const Job job = TightArcs(heading);
    const AxisVector at = job.moves.back().end;
    const double length = 20.0;
    for (const double override : {100.0, 120.0, 150.0}) {
        SCOPED_TRACE(std::to_string(override) + " %");
        const double chain = PlanWithinLimits(job, override).Seconds();
        Job withLine = job;
        AxisVector end = at;
        withLine.moves.push_back(MillLine(end, heading, length));
        const ModuleModel module = PlanWithinLimits(withLine, override);
        const double speed = job.feed * override / 100.0;
        EXPECT_NEAR(module.FastestSpeed(), speed, 0.01 * speed) << "the line's speed";
        // The line at its speed, with a ramp up from the arcs and down to its end.
        const double seconds = module.Seconds();
        const double ramps = speed / GetMinXYZWorkAccel();
        EXPECT_LE(seconds, chain + length / speed + ramps)
            << "the chain alone " << chain << " s, with the line " << seconds << " s";
    }
}

// The operator raises the override from 100 % to 150 % after a line at 100 % has followed
// the tight arcs (it left the factor where it was): the line sent after the raise takes
// the headroom back and runs 1.5 times its feed; nothing before it is slowed.
TEST_F(MillPlannerTest, AnOverrideRaisedAfterTightArcsReachesTheNextLine)
{
    double heading = 0.0;
    const Job job = TightArcs(heading);
    const double chain = PlanWithinLimits(job, 100.0).Seconds();

    Job withLines = job;
    AxisVector at = job.moves.back().end;
    const double first = 2.0, second = 20.0;
    withLines.moves.push_back(MillLine(at, heading, first));
    withLines.moves.push_back(MillLine(at, heading, second));
    StartAt(100.0);
    stage->StartProgram("raised");
    for (size_t k = 0; k < withLines.moves.size(); ++k) {
        if (k + 1 == withLines.moves.size()) {
            State().feedOvr = 150.0; // as the machine's thread takes the operator's raise
            Velocity().ChangeFeedOvr(150.0);
        }
        AddJobMove(*stage, withLines, withLines.moves[k]);
    }
    stage->EndProgram();
    const ModuleModel module = ExpectWithinLimits(withLines);
    const double speed = 1.5 * job.feed;
    EXPECT_NEAR(module.FastestSpeed(), speed, 0.01 * speed) << "the second line's speed";
    const double seconds = module.Seconds();
    EXPECT_LE(seconds, chain + first / job.feed + second / speed + speed / GetMinXYZWorkAccel())
        << "the chain alone " << chain << " s, with the lines " << seconds << " s";
}
