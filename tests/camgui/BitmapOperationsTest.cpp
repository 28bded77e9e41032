// The bitmap import dialog's fields and image operations on a dialog built as the filter
// builds it: the values of an empty settings file and those derived from them, the reset
// buttons, the undo history over six operations, quarter turns with their sizes, crops
// drawn either way or by a click, two-colour conversion by a pick (and a pick beside the
// picture), the rotation that does nothing, and the size from the stored resolution.
#include "BitmapFixture.h"

#include "core/Language.h"
#include "core/NumberFormat.h"
#include "core/WxString.h"

#include "ChildRun.h"

#include <wx/choice.h>

#include <sys/resource.h>

namespace {

// While it lives, the process may map only `extraMb` more than it has mapped now (the soft
// limit; the hard one stays, so the old limit comes back).
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(long extraMb)
    {
        long mappedKb = 0, residentKb = 0;
        ProcessMemoryKb(mappedKb, residentKb);
        getrlimit(RLIMIT_AS, &old_);
        rlimit tight = old_;
        tight.rlim_cur = (static_cast<rlim_t>(mappedKb) + static_cast<rlim_t>(extraMb) * 1024) * 1024;
        set_ = mappedKb > 0 && setrlimit(RLIMIT_AS, &tight) == 0;
        EXPECT_TRUE(set_);
    }
    ~AddressSpaceLimit()
    {
        if (set_) setrlimit(RLIMIT_AS, &old_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit old_{};
    bool set_ = false;
};

bool SameImage(const wxImage& a, const wxImage& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

TEST_F(BitmapDialogTest, EmptySettingsShowTheDefaults)
{
    ImageParser parser(Picture("logo.png", 300, 200));
    ASSERT_EQ(100, parser.Detect());
    BMP_Import d(nullptr, &parser);
    EXPECT_EQ("150.0", Shows(d, "ID_TEXTCTRL31"));
    EXPECT_EQ("100.0", Shows(d, "ID_TEXTCTRL33")); // 150 x 200 / 300: keep aspect ratio
    EXPECT_EQ("0.0", Shows(d, "ID_TEXTCTRL34"));
    EXPECT_EQ("100.0", Shows(d, "ID_TEXTCTRL35"));
    EXPECT_EQ("2.0", Shows(d, "ID_TEXTCTRL3"));
    EXPECT_EQ("1.0", Shows(d, "ID_TEXTCTRL5"));
    EXPECT_EQ("0.25", Shows(d, "ID_TEXTCTRL24"));
    EXPECT_EQ("2500.0", Shows(d, "ID_TEXTCTRL32"));
    EXPECT_EQ("1.25", Shows(d, "ID_TEXTCTRL2"));
    EXPECT_EQ("2.0", Shows(d, "ID_TEXTCTRL4"));
    EXPECT_EQ("0.313", Shows(d, "ID_TEXTCTRL39"));
    EXPECT_EQ("1.62", Shows(d, "ID_TEXTCTRL1"));
    EXPECT_EQ("300", Shows(d, "ID_TEXTCTRL28"));
    EXPECT_EQ("200", Shows(d, "ID_TEXTCTRL30"));
    EXPECT_EQ(0, Named<wxChoice>(d, "ID_CHOICE2")->GetSelection());
    EXPECT_EQ(0, Named<wxChoice>(d, "ID_CHOICE1")->GetSelection());
    EXPECT_TRUE(Named<wxCheckBox>(d, "ID_CHECKBOX9")->GetValue());
    EXPECT_TRUE(Named<wxCheckBox>(d, "ID_CHECKBOX8")->GetValue());
    EXPECT_FALSE(Named<wxCheckBox>(d, "ID_CHECKBOX1")->GetValue());
    EXPECT_EQ(wxString::FromUTF8(ProgramName) + " Bitmap Import Filter", d.GetTitle());
}

TEST_F(BitmapDialogTest, FeedDelayAndResetButtons)
{
    ImageParser parser(Picture("logo.png", 300, 200));
    ASSERT_EQ(100, parser.Detect());
    SetParaDouble(GuiSettingsFile, "BMP_lineDist", 0.5);
    SetParaInt(GuiSettingsFile, "BMP_scanDir", 5); // out of range: the nearest item
    BMP_Import d(nullptr, &parser);
    EXPECT_EQ(2, Named<wxChoice>(d, "ID_CHOICE1")->GetSelection());

    // A new feed keeps the delay in ms: the distance doubles.
    Named<wxTextCtrl>(d, "ID_TEXTCTRL32")->SetValue("5000");
    EXPECT_EQ("2.5", Shows(d, "ID_TEXTCTRL2"));
    EXPECT_DOUBLE_EQ(15.0, d.GetSettings().calibOffs);
    Named<wxTextCtrl>(d, "ID_TEXTCTRL32")->SetValue("2400");
    EXPECT_EQ("0.3", Shows(d, "ID_TEXTCTRL39").substr(0, 3));
    // A feed of 0 leaves the delay field and the delay.
    Named<wxTextCtrl>(d, "ID_TEXTCTRL32")->SetValue("0");
    EXPECT_EQ("1.2", Shows(d, "ID_TEXTCTRL2"));
    EXPECT_DOUBLE_EQ(15.0, d.GetSettings().calibOffs);

    // The width drives the height while the proportions are kept.
    Named<wxTextCtrl>(d, "ID_TEXTCTRL31")->SetValue("60");
    EXPECT_EQ("40.0", Shows(d, "ID_TEXTCTRL33"));

    Press(d, "ID_BUTTON2"); // default values
    EXPECT_EQ("0.25", Shows(d, "ID_TEXTCTRL24"));
    EXPECT_EQ("150.0", Shows(d, "ID_TEXTCTRL31"));
    Press(d, "ID_BUTTON1"); // last saved: as loaded
    EXPECT_EQ("0.5", Shows(d, "ID_TEXTCTRL24"));
    EXPECT_EQ(2, Named<wxChoice>(d, "ID_CHOICE1")->GetSelection());
    EXPECT_EQ(0, d.GetHistoryIndex()); // the image untouched
}

TEST_F(BitmapDialogTest, SixOperationsFiveUndosThenTheOriginal)
{
    ImageParser parser(Picture("logo.png", 300, 200));
    ASSERT_EQ(100, parser.Detect());
    BMP_Import d(nullptr, &parser);
    DialogOperator op;

    Press(d, "ID_BUTTON10"); // rot 180
    const wxImage first = d.GetCurrentImage().Copy();
    EXPECT_FALSE(SameImage(first, parser.GetImage()));
    for (const char* button : {"ID_BUTTON6", "ID_BUTTON7", "ID_BUTTON16", "ID_BUTTON14", "ID_BUTTON8"})
        Press(d, button);
    EXPECT_EQ(5, d.GetHistoryIndex());
    EXPECT_EQ(200, d.GetCurrentImage().GetWidth()); // the last a quarter turn
    for (int k = 0; k < 5; ++k) Press(d, "ID_BUTTON11");
    EXPECT_EQ(0, d.GetHistoryIndex());
    // The oldest kept is the image after the first operation.
    EXPECT_TRUE(SameImage(first, d.GetCurrentImage()));
    EXPECT_TRUE(op.boxes.empty());

    // The sixth asks; OK reloads the picture as read from the file.
    op.boxAnswers.push_back(wxID_OK);
    Press(d, "ID_BUTTON11");
    ASSERT_EQ(1u, op.boxes.size());
    EXPECT_EQ("No more Undo available. Do you want to load the original Image?", op.boxes[0].message);
    EXPECT_TRUE(SameImage(parser.GetImage(), d.GetCurrentImage()));
    EXPECT_FALSE(Named<wxButton>(d, "ID_BUTTON11")->IsEnabled());
    Press(d, "ID_BUTTON16");
    EXPECT_TRUE(Named<wxButton>(d, "ID_BUTTON11")->IsEnabled());

    // Cancel keeps the image and disables Undo as well.
    Press(d, "ID_BUTTON11");
    op.boxAnswers.push_back(wxID_CANCEL);
    const wxImage kept = d.GetCurrentImage().Copy();
    Press(d, "ID_BUTTON11");
    EXPECT_TRUE(SameImage(kept, d.GetCurrentImage()));
    EXPECT_FALSE(Named<wxButton>(d, "ID_BUTTON11")->IsEnabled());
}

TEST_F(BitmapDialogTest, TurnsAndRotations)
{
    ImageParser parser(Picture("logo.png", 300, 200));
    ASSERT_EQ(100, parser.Detect());
    BMP_Import d(nullptr, &parser);
    Press(d, "ID_BUTTON9"); // rot 90 CW
    EXPECT_EQ(200, d.GetCurrentImage().GetWidth());
    EXPECT_EQ(300, d.GetCurrentImage().GetHeight());
    EXPECT_EQ("200", Shows(d, "ID_TEXTCTRL28"));
    EXPECT_EQ("300", Shows(d, "ID_TEXTCTRL30"));
    EXPECT_EQ("225.0", Shows(d, "ID_TEXTCTRL33")); // 150 x 300 / 200

    // -90 does nothing.
    Named<wxTextCtrl>(d, "ID_TEXTCTRL21")->SetValue("-90");
    Press(d, "ID_BUTTON5");
    EXPECT_EQ(1, d.GetHistoryIndex());
    // 450 is 90: the picture's bounding box turns, and the sizes follow.
    Named<wxTextCtrl>(d, "ID_TEXTCTRL21")->SetValue("450");
    Press(d, "ID_BUTTON5");
    EXPECT_EQ(2, d.GetHistoryIndex());
    EXPECT_NEAR(300, d.GetCurrentImage().GetWidth(), 4);
    EXPECT_NEAR(200, d.GetCurrentImage().GetHeight(), 4);
    EXPECT_EQ(ToWxString(DoubleToString(150.0 * d.GetCurrentImage().GetHeight() / d.GetCurrentImage().GetWidth(), 2, true)),
              Shows(d, "ID_TEXTCTRL33"));
}

TEST_F(BitmapDialogTest, CropsAndPicks)
{
    ImageParser parser(Picture("logo.png", 120, 80));
    ASSERT_EQ(100, parser.Detect());
    BMP_Import d(nullptr, &parser);
    ASSERT_EQ(1.0, d.GetPreviewZoom()); // the small picture is shown as it is
    DialogOperator op;

    // A click without dragging: one pixel.
    op.boxAnswers.push_back(wxID_OK);
    Press(d, "ID_BUTTON15");
    EXPECT_EQ("Draw a rectancle with the mouse to crop.", op.boxes.back().message);
    EXPECT_TRUE(d.IsWaitingForPreview());
    Drag(d.GetPreview(), {10, 10}, {10, 10});
    EXPECT_FALSE(d.IsWaitingForPreview());
    EXPECT_EQ(1, d.GetCurrentImage().GetWidth());
    EXPECT_EQ(1, d.GetCurrentImage().GetHeight());
    Press(d, "ID_BUTTON11");

    // The same rectangle drawn either way; a corner beyond the picture is held at its edge.
    op.boxAnswers.push_back(wxID_OK);
    Press(d, "ID_BUTTON15");
    Drag(d.GetPreview(), {20, 10}, {500, 30});
    const wxImage forwards = d.GetCurrentImage().Copy();
    EXPECT_EQ(100, forwards.GetWidth());
    EXPECT_EQ(21, forwards.GetHeight());
    Press(d, "ID_BUTTON11");
    op.boxAnswers.push_back(wxID_OK);
    Press(d, "ID_BUTTON15");
    Drag(d.GetPreview(), {500, 30}, {20, 10});
    EXPECT_TRUE(SameImage(forwards, d.GetCurrentImage()));
    EXPECT_EQ("100", Shows(d, "ID_TEXTCTRL28"));
    Press(d, "ID_BUTTON11");

    // Mono: a pick beside the picture is ignored, the wait goes on; a pick on red makes red
    // white and every other colour black.
    op.boxAnswers.push_back(wxID_OK);
    Press(d, "ID_BUTTON13");
    EXPECT_EQ("Convert to Monochrome", op.boxes.back().caption);
    const int before = d.GetHistoryIndex();
    Drag(d.GetPreview(), {300, 300}, {300, 300});
    EXPECT_TRUE(d.IsWaitingForPreview());
    EXPECT_EQ(before, d.GetHistoryIndex());
    Drag(d.GetPreview(), {5, 5}, {5, 5});
    EXPECT_FALSE(d.IsWaitingForPreview());
    const wxImage& mono = d.GetCurrentImage();
    EXPECT_EQ(255, mono.GetRed(5, 5));
    EXPECT_EQ(255, mono.GetBlue(5, 5));
    EXPECT_EQ(0, mono.GetRed(110, 5)); // blue became black
    EXPECT_EQ(0, mono.GetRed(60, 40)); // black stays black

    // Invert: white and black swap.
    Press(d, "ID_BUTTON16");
    EXPECT_EQ(0, d.GetCurrentImage().GetGreen(5, 5));
    EXPECT_EQ(255, d.GetCurrentImage().GetGreen(110, 5));
}

TEST_F(BitmapDialogTest, OriginalSizeFromTheStoredResolution)
{
    wxImage image(1270, 508);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 254);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, 254);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
    const std::string path = (Folder() / "dpi.png").string();
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    ImageParser parser(path);
    ASSERT_EQ(100, parser.Detect());
    BMP_Import d(nullptr, &parser);
    auto* original = Named<wxCheckBox>(d, "ID_CHECKBOX1");
    original->SetValue(true);
    wxCommandEvent event(wxEVT_CHECKBOX, original->GetId());
    event.SetEventObject(original);
    original->ProcessWindowEvent(event);
    EXPECT_EQ("127.0", Shows(d, "ID_TEXTCTRL31"));
    EXPECT_EQ("50.8", Shows(d, "ID_TEXTCTRL33"));
    EXPECT_FALSE(Named<wxTextCtrl>(d, "ID_TEXTCTRL31")->IsEnabled());
    EXPECT_FALSE(Named<wxTextCtrl>(d, "ID_TEXTCTRL33")->IsEnabled());
    EXPECT_FALSE(Named<wxCheckBox>(d, "ID_CHECKBOX8")->IsEnabled());
    EXPECT_TRUE(Named<wxCheckBox>(d, "ID_CHECKBOX8")->GetValue());

    original->SetValue(false);
    original->ProcessWindowEvent(event);
    EXPECT_TRUE(Named<wxTextCtrl>(d, "ID_TEXTCTRL31")->IsEnabled());
    EXPECT_TRUE(Named<wxCheckBox>(d, "ID_CHECKBOX8")->IsEnabled());
}

} // namespace

