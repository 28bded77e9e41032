#include "InterpreterFixture.h"
#include "interpreter/InterpreterErrors.h"
#include "machine/PathGeometry.h"

#include <array>
#include <cmath>

namespace {

using Op = RecordingFrontEnd::Op;

class ArcTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        TheGeneralConfig.CenterTolerance = 0.01;
    }

    std::vector<RecordingFrontEnd::Call> Arcs() const { return frontEnd_->CallsOf(Op::AddArc); }

    // Runs the lines after "G17 G21 G90": the arcs they cut.
    std::vector<RecordingFrontEnd::Call> RunArcs(const std::string& lines)
    {
        const RunResult result = Run("%\nG17 G21 G90\n" + lines);
        EXPECT_EQ(result.code, 0) << result.message;
        return Arcs();
    }

    // Runs the lines after "G17 G21 G90" and "G0 X0 Y0 Z0 F300": true with the one arc
    // they cut, in the plane normal to `normal`.
    bool RunOneArc(const std::string& program, int normal, RecordingFrontEnd::Call& arc)
    {
        const RunResult result = Run("%\nG17 G21 G90\nG0 X0 Y0 Z0 F300\n" + program + "\n");
        EXPECT_EQ(result.code, 0) << result.message;
        const auto arcs = Arcs();
        EXPECT_EQ(arcs.size(), 1u);
        if (result.code != 0 || arcs.size() != 1) return false;
        arc = arcs[0];
        EXPECT_EQ(arc.number, normal);
        return arc.number == normal;
    }
};

struct ArcCase {
    const char* name;
    const char* program; // runs after "G0 X0 Y0 Z0 F600"
    int32_t code;
    int normal;
    bool clockwise;
    Point3D centre;
    Point3D target;
};

void PrintTo(const ArcCase& c, std::ostream* os)
{
    *os << c.name;
}

