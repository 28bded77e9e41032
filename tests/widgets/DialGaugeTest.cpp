// The dial gauge: where the needle points for values in, below and above the range, on open
// arcs and full turns running either way, and what the drawn dial shows (needle, sector
// colours, the gap of an open arc, the number) in a real window.
#include "widgets/DialGauge.h"

#include "GuiPump.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Checks the gauge twice: as arithmetic, by comparing GetNeedleAngle with worked angles, and as a
// picture, by sampling pixels of the drawn dial. The fixture gives each test its own frame and
// gauge. The picture test paints into a bitmap through Drawn and reads colours back with At, so
// the window is shown only at the end, for the screenshot. Angles throughout are in degrees with 0
// at the left and 90 at the top; they grow clockwise.
struct NeedleCase {
    std::string name;
    int minValue, maxValue, startDeg, endDeg, value;
    double needleDeg;
};

class DialGaugeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Dial gauge");
        frame_->SetBackgroundColour(wxColour(240, 240, 240));
        gauge_ = new DialGauge(frame_, wxID_ANY, wxDefaultPosition, wxSize(Side, Side));
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(gauge_, 0, wxALL, 10);
        frame_->SetSizerAndFit(sizer);
    }
    // The frame owns the gauge as its child window, so destroying the frame is enough and gauge_
    // must not be deleted separately.
    void TearDown() override { frame_->Destroy(); }

    // The dial drawn as the window paints it.
    wxImage Drawn() const
    {
        wxBitmap bitmap(Side, Side, 24);
        {
            // The inner scope ends the DC's life first, which releases the bitmap before it is
            // converted to an image.
            wxMemoryDC dc(bitmap);
            gauge_->Draw(dc, wxSize(Side, Side));
        }
        return bitmap.ConvertToImage();
    }
    // The colour at `fraction` of the radius from the centre towards `deg` (0 left, clockwise).
    static wxColour At(const wxImage& image, double deg, double fraction)
    {
        const double rad = deg * M_PI / 180.0;
        // With Side 90 the radius is 44 around the centre 45, so fractions up to 1 give
        // coordinates from 1 to 89, inside the image. For example, 30 degrees at 0.6 reads pixel
        // (22, 31).
        const double radius = Side / 2.0 - 1.0;
        const int x = static_cast<int>(std::floor(Side / 2.0 - fraction * radius * std::cos(rad)));
        const int y = static_cast<int>(std::floor(Side / 2.0 - fraction * radius * std::sin(rad)));
        return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    }
    // Both sector colours used below fail this: white has too much green and blue, and (0, 160, 0)
    // has no red.
    static bool IsNeedle(const wxColour& c) { return c.Red() > 150 && c.Green() < 80 && c.Blue() < 80; }

    static constexpr int Side = 90;
    wxFrame* frame_ = nullptr;
    DialGauge* gauge_ = nullptr;
};

TEST_F(DialGaugeTest, NeedlePointsAlongTheArcClampedOnOpenArcsAndRoundOnFullTurns)
{
    // On a full turn the value wraps by the range's span: 1000 loses two spans of 399, leaving
    // 202, about 182.3 degrees past the start at -90. The end value wraps too, so 399 gives -90
    // and not 270. On an open arc the value is clamped instead.
    const NeedleCase cases[] = {
        {"handwheel counter 0 at the start", 0, 399, -90, 270, 0, -90},
        {"handwheel counter 133 a third round", 0, 399, -90, 270, 133, 30},
        {"handwheel counter -5 goes round to just before the start", 0, 399, -90, 270, -5, 270 - 5 * 360.0 / 399},
        {"handwheel counter 399 at the end, the start's place", 0, 399, -90, 270, 399, -90},
        {"handwheel counter 1000 two turns on", 0, 399, -90, 270, 1000, -90 + (1000 - 798) * 360.0 / 399},
        {"angle 90 turns anticlockwise to the top", 0, 360, 180, -180, 90, 90},
        {"angle 370 shows as 10", 0, 360, 180, -180, 370, 170},
        {"angle -10 shows as 350", 0, 360, 180, -180, -10, -170},
        {"knob 50 at the top of an open arc", 0, 100, -45, 225, 50, 90},
        {"knob -1 rests at the start", 0, 100, -45, 225, -1, -45},
        {"knob 150 rests at the end", 0, 100, -45, 225, 150, 225},
        {"gauge B 8 at the end of a half turn", 1, 8, 0, 180, 8, 180},
        {"reversed open arc, value above the range rests at its end", 0, 100, 200, -20, 120, -20},
        {"reversed open arc, value below the range rests at its start", 0, 100, 200, -20, -3, 200},
        {"a range of one value keeps the needle at the start", 5, 5, 10, 100, 7, 10},
    };
    for (const NeedleCase& c : cases) {
        SCOPED_TRACE(c.name);
        gauge_->SetValueRange(c.minValue, c.maxValue);
        gauge_->SetAngleRange(c.startDeg, c.endDeg);
        gauge_->SetValue(c.value);
        EXPECT_NEAR(gauge_->GetNeedleAngle(), c.needleDeg, 1e-9);
        // Wrapping and clamping affect the needle only; the gauge still reports the value it was
        // given, such as 1000 or -1.
        EXPECT_EQ(gauge_->GetValue(), c.value);
    }
}

