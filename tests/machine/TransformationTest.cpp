/*
 * Checks that a node made of an offset, rotations, a scaling and a matrix converts program
 * positions to machine positions and back, alone or below a parent. The tests build nodes through
 * the setters or from stored parameters, then compare converted points with values worked out by
 * hand, with a second node or with the starting point. Input that cannot be inverted or would
 * close a parent loop has to be refused without spoiling the node. The surface height map is
 * global state outside the nodes, so a test that installs one must take it out again.
 */
#include "machine/Transformation.h"

#include "core/ParaFile.h"
#include "machine/SurfaceCorrection.h"

#include "AssertCapture.h"
#include "MachineStateFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Used after a refused change: dividing by a zero determinant would show up as an infinity or NaN
// in one of the axes.
bool AllFinite(const AxisVector& v)
{
    for (double value : v.values)
        if (!std::isfinite(value)) return false;
    return true;
}

// A height map that tilts the surface: z = 0.01 x - 0.02 y.
class TiltedSurface : public SurfaceCorrection {
public:
    void Enable(bool on) override { enabled = on; }
    bool IsEnabled() const override { return enabled; }
    // While disabled the correction is zero, so the result of a conversion also shows whether the
    // mapping was switched on. At x = 60, y = 0 it is 0.6.
    double GetZCorrection(double x, double y) const override { return enabled ? 0.01 * x - 0.02 * y : 0.0; }
    bool enabled = false;
};

// Installs a map for one scope. The map itself belongs to the caller and must be declared before
// this object, so that it is uninstalled before it is destroyed.
class ScopedSurface {
public:
    explicit ScopedSurface(SurfaceCorrection* map) { SetSurfaceCorrection(map); }
    ~ScopedSurface() { SetSurfaceCorrection(nullptr); }
};

} // namespace

TEST(Transformation, ANewNodeMapsEveryPositionToItself)
{
    const Transformation node;
    // The comparison is exact: a new node may not add even a rounding error, whether the
    // coordinates are large or tiny.
    for (const AxisVector& p : {AxisVector(), Axes({1, -2, 3, 4, 5, 6, 7, 8, 9}), Axes({-1e6, 1e-6, 0.5})}) {
        EXPECT_EQ(node.ToMachine(p), p);
        EXPECT_EQ(node.ToProgram(p), p);
    }
    EXPECT_FALSE(node.IsActive());
    EXPECT_EQ(node.GetScale(), 1.0);
    EXPECT_EQ(node.GetTag(), -1);
    EXPECT_EQ(node.TransformAngle(33.0), 33.0);
}

TEST(Transformation, AnOffsetIsTheTotalOverTheParentChain)
{
    Transformation parent;
    parent.SetOffset(Axes({1, 1, 0}));
    Transformation child;
    child.SetParent(&parent);
    // SetOffset takes the total, not the share of this node: with the parent at (1, 1) the child
    // keeps (9, 4) as its own part. Once the parent moves to (2, 0), the total becomes (11, 4).
    child.SetOffset(Axes({10, 5, 0}));

    ExpectNear(child.GetTotalOffset(), Axes({10, 5, 0}), 0.0);
    ExpectNear(child.ToMachine(AxisVector()), Axes({10, 5, 0}), 1e-12);
    // The own part stays relative to the parent: moving the parent moves the child.
    parent.SetOffset(Axes({2, 0, 0, 0, 0, 0, 0, 0, 3}));
    // The child is told to recompute after its parent changed; the test does not rely on it
    // noticing the change by itself.
    child.Update();
    ExpectNear(child.GetTotalOffset(), Axes({11, 4, 0, 0, 0, 0, 0, 0, 3}), 1e-12);
    ExpectNear(child.ToMachine(AxisVector()), Axes({11, 4, 0, 0, 0, 0, 0, 0, 3}), 1e-12);
}

TEST(Transformation, RotationAboutZTurnsPositionsAndAngles)
{
    Transformation node;
    node.SetOffset(Axes({100, 0, 0}));
    // Axis 2 is Z. The point (1, 0) turns to (0, 1) and the offset is added afterwards, giving
    // (100, 1).
    node.AddRotation(2, 90.0, Point3D());
    ExpectNear(node.ToMachine(Axes({1, 0, 0})), Axes({100, 1, 0}), 1e-12);
    ExpectNear(node.ToProgram(Axes({100, 1, 0})), Axes({1, 0, 0}), 1e-12);
    EXPECT_NEAR(node.TransformAngle(0.0), 90.0, 1e-12);
    EXPECT_TRUE(node.IsRotated());
    EXPECT_FALSE(node.IsTilted());

    // Around a fixed point the point itself stays.
    node.AddRotation(2, 90.0, Point3D(5, 5, 0));
    // The new rotation has replaced the earlier one about Z. If both were applied, (5, 5) would
    // first turn to (-5, 5) about the origin and would no longer be the fixed point.
    ExpectNear(node.ToMachine(Axes({5, 5, 0})), Axes({105, 5, 0}), 1e-12);

    node.RemoveRotations();
    EXPECT_EQ(node.TransformAngle(0.0), 0.0);
    // Nothing here takes the offset of 100 back, yet the node counts as inactive.
    EXPECT_FALSE(node.IsActive());
}