const ArcCase arcCases[] = {
    // Centres per plane: I, J, K are relative to the start; the plane's own two words
    // decide the plane.
    {"XYcw", "G2 X10 Y0 I5 J0", 0, 2, true, {5, 0, 0}, {10, 0, 0}},
    {"XYccwNegative", "G3 X-10 Y0 I-5 J0", 0, 2, false, {-5, 0, 0}, {-10, 0, 0}},
    {"ZXByIK", "G17 G2 X10 Z0 I5 K0", 0, 1, true, {5, 0, 0}, {10, 0, 0}},
    {"YZByJK", "G3 Y-10 Z0 J-5 K0", 0, 0, false, {0, -5, 0}, {0, -10, 0}},
    // One word takes the other from its letter variable (0 here).
    {"G18IOnly", "G18 G2 X10 I5", 0, 1, true, {5, 0, 0}, {10, 0, 0}},
    {"G18KOnly", "G18 G3 Z10 K5", 0, 1, false, {0, 0, 5}, {0, 0, 10}},
    {"G19JOnly", "G19 G2 Y10 J5", 0, 0, true, {0, 5, 0}, {0, 10, 0}},
    {"G19KOnly", "G19 G2 Z-8 K-4", 0, 0, true, {0, 0, -4}, {0, 0, -8}},
    {"G17JOnly", "G2 X10 Y10 J10", 0, 2, true, {0, 10, 0}, {10, 10, 0}},
    // The word across the plane, alone or with the plane's two (a post that writes K0 on
    // every arc), is refused by its name.
    {"G19IOnly", "G19 G2 Y10 I5", InterpreterError::CentreWordNotInYZ, 0, false, {}, {}},
    {"G18JOnly", "G18 G2 X10 J5", InterpreterError::CentreWordNotInZX, 0, false, {}, {}},
    {"G17KOnly", "G2 X10 K5", InterpreterError::CentreWordNotInXY, 0, false, {}, {}},
    {"IJK", "G2 X10 Y0 I5 J0 K0.000", InterpreterError::CentreWordNotInXY, 0, false, {}, {}},
    {"IJKG18", "G18 G2 X10 Z0 I5 J0 K0", InterpreterError::CentreWordNotInZX, 0, false, {}, {}},
    {"IJKG19", "G19 G2 Y10 Z0 I0 J5 K0", InterpreterError::CentreWordNotInYZ, 0, false, {}, {}},
    {"NoCentre", "G2 X10", InterpreterError::UndefinedArc, 0, false, {}, {}},
    // A full circle and a helix: the centre stays at the start's height.
    {"FullCircle", "G2 X0 Y0 I5 J0", 0, 2, true, {5, 0, 0}, {0, 0, 0}},
    {"Helix", "G3 X10 Y0 Z-3 I5 J0", 0, 2, false, {5, 0, 0}, {10, 0, -3}},
    // R: the sign chooses the short or the long way; clockwise with a positive R the
    // centre lies right of the chord.
    {"RHalf", "G2 X10 Y0 R5", 0, 2, true, {5, 0, 0}, {10, 0, 0}},
    {"RShortCw", "G2 X10 Y0 R-13", 0, 2, true, {5, 12, 0}, {10, 0, 0}},
    {"RLongCw", "G2 X10 Y0 R13", 0, 2, true, {5, -12, 0}, {10, 0, 0}},
    {"RCcw", "G3 X10 Y0 R13", 0, 2, false, {5, 12, 0}, {10, 0, 0}},
    {"RG18", "G18 G2 X10 R13", 0, 1, true, {5, 0, 12}, {10, 0, 0}},
    {"RG19", "G19 G3 Y10 Z0 R13", 0, 0, false, {0, 5, 12}, {0, 10, 0}},
    {"RUnreachable", "G2 X10 Y0 R4.9", -1063, 0, false, {}, {}},
    {"RZero", "G2 X10 Y0 R0", -1063, 0, false, {}, {}},
    {"RFullCircle", "G2 X0 Y0 R5", -1063, 0, false, {}, {}},
    // Start and end at different distances from the centre.
    {"RadiusDiffers", "G2 X10 Y0 I3 J0", -1022, 0, false, {}, {}},
    {"CentreFarAway", "#1=1000000000000000000000000000000\nG2 X10 Y0 I=#1*#1*#1*#1*#1*#1*#1*#1*#1*#1 J0", -1022, 0, false, {}, {}},
    // No radius at all: the centre on the start. The refusal says so; I and J were given.
    {"ZeroRadius", "G2 X0 Y0 I0 J0", InterpreterError::ArcWithoutRadius, 0, false, {}, {}},
    // An end beside the start along the radius, at the start's angle: a whole turn about
    // the centre the words give, its end moved onto the circle (as rs274 turns it).
    {"EndBesideStart", "G3 X0.0002 Y0 I-5 J0", 0, 2, false, {-5, 0, 0}, {0, 0, 0}},
    // A full circle whose end is written with more decimals than its start.
    {"FullCircleMoreDecimals", "G0 X10.1 Y4\nG3 X10.10 Y4 I-0.35 J0", 0, 2, false, {9.75, 4, 0}, {10.1, 4, 0}},
    {"FullCircleMoreDecimalsCw", "G0 X-0.3 Y2.675\nG2 X-0.300 Y2.6750 I0.35 J0", 0, 2, true, {0.05, 2.675, 0},
     {-0.3, 2.675, 0}},
    // Rotary and auxiliary axes do not take part in arcs; a feed is needed.
    {"MovesA", "G2 X10 I5 A5", -1038, 0, false, {}, {}},
    {"MovesW", "G2 X10 I5 W1", -1039, 0, false, {}, {}},
    // No turn count: a helix of three turns is not cut as one three times as steep.
    {"HelixTurns", "G0 X10 Y0\nG2 X10 Y0 Z-3 I-10 J0 P3", InterpreterError::ArcTurnCount, 0, false, {}, {}},
    {"HelixTurnsG18", "G0 X10 Z0\nG18 G3 X10 Y-3 Z0 I-10 K0 P3", InterpreterError::ArcTurnCount, 0, false, {}, {}},
    {"NoFeed", "F0.001 G2 X10 I5", -1008, 0, false, {}, {}},
    // Units and distance mode apply to the axis words, the centre words and R.
    {"Incremental", "G0 X10 Y10\nG91 G2 X10 Y0 I5 J0", 0, 2, true, {15, 10, 0}, {20, 10, 0}},
    {"Inch", "G20 G2 X1 Y0 I0.5 J0", 0, 2, true, {12.7, 0, 0}, {25.4, 0, 0}},
    {"InchR", "G20 G3 X1 Y0 R0.5", 0, 2, false, {12.7, 0, 0}, {25.4, 0, 0}},
    {"InchInfiniteCentre",
     "#1=1000000000000000000000000000000\nG20 G2 X1 I=#1*#1*#1*#1*#1*#1*#1*#1*#1*#1*100000000",
     -1008, 0, false, {}, {}},
};

class ArcTable : public ArcTest, public testing::WithParamInterface<ArcCase> {};

TEST_P(ArcTable, CentreAndPlane)
{
    const ArcCase& c = GetParam();
    const RunResult result = Run(std::string("%\nG0 X0 Y0 Z0 F600\n") + c.program + "\n");
    ASSERT_EQ(result.code, c.code) << result.message;
    const auto arcs = Arcs();
    if (c.code != 0) {
        // A refused arc outputs nothing, certainly no NaN.
        EXPECT_TRUE(arcs.empty());
        for (const auto& move : Moves())
            for (int axis = 0; axis < NumAxes; ++axis) EXPECT_TRUE(std::isfinite(move.target[axis]));
        return;
    }
    ASSERT_EQ(arcs.size(), 1u);
    const auto& arc = arcs[0];
    EXPECT_EQ(arc.number, c.normal);
    EXPECT_EQ(arc.flag, c.clockwise);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(arc.point[i], c.centre[i], 1e-9) << "centre " << i;
        EXPECT_NEAR(arc.target[i], c.target[i], 1e-9) << "target " << i;
    }
    EXPECT_NEAR(arc.value, 10.0, 1e-12); // F600 per minute
}

