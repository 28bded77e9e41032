// The simulated machine under a surface map: feed lines, jogs and arcs run on the machine
// image of their program path, in pieces of about one tick of feed. Each recorded tick is
// checked against the image computed here from the map's height function alone (densely
// sampled), not through the transformation chain; so are the pace, the number of ticks
// and the end point. Where the image hardly moves for a program step (an axis scaled far
// down), the step grows by doubling until a piece is long enough.

#include "motion/Simulation.h"

#include "interpreter/InterpreterErrors.h"
#include "machine/MachineState.h"
#include "machine/SurfaceCorrection.h"
#include "machine/Transformation.h"

#include "SimulationFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double Pi = 3.141592653589793;

// The test's surface: a trough along X (3 units deep at x = 25, none at 0 and 50) with a
// gentle wave along Y.
double Height(double x, double y)
{
    return -3.0 * std::sin(Pi * x / 50.0) + 0.5 * std::cos(y / 7.0);
}

class WavySurface : public SurfaceCorrection {
public:
    void Enable(bool on) override { enabled_ = on; }
    bool IsEnabled() const override { return enabled_; }
    double GetZCorrection(double x, double y) const override { return enabled_ ? Height(x, y) : 0.0; }

private:
    std::atomic<bool> enabled_{false};
};

// The machine point of a program point on the mapped node, with its scaling of X and Y
// about the origin: scaled, then raised by the surface at the scaled point.
struct Image {
    double sx = 1.0;
    double sy = 1.0;

    AxisVector operator()(AxisVector p) const
    {
        p[AxisX] *= sx;
        p[AxisY] *= sy;
        p[AxisZ] += Height(p[AxisX], p[AxisY]);
        return p;
    }
};

// A program path from parameter 0 to 1.
using ProgramPath = std::function<AxisVector(double)>;

ProgramPath Segment(const AxisVector& from, const AxisVector& to)
{
    return [=](double u) { return from + (to - from) * u; };
}

// A helix around `centre` in the XY plane from angle a0 to a1 (degrees), Z from z0 to z1.
ProgramPath Helix(const Point3D& centre, double radius, double a0, double a1, double z0, double z1)
{
    return [=](double u) {
        const double angle = (a0 + (a1 - a0) * u) * Pi / 180.0;
        return Axes({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), z0 + (z1 - z0) * u});
    };
}

// The machine image of a program path, sampled densely.
struct ImageCurve {
    ImageCurve(const ProgramPath& path, const Image& image, int samples = 20000)
    {
        for (int i = 0; i <= samples; ++i) points.push_back(image(path(static_cast<double>(i) / samples)));
        for (size_t i = 1; i < points.size(); ++i) length += (points[i] - points[i - 1]).Length();
    }

    // Distance of p from the curve and the index of the nearest sample.
    std::pair<double, size_t> Nearest(const AxisVector& p) const
    {
        double best = 1e300;
        size_t at = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const AxisVector d = points[i + 1] - points[i];
            const double dd = Dot(d, d);
            const double t = dd > 0.0 ? std::clamp(Dot(p - points[i], d) / dd, 0.0, 1.0) : 0.0;
            const double distance = (p - (points[i] + d * t)).Length();
            if (distance < best) {
                best = distance;
                at = i;
            }
        }
        return {best, at};
    }

    static double Dot(const AxisVector& a, const AxisVector& b)
    {
        double sum = 0.0;
        for (int i = 0; i < NumAxes; ++i) sum += a[i] * b[i];
        return sum;
    }

    std::vector<AxisVector> points;
    double length = 0.0;
};

// The simulated machine with the wavy surface installed and the current node (G54) mapped.
class MappedSimulationTest : public SimulationTest {
protected:
    void SetUp() override
    {
        SimulationTest::SetUp();
        SetSurfaceCorrection(&surface_);
        SimState->SetCurrTransNum(1);
        SimState->GetCurrentTransformation().SetMapping(true);
        ASSERT_TRUE(SimState->GetCurrentTransformation().IsMapped());
        clock.onTick = [this] { ticks_.push_back(machine->GetCurrentPosition()); };
    }
    void TearDown() override
    {
        machine.reset();
        SimState->GetCurrentTransformation().SetMapping(false);
        SetSurfaceCorrection(nullptr);
        SimulationTest::TearDown();
    }

