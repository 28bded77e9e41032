// The pictures the GUI tests keep: each is the window it names, as drawn, even when the
// window was shown a moment before and stands where another window stood; and a picture
// that repeats another test's picture is reported.
#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <array>
#include <filesystem>
#include <string>

namespace {

struct Colour {
    const char* name;
    unsigned char r, g, b;
};

// A frame filled with one colour, at the same place every time.
wxFrame* ColourFrame(const Colour& colour)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, colour.name, wxPoint(40, 40), wxSize(320, 240));
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(wxColour(colour.r, colour.g, colour.b));
    return frame;
}

class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    }
    // The picture the last SaveScreenshotIn wrote for this test.
    wxImage Picture(const std::string& suffix)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        if (!suffix.empty()) name += "-" + suffix;
        const std::filesystem::path file = Folder() / (name + ".png");
        wxImage image;
        EXPECT_TRUE(image.LoadFile(file.string(), wxBITMAP_TYPE_PNG)) << file;
        return image;
    }
    std::filesystem::path Folder() const
    {
        const char* env = std::getenv("CORVANTO_ARTEFACTS");
        return env && *env ? std::filesystem::path(env) : dir_.Path();
    }
    TempDir dir_;
};

} // namespace

TEST_F(ScreenshotTest, APictureTakenAtOnceShowsTheNewWindowDrawn)
{
    // Each window is shown and taken at once, where the one before it stood: a picture
    // of the screen before the new window has drawn shows the old colour, or black.
    const std::array<Colour, 4> colours = {{{"red", 220, 30, 30},
                                            {"green", 30, 200, 60},
                                            {"blue", 40, 60, 220},
                                            {"yellow", 240, 220, 40}}};
    for (const Colour& colour : colours) {
        SCOPED_TRACE(colour.name);
        wxFrame* frame = ColourFrame(colour);
        frame->Show();
        ASSERT_TRUE(SaveScreenshotIn(frame, dir_.Path(), colour.name));
        const wxImage picture = Picture(colour.name);
        ASSERT_TRUE(picture.IsOk());
        const int x = picture.GetWidth() / 2, y = picture.GetHeight() / 2;
        EXPECT_EQ(picture.GetRed(x, y), colour.r);
        EXPECT_EQ(picture.GetGreen(x, y), colour.g);
        EXPECT_EQ(picture.GetBlue(x, y), colour.b);
        frame->Destroy();
        wxTheApp->Yield(true);
    }
}

TEST_F(ScreenshotTest, APictureEqualToThePreviousTestsIsReported)
{
    const Colour grey{"grey", 128, 128, 128};
    wxFrame* frame = ColourFrame(grey);
    frame->Show();
    ASSERT_TRUE(SaveScreenshotIn(frame, dir_.Path(), "first"));
    // The same window again, as if it were a later test's: the picture repeats the
    // earlier one and is reported.
    MarkLastScreenshotAsAnotherTests();
    EXPECT_NONFATAL_FAILURE(SaveScreenshotIn(frame, dir_.Path(), "again"), "equals the picture of");
    frame->Destroy();
    wxTheApp->Yield(true);
}
