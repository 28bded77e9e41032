// The Gerber dispenser form in a real window, run by the Gerber filter: the presets in
// their formats, OK with edited values, and Cancel, which writes nothing.
#include "importgui/GERBER_Import.h"

#include "DialogOperator.h"
#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// FSLAX34Y34 gives coordinates three integer and four decimal digits, so X100000Y50000 lies at 10,
// 5 mm and X200000 at 20 mm. D10 flashes a round pad, D11 a rectangular one.
constexpr const char* GerberTwoPads = "%FSLAX34Y34*%\n%MOMM*%\n%ADD10C,0.6*%\n%ADD11R,1.2X0.5*%\nD10*\n"
                                      "X100000Y50000D03*\nD11*\nX200000Y50000D03*\nM02*\n";

class GerberImportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing the hook returns the dialog set before, which TearDown puts back. Installing
        // first would save this form instead and leave it in place for later tests.
        previous_ = SetGerberImportDialog({});
        InstallGerberImportDialog();
        frame_ = new wxFrame(nullptr, wxID_ANY, "main", wxDefaultPosition, wxSize(300, 200));
        frame_->Show();
        board_ = root_.Path() / "board.gbr";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a filter reads it.
        std::ofstream(board_) << GerberTwoPads;
    }
    void TearDown() override
    {
        SetGerberImportDialog(previous_);
        frame_->Destroy();
    }

    TempDataRoot root_;
    wxFrame* frame_ = nullptr;
    GerberImportDialog previous_;
    fs::path board_;
};

} // namespace

TEST_F(GerberImportDialogTest, PresetsInTheirFormatsThenOkAndCancel)
{
    {
        Gerber_RS274X filter(board_.string());
        ASSERT_EQ(filter.Detect(), 100);
        DialogOperator op;
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            auto& form = dynamic_cast<GERBER_Import&>(d);
            EXPECT_EQ(form.GetTitle(), "Gerber Dispenser Import");
            const char* shown[] = {"1.600", "0.30", "0.210", "2.000", "20", "0", "3000", "100", "0"};
            // `shown` needs one text per field, in the order of `fields`, whose size bounds the
            // loop.
            for (size_t i = 0; i < form.fields.size(); ++i) EXPECT_EQ(form.fields[i]->GetValue(), shown[i]) << i;
            EXPECT_NE(wxWindow::FindWindowByLabel("Z-Heigth G1", &d), nullptr);
            EXPECT_TRUE(SaveScreenshotIn(&d, fs::path(CORVANTO_BUILD_DIR) / "artefacts", "gerber-dispenser"));
        }));
        op.steps.push_back(DialogOperator::Enter(
            [](wxDialog& d) { return dynamic_cast<GERBER_Import&>(d).fields[1]; }, "0.4"));
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
        // Convert returns once the form has closed, so the steps are queued before it, the closing
        // click last. An empty queue afterwards shows that they all ran.
        EXPECT_TRUE(filter.Convert(frame_));
        EXPECT_TRUE(op.steps.empty());
        EXPECT_DOUBLE_EQ(filter.values.needleDiameter, 0.4);
        // 1.81 equals 1.600 + 0.210, the first and third presets; changing the needle from 0.30 to
        // 0.4 leaves it alone.
        EXPECT_DOUBLE_EQ(filter.values.dispenseHeight, 1.81) << "the height stays as shown";
        EXPECT_TRUE(fs::exists(board_.string() + ".nc"));
    }
    // Removed so that the check after Cancel cannot find the file OK wrote.
    fs::remove(board_.string() + ".nc");
    {
        Gerber_RS274X filter(board_.string());
        ASSERT_EQ(filter.Detect(), 100);
        DialogOperator op;
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
        EXPECT_FALSE(filter.Convert(frame_));
        EXPECT_TRUE(op.steps.empty());
        EXPECT_FALSE(fs::exists(board_.string() + ".nc"));
    }
}
