// The bitmap road in a real window: the filter recognises logo.png and opens the dialog
// with the stored settings; the operator converts to two colours by a click in the
// preview, crops by a drag, undoes the crop, changes the line distance and starts the
// conversion: logo.nc stands beside the picture and the settings are stored. The next
// import shows them; its Cancel leaves the settings file and the program as they were.
// Enter on an image operation starts the conversion, and settings whose scan would take
// too many pixels are refused with the setting to change while the dialog stays open.
#include "BitmapFixture.h"

#include "Screenshot.h"

#include <wx/uiaction.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;

// Presses the left button at `from` in the preview and releases it at `to`, with the
// real mouse, until the dialog no longer waits for the preview.
DialogOperator::Step MouseInPreview(wxPoint from, wxPoint to)
{
    auto last = std::make_shared<DialogOperator::Clock::time_point>();
    return {[=](wxDialog& d) {
        auto& bmp = dynamic_cast<BMP_Import&>(d);
        if (!bmp.IsWaitingForPreview()) return true;
        if (DialogOperator::Clock::now() - *last < std::chrono::milliseconds(800)) return false;
        *last = DialogOperator::Clock::now();
        const wxPoint a = bmp.GetPreview()->ClientToScreen(from);
        const wxPoint z = bmp.GetPreview()->ClientToScreen(to);
        wxUIActionSimulator sim;
        sim.MouseMove(a);
        sim.MouseDown();
        sim.MouseMove((a + z) / 2);
        sim.MouseMove(z);
        sim.MouseUp();
        return false;
    }};
}

wxWindow* Button(wxDialog& d, const char* name) { return wxWindow::FindWindowByName(name, &d); }

TEST_F(BitmapDialogTest, ImportConvertAndImportAgain)
{
    const fs::path pictures = fs::path(CORVANTO_BUILD_DIR) / "artefacts";
    const std::string image = Picture("logo.png", 240, 160);
    SetParaDouble(GuiSettingsFile, "BMP_workFeed", 3000);
    SetParaDouble(GuiSettingsFile, "BMP_workpieceX", 48);

    ImageParser parser(image);
    ASSERT_EQ(100, parser.Detect());
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ("3000.0", Shows(d, "ID_TEXTCTRL32"));
        EXPECT_EQ("48.0", Shows(d, "ID_TEXTCTRL31"));
        EXPECT_EQ("32.0", Shows(d, "ID_TEXTCTRL33"));
    };
    // Two colours: red is picked and becomes white.
    op.boxAnswers.push_back(wxID_OK);
    op.steps.push_back(DialogOperator::Click([](wxDialog& d) { return Button(d, "ID_BUTTON13"); },
                                             [](wxDialog& d) { return Bmp(d).IsWaitingForPreview(); }));
    op.steps.push_back(MouseInPreview({20, 20}, {20, 20}));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_EQ(1, Bmp(d).GetHistoryIndex());
        EXPECT_EQ(255, Bmp(d).GetCurrentImage().GetBlue(20, 20));
        EXPECT_EQ(0, Bmp(d).GetCurrentImage().GetBlue(200, 20));
    }));
    // A crop drawn with the mouse, then undone.
    op.boxAnswers.push_back(wxID_OK);
    op.steps.push_back(DialogOperator::Click([](wxDialog& d) { return Button(d, "ID_BUTTON15"); },
                                             [](wxDialog& d) { return Bmp(d).IsWaitingForPreview(); }));
    op.steps.push_back(MouseInPreview({30, 20}, {130, 100}));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        const double zoom = Bmp(d).GetPreviewZoom();
        EXPECT_EQ(2, Bmp(d).GetHistoryIndex());
        EXPECT_NEAR(100 / zoom, Bmp(d).GetCurrentImage().GetWidth(), 2 / zoom);
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures, "cropped"));
    }));
    op.steps.push_back(DialogOperator::Click([](wxDialog& d) { return Button(d, "ID_BUTTON11"); },
                                             [](wxDialog& d) { return Bmp(d).GetHistoryIndex() == 1; }));
    op.steps.push_back(DialogOperator::Enter([](wxDialog& d) { return Button(d, "ID_TEXTCTRL24"); }, "0.5"));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(240, Bmp(d).GetCurrentImage().GetWidth());
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures, "before-conversion"));
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    ASSERT_TRUE(parser.Convert(nullptr));
    EXPECT_EQ(2u, op.boxes.size());

    const std::string program = ReadFile((Folder() / "logo.nc").string());
    EXPECT_EQ(0u, program.find("(" + std::string(ProgramName) + " Bitmap Import Filter)\n(converted from: " + image +
                               ")\n%\nG61 G21 G90 G49\nM3 S0.0\nG0 X"))
        << program.substr(0, 300);
    EXPECT_NE(std::string::npos, program.find(" F3000.0\n"));
    EXPECT_NE(std::string::npos, program.find(" S1000.0\n")); // the black of the mono picture
    EXPECT_EQ(program.size() - 11, program.rfind("M5\nG28\nM30\n"));
    double stored = 0;
    ASSERT_TRUE(GetParaDouble(GuiSettingsFile, "BMP_lineDist", stored));
    EXPECT_EQ(0.5, stored);
    for (const char* key : {"BMP_workpieceX", "BMP_workpieceY", "BMP_keepAspect", "BMP_useOriginalSize",
                            "BMP_pwrWhite", "BMP_pwrBlack", "BMP_pwrSkip", "BMP_noiseReduction", "BMP_workFeed",
                            "BMP_calibOffs", "BMP_gamma", "BMP_origin", "BMP_scanDir", "BMP_bidirectional"})
        EXPECT_GE(GuiSettingsFile.FindKey(key), 0) << key;
    ASSERT_TRUE(GuiSettingsFile.Write());

    // The next import shows the stored settings; Cancel leaves everything as it was.
    const std::string settingsBefore = ReadFile(GuiSettingsFile.GetName());
    ImageParser again(image);
    ASSERT_EQ(100, again.Detect());
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ("0.5", Shows(d, "ID_TEXTCTRL24"));
        EXPECT_EQ("3000.0", Shows(d, "ID_TEXTCTRL32"));
    };
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures, "next-import"));
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    EXPECT_FALSE(again.Convert(nullptr));
    EXPECT_FALSE(GuiSettingsFile.IsModified());
    EXPECT_EQ(settingsBefore, ReadFile(GuiSettingsFile.GetName()));
    EXPECT_EQ(program, ReadFile((Folder() / "logo.nc").string()));
}

