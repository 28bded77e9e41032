/*
 * Sends small computed pictures through ProcessImage of a set with one camera and checks the
 * pixels that come out. Process stores flags, angle and cross-hair position in the camera first,
 * because ProcessImage itself is given just a slot, the picture and a target size. Those settings
 * stay in the set between calls, so a test that reads plain pixels switches the cross-hair off
 * before its first picture.
 */
#include "CameraFixture.h"

namespace {

constexpr CamRgb Red{255, 0, 0};
constexpr CamRgb Green{0, 255, 0};

// A camera of the set with its cross-hair at (x, y) percent and the given flags.
class PipelineTest : public CameraSetTest {
protected:
    void SetUp() override
    {
        Build(1);
        ASSERT_EQ(set->Start(File()), 1);
    }
    // The setters count cameras from 1 and ProcessImage from 0, so both numbers mean the same
    // camera. ProcessImage changes its argument in place, here the by-value parameter. The default
    // target is larger than the pictures used, so nothing shrinks unless a test passes its own.
    CamImage Process(CamImage image, int flags, double angle, double x, double y, int tw = 10000, int th = 10000)
    {
        set->SetImageFlags(1, flags, angle);
        set->SetCrossPos(1, x, y);
        set->ProcessImage(0, image, tw, th);
        return image;
    }
    // The columns (or rows) that are wholly red.
    static std::vector<int> RedLines(const CamImage& image, bool columns)
    {
        const int lines = columns ? image.Width() : image.Height(), length = columns ? image.Height() : image.Width();
        std::vector<int> found;
        for (int l = 0; l < lines; ++l) {
            bool all = true;
            for (int i = 0; i < length; ++i) all = all && (columns ? image.At(l, i) : image.At(i, l)) == Red;
            if (all) found.push_back(l);
        }
        return found;
    }
};

struct CrossCase {
    const char* name;
    int flags;
    double angle;
    int width, height;  // of the result
    int column, row;    // of the cross-hair
};

} // namespace

TEST_F(PipelineTest, TheCrossHairFollowsThePicture)
{
    // 200 x 100 picture, cross-hair at (25 %, 50 %).
    const CrossCase cases[] = {
        {"as it is", 0, 0.0, 200, 100, 50, 50},
        {"mirrored puts 25 % at 75 %", CamImageFlags::Mirror, 0.0, 200, 100, 150, 50},
        {"flipped", CamImageFlags::Flip, 0.0, 200, 100, 50, 50},
        {"a quarter clockwise puts (25, 50) at (50, 25)", CamImageFlags::TurnCw, 0.0, 100, 200, 50, 50},
        {"a quarter counter-clockwise", CamImageFlags::TurnCcw, 0.0, 100, 200, 50, 150},
        {"half", CamImageFlags::TurnHalf, 0.0, 200, 100, 150, 50},
        {"450 degrees turn a quarter counter-clockwise", CamImageFlags::FreeRotation, 450.0, 100, 200, 50, 150},
        {"a negative angle turns nothing", CamImageFlags::FreeRotation, -30.0, 200, 100, 50, 50},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CamImage out = Process(Plain(200, 100, {0, 0, 0}), c.flags, c.angle, 25.0, 50.0);
        ASSERT_EQ(out.Width(), c.width);
        ASSERT_EQ(out.Height(), c.height);
        // Positions are mirrored in percent, not by pixel index: 25 % becomes 75 %, column 150 of
        // 200, where reversed indexes would give 199 - 50 = 149. Comparing the whole list also
        // demands a line exactly one pixel thick.
        EXPECT_EQ(RedLines(out, true), std::vector<int>{c.column});
        EXPECT_EQ(RedLines(out, false), std::vector<int>{c.row});
    }
}

