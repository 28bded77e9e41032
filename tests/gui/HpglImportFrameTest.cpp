// A plot converted over the main window: the HPGL import dialog on the plot filter,
// "Start Conversion" with a pen that needs a replacement, then the written program
// loaded as the window loads a program: its lines in the code list, its path in the 3D
// view. (The drawing-import command that chooses the filter is the window's own.)
#include "MillFrameFixture.h"

#include "core/ParaFile.h"
#include "import/HPGL_ImportFilter.h"
#include "importgui/HPGL_Import.h"
#include "importgui/PenListCtrl.h"
#include "runctlgui/TextDisplay.h"
#include "view3d/GCodeGrafic.h"

#include "DialogOperator.h"

#include <wx/radiobox.h>

#include <string>

namespace {

class HpglImportFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        previous_ = SetHpglImportDialog({});
        InstallHpglImportDialog();
    }
    void TearDown() override
    {
        SetHpglImportDialog(previous_);
        MillFrameTest::TearDown();
    }
    HPGL_ImportDialog previous_;
};

} // namespace

TEST_F(HpglImportFrameTest, APlotBecomesTheLoadedProgram)
{
    const std::string plot = root_.Write("jobs/x.plt", "IN;WU0;VS10,3;PW0.35,1;VS20,1;SP3;PU0,0;PD400,0,400,400;"
                                                      "SP1;PU800,0;PD1200,400;SP2;PU0,800;PD400,1200;SP0;")
                                 .string();
    importhpgl filter(plot);
    ASSERT_EQ(filter.Detect(), 100);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        auto& h = dynamic_cast<HPGL_Import&>(d);
        EXPECT_EQ(h.penList->GetItemCount(), 3);
        h.feedMode->SetSelection(0); // feeds from the pens' velocity: pen 2 has none
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    ASSERT_TRUE(filter.Convert(frame));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Import Error");
    EXPECT_EQ(filter.GetOutputFile(), plot + ".nc");

    frame->LoadNcFile(filter.GetOutputFile(), "");
    EXPECT_EQ(frame->GetParser().GetFileName(), plot + ".nc");
    TextDisplay* list = frame->GetCodeList();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() > 5; }, std::chrono::seconds(20)))
        << MessageLines();
    EXPECT_FALSE(frame->GetView()->GetPathLists().empty()) << "the path is drawn";
    EXPECT_NE(frame->GetTitle().Find("x.plt.nc"), wxNOT_FOUND);
}