INSTANTIATE_TEST_SUITE_P(Arcs, ArcTable, testing::ValuesIn(arcCases),
                         [](const testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

// Arcs close to a full turn (their end a rounding behind their start, or beside it along
// the radius): each is cut about the centre its words give (moved no further than its
// radii differ), with the radius of its start all the way round (its end moves onto that
// circle).
TEST_F(ArcTest, NearlyFullCirclesKeepTheirCentre)
{
    const struct {
        const char* name;
        const char* program; // after "G0 X0 Y0 Z0 F600" in mm and G90; the last line is the arc
        Point3D start;
        Point3D centre; // as programmed
        int normal;
        double sweep;
    } cases[] = {
        {"G17", "G0 X10 Y0\nG2 X10.001 Y0.001 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 360},
        {"Counter-clockwise", "G0 X10 Y0\nG3 X10.001 Y-0.001 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 360},
        {"AlongTheRadius", "G0 X10 Y0\nG2 X10.001 Y0 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 360},
        {"G18", "G0 X10 Z0\nG18 G3 X10.001 Z0.001 I-10 K0", {10, 0, 0}, {0, 0, 0}, 1, 360},
        {"G19", "G0 Y10 Z0\nG19 G2 Y10.001 Z0.001 J-10 K0", {0, 10, 0}, {0, 0, 0}, 0, 360},
        {"G91", "G0 X10 Y0\nG91 G2 X0.001 Y0.001 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 360},
        {"Helix", "G0 X10 Y0\nG2 X10.001 Y0.001 Z-1 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 360},
        {"Inch", "G20 G0 X0.5 Y0\nG2 X0.5001 Y0.0001 I-0.5 J0", {12.7, 0, 0}, {0, 0, 0}, 2, 360},
        // A post writing lines with 3 decimals and arcs with 4.
        {"PostDecimals", "G0 X58.660 Y55.000\nG3 X58.6603 Y55.0000 I-8.6603 J-5.0000", {58.66, 55, 0},
         {49.9997, 50, 0}, 2, 360},
        // r 10, the end 0.001 off the radius.
        {"Turn355", "G0 X10 Y0\nG3 X9.962943 Y-0.871645 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 355},
        {"Turn359", "G0 X10 Y0\nG3 X9.999477 Y-0.174542 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 359},
        {"Turn359.9", "G0 X10 Y0\nG3 X10.000985 Y-0.017455 I-10 J0", {10, 0, 0}, {0, 0, 0}, 2, 359.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(std::string("%\nG17 G21 G90\nG0 X0 Y0 Z0 F600\n") + c.program + "\n").code, 0);
        const auto arcs = Arcs();
        ASSERT_EQ(arcs.size(), 1u);
        const auto& arc = arcs[0];
        ASSERT_EQ(arc.number, c.normal);
        const int p = (c.normal + 1) % 3;
        const int q = (c.normal + 2) % 3;
        // Their radii differ by 0.0015 at most: the centre moves no further.
        EXPECT_LE(std::hypot(arc.point[p] - c.centre[p], arc.point[q] - c.centre[q]), 0.0015);
        const double radius = std::hypot(c.start[p] - c.centre[p], c.start[q] - c.centre[q]);
        const ArcTangents cut = GetArcTangents(c.start[p], c.start[q], arc.point[p], arc.point[q], arc.target[p],
                                               arc.target[q], arc.flag);
        // One circle: start and end at the same distance from the centre.
        EXPECT_NEAR(std::hypot(c.start[p] - arc.point[p], c.start[q] - arc.point[q]), radius, 1e-9);
        EXPECT_NEAR(cut.radius, std::hypot(c.start[p] - arc.point[p], c.start[q] - arc.point[q]), 1e-9);
        EXPECT_NEAR(cut.sweep, c.sweep, 0.02);
    }
}

// A short arc (a short chord, a small sweep: what arc-fitting CAM systems, engravings and
// the drawing import write) is cut as the arc its points give, in every plane and form,
// whatever the circle centre tolerance: only an end read as the start makes a whole
// circle. An end one unit of the last decimal ahead of the start is a fillet one unit
// long, a unit behind it an arc all but whole, as rs274 cuts them.
TEST_F(ArcTest, ShortArcsAreCutAsWritten)
{
    const struct {
        const char* name;
        const char* program; // after "G17 G21 G90" and "G0 X0 Y0 Z0 F300"; the last line is the arc
        Point3D start;       // mm
        Point3D end;         // mm, as written
        int normal;
        double sweep; // degrees
    } cases[] = {
        // 0.3 degrees of r 3, chord 0.0157.
        {"G17", "G0 X50 Y53\nG2 X50.0157 Y53 I0 J-3", {50, 53, 0}, {50.0157, 53, 0}, 2, 0.2998},
        {"G18", "G0 X3 Z50\nG18 G2 X3 Z50.0157 I-3 K0", {3, 0, 50}, {3, 0, 50.0157}, 1, 0.2998},
        {"G19", "G0 Y50 Z3\nG19 G2 Y50.0157 Z3 J0 K-3", {0, 50, 3}, {0, 50.0157, 3}, 0, 0.2998},
        {"G91", "G0 X50 Y53\nG91 G2 X0.0157 Y0 I0 J-3", {50, 53, 0}, {50.0157, 53, 0}, 2, 0.2998},
        {"R", "G0 X50 Y53\nG2 X50.0157 Y53 R3", {50, 53, 0}, {50.0157, 53, 0}, 2, 0.2998},
        {"Helix", "G0 X50 Y53\nG2 X50.0157 Y53 Z-1 I0 J-3", {50, 53, 0}, {50.0157, 53, -1}, 2, 0.2998},
        // 0.34 degrees of r 0.1 in, chord 0.0006 in.
        {"Inch", "G20 G0 X2 Y2\nG2 X2.0006 Y2 I0 J-0.1", {50.8, 50.8, 0}, {50.81524, 50.8, 0}, 2, 0.3438},
        // 0.7 degrees of r 1 and of r 0.5: the sweep stays whatever the radius.
        {"R1", "G0 X10 Y0\nG3 X9.99993 Y0.01222 I-1 J0", {10, 0, 0}, {9.99993, 0.01222, 0}, 2, 0.7002},
        {"R0.5", "G0 X10 Y0\nG3 X9.99996 Y0.00611 I-0.5 J0", {10, 0, 0}, {9.99996, 0.00611, 0}, 2, 0.7002},
        // The end a thousandth off the start, written with four decimals: 0.0057 degrees
        // of r 10, not a circle.
        {"TenUnits", "G0 X10 Y0\nG3 X10.0000 Y0.0010 I-10.0000 J0.0000", {10, 0, 0}, {10, 0.001, 0}, 2, 0.0057},
        // A post that drops trailing zeros writes the end with fewer decimals than the
        // centre.
        {"TrailingZerosDropped", "G0 X20 Y0.0004\nG3 X20 Y0.001 I-7.8691 J-0.0004", {20, 0.0004, 0}, {20, 0.001, 0}, 2,
         0.0044},
        // The drawing import's small bulge: 0.037 degrees of r 7.9.
        {"Bulge", "G0 X20 Y0\nG3 X20.0051 Y0.0000 I0.0025 J7.8690", {20, 0, 0}, {20.0051, 0, 0}, 2, 0.0371},
        // Near-full arcs end behind their start: the sweep their points give.
        {"Turn359.99", "G0 X10 Y0\nG3 X10.0000 Y-0.0017 I-10.0000 J0.0000", {10, 0, 0}, {10, -0.0017, 0}, 2, 359.9903},
        // Arcs one unit long: real fillets of arc-fitting CAM (0.0001 of r 0.5), an earlier
        // import's arc (0.0001 of r 5.2), a unit ahead and behind with 3 and 4 decimals,
        // in every plane and in inch.
        // (Its radii differ by 0.00002: its centre moves onto the chord's bisector.)
        {"CamFillet", "G1 X24.3929 Y104.2273\nG3 X24.3928 I0.1128 J-0.4871", {24.3929, 104.2273, 0},
         {24.3928, 104.2273, 0}, 2, 0.011763},
        {"ImportedArc", "G1 X9.8757 Y14.5061\nG2 X9.8757 Y14.5062 I4.3032 J-2.9406", {9.8757, 14.5061, 0},
         {9.8757, 14.5062, 0}, 2, 0.000908},
        {"UnitAhead", "G0 X10 Y0\nG3 X10.000 Y0.001 I-10.000 J0.000", {10, 0, 0}, {10, 0.001, 0}, 2, 0.00573},
        {"UnitBehind", "G0 X10 Y0\nG2 X10.000 Y0.001 I-10.000 J0.000", {10, 0, 0}, {10, 0.001, 0}, 2, 359.99427},
        {"UnitAheadFourDecimals", "G0 X10 Y0\nG3 X10.0000 Y0.0001 I-10.0000 J0.0000", {10, 0, 0}, {10, 0.0001, 0}, 2,
         0.000573},
        {"UnitBehindFourDecimals", "G0 X10 Y0\nG2 X10.0000 Y0.0001 I-10.0000 J0.0000", {10, 0, 0}, {10, 0.0001, 0},
         2, 359.999427},
        {"UnitG18", "G0 X10 Z0\nG18 G2 X10.000 Z0.001 I-10.000 K0.000", {10, 0, 0}, {10, 0, 0.001}, 1, 0.00573},
        {"UnitG19", "G0 Y10 Z0\nG19 G3 Y10.000 Z0.001 J-10.000 K0.000", {0, 10, 0}, {0, 10, 0.001}, 0, 0.00573},
        {"UnitInch", "G20 G0 X0.5 Y0\nG3 X0.5000 Y0.0001 I-0.5000 J0.0000", {12.7, 0, 0}, {12.7, 0.00254, 0}, 2,
         0.011459},
        // G91: the increment of one unit is written, not rounded.
        {"UnitG91", "G0 X10 Y0\nG91 G3 X0 Y0.001 I-2 J0", {10, 0, 0}, {10, 0.001, 0}, 2, 0.028648},
        // Trailing zeros dropped: the line writes one decimal, the start four.
        {"UnitTrailingZeros", "G1 X30.0040 Y40.0970\nG3 X30 Y40.1 I-0.3 J-0.4", {30.004, 40.097, 0}, {30, 40.1, 0}, 2,
         0.572939},
        // A post of one decimal: a contour step of 0.1 on r 5.
        {"UnitOneDecimal", "G0 X5 Y0\nG3 X5.0 Y0.1 I-5 J0", {5, 0, 0}, {5, 0.1, 0}, 2, 1.145763},
    };
    // The tolerance of the shipped sets, and one raised for a coarse post.
    for (const double tolerance : {0.02, 0.1}) {
        TheGeneralConfig.CenterTolerance = tolerance;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at a tolerance of " + std::to_string(tolerance));
            RecordingFrontEnd::Call arc;
            ASSERT_TRUE(RunOneArc(c.program, c.normal, arc));
            const int p = (c.normal + 1) % 3;
            const int q = (c.normal + 2) % 3;
            // The end stays where it was written (moved onto the circle by no more than
            // the radii differ), and the arc turns through the sweep of its points.
            for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(arc.target[axis], c.end[axis], 1e-5) << axis;
            const ArcTangents cut = GetArcTangents(c.start[p], c.start[q], arc.point[p], arc.point[q],
                                                   arc.target[p], arc.target[q], arc.flag);
            EXPECT_NEAR(cut.sweep, c.sweep, 0.0005);
        }
    }
}

// What a post writes as a full circle stays one: its end written as its start (with other
// digits or none), in every plane, in G91 (increments of zero, or none), in inch and as a
// helix, also from a start the program computed or read in another work offset, where the
// two agree within a float's noise or less than half a unit of the program's decimals.
TEST_F(ArcTest, FullCirclesWrittenAsTheirStartStayWhole)
{
    TheGeneralConfig.CenterTolerance = 0.02;
    AxisVector g54;
    g54[0] = 0.1;
    g54[1] = 0.2;
    AxisVector g55;
    g55[0] = 100.3;
    g55[1] = 50.7;
    TheMachineConfig.WorkOffsets[0] = g54;
    TheMachineConfig.WorkOffsets[1] = g55;
    const struct {
        const char* name;
        const char* program; // after "G17 G21 G90" and "G0 X0 Y0 Z0 F300"; the last line is the circle
        Point3D centre;      // program coordinates of the circle's offset
        int normal;
    } cases[] = {
        {"G17", "G0 X10 Y0\nG3 X10.000 Y0.000 I-10.000 J0.000", {0, 0, 0}, 2},
        {"G17Cw", "G0 X10.25 Y-3\nG2 X10.250 Y-3.0000 I-10 J3", {0.25, 0, 0}, 2},
        {"NoAxisWords", "G0 X10 Y0\nG2 I-10 J0", {0, 0, 0}, 2},
        {"G18", "G0 X10 Z0\nG18 G2 X10.000 Z0.000 I-10.000 K0.000", {0, 0, 0}, 1},
        {"G19", "G0 Y10 Z0\nG19 G3 Y10.0000 Z0 J-10 K0", {0, 0, 0}, 0},
        {"G91", "G0 X10 Y0\nG91 G3 X0.000 Y0.000 I-10.000 J0.000", {0, 0, 0}, 2},
        {"G91NoAxisWords", "G0 X10 Y0\nG91 G3 I-10 J0", {0, 0, 0}, 2},
        {"Inch", "G20 G0 X0.5 Y0\nG3 X0.5000 Y0 I-0.5000 J0.0000", {0, 0, 0}, 2},
        {"Helix", "G0 X10 Y0\nG2 X10 Y0 Z-1.5 I-10 J0", {0, 0, 0}, 2},
        // Sums of increments, a start computed by a formula (no digits written), a start
        // read back in another work offset.
        {"AfterIncrements", "G91 G0 X0.1\nX0.1\nX0.1\nG90 G3 X0.3 Y0 I-1 J0", {-0.7, 0, 0}, 2},
        {"FromAFormula", "G0 X=0.1+0.2 Y=0\nG3 X=0.3 Y=0 I=-1 J=0", {-0.7, 0, 0}, 2},
        {"InAnotherOffset", "G54 G0 X10.3 Y0.7\nG55\nG2 X-89.9 Y-49.8 I-1.5 J0", {-91.4, -49.8, 0}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFrontEnd::Call arc;
        ASSERT_TRUE(RunOneArc(c.program, c.normal, arc));
        const int p = (c.normal + 1) % 3;
        const int q = (c.normal + 2) % 3;
        // One whole turn about the centre the words give, from the start (program
        // coordinates of the arc's work offset) and back to it.
        const auto calls = frontEnd_->CallsOf(Op::SetMotionStart);
        ASSERT_FALSE(calls.empty());
        const Point3D start = calls.back().point;
        EXPECT_NEAR(arc.target[p], start[p], 1e-12);
        EXPECT_NEAR(arc.target[q], start[q], 1e-12);
        EXPECT_NEAR(arc.point[p], c.centre[p], 1e-9);
        EXPECT_NEAR(arc.point[q], c.centre[q], 1e-9);
        const ArcTangents cut =
            GetArcTangents(start[p], start[q], arc.point[p], arc.point[q], arc.target[p], arc.target[q], arc.flag);
        EXPECT_GT(cut.sweep, 360.0 - 1e-9);
    }
}

// A whole circle after an arc whose end moved onto its circle (its radii differed by a
// unit of the decimals): written where that arc's words put the end, it stays whole, about
// the centre its words give from where the arc ended.
TEST_F(ArcTest, FullCircleAfterAnArcWhoseEndMovedStaysWhole)
{
    const auto arcs =
        RunArcs("G0 X10 Y0 Z0 F600\nG3 X10.001 Y-0.010 I-10.000 J0.000\nG2 X10.001 Y-0.010 I0.000 J-5.000\n");
    ASSERT_EQ(arcs.size(), 2u);
    // The first arc all but whole, its end moved onto the circle through its start.
    const double movedX = arcs[0].target[0];
    const double movedY = arcs[0].target[1];
    EXPECT_NEAR(std::hypot(movedX, movedY), 10.0, 1e-9);
    EXPECT_GT(std::hypot(movedX - 10.001, movedY + 0.010), 0.0005);
    // The circle goes all around from there.
    EXPECT_NEAR(arcs[1].target[0], movedX, 1e-12);
    EXPECT_NEAR(arcs[1].target[1], movedY, 1e-12);
    EXPECT_NEAR(arcs[1].point.x, movedX, 1e-9);
    EXPECT_NEAR(arcs[1].point.y, movedY - 5.0, 1e-9);
    const ArcTangents cut = GetArcTangents(movedX, movedY, arcs[1].point.x, arcs[1].point.y, arcs[1].target[0],
                                           arcs[1].target[1], arcs[1].flag);
    EXPECT_GT(cut.sweep, 360.0 - 1e-9);
}

TEST_F(ArcTest, FullCircleCutBackToItsStartGoesOnFromThere)
{
    // The end lies less than half a unit of the program's decimals ahead of a start the
    // program computed: the circle ends where it began, and the next circle starts there,
    // about its own centre.
    const auto arcs =
        RunArcs("G0 X10 Y=0.0004 Z0 F600\nG2 X10.000 Y0.000 I-10.000 J0.000\nG2 X10.000 Y0.000 I-10.000 J0.000\n");
    ASSERT_EQ(arcs.size(), 2u);
    for (const auto& arc : arcs) {
        EXPECT_EQ(arc.target[0], 10.0);
        EXPECT_EQ(arc.target[1], 0.0004);
        EXPECT_NEAR(arc.point.x, 0.0, 1e-12);
        EXPECT_NEAR(arc.point.y, 0.0004, 1e-12);
    }
}

TEST_F(ArcTest, CentreLetterCarriesOverFromAnEarlierLine)
{
    // J2 of the first arc is still J's value in the second.
    ASSERT_EQ(Run("%\nG0 X0 Y0 F600\nG2 X0 Y4 I0 J2\nG2 X10 Y4 I5\n").code, 0);
    const auto arcs = Arcs();
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_NEAR(arcs[1].point.x, 5.0, 1e-12);
    EXPECT_NEAR(arcs[1].point.y, 6.0, 1e-12);
}

TEST_F(ArcTest, RoundingIsNoRadiusError)
{
    // Without a configured tolerance, differences below half a step still pass: a centre
    // computed from R, inch values converted, a program's rounded decimals.
    TheGeneralConfig.CenterTolerance = 0.0;
    EXPECT_EQ(Run("%\nG0 X50 Y10 F600\nG3 X40 Y20 R7.5\n").code, 0);
    EXPECT_EQ(Run("%\nG20 G0 X2 Y1 F600\nG3 X3 Y2 I0 J1\n").code, 0);
    EXPECT_EQ(Run("%\nG21 G0 X0 Y0 F600\nG3 X1.4645 Y3.5355 I5 J0\n").code, 0);
    // Beyond it the radii differ.
    EXPECT_EQ(Run("%\nG0 X0 Y0 F600\nG3 X1.464 Y3.536 I5 J0\n").code, InterpreterError::RadiusDiffers);
}

TEST_F(ArcTest, AbsoluteCentresWhenConfigured)
{
    TheGeneralConfig.CenterAbs = true;
    ASSERT_EQ(Run("%\nG0 X10 Y10 Z2 F600\nG2 X20 Y10 Z4 I15 J10\n").code, 0);
    const auto arcs = Arcs();
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].point.x, 15.0);
    EXPECT_EQ(arcs[0].point.y, 10.0);
    EXPECT_EQ(arcs[0].point.z, 2.0);
}

TEST_F(ArcTest, MotionStartPrecedesTheArc)
{
    ASSERT_EQ(Run("%\nG0 X1 Y2 Z3 F600\nG3 X1 Y2 I4 J0\n").code, 0);
    const auto calls = frontEnd_->Calls();
    const auto arc = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.op == Op::AddArc; });
    ASSERT_NE(arc, calls.end());
    const auto start = std::find_if(std::make_reverse_iterator(arc), calls.rend(),
                                    [](const auto& c) { return c.op == Op::SetMotionStart; });
    ASSERT_NE(start, calls.rend());
    EXPECT_EQ(start->number, 3);
    EXPECT_EQ(start->tag, 0);
    EXPECT_EQ(start->point.x, 1.0);
    EXPECT_EQ(start->point.y, 2.0);
    EXPECT_EQ(start->point.z, 3.0);
}

TEST_F(ArcTest, ZeroFeedRefused)
{
    EXPECT_EQ(Run("%\nG2 X10 I5\n").code, InterpreterError::FeedTooSmall);
}

TEST_F(ArcTest, FullCircleSweepsAllAround)
{
    // Only the far side of the circle (X = 10) crosses the upper X limit of 8: the full
    // circle is checked all around, not as an arc of no length.
    TheMachineConfig.Axes[0].MaxPosition = 8.0;
    TheMachineConfig.CheckLimits();
    EXPECT_EQ(Run("%\nG0 X0 Y0 F600\nG2 X0 Y0 I5 J0\n").code, InterpreterError::OutOfRange);
    EXPECT_EQ(Run("%\nG0 X0 Y0 F600\nG2 X0 Y0 I3 J0\n").code, 0);
}

TEST_F(ArcTest, PreviewDrawsAnArcBeyondTheLimitsAndCountsIt)
{
    TheMachineConfig.Axes[1].MinPosition = -4.0;
    TheMachineConfig.CheckLimits();
    const RunResult result = Run("%\nG0 X0 Y0 F600\nG2 X10 Y0 I5 J0\nG2 X0 Y0 I-5 J0\n", ExecLevelPreview);
    // Both arcs dip to Y -5; the first is recorded, both are drawn.
    EXPECT_EQ(result.endState, GCodeParser::EndStopped);
    EXPECT_EQ(result.code, InterpreterError::OutOfRange);
    EXPECT_EQ(Arcs().size(), 2u);
}

TEST_F(ArcTest, ArcIntoTheKeepoutBoxIsRefused)
{
    TheGeneralConfig.AtcHasKeepout = true;
    TheGeneralConfig.AtcKeepoutMin = Point3D{4.0, 4.0, -10.0};
    TheGeneralConfig.AtcKeepoutMax = Point3D{6.0, 6.0, 10.0};
    // Over the top the arc reaches into the box, under it it stays clear.
    EXPECT_EQ(Run("%\nG0 X0 Y0 Z0 F600\nG2 X10 Y0 I5 J0\n").code, KeepoutCollisionError);
    EXPECT_TRUE(Arcs().empty());
    EXPECT_EQ(Run("%\nG0 X0 Y0 Z0 F600\nG3 X10 Y0 I5 J0\n").code, 0);
}

TEST_F(ArcTest, ResumedArcStartsWhereTheInterruptedArcStarted)
{
    // The machine stopped inside the arc of line 3, which began at (0, 0, 0); the resume
    // macro leaves it there.
    WriteMacro("PrgResume.txt", "%\nSimulation\n");
    SimState->SetLetterVar('G', 2.0);
    SimState->SetLetterVar('F', 600.0);
    SimState->SetMotionStart(Point3D{0.0, 0.0, 0.0}, 0);
    AxisVector stopped;
    stopped[0] = 5.0;
    stopped[1] = 5.0;
    SimState->SetPosition(stopped);
    GCodeParser& parser = Load("%\nG0 X0 Y0 Z0\nG2 X10 I5 J0\n");
    parser.SetRunContext(3, 0);
    ASSERT_EQ(Execute().code, 0) << parser.GetMessage();
    const auto arcs = Arcs();
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].point.x, 5.0);
    EXPECT_EQ(arcs[0].point.y, 0.0);
    EXPECT_EQ(arcs[0].target[0], 10.0);
    EXPECT_EQ(arcs[0].target[1], 0.0); // Y not in the line: the arc's start Y
}

TEST_F(ArcTest, ProbingMoveStopsAtTheSoftLimit)
{
    // Under scaling the words are not limited, the move is: Z -600 is machine Z -1200,
    // below the limit of -1000, so the probe runs to machine -1000 (program -500).
    ConfigTransformSet& nodes = GetConfigTransforms(TheMachineConfig);
    ASSERT_TRUE(nodes.Work(1).SetScaling(2.0, 2.0, 2.0, Point3D{0.0, 0.0, 0.0}));
    const RunResult result = Run("%\nG54\nG0 X0 Y0 Z0\nG1 Z-600 F600 UNTIL #I3=1\n");
    ASSERT_EQ(result.code, 0) << result.message;
    const auto moves = Moves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NEAR(moves[1].target[2], -500.0, 1e-9);
    EXPECT_NE(moves[1].condition, nullptr);
    // Without UNTIL the same move is an error on the machine.
    EXPECT_EQ(Run("%\nG54\nG0 X0 Y0 Z0\nG1 Z-600 F600\n").code, InterpreterError::OutOfRange);
}

// ---- Drum engraving -----------------------------------------------------------------

// Y wrapped onto A, on a drum whose surface moves one unit per degree.
class DrumTest : public ArcTest {
protected:
    void SetUp() override
    {
        ArcTest::SetUp();
        TheMachineConfig.DrumEngraving = true;
        TheMachineConfig.DrumAxis = 0;
        TheGeneralConfig.DefaultRotDia = 360.0 / 3.141592653589793;
        TheGeneralConfig.MaxStopAngle = 90.0;
    }
};

TEST_F(DrumTest, WrappedAxisTurnsTheDrum)
{
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z0\nG1 X5 Y10 F600\nG91 Y-4\n").code, 0);
    const auto moves = Moves();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_NEAR(moves[1].target[3], 10.0, 1e-9);
    EXPECT_NEAR(moves[2].target[3], 6.0, 1e-9);
    for (const auto& move : moves) EXPECT_EQ(move.target[1], 0.0);
}

TEST_F(DrumTest, ArcGoesOutAsLinesOnTheSurface)
{
    // A half circle over the top, clockwise, on the unrolled surface (X, A).
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z0\nG2 X10 Y0 Z-1 I5 J0 F600\n").code, 0);
    EXPECT_TRUE(Arcs().empty());
    auto moves = Moves();
    ASSERT_GT(moves.size(), 100u);
    moves.erase(moves.begin());
    double lastZ = 0.0;
    for (const auto& move : moves) {
        EXPECT_FALSE(move.flag);
        EXPECT_NEAR(move.value, 10.0, 1e-9);
        EXPECT_NEAR(std::hypot(move.target[0] - 5.0, move.target[3]), 5.0, 1e-9);
        EXPECT_GE(move.target[3], -1e-9);
        EXPECT_EQ(move.target[1], 0.0);
        EXPECT_LE(move.target[2], lastZ + 1e-12); // the helix goes down evenly
        lastZ = move.target[2];
    }
    EXPECT_NEAR(moves.back().target[0], 10.0, 1e-12);
    EXPECT_NEAR(moves.back().target[3], 0.0, 1e-12);
    EXPECT_NEAR(moves.back().target[2], -1.0, 1e-12);
    // The step covers 10 ms of travel: 180 degrees over 15.7 units at 10 units/s.
    EXPECT_NEAR(static_cast<double>(moves.size()), 158.0, 1.0);
}

TEST_F(DrumTest, RadiusArcOnTheSurface)
{
    // From (0, A0) to (0, A10) the R arc's centre lies on the surface between them.
    ASSERT_EQ(Run("%\nG0 X0 Y0 Z0\nG3 X0 Y10 R5 F600\n").code, 0);
    const auto moves = Moves();
    ASSERT_GT(moves.size(), 2u);
    for (size_t i = 1; i < moves.size(); ++i)
        EXPECT_NEAR(std::hypot(moves[i].target[0], moves[i].target[3] - 5.0), 5.0, 1e-9);
}

TEST_F(DrumTest, DrumWithoutDiameterIsRefused)
{
    TheGeneralConfig.DefaultRotDia = 0.0;
    EXPECT_EQ(Run("%\nG0 X0 Y10\n").code, InterpreterError::OutOfRange);
}

// ---- Park move ----------------------------------------------------------------------

struct ParkCase {
    const char* name;
    const char* program; // after "G0 X0 Y0 Z0"
    double parkZ;
    bool excludeY;
    std::vector<std::array<double, 3>> legs; // X, Y, Z of each leg
};

void PrintTo(const ParkCase& c, std::ostream* os)
{
    *os << c.name;
}

const ParkCase parkCases[] = {
    // All axes; Z first when the park Z is higher.
    {"All", "G28", 50.0, false, {{0, 0, 50}, {100, 200, 50}}},
    // Across first when it is lower.
    {"AllLowZ", "G28", -10.0, false, {{100, 200, 0}, {100, 200, -10}}},
    // The words name the axes; their values are not used. The last leg repeats the
    // point when nothing is left to move.
    {"OnlyZ", "G28 Z0", 50.0, false, {{0, 0, 50}, {0, 0, 50}}},
    {"OnlyX", "G28 X7", 50.0, false, {{100, 0, 0}, {100, 0, 0}}},
    // An axis excluded from G28 stays.
    {"ExcludedY", "G28", 50.0, true, {{0, 0, 50}, {100, 0, 50}}},
};

class ParkTable : public ArcTest, public testing::WithParamInterface<ParkCase> {};

TEST_P(ParkTable, LegsOfTheParkMove)
{
    const ParkCase& c = GetParam();
    AxisVector park;
    park[0] = 100.0;
    park[1] = 200.0;
    park[2] = c.parkZ;
    park[5] = 30.0;
    TheMachineConfig.ParkPos = park;
    TheMachineConfig.Axes[1].ExcludeG28 = c.excludeY;
    ASSERT_EQ(Run(std::string("%\nG0 X0 Y0 Z0\n") + c.program + "\n").code, 0);
    const auto moves = Moves();
    ASSERT_EQ(moves.size(), c.legs.size() + 1);
    for (size_t i = 0; i < c.legs.size(); ++i) {
        const auto& move = moves[i + 1];
        EXPECT_TRUE(move.flag);
        EXPECT_TRUE(move.keepC);
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(move.target[axis], c.legs[i][static_cast<size_t>(axis)])
            << "leg " << i << " axis " << axis;
    }
}

INSTANTIATE_TEST_SUITE_P(Park, ParkTable, testing::ValuesIn(parkCases),
                         [](const testing::TestParamInfo<ParkCase>& info) { return std::string(info.param.name); });

TEST_F(ArcTest, ParkPositionIsInMachineCoordinates)
{
    AxisVector park;
    park[0] = 100.0;
    TheMachineConfig.ParkPos = park;
    AxisVector offset;
    offset[0] = 30.0;
    TheMachineConfig.WorkOffsets[0] = offset;
    ASSERT_EQ(Run("%\nG54 G0 X0 Y0 Z0\nG28 X0\n").code, 0);
    EXPECT_EQ(Moves().back().target[0], 70.0);
}

} // namespace