    // Puts the machine at a program point without recording it.
    void StartAt(const AxisVector& program)
    {
        machine->DirectMove(SimState->GetCurrentTransformation().ToMachine(program), 0.0, 1000.0, true);
        ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
        machine->WaitIdle();
        ticks_.clear();
    }

    // Every recorded tick lies on the image within `tolerance` and no tick goes back along
    // it; consecutive ticks are one tick of `speed` apart (a piece's chord, so a little less
    // where two pieces meet), and there are as many ticks as the image's length takes.
    void ExpectPacedOnImage(const ImageCurve& curve, double speed, double tolerance)
    {
        const double perTick = speed * Simulation::TickSeconds;
        ASSERT_FALSE(ticks_.empty());
        size_t last = 0;
        for (size_t i = 0; i < ticks_.size(); ++i) {
            const auto [distance, at] = curve.Nearest(ticks_[i]);
            EXPECT_LT(distance, tolerance) << "tick " << i;
            EXPECT_GE(at + 1, last) << "tick " << i << " goes back";
            last = at;
            if (i > 0) {
                const double step = (ticks_[i] - ticks_[i - 1]).Length();
                EXPECT_LE(step, perTick * (1.0 + 1e-9)) << "tick " << i;
                EXPECT_GE(step, perTick * 0.98) << "tick " << i;
            }
        }
        const double expectedTicks = curve.length / perTick;
        EXPECT_NEAR(static_cast<double>(ticks_.size()), expectedTicks, 2.0 + 0.01 * expectedTicks);
        // The rest, under a tick and a half of feed, is a jump to the end.
        EXPECT_LE((curve.points.back() - ticks_.back()).Length(), 1.5 * perTick);
    }

    WavySurface surface_;
    std::vector<AxisVector> ticks_; // the machine position at each tick
};

TEST_F(MappedSimulationTest, AFeedLineFollowsTheImageOfItsProgramLine)
{
    const AxisVector from = Axes({2, 30, 50});
    const AxisVector to = Axes({48, 44, 45});
    StartAt(from);
    RunAndWait([&](Simulation& m, const std::string*) { m.AddLine(to, 25.0, false, nullptr, false); });

    ExpectPacedOnImage(ImageCurve(Segment(from, to), Image()), 25.0, 1e-3);
    ExpectNear(machine->GetCurrentPosition(), Image()(to), 1e-9);
    ExpectNear(SimState->GetPosition(), to, 1e-9);
    EXPECT_EQ(runner.lastError, 0);
}

TEST_F(MappedSimulationTest, AJogRunsStraightInProgramCoordinatesOnTheImage)
{
    const AxisVector from = Axes({5, 35, 55});
    StartAt(from);
    const AxisVector start = machine->GetCurrentPosition();
    machine->JogAxis(AxisX, true, 40.0, 20.0, false);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));

    // The jog's end is 40 further along X in machine coordinates; between the ends it runs
    // on the image of the program line that joins their program points.
    AxisVector end = start;
    end[AxisX] += 40.0;
    const auto program = [](AxisVector machinePoint) {
        machinePoint[AxisZ] -= Height(machinePoint[AxisX], machinePoint[AxisY]);
        return machinePoint;
    };
    ExpectPacedOnImage(ImageCurve(Segment(program(start), program(end)), Image()), 20.0, 1e-3);
    ExpectNear(machine->GetCurrentPosition(), end, 1e-9);
}

TEST_F(MappedSimulationTest, AnArcRunsInPiecesOfOneTickOnTheImageOfItsHelix)
{
    const Point3D centre(25, 35, 0);
    const AxisVector from = Axes({40, 35, 50});
    const AxisVector to = Axes({25, 50, 46});
    StartAt(from);
    RunAndWait([&](Simulation& m, const std::string*) { m.AddArc(to, centre, 20.0, AxisZ, false); });

    ExpectPacedOnImage(ImageCurve(Helix(centre, 15.0, 0.0, 90.0, 50.0, 46.0), Image()), 20.0, 1e-3);
    ExpectNear(machine->GetCurrentPosition(), Image()(to), 1e-9);
    EXPECT_EQ(runner.lastError, 0);
}

