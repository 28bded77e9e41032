// Drawings imported through the window's Import Drawing on the shipped "3-axis mill" with
// the settings of a new installation, in demo mode: a DXF drawing whose block is inserted
// twice, one drawn in inch, an HPGL plot whose numbers run on across lines and one scaled
// by SC. Each program's preview lies inside the machine's travel (no limit is reported at
// the load), and it runs to "Completed". The set selects G54: the window starts with it in
// force.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "import/DxfImportDialogs.h"
#include "import/HPGL_ImportFilter.h"
#include "importgui/DXF_Import.h"
#include "importgui/HPGL_Import.h"
#include "importgui/ImportSetup.h"
#include "runctlgui/TextDisplay.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace FrameIds;
namespace fs = std::filesystem;

namespace {

class DrawingImportRunFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        // As the application: the user management before the window, the import dialogs
        // installed.
        users_ = std::make_unique<UserManagement>();
        TheUserManagement = users_.get();
        previousDxf_ = SetDxfImportDialogs({});
        InstallDxfImportDialogs();
        previousHpgl_ = SetHpglImportDialog({});
        InstallHpglImportDialog();
        RunInDemoMode();
        MillFrameTest::SetUp();
    }
    void TearDown() override
    {
        MillFrameTest::TearDown();
        SetHpglImportDialog(previousHpgl_);
        SetDxfImportDialogs(previousDxf_);
        TheUserManagement = nullptr;
        users_.reset();
    }
    // Imports the drawing with the dialogs answered as a new operator does ("Start
    // conversation", "Start Conversion"), after the `before` steps in the dialog, then
    // checks the load and runs the program to its end.
    void ImportAndRun(const fs::path& drawing, std::vector<DialogOperator::Step> before = {})
    {
        const std::string program = drawing.string() + ".nc";
        {
            DialogOperator op;
            op.steps.assign(before.begin(), before.end());
            op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) -> wxWindow* {
                if (auto* setup = dynamic_cast<ImportSetup*>(&d)) return setup->startButton;
                return d.FindWindow(wxID_OK);
            }));
            frame->ImportDrawing(drawing.string());
            ASSERT_TRUE(PumpUntil([&] { return frame->GetParser().GetFileName() == program; }, std::chrono::seconds(30)))
                << MessageLines();
            EXPECT_TRUE(op.steps.empty()) << "the settings dialog was answered";
        }
        TextDisplay* list = frame->GetCodeList();
        ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() > 5; }, std::chrono::seconds(20))) << MessageLines();
        ASSERT_EQ(list->GetMode(), TextDisplay::ModeNormal) << MessageLines();
        EXPECT_EQ(MessageLines().find("limit"), std::string::npos) << "the preview lies inside the travel:\n"
                                                                   << MessageLines();
        EXPECT_TRUE(SaveScreenshot(frame, "loaded"));
        MarkHomed();
        InstallAskDialogs();
        UseFastClock(50);
        DialogOperator toolChange; // the tool change asks for the tool: OK
        toolChange.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
        ASSERT_TRUE(frame->FindWindow(ID_BITMAPBUTTON4)->IsEnabled()) << "Start is enabled\n" << MessageLines();
        ASSERT_TRUE(Click(ID_BITMAPBUTTON4));
        ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); }, std::chrono::seconds(120)))
            << MessageLines();
        EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
        EXPECT_FALSE(Messages("Warning")) << MessageLines();
    }

    std::unique_ptr<UserManagement> users_;
    DxfImportDialogs previousDxf_;
    HPGL_ImportDialog previousHpgl_;
};

} // namespace

TEST_F(DrawingImportRunFrameTest, ADxfDrawingWithABlockInsertedTwiceRunsToItsEnd)
{
    const fs::path drawing = root_.Path() / "drawings" / "blocks.dxf";
    fs::create_directories(drawing.parent_path());
    fs::copy_file(TestDataPath("import/dxf/blocks.dxf"), drawing);
    ImportAndRun(drawing);
}

TEST_F(DrawingImportRunFrameTest, AnHpglPlotWithContinuedLinesRunsToItsEnd)
{
    const fs::path plot = root_.Write("drawings/plot.plt", "IN;SP1;PU0,0;PD4000,0,\n4000,4000,\n0,4000,\n0,0;\n"
                                                           "PU2000,2000;CI800;PU6000,0;PD\n8000,0\n,8000,2000;PU;")
                              .string();
    ImportAndRun(plot);
}

// A drawing that declares inch: its 4 x 2 inch rectangle is cut 101.6 x 50.8 mm.
TEST_F(DrawingImportRunFrameTest, ADxfDrawingInInchRunsToItsEnd)
{
    const fs::path drawing = root_.Path() / "drawings" / "inch.dxf";
    fs::create_directories(drawing.parent_path());
    fs::copy_file(TestDataPath("import/dxf/inch.dxf"), drawing);
    ImportAndRun(drawing);
    const std::string program = root_.Read("drawings/inch.dxf.nc");
    for (const char* move : {" X101.6000", " Y50.8000"}) EXPECT_NE(program.find(move), std::string::npos) << move;
}

// A plot in the user units of SC, as plot drivers write it (four plotter units a user unit
// here), imported with "Import from Corel Draw" unticked: its rectangle of 900 x 700 user
// units is cut 90 x 70 mm.
TEST_F(DrawingImportRunFrameTest, AnHpglPlotScaledBySCRunsToItsEnd)
{
    const fs::path plot = root_.Write("drawings/scaled.plt", "IN;IP0,0,13216,8128;SC0,3304,0,2032;SP1;PU100,100;"
                                                             "PD1000,100,1000,800,100,800,100,100;PU;SP0;")
                              .string();
    ImportAndRun(plot, {DialogOperator::Click([](wxDialog& d) -> wxWindow* {
                                                  auto* hpgl = dynamic_cast<HPGL_Import*>(&d);
                                                  return hpgl ? hpgl->corel : nullptr;
                                              },
                                              [](wxDialog& d) {
                                                  auto* hpgl = dynamic_cast<HPGL_Import*>(&d);
                                                  return hpgl && !hpgl->corel->GetValue();
                                              })});
    const std::string program = root_.Read("drawings/scaled.plt.nc");
    for (const char* move : {"G1 X90.0", "G1 Y70.0"}) EXPECT_NE(program.find(move), std::string::npos) << move;
}
