// The preview build on two threads (PreviewFeed) against the builder called directly:
// the same long stream of calls (many batches) must give the same path to the bit, the
// same lists, extents, time estimate, line starts and path box, and leave the machine
// state where the direct build leaves it. The stream has every kind of call the worker
// replays, tool changes (settled on the building thread), a work offset changed in place
// between moves (the conversion the worker uses must be the one of the moment), other
// axes changing, and the builder's position read back in the middle.
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/MachineConfig.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"
#include "view3d/PreviewFeed.h"
#include "view3d/ToolPathBuilder.h"

#include "BuilderSettingsTest.h"
#include "RecordingPen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

class PreviewFeedConcurrencyTest : public BuilderSettingsTest {
protected:
    void SetUp() override
    {
        BuilderSettingsTest::SetUp();
        TheGuiParameters.Opt_Flag = true;
        TheGuiParameters.Opt_Dist = 0.01;
        TheGuiParameters.PreviewMaxLines = 9000; // the tail counts without being drawn
        ToolRecord t1;
        t1.numT = 1;
        t1.type = 1;
        t1.dia1 = 6;
        t1.len1 = 50;
        t1.colour = 5;
        ToolRecord t2 = t1;
        t2.numT = 2;
        t2.colour = 3;
        GlobalToolTable.InsertOrReplace(t1);
        GlobalToolTable.InsertOrReplace(t2);
        SimState->SetCurrOffsetFromFile(1);
    }

    // What a build leaves.
    struct Result {
        RecordingPen pen;
        std::vector<ListRecord> lists;
        Point3D min;
        Point3D max;
        double time = 0.0;
        LineStarts starts;
        AxisBox box;
        AxisVector statePosition;
        AxisVector midPosition;
        AxisVector endPosition;
        std::int32_t cursorLine = 0;
    };

    // The stream of one build, into `target` (the builder or the feed) whose view is
    // `state`.
    static void Drive(FrontEnd& target, MachineState& state, Result& result, int moves)
    {
        target.StartProgram("");
        std::int32_t line = 0;
        AxisVector at = Vec(10, 10, 1);
        CommandWord tool('T', -1);
        CommandWord spindle('S', -1);
        CommandWord home('G', 74);
        home.argument = 4; // Z
        for (int i = 0; i < moves; ++i) {
            target.SetLine(++line);
            const int plane = i % 3;
            const int i1 = (plane + 1) % 3;
            const int i2 = (plane + 2) % 3;
            if (i % 97 == 0) {
                spindle.argument = 100.0 * (i % 7);
                target.AddCmd(spindle);
            }
            if (i % 1500 == 700) {
                tool.argument = (i / 1500) % 3; // 0, 1, 2: new sections
                target.AddCmd(tool);
            }
            if (i % 2000 == 1999) {
                // The work offset moves in place (as G92 does), between two moves.
                state.SetCurrOffsetVec(Vec(1.25 + i * 1e-3, -2.5, 0.375));
            }
            if (i == moves / 2) {
                target.AddCmd(home);
                result.midPosition = target.GetPosition();
            }
            if (i % 500 == 250) target.SetViewFlag(true);
            if (i % 500 == 300) target.SetViewFlag(false);
            if (i % 800 == 400) {
                // A compensated stretch: the programmed contour beside the path.
                target.BeginRadiusComp();
                target.AddProgrammedLine(Vec(at[0] + 1, at[1], at[2]));
                target.AddProgrammedArc(Vec(at[0] + 3, at[1], at[2]), Point3D(at[0] + 2, at[1], at[2]), 2, true);
            }
            const double r = 0.5 + 0.25 * (i % 5);
            AxisVector end = at;
            end[i1] += 2.0 * r;
            if (i % 2) end[plane] += 0.125;
            if (i % 10 == 0) end[3] += 2.5; // another axis moves now and then
            Point3D centre = Point3D::FromAxes(at);
            centre[i1] += r;
            target.AddArc(end, centre, 30.0 + i % 11, plane, i % 4 < 2);
            at = end;
            at[i2] += (i % 40 < 20) ? 0.5 : -0.5;
            if (i % 13 == 0) at[i2] += 0.001; // short: dropped by the resolution
            target.SetLine(++line);
            target.AddLine(at, i % 9 == 0 ? -1.0 : 25.0, i % 9 == 0, nullptr, false);
        }
        target.EndProgram();
        result.endPosition = target.GetPosition();
        result.statePosition = state.GetPosition();
    }

    // The work offset of the start: the stream moves it (in the nodes the views share).
    static void ResetOffset() { SimState->SetCurrOffsetVec(Vec(1.25, -2.5, 0.375)); }

    void Build(bool fed, Result& result, int moves)
    {
        ResetOffset();
        std::unique_ptr<MachineState> state = MachineState::Copy(*SimState, fed ? ".fed" : ".direct");
        ToolPathBuilder builder(result.pen);
        builder.Tools().Update(60);
        builder.SetLineCount(2 * moves + 1);
        if (fed) {
            PreviewFeed feed(builder);
            feed.SetTwoThreads(true);
            feed.SetMachineState(state.get());
            Drive(feed, *state, result, moves);
            EXPECT_FALSE(feed.IsActive());
        } else {
            builder.SetMachineState(state.get());
            Drive(builder, *state, result, moves);
        }
        result.lists = builder.GetPathLists();
        builder.GetExtents(result.min, result.max);
        result.time = builder.GetTotalTime();
        result.starts = builder.GetLineStarts();
        result.box = builder.GetPathBox();
        result.cursorLine = builder.GetCursorLine();
    }