TEST_F(BitmapDialogTest, EnterStartsTheConversionAndSettingsOverThePixelBoundAreRefused)
{
    const std::string image = Picture("logo.png", 240, 160);
    SetParaDouble(GuiSettingsFile, "BMP_workpieceX", 48);
    ImageParser parser(image);
    ASSERT_EQ(100, parser.Detect());
    DialogOperator op;
    // A feed of 1 at a line distance of 0.01: about 1.2 billion pixels.
    op.steps.push_back(DialogOperator::Enter([](wxDialog& d) { return Button(d, "ID_TEXTCTRL32"); }, "1"));
    op.steps.push_back(DialogOperator::Enter([](wxDialog& d) { return Button(d, "ID_TEXTCTRL24"); }, "0.01"));
    op.boxAnswers.push_back(wxID_OK);
    op.steps.push_back(DialogOperator::Click([](wxDialog& d) { return d.FindWindow(wxID_OK); },
                                             [&op](wxDialog&) { return !op.boxes.empty(); }));
    op.steps.push_back(DialogOperator::Do([&op](wxDialog& d) {
        EXPECT_TRUE(d.IsShown()) << "the dialog stays open";
        EXPECT_NE(std::string::npos, op.boxes[0].message.find("\"Work feedrate\"")) << op.boxes[0].message;
    }));
    op.steps.push_back(DialogOperator::Enter([](wxDialog& d) { return Button(d, "ID_TEXTCTRL32"); }, "3000"));
    op.steps.push_back(DialogOperator::Enter([](wxDialog& d) { return Button(d, "ID_TEXTCTRL24"); }, "0.5"));
    // Enter with the focus on the first image operation, where the dialog puts it.
    op.steps.push_back(DialogOperator::ClosingKey([](wxDialog& d) { return Button(d, "ID_BUTTON8"); }, WXK_RETURN));
    ASSERT_TRUE(parser.Convert(nullptr));
    EXPECT_EQ(1u, op.boxes.size());
    // Not turned: the workpiece keeps the picture's proportions, 48 by 32.
    double height = 0;
    ASSERT_TRUE(GetParaDouble(GuiSettingsFile, "BMP_workpieceY", height));
    EXPECT_EQ(32.0, height);
    EXPECT_NE(std::string::npos, ReadFile((Folder() / "logo.nc").string()).find(" F3000.0\n"));
}

} // namespace