// X scaled by 1/10000: a program step of one tick moves the image less than the position
// tolerance, so the line doubles its step until its pieces reach a tick's length.
TEST_F(MappedSimulationTest, ALineWhoseImageHardlyMovesDoublesItsStep)
{
    ASSERT_TRUE(SimState->GetCurrentTransformation().SetScaling(1e-4, 1.0, 1.0, Point3D()));
    const Image image{1e-4, 1.0};
    const AxisVector from = Axes({0, 30, 50});
    const AxisVector to = Axes({300000, 30, 50});
    StartAt(from);
    RunAndWait([&](Simulation& m, const std::string*) { m.AddLine(to, 10.0, false, nullptr, false); });

    ExpectPacedOnImage(ImageCurve(Segment(from, to), image), 10.0, 1e-3);
    ExpectNear(machine->GetCurrentPosition(), image(to), 1e-9);
    EXPECT_EQ(runner.lastError, 0);
}

// The same scaling on a quarter circle: near its start the image runs almost along X, which
// is scaled down, and stands nearly still; the arc doubles its step there.
TEST_F(MappedSimulationTest, AnArcWhoseImageStandsNearlyStillDoublesItsStep)
{
    ASSERT_TRUE(SimState->GetCurrentTransformation().SetScaling(1e-4, 1.0, 1.0, Point3D()));
    const Image image{1e-4, 1.0};
    const Point3D centre(0, 30, 0);
    const AxisVector from = Axes({0, 60, 50});
    const AxisVector to = Axes({30, 30, 50});
    StartAt(from);
    RunAndWait([&](Simulation& m, const std::string*) { m.AddArc(to, centre, 10.0, AxisZ, true); });

    ExpectPacedOnImage(ImageCurve(Helix(centre, 30.0, 90.0, 0.0, 50.0, 50.0), image), 10.0, 1e-3);
    ExpectNear(machine->GetCurrentPosition(), image(to), 1e-9);
    EXPECT_EQ(runner.lastError, 0);
}

// Straight in program coordinates over the trough, the machine dips 3 units: a line or a
// jog 1 unit above the keep-out box (X 10..40, top at Z 60) runs into it on the image and
// stops before the piece that would enter it.
TEST_F(MappedSimulationTest, APathWhoseImageDipsIntoTheKeepoutBoxStopsWithItsError)
{
    SetKeepout();
    SimState->SetSoftLimitsOn(true);
    const AxisVector from = Axes({0, 35, 61 - Height(0, 35)});
    const auto expectStopAtTheBox = [&] {
        const double x = machine->GetCurrentPosition()[AxisX];
        EXPECT_LE(x, 10.0);
        EXPECT_GT(x, 9.5);
    };
    StartAt(from);
    RunAndWait([&](Simulation& m, const std::string*) {
        m.AddLine(Axes({50, 35, from[AxisZ]}), 25.0, false, nullptr, false);
    });
    EXPECT_EQ(runner.lastError, InterpreterError::KeepoutCollision);
    EXPECT_NE(machine->GetFlags() & BackEnd::stateError, 0u);
    expectStopAtTheBox();

    // With soft limits on, a jog's target already stops short of the box; without them the
    // pieces on the image meet it.
    SimState->SetSoftLimitsOn(false);
    MessageLines messages;
    StartAt(from);
    machine->JogAxis(AxisX, true, 50.0, 20.0, false);
    ASSERT_TRUE(WaitUntil([&] { return !machine->IsBusy(); }));
    ASSERT_EQ(messages.WaitLines(1).size(), 1u);
    EXPECT_EQ(messages.Lines()[0], "Collision with ATC keepout area");
    expectStopAtTheBox();
}

} // namespace