TEST_F(PipelineTest, PicturesTurnAndMirrorPixelForPixel)
{
    set->SetCrossHair(1, false, 0, 0, 0);
    CamImage in = Plain(4, 2, {0, 0, 0});
    // One marked corner in a picture that is not square tells the five operations apart. Clockwise
    // moves (x, y) to (height - 1 - y, x), here (1, 0); counter-clockwise to (y, width - 1 - x),
    // here (0, 3).
    in.Set(0, 0, {10, 20, 30});  // top left
    struct {
        int flags;
        int x, y;
    } cases[] = {{CamImageFlags::Mirror, 3, 0}, {CamImageFlags::Flip, 0, 1}, {CamImageFlags::TurnCw, 1, 0},
                 {CamImageFlags::TurnCcw, 0, 3}, {CamImageFlags::TurnHalf, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const CamImage out = Process(in, c.flags, 0.0, 50.0, 50.0);
        EXPECT_EQ(out.At(c.x, c.y), (CamRgb{10, 20, 30}));
    }
    const CamImage grey = Process(Plain(2, 2, {255, 0, 0}), CamImageFlags::Grey, 0.0, 50.0, 50.0);
    // Grey is weighted by channel: 255 x 0.299 = 76.2 gives 76, where a plain mean would give 85.
    EXPECT_EQ(grey.At(0, 0), (CamRgb{76, 76, 76}));
}

TEST_F(PipelineTest, AFreeRotationGrowsThePictureWithBlackCorners)
{
    set->SetCrossHair(1, false, 0, 0, 0);
    const CamImage out = Process(Plain(100, 100, {200, 200, 200}), CamImageFlags::FreeRotation, 45.0, 50.0, 50.0);
    // The bounding box of the turned square is 100 x sqrt(2) = 141.4, rounded up to 142.
    EXPECT_EQ(out.Width(), 142);
    EXPECT_EQ(out.Height(), 142);
    EXPECT_EQ(out.At(0, 0), (CamRgb{0, 0, 0}));
    EXPECT_EQ(out.At(71, 71), (CamRgb{200, 200, 200}));
}

TEST_F(PipelineTest, PicturesShrinkToFitAndNeverGrow)
{
    set->SetCrossHair(1, false, 0, 0, 0);
    // The smaller of the two ratios decides, capped at 1: for 1920 x 1080 into 640 x 480 that is
    // 1/3 against 0.44, so 640 x 360.
    struct {
        int w, h, tw, th, ow, oh;
    } cases[] = {{640, 480, 320, 320, 320, 240}, {320, 240, 640, 480, 320, 240}, {480, 640, 640, 320, 240, 320},
                 {1920, 1080, 640, 480, 640, 360}};
    for (const auto& c : cases) {
        const CamImage out = Process(Plain(c.w, c.h, {30, 60, 90}), 0, 0.0, 50.0, 50.0, c.tw, c.th);
        EXPECT_EQ(out.Width(), c.ow);
        EXPECT_EQ(out.Height(), c.oh);
        EXPECT_EQ(out.At(c.ow / 2, c.oh / 2), (CamRgb{30, 60, 90}));
    }
    EXPECT_FALSE(Process(Plain(64, 48, Red), 0, 0.0, 50.0, 50.0, 0, 100).IsOk());
}

TEST_F(PipelineTest, TheCircleIsMeasuredOnTheHeightAroundTheCrossHair)
{
    set->SetCrossHair(1, false, 0, 0, 0);
    set->SetCircle(1, true, Green);
    set->SetCircleRadius(1, 10.0);
    const CamImage out = Process(Plain(640, 480, {0, 0, 0}), 0, 0.0, 50.0, 50.0);
    // The radius is 10 % of the height, 48 pixels; measured on the width it would be 64.
    EXPECT_EQ(out.At(320 + 48, 240), Green);
    EXPECT_EQ(out.At(320, 240 + 48), Green);
    EXPECT_NE(out.At(320 + 49, 240), Green);
    EXPECT_NE(out.At(320, 240), Green);
    // Near the edge the points outside are skipped.
    const CamImage edge = Process(Plain(640, 480, {0, 0, 0}), 0, 0.0, 0.0, 0.0);
    EXPECT_EQ(edge.At(48, 0), Green);
}