    static bool SameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }
};

TEST_F(PreviewFeedConcurrencyTest, TwoThreadBuildGivesTheDirectBuildToTheBit)
{
    constexpr int Moves = 12000; // 24000 moves and more calls: several batches
    Result direct;
    Result fed;
    Build(false, direct, Moves);
    Build(true, fed, Moves);

    ASSERT_GT(direct.pen.pieces.size(), 5000u);
    ASSERT_EQ(fed.pen.pieces.size(), direct.pen.pieces.size());
    size_t differing = 0;
    for (size_t i = 0; i < direct.pen.pieces.size(); ++i) {
        const RecordingPen::Piece& a = direct.pen.pieces[i];
        const RecordingPen::Piece& b = fed.pen.pieces[i];
        const bool same = a.strip == b.strip && a.list == b.list && a.style == b.style && a.normals == b.normals &&
                          a.vertices.size() == b.vertices.size() &&
                          a.normalValues.size() == b.normalValues.size() &&
                          SameBits(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(GlPoint)) &&
                          SameBits(a.normalValues.data(), b.normalValues.data(),
                                   a.normalValues.size() * sizeof(GlPoint));
        if (!same && differing++ == 0) ADD_FAILURE() << "first differing piece: " << i;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(fed.pen.opened, direct.pen.opened);
    EXPECT_TRUE(fed.pen.unbalancedLists.empty());
    EXPECT_EQ(fed.pen.underflows, 0);

    ASSERT_EQ(fed.lists.size(), direct.lists.size());
    EXPECT_GE(direct.lists.size(), 4u) << "the tool changes made sections";
    for (size_t i = 0; i < direct.lists.size(); ++i) {
        EXPECT_EQ(fed.lists[i].id, direct.lists[i].id) << i;
        EXPECT_EQ(fed.lists[i].tool, direct.lists[i].tool) << i;
        EXPECT_EQ(fed.lists[i].material, direct.lists[i].material) << i;
    }

    EXPECT_TRUE(SameBits(&fed.min, &direct.min, sizeof(Point3D)));
    EXPECT_TRUE(SameBits(&fed.max, &direct.max, sizeof(Point3D)));
    EXPECT_TRUE(SameBits(&fed.time, &direct.time, sizeof(double))) << fed.time << " vs " << direct.time;
    EXPECT_GT(direct.time, 0.0);
    ASSERT_EQ(fed.starts.size(), direct.starts.size());
    for (size_t i = 0; i < direct.starts.size(); ++i) {
        const Point3D fedAt = fed.starts.Position(i);
        const Point3D directAt = direct.starts.Position(i);
        const bool same = fed.starts.IsSet(i) == direct.starts.IsSet(i) && SameBits(&fedAt, &directAt, sizeof(Point3D));
        if (!same) {
            ADD_FAILURE() << "line start " << i;
            break;
        }
    }
    EXPECT_TRUE(SameBits(&fed.box.min, &direct.box.min, sizeof(AxisVector)));
    EXPECT_TRUE(SameBits(&fed.box.max, &direct.box.max, sizeof(AxisVector)));
    EXPECT_TRUE(fed.statePosition.Equals(direct.statePosition)) << "the view follows the program as before";
    EXPECT_TRUE(fed.midPosition.Equals(direct.midPosition)) << "the position read in the middle of the build";
    EXPECT_TRUE(fed.endPosition.Equals(direct.endPosition));
    EXPECT_EQ(fed.cursorLine, direct.cursorLine);
}

TEST_F(PreviewFeedConcurrencyTest, ASecondBuildOnTheSameFeedMatchesASecondDirectBuild)
{
    // Two builds one after the other on one builder, directly and through one feed (whose
    // worker ends and starts again): the second builds agree.
    const auto twice = [this](bool fed, Result& second) {
        Result first;
        ToolPathBuilder builder(second.pen);
        builder.Tools().Update(60);
        builder.SetLineCount(6001);
        PreviewFeed feed(builder);
        feed.SetTwoThreads(fed);
        FrontEnd& target = fed ? static_cast<FrontEnd&>(feed) : builder;
        ResetOffset();
        for (Result* result : {&first, &second}) {
            std::unique_ptr<MachineState> state = MachineState::Copy(*SimState, ".twice");
            target.SetMachineState(state.get());
            Drive(target, *state, *result, result == &first ? 1000 : 3000);
        }
        builder.GetExtents(second.min, second.max);
        second.time = builder.GetTotalTime();
        second.lists = builder.GetPathLists();
    };
    Result direct;
    Result fed;
    twice(false, direct);
    twice(true, fed);
    EXPECT_TRUE(SameBits(&fed.min, &direct.min, sizeof(Point3D)));
    EXPECT_TRUE(SameBits(&fed.max, &direct.max, sizeof(Point3D)));
    EXPECT_TRUE(SameBits(&fed.time, &direct.time, sizeof(double))) << fed.time << " vs " << direct.time;
    EXPECT_EQ(fed.lists.size(), direct.lists.size());
    EXPECT_EQ(fed.pen.pieces.size(), direct.pen.pieces.size());
    EXPECT_TRUE(fed.endPosition.Equals(direct.endPosition));
}

} // namespace
