// The bitmap import settings with their keys in the GUI settings file, and the size rules
// of the dialog: the delay shown as a distance, the run-out, the resolution step, the
// size from the image's resolution and the preview's crop corners.
#include "cam/BitmapImportSettings.h"

#include "core/NumberFormat.h"
#include "core/ParaFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

// An empty settings file loads as the default settings, and the sizes worked out from them are
// checked as the dialog shows them.
TEST(BitmapSettings, EmptyFileGivesTheDefaultsAndTheirDerivedSizes)
{
    TempDataRoot root;
    ParaFile file(ParaFile::KeyFile);
    file.Open("GuiSettings.txt");
    BitmapImportSettings s;
    // These two values differ from the defaults, so the comparison after loading shows that a
    // missing key resets its field instead of leaving it alone.
    s.workpieceX = 1;
    s.scanDir = 2;
    s.LoadConfig(file);
    EXPECT_EQ(s, BitmapImportSettings());
    EXPECT_EQ(150.0, s.workpieceX);
    EXPECT_EQ(2500.0, s.workFeed);
    EXPECT_EQ("1.25", DoubleToString(DelayFieldValue(s), 9, true));

    // The second argument is the acceleration. The pure run-out is v * v / (2 * a): a feed of 2500
    // per minute is 41.67 per second, and 41.67 squared over 2000 gives the 0.868 expected below
    // for one way.
    const BitmapDerivedSizes d = ComputeBitmapSizes(s, 1000.0);
    EXPECT_EQ("0.313", DoubleToString(d.effectiveResolution, 3, false));
    EXPECT_EQ("1.62", DoubleToString(d.turningLoopShown, 2, false));
    // One way, the delay adds nothing to the run-out.
    s.bidirectional = false;
    EXPECT_NEAR(0.868, ComputeBitmapSizes(s, 1000.0).turningLoop, 0.001);
}

// The stored delay stays fixed while the distance shown grows with the feed: 1.25 at 2500 becomes
// 2.5 at 5000. Taking the field back divides by the feed, so 2.5 at 5000 gives 15 again.
TEST(BitmapSettings, FeedChangesTheDelayDistanceNotTheDelay)
{
    BitmapImportSettings s;
    s.workFeed = 5000;
    EXPECT_EQ("2.5", DoubleToString(DelayFieldValue(s), 9, true));
    TakeDelayFieldValue(s, 2.5);
    EXPECT_DOUBLE_EQ(15.0, s.calibOffs);

    // A feed of 0 keeps the delay.
    s.workFeed = 0;
    TakeDelayFieldValue(s, 7.0);
    EXPECT_EQ(15.0, s.calibOffs);
    EXPECT_EQ(0.0, DelayFieldValue(s));

    s.workFeed = 2400;
    // The step follows the feed too: 0.3 at 2400 against 0.3125 at 2500, both the feed over 8000.
    EXPECT_EQ("0.3", DoubleToString(ComputeBitmapSizes(s, 1000).effectiveResolution, 3, true));
    // No acceleration known: no run-out rather than an endless one.
    s.bidirectional = false;
    EXPECT_EQ(0.0, ComputeBitmapSizes(s, 0.0).turningLoop);
}

TEST(BitmapSettings, OriginalSizeFromTheStoredResolution)
{
    // The -1 marks let the refused calls further down prove that they leave both results alone.
    double x = -1, y = -1;
    // Unit 1 counts pixels per inch: 1270 / 254 * 25.4 = 127. Unit 2 counts per centimetre: 100 /
    // 10 * 10 = 100.
    ASSERT_TRUE(OriginalWorkpieceSize(1270, 508, 254, 254, 1, x, y));
    EXPECT_EQ("127.0", DoubleToString(x, 2, true));
    EXPECT_EQ("50.8", DoubleToString(y, 2, true));
    ASSERT_TRUE(OriginalWorkpieceSize(100, 50, 10, 5, 2, x, y));
    EXPECT_DOUBLE_EQ(100.0, x);
    EXPECT_DOUBLE_EQ(100.0, y);
    // No unit, no resolution: nothing changes.
    x = y = -1;
    EXPECT_FALSE(OriginalWorkpieceSize(1270, 508, 254, 254, 0, x, y));
    EXPECT_FALSE(OriginalWorkpieceSize(1270, 508, 0, 254, 1, x, y));
    EXPECT_FALSE(OriginalWorkpieceSize(1270, 508, 254, 254, 3, x, y));
    EXPECT_EQ(-1, x);
    EXPECT_EQ(-1, y);

    // The image is 300 by 200, so a width of 150 needs a height of 150 * 200 / 300 = 100, and the
    // reverse call gives 150 back.
    EXPECT_DOUBLE_EQ(100.0, AspectHeight(150, 300, 200));
    EXPECT_DOUBLE_EQ(150.0, AspectWidth(100, 300, 200));
}

TEST(BitmapSettings, PreviewPointsBecomeImagePixels)
{
    struct Case {
        int point;
        double zoom;
        int pixel;
    };
    // A preview point is divided by the zoom and ends as a whole pixel: 10 / 0.3 = 33.3 gives 33.
    // A zoom of 0 answers 0 instead of dividing.
    for (const Case c : {Case{10, 0.3, 33}, Case{101, 0.5, 202}, Case{51, 0.5, 102}, Case{10, 0.0, 0},
                         Case{77, 1.0, 77}})
        EXPECT_EQ(c.pixel, PreviewToImage(c.point, c.zoom)) << c.point << " at " << c.zoom;
}

TEST(BitmapSettings, SavedKeysReadBackAndOutOfRangeChoicesTakeTheNearest)
{
    TempDataRoot root;
    ParaFile file(ParaFile::KeyFile);
    file.Open("GuiSettings.txt");
    BitmapImportSettings s;
    s.workpieceX = 123.5;
    s.workpieceY = 45.25;
    s.keepAspect = false;
    s.useOriginalSize = true;
    s.pwrWhite = 3;
    s.pwrBlack = 90;
    s.pwrSkip = 4;
    s.noiseReduction = 5;
    s.lineDist = 0.1;
    s.workFeed = 3000;
    s.calibOffs = -7.5;
    s.gamma = 1.5;
    s.origin = 1;
    s.scanDir = 2;
    s.bidirectional = false;
    s.SaveConfig(file);
    // The second ParaFile reads from disk, so the values must be written before it opens.
    ASSERT_TRUE(file.Write());

    std::string text;
    EXPECT_TRUE(GetParaString(file, "BMP_workpieceX", text));
    EXPECT_EQ("123.5", text);
    EXPECT_TRUE(GetParaString(file, "BMP_keepAspect", text));
    EXPECT_EQ("0", text);
    EXPECT_TRUE(GetParaString(file, "BMP_bidirectional", text));
    EXPECT_EQ("0", text);

    ParaFile again(ParaFile::KeyFile);
    again.Open("GuiSettings.txt");
    BitmapImportSettings back;
    back.LoadConfig(again);
    EXPECT_EQ(s, back);

    // Both numbers lie outside their choices and move to the nearest end: origin 7 becomes 1,
    // scanDir -3 becomes 0 and, below, 9 becomes 2.
    SetParaInt(again, "BMP_origin", 7);
    SetParaInt(again, "BMP_scanDir", -3);
    back.LoadConfig(again);
    EXPECT_EQ(1, back.origin);
    EXPECT_EQ(0, back.scanDir);
    SetParaInt(again, "BMP_scanDir", 9);
    back.LoadConfig(again);
    EXPECT_EQ(2, back.scanDir);
}

} // namespace