TEST(Transformation, ATiltedNodeTurnsAnglesThroughItsMatrix)
{
    Transformation node;
    node.AddRotation(0, 180.0, Point3D()); // about X: Y flips, so angles mirror
    EXPECT_TRUE(node.IsTilted());
    // The direction (cos 30, sin 30) becomes (cos 30, -sin 30), which is -30 degrees and is
    // reported as 330.
    EXPECT_NEAR(node.TransformAngle(30.0), 330.0, 1e-9);
}

TEST(Transformation, ARotationReplacesOnlyTheOneAboutTheSameAxis)
{
    Transformation node;
    node.AddRotation(2, 10.0, Point3D());
    node.AddRotation(0, 20.0, Point3D());
    node.AddRotation(2, 30.0, Point3D());
    node.AddRotation(7, 40.0, Point3D()); // no such axis: nothing happens
    ASSERT_EQ(node.GetElements().size(), 2u);
    // The second rotation about Z does not take the slot of the first: the old one is removed and
    // the new one goes to the end, so X now comes before Z. The order matters because rotations
    // about different axes do not commute.
    EXPECT_EQ(node.GetElements()[0].axis, 0);
    EXPECT_EQ(node.GetElements()[1].axis, 2);
    EXPECT_EQ(node.GetOwnAngle(), 30.0);
}

TEST(Transformation, ScalingSetsScaleAndDistortion)
{
    struct Case {
        double fx, fy, fz;
        double scale;
        bool distorted;
    };
    // The scale is the mean of the three factors: 2, 1, 1 gives 4/3. A difference of 0.005 between
    // factors does not yet count as distortion, while three equal factors of -1 do, since they
    // mirror.
    for (const Case& c : {Case{2, 2, 2, 2.0, false}, Case{2, 1, 1, 4.0 / 3.0, true}, Case{1, 1.005, 1, 1.005 / 3 + 2.0 / 3, false},
                          Case{-1, -1, -1, -1.0, true}}) {
        Transformation node;
        ASSERT_TRUE(node.SetScaling(c.fx, c.fy, c.fz, Point3D()));
        EXPECT_NEAR(node.GetScale(), c.scale, 1e-12) << c.fx << " " << c.fy << " " << c.fz;
        EXPECT_EQ(node.IsDistorted(), c.distorted) << c.fx << " " << c.fy << " " << c.fz;
        EXPECT_TRUE(node.IsScaled());
    }

    Transformation node;
    ASSERT_TRUE(node.SetScaling(2, 2, 2, Point3D(10, 0, 0)));
    // Scaling about (10, 0, 0) doubles the distance from that point: x = 10 + 2 * (20 - 10) = 30.
    ExpectNear(node.ToMachine(Axes({20, 1, 1})), Axes({30, 2, 2}), 1e-12);
    ASSERT_TRUE(node.SetScaling(3, 3, 3, Point3D())); // replaces the first
    EXPECT_EQ(node.GetElements().size(), 1u);
    node.RemoveScaling();
    EXPECT_FALSE(node.IsScaled());
}

