// Opening a ConstruCAM program in the main window: the options dialog asks how to take F
// and S, and the code list shows the converted copy, or the file unchanged after Cancel.
#include "MillFrameFixture.h"

#include "core/GeneralConfig.h"
#include "importgui/ImportConstruCam.h"
#include "import/ImportDinIso.h"
#include "runctlgui/TextDisplay.h"

#include "DialogOperator.h"
#include "Screenshot.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program has six lines, with the G1 line at index 3. An unchanged load therefore lists six
// lines, while a converted copy has one note line in front, which makes seven and moves G1 to
// index 4.
constexpr const char* ConstruCamProgramText = "(ConstruCAM-3D V4)\n(prog)\n(Export \"WinPC-NC / PC-NC\")\n"
                                              "G1 X10 Y5 F25\nM3 S12000\nM30\n";

// The cast is to a reference, so a dialog of another type throws std::bad_cast instead of handing
// the steps a null pointer.
ImportConstruCam& Options(wxDialog& d) { return dynamic_cast<ImportConstruCam&>(d); }

class ConstruCamFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        // Setting an empty hook returns the one installed before, which is kept for TearDown. The
        // real options dialog is then installed in its place, so loading a file opens it.
        previous_ = SetConstruCamOptionsDialog({});
        InstallConstruCamOptionsDialog();
        // The speed limits and the default are fixed here because the tests compare exact texts:
        // 10000 is what the dialog shows at first, and the typed 18000 lies within 100 to 24000.
        TheGeneralConfig.MinS = 100.0;
        TheGeneralConfig.MaxS = 24000.0;
        TheGeneralConfig.DefaultRPM = 10000.0;
    }
    void TearDown() override
    {
        // The hook is global state, so the earlier one goes back before the window is taken down.
        SetConstruCamOptionsDialog(previous_);
        MillFrameTest::TearDown();
    }
    // The code list's lines once it holds `count` of them.
    std::vector<std::string> ListedLines(size_t count)
    {
        TextDisplay* list = frame->GetCodeList();
        // Events are pumped until the count fits or 20 seconds pass. A miss is only an EXPECT and
        // the lines present are still returned, so callers must assert the size before they index.
        EXPECT_TRUE(PumpUntil([&] { return list->GetItemCount() == static_cast<long>(count); },
                              std::chrono::seconds(20)));
        std::vector<std::string> lines;
        for (long row = 0; row < list->GetItemCount(); ++row) lines.push_back(list->GetItemText(row).utf8_string());
        return lines;
    }

    ConstruCamOptionsDialog previous_;
};

} // namespace

TEST_F(ConstruCamFrameTest, DefaultsConvertTheFeedToMmPerMinute)
{
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "ConstruCam Import Filter");
        EXPECT_TRUE(Options(d).convertF->GetValue());
        EXPECT_TRUE(Options(d).leaveS->GetValue());
        EXPECT_EQ(Options(d).speed->GetValue(), "10000.0");
        SaveScreenshot(&d, "construcam-options");
    }));
    // The click on OK is a step of its own after the checks, because it ends the dialog they read
    // from.
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    const std::string path = Load("jobs/prog.txt", ConstruCamProgramText);
    // An empty step list shows that the dialog came up and that the operator got through all its
    // steps.
    EXPECT_TRUE(op.steps.empty());
    // The copy starts with the pre-filter's note.
    const std::vector<std::string> lines = ListedLines(7);
    ASSERT_EQ(lines.size(), 7u);
    // The feed is taken as mm per second and written per minute: 25 * 60 = 1500. S stays as it
    // was, since leaveS is the default.
    EXPECT_EQ(lines[4], "G1 X10 Y5 F1500.0");
    EXPECT_EQ(lines[5], "M3 S12000");
    // The parser works on the copy beside the source file, whose extension is replaced by
    // .converted.
    EXPECT_EQ(frame->GetParser().GetFileName(), (root_.Path() / "jobs/prog.converted").string());
}

TEST_F(ConstruCamFrameTest, ConstantSpeedIsWrittenAndKeptAsTheDefault)
{
    DialogOperator op;
    // The radio button is chosen before the number is typed, so that the speed counts as the
    // constant to write.
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { Options(d).constantS->SetValue(true); }));
    op.steps.push_back(DialogOperator::Enter([](wxDialog& d) { return Options(d).speed; }, "18000"));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    Load("jobs/prog.txt", ConstruCamProgramText);
    EXPECT_TRUE(op.steps.empty());
    const std::vector<std::string> lines = ListedLines(7);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "G1 X10 Y5 F1500.0");
    EXPECT_EQ(lines[5], "M3 S18000.0");
    // SetUp had 10000 here, so 18000 can only come from the value confirmed in the dialog.
    EXPECT_EQ(TheGeneralConfig.DefaultRPM.Get(), 18000.0);
}

// A constant whose text is no number is brought into the field's range on OK, as on
// leaving the field, rather than written as 0.
TEST_F(ConstruCamFrameTest, AConstantThatIsNoNumberTakesTheRange)
{
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        Options(d).constantF->SetValue(true);
        // ChangeValue sends no text event, so the empty text is first dealt with when OK is
        // clicked.
        Options(d).feed->ChangeValue("");
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    Load("jobs/prog.txt", ConstruCamProgramText);
    EXPECT_TRUE(op.steps.empty());
    const std::vector<std::string> lines = ListedLines(7);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "G1 X10 Y5 F1.0");
    // The corrected value 1.0 goes to both places, the converted line and the stored default.
    EXPECT_EQ(TheGeneralConfig.DefaultFeed.Get(), 1.0);
}

TEST_F(ConstruCamFrameTest, CancelLoadsTheFileUnchanged)
{
    // 1234 differs from the 3000 entered below, so a default stored in spite of Cancel would show.
    TheGeneralConfig.DefaultFeed = 1234.0;
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        Options(d).constantF->SetValue(true);
        Options(d).constantS->SetValue(true);
        Options(d).feed->ChangeValue("3000");
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    const std::string path = Load("jobs/prog.txt", ConstruCamProgramText);
    EXPECT_TRUE(op.steps.empty());
    // Six lines, not seven: the note line is missing because no copy was made, and G1 is at index
    // 3 with its own F25.
    const std::vector<std::string> lines = ListedLines(6);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "G1 X10 Y5 F25");
    EXPECT_EQ(frame->GetParser().GetFileName(), path);
    EXPECT_EQ(TheGeneralConfig.DefaultFeed.Get(), 1234.0);
    EXPECT_EQ(TheGeneralConfig.DefaultRPM.Get(), 10000.0);
    EXPECT_FALSE(fs::exists(root_.Path() / "jobs/prog.converted"));
}