TEST_F(DialGaugeTest, DrawsNeedleSectorsGapAndNumber)
{
    gauge_->SetValueRange(0, 100);
    gauge_->SetAngleRange(-45, 225);
    // Two sectors share the 270 degrees of the arc, 135 each: -45 to 90 and 90 to 225. The samples
    // at 30 and 150 lie well inside them and away from the needle's two end positions.
    gauge_->SetSectorCount(2);
    gauge_->SetSectorColour(0, *wxWHITE);
    gauge_->SetSectorColour(1, wxColour(0, 160, 0));
    gauge_->SetSectorColour(2, *wxBLUE);  // no such sector: ignored
    EXPECT_FALSE(gauge_->GetSectorColour(2).IsOk());
    gauge_->SetValue(0);

    wxImage image = Drawn();
    EXPECT_TRUE(IsNeedle(At(image, -45, 0.5))) << "needle at the arc's start";
    EXPECT_FALSE(IsNeedle(At(image, 225, 0.5)));
    EXPECT_EQ(At(image, 30, 0.6), *wxWHITE) << "sector 0, upper left";
    EXPECT_EQ(At(image, 150, 0.6), wxColour(0, 160, 0)) << "sector 1, upper right";
    // The gap runs from 225 round to 315, so 270, straight down, is its middle.
    const wxColour gap = At(image, 270, 0.6);
    EXPECT_NE(gap, *wxWHITE) << "the open arc's gap below is no sector";
    EXPECT_NE(gap, wxColour(0, 160, 0));

    gauge_->SetValue(100);
    image = Drawn();
    EXPECT_TRUE(IsNeedle(At(image, 225, 0.5))) << "needle at the arc's end";
    EXPECT_FALSE(IsNeedle(At(image, -45, 0.5)));

    // The number sits in the gap below the hub: dark pixels there only while shown.
    const auto darkInGap = [&](const wxImage& im) {
        int dark = 0;
        // The box covers x 35 to 54 and y 63 to 82. A needle resting at -45 passes to its left, at
        // about x 27 when y is 63, so it adds no dark pixels.
        for (int y = Side / 2 + 18; y < Side / 2 + 38; ++y)
            for (int x = Side / 2 - 10; x < Side / 2 + 10; ++x)
                if (im.GetRed(x, y) < 100 && im.GetGreen(x, y) < 100) ++dark;
        return dark;
    };
    // Below the range the needle rests at the start, but the text must show the true value, -1,
    // once switched on.
    gauge_->SetValue(-1);
    EXPECT_EQ(gauge_->GetShownText(), "");
    EXPECT_EQ(darkInGap(Drawn()), 0);
    gauge_->ShowValue(true);
    EXPECT_EQ(gauge_->GetShownText(), "-1");
    EXPECT_GT(darkInGap(Drawn()), 5);

    frame_->Show();
    ASSERT_TRUE(PumpUntil([&] { return gauge_->IsShownOnScreen(); }));
    EXPECT_TRUE(SaveScreenshotIn(frame_, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
}

}  // namespace