TEST(Transformation, RandomChainsConvertBackToWhereTheyStarted)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
    std::uniform_real_distribution<double> angle(-360.0, 360.0);
    std::uniform_real_distribution<double> factor(0.5, 2.0);
    std::uniform_int_distribution<int> axis(0, 2);
    std::bernoulli_distribution coin(0.5);
    auto randomPoint = [&] { return Point3D(coordinate(random), coordinate(random), coordinate(random)); };
    auto randomAxes = [&] {
        AxisVector v;
        for (double& value : v.values) value = coordinate(random);
        return v;
    };
    // A failed ASSERT_TRUE leaves only this lambda, not the test. It is also why the lambda
    // returns nothing: the fatal assertions need a void function.
    auto randomize = [&](Transformation& node) {
        // Up to three rotations are drawn; one about an axis drawn before replaces the earlier
        // one.
        for (int n = 0; n < 3; ++n)
            if (coin(random)) node.AddRotation(axis(random), angle(random), randomPoint());
        if (coin(random)) {
            // The size of each factor stays between 0.5 and 2, far enough from zero for the chain
            // to be invertible. The random sign of the x factor brings mirrored nodes into the
            // test.
            const double f = factor(random) * (coin(random) ? 1 : -1);
            ASSERT_TRUE(node.SetScaling(f, factor(random), factor(random), randomPoint()));
        }
        node.SetOffset(randomAxes());
    };

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Transformation compensation;
        // The second entry lies within 0.001 of zero, so this is a slight shear that can always be
        // inverted.
        ASSERT_TRUE(compensation.SetMatrixElement({1.0, 0.001 * coordinate(random) / 500, 0, 0, 1.0, 0, 0, 0, 1.0}));
        Transformation work;
        randomize(work);
        Transformation own;
        // The parent is complete before it is attached and does not change afterwards, so no
        // Update is needed.
        own.SetParent(&work);
        randomize(own);
        for (const Transformation* node : {&compensation, &work, &own}) {
            for (int i = 0; i < 5; ++i) {
                const AxisVector p = randomAxes();
                ExpectNear(node->ToProgram(node->ToMachine(p)), p, 1e-9);
            }
        }
    }
}

TEST(Transformation, ASingularScalingIsRefusedAndLeavesTheNodeAsItWas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double parentFactor; // 1: the parent does not scale
        double fx, fy, fz;
    };
    // The factors cover exact zeros, values that are finite but too small or too large, and NaN
    // and infinity. In the last case the parent accepts 1e-5 on its own; the child's 1e-5 on top
    // of it makes 1e-10 per axis, so the check has to look at the whole chain.
    const Case cases[] = {
        {"zero factor", 1, 0, 1, 1},
        {"all zero", 1, 0, 0, 0},
        {"too small to invert", 1, 1e-300, 1e-300, 1e-300},
        {"tiny in one axis", 1, 1, 1, 1e-12},
        {"huge", 1, 1e12, 1, 1},
        {"no number", 1, nan, 1, 1},
        {"infinite", 1, inf, inf, inf},
        {"small on top of a small parent", 1e-5, 1e-5, 1e-5, 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transformation parent;
        if (c.parentFactor != 1) {
            ASSERT_TRUE(parent.SetScaling(c.parentFactor, c.parentFactor, c.parentFactor, Point3D()));
        }
        Transformation node;
        node.SetParent(&parent);
        node.AddRotation(2, 30.0, Point3D(1, 2, 3));
        node.SetOffset(Axes({10, 20, 30}));
        const AxisVector p = Axes({12.5, -7.25, 3.0, 1.0});
        const AxisVector before = node.ToMachine(p);

        EXPECT_FALSE(node.SetScaling(c.fx, c.fy, c.fz, Point3D(4, 5, 6)));

        EXPECT_EQ(node.GetElements().size(), 1u);
        // IsScaled also reports a scaling of the parent, so it stays true in the one case where
        // the parent scales.
        EXPECT_EQ(node.IsScaled(), c.parentFactor != 1);
        // With a tolerance of zero, the refused call may not have changed even the last digit.
        ExpectNear(node.ToMachine(p), before, 0.0);
        // Large coordinates would bring out a nearly singular inverse left behind by the refused
        // call.
        const AxisVector back = node.ToProgram(Axes({1e6, -1e6, 1e6}));
        EXPECT_TRUE(AllFinite(back));
    }
}

