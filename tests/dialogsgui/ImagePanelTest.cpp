// The image panel as the screen shows it: a picture at its own size is cut at the panel's
// edges and leaves the rest in the background, a stretched one fills the panel, and
// without a picture only the background is painted. The pictures are kept as artefacts.
#include "dialogsgui/wxImagePanel.h"

#include "GuiPump.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/sizer.h>

#include <memory>

namespace {

// 320 x 240: red left half, green right half.
wxBitmap HalvesPicture()
{
    wxImage image(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (x < 160)
                image.SetRGB(x, y, 255, 0, 0);
            else
                image.SetRGB(x, y, 0, 255, 0);
        }
    return wxBitmap(image);
}

class ImagePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        frame_ = new wxFrame(nullptr, wxID_ANY, "Image panel");
        panel_ = new wxImagePanel(frame_);
        panel_->SetBackgroundColour(*wxBLUE);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel_, 1, wxEXPAND);
        frame_->SetSizer(sizer);
        frame_->SetClientSize(640, 240);
        frame_->Show();
        frame_->Layout();
        ASSERT_TRUE(PumpUntil([this] { return panel_->IsShownOnScreen() && panel_->GetClientSize() == wxSize(640, 240); }));
    }
    void TearDown() override { frame_->Destroy(); PumpPending(); }

    // The panel as the screen shows it, kept as the test's artefact.
    wxImage Shown(const std::string& suffix)
    {
        const std::filesystem::path folder = std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts";
        EXPECT_TRUE(SaveScreenshotIn(panel_, folder, suffix));
        wxImage image(ArtefactPath(folder, suffix).string(), wxBITMAP_TYPE_PNG);
        EXPECT_TRUE(image.IsOk());
        return image;
    }
    static std::filesystem::path ArtefactPath(const std::filesystem::path& folder, const std::string& suffix)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        const char* env = std::getenv("CORVANTO_ARTEFACTS");
        const std::filesystem::path base = env && *env ? std::filesystem::path(env) : folder;
        return base / name / (name + (suffix.empty() ? "" : "-" + suffix) + ".png");
    }
    static wxColour At(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }

    wxFrame* frame_ = nullptr;
    wxImagePanel* panel_ = nullptr;
};

} // namespace

TEST_F(ImagePanelTest, StretchedPictureFillsTheWidePanel)
{
    panel_->SetScaleMode(true);
    panel_->SetImage(HalvesPicture());
    EXPECT_TRUE(panel_->GetScaleMode());
    EXPECT_EQ(panel_->GetImage().GetWidth(), 320);
    const wxImage shown = Shown("stretched");
    ASSERT_EQ(shown.GetWidth(), 640);
    ASSERT_EQ(shown.GetHeight(), 240);
    // Twice as wide, at its height: the halves meet at 320, nothing of the background.
    EXPECT_EQ(At(shown, 5, 5), *wxRED);
    EXPECT_EQ(At(shown, 315, 235), *wxRED);
    EXPECT_EQ(At(shown, 325, 5), *wxGREEN);
    EXPECT_EQ(At(shown, 635, 235), *wxGREEN);
}

TEST_F(ImagePanelTest, NaturalSizeLeavesTheRestInTheBackground)
{
    EXPECT_FALSE(panel_->GetScaleMode());
    panel_->SetImage(HalvesPicture());
    const wxImage shown = Shown("natural");
    EXPECT_EQ(At(shown, 5, 5), *wxRED);
    EXPECT_EQ(At(shown, 315, 235), *wxGREEN);
    EXPECT_EQ(At(shown, 325, 5), *wxBLUE);
    EXPECT_EQ(At(shown, 635, 235), *wxBLUE);

    // A picture larger than the panel is cut at its edges.
    frame_->SetClientSize(200, 100);
    ASSERT_TRUE(PumpUntil([this] { return panel_->GetClientSize() == wxSize(200, 100); }));
    const wxImage cut = Shown("cut");
    EXPECT_EQ(At(cut, 195, 95), *wxGREEN);

    // The null picture: the background only.
    panel_->SetImage(wxNullBitmap);
    EXPECT_FALSE(panel_->GetImage().IsOk());
    const wxImage empty = Shown("empty");
    EXPECT_EQ(At(empty, 5, 5), *wxBLUE);
    EXPECT_EQ(At(empty, 195, 95), *wxBLUE);
}
