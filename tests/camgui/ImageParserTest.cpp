// The image import filter: the program's name beside the image, which files it takes
// (pictures of every kind, broken ones refused, one beyond the pixel bound told), a
// Convert without a picture or after a cancelled dialog, an image whose program would
// replace it, and a workpiece too small for one pixel; nothing is written or stored in
// those cases.
#include "BitmapFixture.h"

#include "cam/ImagePixels.h"
#include "core/Language.h"

#include "ChildRun.h"


namespace {

TEST(ImageParserNames, ProgramBesideTheImage)
{
    struct Case {
        const char* image;
        const char* program;
    };
    for (const Case c : {Case{"/data/logo.png", "/data/logo.nc"}, Case{"/data/a.b.png", "/data/a.b.nc"},
                         Case{"/data/logo", "/data/logo.nc"}, Case{"/data/dir.x/logo", "/data/dir.x/logo.nc"},
                         Case{"logo.JPG", "logo.nc"}}) {
        ImageParser parser(c.image);
        EXPECT_EQ(c.program, parser.GetOutputFile()) << c.image;
        EXPECT_EQ(c.image, parser.GetImageFile());
    }
}

TEST_F(BitmapDialogTest, DetectsEveryKindOfPictureAndRefusesBrokenOnes)
{
    // Written by the toolkit's own writers (ImageMagick is not on every build machine).
    wxImage red(30, 20);
    red.SetRGB(wxRect(0, 0, 30, 20), 255, 0, 0);
    struct Kind {
        const char* extension;
        wxBitmapType type;
    };
    for (const Kind kind : {Kind{"png", wxBITMAP_TYPE_PNG}, Kind{"jpg", wxBITMAP_TYPE_JPEG},
                            Kind{"bmp", wxBITMAP_TYPE_BMP}, Kind{"tif", wxBITMAP_TYPE_TIFF}}) {
        const std::string path = (Folder() / (std::string("picture.") + kind.extension)).string();
        ASSERT_TRUE(red.SaveFile(path, kind.type)) << kind.extension;
        ImageParser parser(path);
        EXPECT_EQ(100, parser.Detect()) << kind.extension;
        EXPECT_EQ(30, parser.GetImage().GetWidth()) << kind.extension;
    }
    // A GIF of one red pixel (the toolkit writes no GIF without a palette).
    const std::string gif = (Folder() / "picture.gif").string();
    std::ofstream(gif, std::ios::binary).write("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                               "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                               35);
    ImageParser gifParser(gif);
    EXPECT_EQ(100, gifParser.Detect());
    EXPECT_EQ(1, gifParser.GetImage().GetWidth());
    EXPECT_EQ(255, gifParser.GetImage().GetRed(0, 0));

    // A PNG signature with broken content, a text, a missing file, a folder.
    std::ofstream((Folder() / "broken.png").string(), std::ios::binary) << "\x89PNG\r\n\x1a\nthis is no picture";
    std::ofstream((Folder() / "text.png").string(), std::ios::binary) << "G0 X1\n";
    std::filesystem::create_directory(Folder() / "folder.png");
    for (const char* name : {"broken.png", "text.png", "missing.png", "folder.png"}) {
        ImageParser parser((Folder() / name).string());
        EXPECT_EQ(0, parser.Detect()) << name;
        EXPECT_FALSE(parser.IsLoaded());
        // No picture: no dialog, false.
        DialogOperator op;
        EXPECT_FALSE(parser.Convert(nullptr));
        EXPECT_EQ(0, op.opened);
    }
}

// A picture of 20000 x 20000 pixels in 48 KB (1.2 GB as the toolkit holds it): recognised,
// refused before its pixels are made, and told instead of the dialog. The filter reads it
// in a child first, whose address space is limited: a reader that made the whole picture
// would fail there, not here.
TEST_F(BitmapDialogTest, APictureBeyondThePixelBoundIsToldAndNotMade)
{
    const std::string image = (Folder() / "huge.png").string();
    std::filesystem::copy_file(TestDataPath("cam/huge.png"), image);
    const ChildRunResult run = RunInChild(
        [&] {
            ImageParser parser(image);
            if (parser.Detect() != 100) return 1;
            if (parser.IsLoaded() || parser.GetImage().IsOk()) return 2;
            if (parser.GetRefusal().find("20000 x 20000") == std::string::npos) return 3;
            return 0;
        },
        std::chrono::seconds(120), 512);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_LT(run.peakGrowthKb, 64L * 1024);

    ImageParser parser(image);
    ASSERT_EQ(100, parser.Detect());
    DialogOperator op;
    op.boxAnswers.push_back(wxID_OK);
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(0, op.opened) << "no dialog";
    ASSERT_EQ(1u, op.boxes.size());
    EXPECT_EQ("The picture " + image + " has 20000 x 20000 pixels, more than the " + std::to_string(MaxImportPixels) +
                  " pixels the bitmap import takes. Please make it smaller first.",
              op.boxes[0].message);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "huge.nc"));
}

TEST_F(BitmapDialogTest, CancelStoresNothingAndEndsTheFilter)
{
    const std::string image = Picture("logo.png", 60, 40);
    ASSERT_TRUE(GuiSettingsFile.Write());
    const std::string settingsBefore = ReadFile(GuiSettingsFile.GetName());
    ImageParser parser(image);
    ASSERT_EQ(100, parser.Detect());
    DialogOperator op;
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(1, op.opened);
    EXPECT_FALSE(GuiSettingsFile.IsModified());
    EXPECT_EQ(settingsBefore, ReadFile(GuiSettingsFile.GetName()));
    EXPECT_FALSE(std::filesystem::exists(Folder() / "logo.nc"));
    // A second Convert: no dialog, false.
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(1, op.opened);
}

TEST_F(BitmapDialogTest, RefusedConversionsWriteNothing)
{
    // An image named like its program.
    const std::string image = Picture("x.nc", 60, 40);
    const std::string pictureBytes = ReadFile(image);
    {
        ImageParser parser(image);
        ASSERT_EQ(100, parser.Detect());
        ASSERT_EQ(image, parser.GetOutputFile());
        DialogOperator op;
        op.boxAnswers.push_back(wxID_OK);
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
        EXPECT_FALSE(parser.Convert(nullptr));
        ASSERT_EQ(1u, op.boxes.size());
        EXPECT_EQ(pictureBytes, ReadFile(image));
        EXPECT_FALSE(parser.Convert(nullptr));
    }
    // A workpiece lower than one line distance.
    SetParaInt(GuiSettingsFile, "BMP_keepAspect", 0);
    SetParaDouble(GuiSettingsFile, "BMP_workpieceY", 1);
    SetParaDouble(GuiSettingsFile, "BMP_lineDist", 5);
    ImageParser parser(Picture("small.png", 60, 40));
    ASSERT_EQ(100, parser.Detect());
    DialogOperator op;
    op.boxAnswers.push_back(wxID_OK);
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    EXPECT_FALSE(parser.Convert(nullptr));
    ASSERT_EQ(1u, op.boxes.size());
    EXPECT_EQ(Translate("The workpiece is too small for one pixel at this resolution and line distance."),
              op.boxes[0].message);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "small.nc"));
}

} // namespace