// An image operation or a conversion that cannot get the memory of its result is told and
// changes nothing, also where the toolkit's own step would not check its allocation: the
// process may map only a little more than it holds while they run.
TEST_F(BitmapDialogTest, AnOperationWithoutMemoryForItsResultIsToldAndChangesNothing)
{
    // 6000 x 4000 pixels: 72 MB a copy, within the import's bound.
    const std::string path = (Folder() / "big.png").string();
    ASSERT_TRUE(wxImage(6000, 4000, true).SaveFile(path, wxBITMAP_TYPE_PNG));
    ImageParser parser(path);
    ASSERT_EQ(100, parser.Detect());
    BMP_Import d(nullptr, &parser);
    DialogOperator op;
    {
        const AddressSpaceLimit limit(40);
        op.boxAnswers.push_back(wxID_OK);
        Press(d, "ID_BUTTON9"); // Rot 90° CW
        op.boxAnswers.push_back(wxID_OK);
        EXPECT_FALSE(d.Convert());
    }
    EXPECT_EQ(0, d.GetHistoryIndex());
    EXPECT_EQ(6000, d.GetCurrentImage().GetWidth());
    ASSERT_EQ(2u, op.boxes.size());
    EXPECT_EQ(Translate("There is not enough free memory for this image operation; the image stays as it was."),
              op.boxes[0].message);
    EXPECT_EQ(Translate("There is not enough free memory to convert the image; nothing was written."),
              op.boxes[1].message);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "big.nc"));
    // With the memory back, the same operation is done.
    Press(d, "ID_BUTTON9");
    EXPECT_EQ(1, d.GetHistoryIndex());
    EXPECT_EQ(4000, d.GetCurrentImage().GetWidth());
}
