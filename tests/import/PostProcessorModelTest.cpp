/*
 * Checks the state that the entity calls and the writer build on: the cleared settings, the layer
 * list, the rounding of values, the box of a layer and what PPClear removes or keeps. A layer is
 * addressed by the index that GetLayer returns, which is its position in Layers, so the tests read
 * the layers directly. Each test makes its own PostProcessor, and no state passes from one to the
 * next.
 */
#include "import/PostProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PostProcessorModelTest, NewObjectHasTheClearedSettings)
{
    PostProcessor pp;
    EXPECT_EQ(pp.Tolerance, 0.01);
    EXPECT_EQ(pp.Scale, 1.0);
    EXPECT_TRUE(pp.LineNumbers);
    EXPECT_TRUE(pp.ConstantVelocity);
    EXPECT_TRUE(pp.ToolChanger);
    // One expectation for five flags: it fails as soon as one of them is set, but does not tell
    // which.
    EXPECT_FALSE(pp.SmartWop || pp.SmartWopMultiTool || pp.Horseshoe || pp.Rounding || pp.LaserMode);
    EXPECT_TRUE(pp.IsEmpty());
    EXPECT_EQ(pp.LastX, std::numeric_limits<double>::max());
    EXPECT_EQ(pp.LastTool, 0);
}

TEST(PostProcessorModelTest, LayersAreLookedUpByExactNameAndAddedAtTheEnd)
{
    PostProcessor pp;
    EXPECT_EQ(pp.GetLayer("A"), 0);
    EXPECT_EQ(pp.GetLayer("a"), 1);
    EXPECT_EQ(pp.GetLayer("A"), 0);
    ASSERT_EQ(pp.Layers.size(), 2u);
    EXPECT_EQ(pp.Layers[1].Name, "a");
    EXPECT_TRUE(pp.Layers[0].Active);
    // AddLayer appends even a name in use; the lookup keeps finding the first.
    pp.AddLayer("A");
    EXPECT_EQ(pp.Layers.size(), 3u);
    EXPECT_EQ(pp.GetLayer("A"), 0);
}

TEST(PostProcessorModelTest, MultiToolDrawingSwitchesOffEveryLayerItReaches)
{
    PostProcessor pp;
    pp.GetLayer("before");
    pp.SetSmartWopMultiTool(true);
    EXPECT_EQ(pp.GetLayer("new"), 1);
    EXPECT_FALSE(pp.Layers[1].Active) << "the layer added by the lookup itself";
    EXPECT_EQ(pp.GetLayer("before"), 0);
    EXPECT_FALSE(pp.Layers[0].Active);
}

TEST(PostProcessorModelTest, RoundValueTruncatesToHundredthsOnlyWithRounding)
{
    // The digits after the hundredths are cut, not rounded: 2.999 gives 2.99 and not 3.00, and
    // -1.239 gives -1.23 where rounding down would give -1.24. For 3e7 + 0.129 the count of
    // hundredths is about 3,000,000,012, more than a 32-bit integer holds.
    const struct {
        const char* name;
        double value;
        double rounded;
    } cases[] = {
        {"below a whole number", 2.999, 2.99},
        {"negative toward zero", -1.239, -1.23},
        {"tiny negative to zero", -0.005, 0.0},
        {"beyond a 32-bit count", 3e7 + 0.129, 30000000.12},
        {"beyond a 32-bit count, negative", -3e7 - 0.129, -30000000.12},
    };
    PostProcessor pp;
    EXPECT_EQ(pp.RoundValue(2.999), 2.999) << "no rounding without the knife";
    pp.SetRounding(true);
    EXPECT_TRUE(pp.GetRounding());
    for (const auto& c : cases) EXPECT_NEAR(pp.RoundValue(c.value), c.rounded, 1e-7) << c.name;
}

TEST(PostProcessorModelTest, FirstPointOfALayerSetsBothCornersThenTheBoxGrows)
{
    PostProcessor pp;
    const int layer = pp.GetLayer("0");
    pp.ExtendLayerBounds(layer, PPVertex(1, 2, 0));
    // A reference, so the expectations after the second point read the grown box and not a copy of
    // the first one.
    const PPExtents& e = pp.Layers[0].Extents;
    EXPECT_EQ(e.Min.x, 1);
    EXPECT_EQ(e.Max.x, 1);
    EXPECT_EQ(e.Min.y, 2);
    EXPECT_EQ(e.Max.y, 2);
    EXPECT_EQ(e.Size.x, 0);
    // x now runs from -3 to 1, y from 2 to 5 and z from -1 to 0, which gives the sizes 4, 3 and 1.
    pp.ExtendLayerBounds(layer, PPVertex(-3, 5, -1));
    EXPECT_EQ(e.Min.x, -3);
    EXPECT_EQ(e.Max.y, 5);
    EXPECT_EQ(e.Size.x, 4);
    EXPECT_EQ(e.Size.y, 3);
    EXPECT_EQ(e.Size.z, 1);
    EXPECT_EQ(e.ScaledMin.x, std::numeric_limits<double>::max()) << "the scaled box is the drawing's";
}

TEST(PostProcessorModelTest, ClearRemovesGeometryKeepsTextsAndEndsAnOpenPolyline)
{
    PostProcessor pp;
    pp.LeadInText = "(in)";
    pp.LeadOutText = "(out)";
    pp.Tolerance = 0.5;
    pp.SetRounding(true);
    pp.AddLine(PPLineData(0, 0, 0, 10, 0, 0), "L1");
    pp.AddPoint(PPPointData{1, 1, 0}, "L2", 3);
    // Left open on purpose: no call ends this polyline before PPClear.
    pp.GCaddPolyline(PPPolylineData{}, "L2", false, 7);
    pp.AddVertex(PPVertexData{0, 0, 0, 0});
    ASSERT_TRUE(pp.Polyline.IsStarted());

    pp.PPClear();
    EXPECT_TRUE(pp.IsEmpty());
    EXPECT_EQ(pp.SegmentCount, 0);
    EXPECT_EQ(pp.LeadInText, "(in)");
    EXPECT_EQ(pp.LeadOutText, "(out)");
    EXPECT_EQ(pp.Tolerance, 0.01);
    EXPECT_FALSE(pp.GetRounding());
    EXPECT_FALSE(pp.Polyline.IsStarted());
    // The polyline was on L2, index 1, which is gone after the clear; -1 is no index into Layers.
    EXPECT_EQ(pp.Polyline.Layer, -1);

    // The next entity finds nothing left of the polyline to write into a removed layer.
    pp.AddLine(PPLineData(0, 0, 0, 1, 0, 0), "M");
    ASSERT_EQ(pp.Layers.size(), 1u);
    EXPECT_EQ(pp.Layers[0].Segments.size(), 1u);
    EXPECT_TRUE(pp.Layers[0].Points.empty());
}

} // namespace