TEST(Transformation, ASingularMatrixOrStoredChainIsRefused)
{
    Transformation node;
    ASSERT_TRUE(node.SetMatrixElement({1, 0.01, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_FALSE(node.SetMatrixElement({1, 2, 3, 2, 4, 6, 0, 0, 1})); // rows 1 and 2 dependent
    EXPECT_EQ(node.GetMatrixElement().GetEntry(1), 0.01);

    TempDataRoot root;
    ParaFile file(ParaFile::KeyFile);
    file.Open("ParameterTable.txt");
    // The parameters are set in memory and read back through the same object, so nothing has to be
    // written to disk.
    SetParaInt(file, "G54TransNumOps", 1);
    SetParaIntAt(file, "G54TransOpType", 0, TransformationElement::Scaling);
    SetParaDoubleAt(file, "G54TransOpMatrix", 0, 0.0);
    SetParaDoubleAt(file, "G54TransOffs", 0, 7.0);
    Transformation loaded;
    // This scaling is there to be lost: unlike a refused setter, a refused read does not keep the
    // former elements but leaves the node without any. The stored offset of 7 is still taken over.
    ASSERT_TRUE(loaded.SetScaling(2, 2, 2, Point3D()));
    EXPECT_FALSE(loaded.ReadFromParaFile("G54", file));
    EXPECT_TRUE(loaded.GetElements().empty());
    EXPECT_TRUE(AllFinite(loaded.ToProgram(Axes({1, 2, 3}))));
    EXPECT_EQ(loaded.GetTotalOffset()[0], 7.0);
}

TEST(Transformation, BrokenPreconditionsAreReportedAndRefused)
{
    AssertCapture asserts;
    Transformation frame;
    frame.SetTag(Transformation::MachineFrameTag);
    frame.SetOffset(Axes({1, 2, 3}));
    frame.SetMapping(true);
    EXPECT_EQ(frame.GetTotalOffset(), AxisVector());
    EXPECT_FALSE(frame.IsMapped());

    Transformation a;
    Transformation b;
    b.SetParent(&a);
    a.SetParent(&a);
    a.SetParent(&b); // would close a loop
    a = b;           // b's parent is a: a would become its own parent
    // The last three calls were all refused, so the only link left is the one from b to a.
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), &a);

    std::vector<std::string> messages;
    for (const auto& report : asserts.Reports()) messages.push_back(report.message);
    // One report for each refused call, in call order. A longer loop gives the same text as a node
    // set as its own parent; the assignment has its own.
    EXPECT_EQ(messages, (std::vector<std::string>{"G53 offset modified", "G53 Surface mapping activated", "&par != this",
                                                  "&par != this", "parent != this"}));
}

TEST(Transformation, ACopyConvertsLikeItsSourceAndKeepsItsTag)
{
    Transformation parent;
    parent.SetOffset(Axes({1, 2, 3}));
    Transformation source;
    source.SetTag(30);
    source.SetParent(&parent);
    source.AddRotation(2, 45.0, Point3D(1, 1, 0));
    ASSERT_TRUE(source.SetScaling(2, 2, 2, Point3D()));
    source.SetOffset(Axes({5, 5, 5}));

    Transformation target;
    target.SetTag(40);
    target = source;
    const Transformation constructed(source);
    // The cast gives both pointers the same type, without which the braced list has no element
    // type to deduce.
    for (const Transformation* copy : {static_cast<const Transformation*>(&target), &constructed}) {
        // A copy points to the same parent object as its source, so the parent has to outlive the
        // copies as well.
        EXPECT_EQ(copy->GetParent(), &parent);
        EXPECT_EQ(copy->TransformAngle(10.0), source.TransformAngle(10.0));
        ExpectNear(copy->ToMachine(Axes({3, 4, 5})), source.ToMachine(Axes({3, 4, 5})), 0.0);
    }
    EXPECT_EQ(target.GetTag(), 40);
}

TEST(Transformation, AStoredChainReadsBackTheSame)
{
    TempDataRoot root;
    Transformation parent;
    parent.SetOffset(Axes({3, 2, 1}));
    Transformation node;
    node.SetParent(&parent);
    ASSERT_TRUE(node.SetMatrixElement({1.0, 0.002, 0, -0.001, 1.0, 0, 0, 0, 0.999}));
    node.AddRotation(2, 30.0, Point3D(10, 20, 0));
    node.AddRotation(1, 12.5, Point3D(0, 0, 5));
    ASSERT_TRUE(node.SetScaling(1.5, 1.5, 1.0, Point3D(-4, 0, 2)));
    node.SetOffset(Axes({100, 200, -50}));
    {
        // The inner scope ends the life of the writing object, so the values below are read from
        // the file by a new one.
        ParaFile file(ParaFile::KeyFile);
        file.Open("ParameterTable.txt");
        node.WriteToParaFile("G57", file);
        ASSERT_TRUE(file.Write());
    }

    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Open("ParameterTable.txt"));
    Transformation loaded;
    loaded.SetParent(&parent);
    loaded.AddRotation(0, 5.0, Point3D()); // replaced by what is read
    ASSERT_TRUE(loaded.ReadFromParaFile("G57", file));

    // The matrix, the two rotations and the scaling; the rotation about X added before the read is
    // gone.
    EXPECT_EQ(loaded.GetElements().size(), 4u);
    EXPECT_NEAR(loaded.GetOwnAngle(), 30.0, 1e-6);
    EXPECT_EQ(loaded.IsRotated(), node.IsRotated());
    EXPECT_EQ(loaded.IsTilted(), node.IsTilted());
    EXPECT_EQ(loaded.IsScaled(), node.IsScaled());
    EXPECT_EQ(loaded.IsDistorted(), node.IsDistorted());
    EXPECT_NEAR(loaded.GetScale(), node.GetScale(), 1e-9);
    EXPECT_NEAR(loaded.TransformAngle(15.0), node.TransformAngle(15.0), 1e-6);
    ExpectNear(loaded.GetTotalOffset(), node.GetTotalOffset(), 1e-9);
    for (const AxisVector& p : {AxisVector(), Axes({12, -34, 5.5, 1, 2, 3}), Axes({-250, 400, -80})}) {
        // Comparing with the node that was written allows 1e-5 for the way through the file. The
        // round trip below uses only the loaded node's own values and has to hold to 1e-9.
        ExpectNear(loaded.ToMachine(p), node.ToMachine(p), 1e-5);
        ExpectNear(loaded.ToProgram(loaded.ToMachine(p)), p, 1e-9);
    }
}

