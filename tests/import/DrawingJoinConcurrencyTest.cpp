// A drawing joined at another size on a thread of its own (JoinThread) while the thread of
// the conversion goes on with the post-processor as the import dialog does (its extremas,
// the segment editor's rows, another join asked for): the join touches only what it holds,
// and gives what the join on the conversion's thread gives. Stopped, it ends early and
// incomplete. Run under ThreadSanitizer by the tsan preset.
#include "import/DXF_Parser.h"

#include "core/Folders.h"
#include "core/ParaFile.h"
#include "import/DrawingJoin.h"
#include "import/SegmentEdits.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Squares whose sides miss two corners by 0.008 (one contour each in mm, two in inch), an ellipse
// and a spline made polylines at each size, and a block inserted twice.
std::string JoinDrawing()
{
    std::ostringstream d;
    d << "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n"
      << "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n3\n21\n0\n31\n0\n0\nENDBLK\n8\n0\n0\nENDSEC\n";
    d << "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 50; ++i) {
        const double x = 20.0 * i;
        const double corners[5][2] = {{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}, {x, 0}};
        for (int k = 0; k < 4; ++k)
            d << "0\nLINE\n8\nParts\n10\n" << corners[k][0] << "\n20\n" << corners[k][1] << "\n30\n0\n11\n"
              << corners[k + 1][0] + (k % 2 == 1 ? 0.008 : 0.0) << "\n21\n" << corners[k + 1][1] << "\n31\n0\n";
    }
    d << "0\nELLIPSE\n8\nCurves\n10\n0\n20\n50\n30\n0\n11\n20\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n6.283185307179586\n";
    d << "0\nSPLINE\n8\nCurves\n70\n8\n71\n3\n72\n8\n73\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40\n1\n"
      << "10\n0\n20\n80\n30\n0\n10\n10\n20\n100\n30\n0\n10\n20\n20\n60\n30\n0\n10\n30\n20\n80\n30\n0\n";
    for (int i = 0; i < 2; ++i)
        d << "0\nINSERT\n8\nParts\n2\nB\n10\n" << 40 * i << "\n20\n120\n30\n0\n";
    d << "0\nENDSEC\n0\nEOF\n";
    return d.str();
}

} // namespace

TEST(DrawingJoinConcurrencyTest, AJoinBesideTheConversionsThreadGivesWhatAJoinOnItGives)
{
    const TempDataRoot root;
    const TempDir dir;
    const std::string path = dir.Write("join.dxf", JoinDrawing()).string();
    DXF_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    DXF_Parser reference(path);
    ASSERT_EQ(reference.Detect(), 100);
    PostProcessor& pp = parser.GetPostProcessor();
    SegmentEdits::SetEnabled(pp, 0, 0, false);
    SegmentEdits::SetEnabled(reference.GetPostProcessor(), 0, 0, false);

    pp.Scale = 25.4;
    JoinThread join(parser.JoinWorkAt(25.4));
    int rounds = 0;
    while (!join.Done() || rounds < 3) {
        // What the window does meanwhile.
        pp.ComputeExtents();
        EXPECT_FALSE(SegmentEdits::Rows(pp).empty());
        EXPECT_TRUE(static_cast<bool>(parser.JoinWorkAt(10.0)));
        EXPECT_GE(join.Permille(), 0);
        ++rounds;
    }
    CarriedJoin carried = CarryEdits(pp, join.Take());
    EXPECT_TRUE(carried.joined.complete);
    EXPECT_TRUE(carried.lost.empty());
    TakeJoin(pp, std::move(carried));
    EXPECT_EQ(parser.JoinedAtScale(), 25.4);

    reference.GetPostProcessor().Scale = 25.4;
    ASSERT_TRUE(reference.JoinAtCutScale());
    const PostProcessor& expected = reference.GetPostProcessor();
    ASSERT_EQ(pp.Layers.size(), expected.Layers.size());
    for (std::size_t l = 0; l < pp.Layers.size(); ++l) {
        const std::vector<PPSegment>& a = pp.Layers[l].Segments;
        const std::vector<PPSegment>& b = expected.Layers[l].Segments;
        ASSERT_EQ(a.size(), b.size()) << pp.Layers[l].Name;
        for (std::size_t s = 0; s < a.size(); ++s) {
            EXPECT_EQ(a[s].Valid, b[s].Valid);
            EXPECT_EQ(a[s].Elements.size(), b[s].Elements.size());
            EXPECT_TRUE(a[s].Elements.front().Start == b[s].Elements.front().Start);
        }
    }
    // In inch the squares part in two.
    EXPECT_GE(pp.Layers[0].Segments.size(), 100u);
}

TEST(DrawingJoinConcurrencyTest, AStoppedJoinEndsIncompleteAndChangesNothing)
{
    const TempDataRoot root;
    const TempDir dir;
    const std::string path = dir.Write("join.dxf", JoinDrawing()).string();
    DXF_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    PostProcessor& pp = parser.GetPostProcessor();
    const std::size_t before = pp.Layers[0].Segments.size();
    {
        // Stopped at once, and one left to its destructor.
        JoinThread stopped(parser.JoinWorkAt(25.4));
        stopped.Stop();
        JoinedPieces joined = stopped.Take();
        EXPECT_FALSE(joined.complete);
        TakeJoin(pp, CarryEdits(pp, std::move(joined)));
        JoinThread dropped(parser.JoinWorkAt(25.4));
    }
    EXPECT_EQ(pp.Layers[0].Segments.size(), before);
    EXPECT_EQ(parser.JoinedAtScale(), 1.0);
}
