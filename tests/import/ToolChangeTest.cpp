/*
 * Compares the exact text WriteToolChange appends for a tool or speed change, per kind of drawing.
 * A fixture holds one post-processor with two layers, and Change returns what a single call wrote.
 * The writer remembers the last tool and speed between calls, so the order of Change calls within
 * a fixture matters: an empty result means the state already matched.
 */
#include "import/PostProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// Two layers on the given tools and speeds, written without line numbers, the writer's state
// as at the start of a program.
struct ToolChangeFixture {
    PostProcessor pp;

    ToolChangeFixture(int tool0, double speed0, int tool1, double speed1)
    {
        pp.LineNumbers = false;
        pp.SafeZ = 20;
        pp.GetLayer("L0");
        pp.GetLayer("L1");
        pp.Layers[0].Tool = tool0;
        pp.Layers[0].SpindleSpeed = speed0;
        pp.Layers[1].Tool = tool1;
        pp.Layers[1].SpindleSpeed = speed1;
        pp.ResetWriterState();
    }
    // `contour` indexes the layer's Segments; the default -1 selects none, so the layer's own tool
    // and speed apply.
    std::string Change(int layer, bool drill = false, int contour = -1)
    {
        std::string text;
        pp.WriteToolChange(text, layer, drill, contour);
        return text;
    }
};

TEST(ToolChangeTest, OrdinaryDrawingComparesOnlyTheTool)
{
    ToolChangeFixture f(3, 12000, 3, 18000);
    f.pp.ToolChanger = false; // as the writer leaves it for a drawing that is no SmartWOP file
    EXPECT_EQ(f.Change(0), "M5 G0  Z20.0000\nM6 T3\nM3 S12000\n G0\n");
    EXPECT_EQ(f.Change(1), "") << "same tool, other speed: no change";
    EXPECT_EQ(f.pp.LastX, std::numeric_limits<double>::max()) << "the words after a change are written anew";

    // The speed is written as a whole number, rounded: 12345.6 gives S12346.
    ToolChangeFixture rounding(2, 12345.6, 2, 0);
    rounding.pp.ToolChanger = false;
    EXPECT_EQ(rounding.Change(0), "M5 G0  Z20.0000\nM6 T2\nM3 S12346\n G0\n");
}

TEST(ToolChangeTest, SmartWopDrawingsWithoutAndWithChanger)
{
    ToolChangeFixture without(3, 12000, 3, 18000);
    without.pp.SetSmartWop(true);
    without.pp.ToolChanger = false;
    EXPECT_EQ(without.Change(0), "M66 T3\nM3 S12000\n");
    EXPECT_EQ(without.Change(0), "");
    // Same tool, but 12000 to 18000: unlike an ordinary drawing, the speed alone triggers output,
    // here after a retract to machine Z0.
    EXPECT_EQ(without.Change(1), "G53 G0 Z0.0000\nM3 S18000\n");

    ToolChangeFixture with(3, 12000, 3, 18000);
    with.pp.SetSmartWopMultiTool(true);
    EXPECT_EQ(with.Change(0), "M6 T3\nM3 S12000\n G43\n");
    EXPECT_EQ(with.Change(1), "M3 S18000\n");
    EXPECT_EQ(with.Change(1), "");
}

TEST(ToolChangeTest, HorseshoeKnifeAndOwnToolForms)
{
    ToolChangeFixture horseshoe(1, 9000, 1, 9000);
    horseshoe.pp.ToolChanger = false;
    horseshoe.pp.SetHorseshoe(true);
    EXPECT_EQ(horseshoe.Change(0), "M6 T1\nM4 S9000\nG55\n G0 Z20.0000\n");

    ToolChangeFixture knife(0, 0, 4, 100);
    knife.pp.ToolChanger = false;
    knife.pp.SetRounding(true);
    // Nothing is written for tool 0, so the next call is this fixture's first real change.
    EXPECT_EQ(knife.Change(0), "") << "tool 0 on the tangential knife";
    EXPECT_EQ(knife.Change(1), "M5\nG53 G0  Z20.0000\nM6 T4\nM3 S100\n");

    // A contour with its own tool runs at its own speed (the contour's output value).
    ToolChangeFixture own(3, 12000, 3, 12000);
    own.pp.ToolChanger = false;
    // Segments[0] exists only once a line has been added.
    own.pp.AddLine(PPLineData(0, 0, 0, 1, 0, 0), "L0");
    own.pp.Layers[0].Segments[0].HasOwnTool = true;
    own.pp.Layers[0].Segments[0].Tool = 7;
    own.pp.SpindleSpeed = 9000;
    EXPECT_EQ(own.Change(0, false, 0), "M5 G0  Z20.0000\nM6 T7\nM3 S9000\n G0\n");
    // The contour keeps its own tool 7 and 9000, yet drilling yields T5 at the layer's 12000.
    own.pp.Layers[0].DrillTool = 5;
    EXPECT_EQ(own.Change(0, true, 0), "M5 G0  Z20.0000\nM6 T5\nM3 S12000\n G0\n") << "drilling takes the drill tool";
}

} // namespace