TEST(Transformation, AStoredElementWithoutTypeOrAMatrixAfterTheFirstHasNoEffect)
{
    TempDataRoot root;
    ParaFile file(ParaFile::KeyFile);
    file.Open("ParameterTable.txt");
    SetParaInt(file, "G54TransNumOps", 3);
    SetParaDoubleAt(file, "G54TransOpMatrix", 0, 5.0); // element 0 has no type
    SetParaIntAt(file, "G54TransOpType", 1, TransformationElement::Matrix);
    // The matrix entries of all elements share one index range in steps of ten: element 1 starts
    // at 10 and element 2 at 20, although each uses only nine entries.
    SetParaDoubleAt(file, "G54TransOpMatrix", 10, 5.0);
    SetParaIntAt(file, "G54TransOpType", 2, TransformationElement::Rotation);
    SetParaIntAt(file, "G54TransOpAxis", 2, 2);
    for (int j = 0; j < 9; ++j) SetParaDoubleAt(file, "G54TransOpMatrix", 20 + j, Matrix3D::RotationZ(90).GetEntry(j));

    Transformation node;
    ASSERT_TRUE(node.ReadFromParaFile("G54", file));
    ASSERT_EQ(node.GetElements().size(), 1u);
    EXPECT_NEAR(node.GetOwnAngle(), 90.0, 1e-9);
    ExpectNear(node.ToMachine(Axes({1, 0, 0})), Axes({0, 1, 0}), 1e-12);
    // The matrix stored as element 1 was dropped, so the entry is the 1 of an identity matrix and
    // not the stored 5.
    EXPECT_EQ(node.GetMatrixElement().GetEntry(0), 1.0);
}

TEST(Transformation, AMappedChainAddsTheSurfaceCorrection)
{
    TiltedSurface surface;
    ScopedSurface installed(&surface);
    Transformation work;
    work.SetOffset(Axes({100, 0, 10}));
    Transformation own;
    own.SetParent(&work);
    ASSERT_TRUE(own.SetScaling(2, 2, 2, Point3D()));

    own.SetMapping(true);
    EXPECT_TRUE(surface.enabled);
    EXPECT_TRUE(own.IsMapped());
    // Mapping switched on at the child holds for the whole chain, so the parent reports it too,
    // and both drop it together further down.
    EXPECT_TRUE(work.IsMapped());
    EXPECT_TRUE(own.IsDistortedOrMapped());
    // Scaled first (x 20, y 10), then corrected at that point, then offset.
    const AxisVector machine = own.ToMachine(Axes({10, 5, 1}));
    ExpectNear(machine, Axes({120, 10, 2 + 0.2 - 0.2 + 10}), 1e-12);
    ExpectNear(own.ToProgram(machine), Axes({10, 5, 1}), 1e-12);
    // At the first point the two parts of the correction cancel out; here they do not. The scaled
    // x of 60 gives 0.01 * 60 = 0.6, whereas the unscaled 30 would give 0.3 and the offset
    // position 160 would give 1.6.
    ExpectNear(own.ToMachine(Axes({30, 0, 0})), Axes({160, 0, 0.6 + 10}), 1e-12);

    own.SetMapping(false);
    EXPECT_FALSE(surface.enabled);
    EXPECT_FALSE(work.IsMapped());
    ExpectNear(own.ToMachine(Axes({30, 0, 0})), Axes({160, 0, 10}), 1e-12);
}

TEST(Transformation, WithoutASurfaceMapNothingIsMapped)
{
    Transformation node;
    // No map is installed at this point, so the request has no effect and the node stays inactive.
    node.SetMapping(true);
    EXPECT_FALSE(node.IsMapped());
    EXPECT_FALSE(node.IsActive());
}
