// The HPGL import dialog in a real window, run by the plot filter's conversion: the pen
// list, the pen editor behind the right click, "Start Conversion" with its report, the
// stored settings at the next import, and Cancel.
#include "importgui/HPGL_Import.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "import/HPGL_ImportFilter.h"
#include "import/HPGL_Parser.h"
#include "importgui/PenListCtrl.h"
#include "importgui/StiftDialog.h"

#include "DialogOperator.h"
#include "ImportDialogFixture.h"
#include "Screenshot.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Three pens, introduced as 3, 1, 2; pen 2 has no velocity.
constexpr const char* ThreePenPlot = "IN;WU0;VS10,3;PW0.35,1;VS20,1;SP3;PU0,0;PD400,0,400,400;SP1;PU800,0;PD1200,400;"
                                     "SP2;PU0,800;PD400,1200;SP0;";

HPGL_Import& Hpgl(wxDialog& d) { return dynamic_cast<HPGL_Import&>(d); }

std::string PenCell(wxDialog& d, long row, int column)
{
    return Hpgl(d).penList->GetItemText(row, column).utf8_string();
}

DialogOperator::Step HpglRightClickRow(long row)
{
    return RightClickListRow<StiftDialog>(row, [](wxDialog& d) { return Hpgl(d).penList; });
}

DialogOperator::Step HpglClose(int id)
{
    return DialogOperator::ClosingClick([id](wxDialog& d) { return d.FindWindow(id); });
}

class HpglImportDialogTest : public ImportDialogFixture {
protected:
    void SetUp() override
    {
        ImportDialogFixture::SetUp();
        previous_ = SetHpglImportDialog({});
        InstallHpglImportDialog();
        plot_ = fs::path(GetParameterDir()) / "x.plt";
        std::ofstream(plot_) << ThreePenPlot;
    }
    void TearDown() override
    {
        SetHpglImportDialog(previous_);
        ImportDialogFixture::TearDown();
    }

    HPGL_ImportDialog previous_;
    fs::path plot_;
};

} // namespace

TEST_F(HpglImportDialogTest, EditAPenConvertAndFindTheSettingsAgain)
{
    {
        importhpgl filter(plot_.string());
        ASSERT_EQ(filter.Detect(), 100);
        DialogOperator op;
        op.boxAnswers = {wxID_OK};
        op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
            HPGL_Import& h = Hpgl(d);
            EXPECT_EQ(h.GetTitle(), wxString(ProgramName) + " HPGL Import");
            ASSERT_EQ(h.penList->GetItemCount(), 3);
            EXPECT_EQ(PenCell(d, 0, PenNumberCol), "3");
            EXPECT_EQ(PenCell(d, 1, PenNumberCol), "1");
            EXPECT_EQ(PenCell(d, 2, PenNumberCol), "2");
            EXPECT_EQ(PenCell(d, 1, PenWidthCol), "0.35");
            EXPECT_EQ(PenCell(d, 0, PenVelocityCol), "6000.0") << "VS 10 cm/s";
            EXPECT_EQ(PenCell(d, 0, PenDepthCol), "-1.0");
            EXPECT_EQ(h.maxX->GetValue(), "30.0") << "Corel, HPGL's units of a new installation: 1200 x 0.025";
            EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "hpgl-import"));
            // Depth by hand, feed from the pens' velocity.
            h.zMode->SetSelection(2);
            h.feedMode->SetSelection(0);
        }));
        op.steps.push_back(HpglRightClickRow(1));
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            auto& editor = dynamic_cast<StiftDialog&>(d);
            EXPECT_EQ(editor.GetTitle(), "Tool Settings");
            EXPECT_TRUE(editor.GetDepthField().GetCtrl()->IsEnabled()) << "depth by hand";
            EXPECT_FALSE(editor.GetFeedField().GetCtrl()->IsEnabled()) << "feed from the velocity";
            EXPECT_FALSE(editor.GetToolField()->IsEnabled()) << "the global tool";
        }));
        op.steps.push_back(DialogOperator::Enter(
            [](wxDialog& d) { return dynamic_cast<StiftDialog&>(d).GetDepthField().GetCtrl(); }, "-2.5"));
        op.steps.push_back(HpglClose(wxID_OK));
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(PenCell(d, 1, PenNumberCol), "1");
            EXPECT_EQ(PenCell(d, 1, PenDepthCol), "-2.5");
        }));
        op.steps.push_back(HpglClose(wxID_OK));
        EXPECT_TRUE(filter.Convert(frame_));
        EXPECT_TRUE(op.steps.empty());
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].caption, "Import Error");
        EXPECT_EQ(op.boxes[0].message, "Pen velocity is 0, changed to global value. Pen= 2\n");
        EXPECT_EQ(filter.GetOutputFile(), plot_.string() + ".nc");
        EXPECT_TRUE(fs::exists(plot_.string() + ".nc"));
        const HPGL_Pen& one = filter.pens[static_cast<size_t>(filter.FindPen(1))];
        EXPECT_EQ(one.depth, -2.5);
        EXPECT_EQ(one.feed, 12000.0);
    }
    const std::string stored = GuiSettingsText();
    EXPECT_NE(stored.find("HPGL_ZSel=2"), std::string::npos) << stored;
    EXPECT_NE(stored.find("HPGL_ZValue_01=-2.5"), std::string::npos) << stored;
    EXPECT_NE(stored.find("HPGL_Speed_03="), std::string::npos) << stored;

    // The next import comes back with them; Cancel writes and converts nothing.
    fs::remove(plot_.string() + ".nc");
    {
        importhpgl filter(plot_.string());
        ASSERT_EQ(filter.Detect(), 100);
        DialogOperator op;
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(Hpgl(d).zMode->GetSelection(), 2);
            EXPECT_EQ(Hpgl(d).feedMode->GetSelection(), 0);
            EXPECT_EQ(PenCell(d, 1, PenDepthCol), "-2.5");
            Hpgl(d).zMode->SetSelection(0);
        }));
        op.steps.push_back(HpglClose(wxID_CANCEL));
        EXPECT_FALSE(filter.Convert(frame_));
        EXPECT_TRUE(op.steps.empty());
        EXPECT_TRUE(op.boxes.empty());
    }
    EXPECT_FALSE(fs::exists(plot_.string() + ".nc"));
    EXPECT_EQ(GuiSettingsText(), stored);
}

// "Start Conversion" checks the number fields as OK does: a depth beyond the range, typed
// by keys with all its digits, is named and the dialog stays; mended, the conversion runs.
TEST_F(HpglImportDialogTest, StartConversionNamesAValueBeyondTheRange)
{
    importhpgl filter(plot_.string());
    ASSERT_EQ(filter.Detect(), 100);
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK};
    const DialogOperator::Finder depth = [](wxDialog& d) -> wxWindow* { return Hpgl(d).zDepth; };
    std::string kept;
    op.steps = {
        DialogOperator::Do([](wxDialog& d) { Hpgl(d).zMode->SetSelection(0); }),
        DialogOperator::Type(depth, "-100000,5", "-100000.5"),
        DialogOperator::Click([](wxDialog& d) { return d.FindWindow(wxID_OK); },
                              [&op](wxDialog&) { return !op.boxes.empty(); }),
        DialogOperator::Do([&](wxDialog& d) { kept = Hpgl(d).zDepth->GetValue().utf8_string(); }),
        DialogOperator::Enter(depth, "-3"),
        HpglClose(wxID_OK),
    };
    EXPECT_TRUE(filter.Convert(frame_));
    EXPECT_TRUE(op.steps.empty());
    ASSERT_FALSE(op.boxes.empty());
    EXPECT_EQ(op.boxes[0].message,
              "Z-depth: -100000.5 is outside the range -99999.9 to 99999.9. Please enter a value in that range.");
    EXPECT_EQ(kept, "-100000.5") << "kept as typed";
}

// An emptied height of the rapids or feed is named by "Start Conversion" as a value beyond
// the range is: the dialog stays, showing the field empty; cancelled then, nothing is
// converted or stored. Emptied, the top of material reads as 0, its usual value.
TEST_F(HpglImportDialogTest, StartConversionNamesAnEmptiedSafetyHeightOrFeedAndStoresNothing)
{
    const std::string stored = GuiSettingsText();
    const double maxFeed = 60.0 * TheMachineConfig.MaxAxisVelocity.Get();
    const struct {
        const char* caption;
        DialogOperator::Finder field;
        std::string named; // none: converted
    } cases[] = {
        {"Z safety height (G0)", [](wxDialog& d) -> wxWindow* { return Hpgl(d).safeZ; },
         "Z safety height (G0): No value is given. Please enter a value from -99999.9 to 99999.9."},
        {"XY-feed", [](wxDialog& d) -> wxWindow* { return Hpgl(d).xyFeed; },
         "XY-feed: No value is given. Please enter a value from 1.0 to " + DoubleToString(maxFeed, 9, true) + "."},
        {"Z-feed", [](wxDialog& d) -> wxWindow* { return Hpgl(d).zFeed; },
         "Z-feed: No value is given. Please enter a value from 1.0 to " + DoubleToString(maxFeed, 9, true) + "."},
        {"Top of material", [](wxDialog& d) -> wxWindow* { return Hpgl(d).topMaterial; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        importhpgl filter(plot_.string());
        ASSERT_EQ(filter.Detect(), 100);
        DialogOperator op;
        op.boxAnswers = {wxID_OK};
        bool stayed = false;
        wxString shown = "?";
        op.steps = {DialogOperator::Type(c.field, "")};
        if (!c.named.empty()) {
            op.steps.push_back(DialogOperator::Click([](wxDialog& d) { return d.FindWindow(wxID_OK); },
                                                     [&op](wxDialog&) { return !op.boxes.empty(); }));
            op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
                stayed = d.IsModal();
                shown = wxDynamicCast(c.field(d), wxTextCtrl)->GetValue();
                EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "hpgl-empty-" + std::to_string(&c - cases)));
            }));
            op.steps.push_back(HpglClose(wxID_CANCEL));
        } else {
            op.steps.push_back(HpglClose(wxID_OK));
        }
        EXPECT_EQ(filter.Convert(frame_), c.named.empty());
        EXPECT_TRUE(op.steps.empty());
        if (c.named.empty()) {
            EXPECT_TRUE(op.boxes.empty());
            EXPECT_TRUE(fs::exists(plot_.string() + ".nc"));
            fs::remove(plot_.string() + ".nc");
            continue;
        }
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, c.named);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(shown, "") << "the field stays empty";
        EXPECT_FALSE(fs::exists(plot_.string() + ".nc"));
        EXPECT_EQ(GuiSettingsText(), stored);
    }
}

// "Reset to default values" puts the controls back and leaves the pens; with "Save
// parameters" unticked nothing is stored; all modes global: no box however much is
// replaced; the Tool field keeps its value when the tool selection chooses nothing.
TEST_F(HpglImportDialogTest, ResetUnsavedAndGlobalModes)
{
    importhpgl filter(plot_.string());
    ASSERT_EQ(filter.Detect(), 100);
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        HPGL_Import& h = Hpgl(d);
        h.xyFeed->ChangeValue("700.0");
        h.tool->ChangeValue("0");
        h.saveParameters->SetValue(false);
    }));
    op.steps.push_back(HpglClose(wxID_OK));
    EXPECT_TRUE(filter.Convert(frame_));
    EXPECT_TRUE(op.boxes.empty()) << "all three value modes global";
    EXPECT_EQ(GuiSettingsText().find("HPGL_"), std::string::npos);
    const HPGL_Pen& three = filter.pens[static_cast<size_t>(filter.FindPen(3))];
    EXPECT_EQ(three.depth, -1.0);
    EXPECT_EQ(three.feed, 700.0);
    EXPECT_EQ(three.tool, 0) << "replaced by the global 0";

    HPGL_Parser parser;
    parser.ParseText(ThreePenPlot);
    HPGL_Import dialog(frame_);
    dialog.SetParser(&parser);
    parser.pens[0].depth = -7.0;
    dialog.penList->Fill();
    dialog.feedMode->SetSelection(2);
    dialog.safeZ->ChangeValue("3.0");
    wxCommandEvent click(wxEVT_BUTTON, dialog.resetButton->GetId());
    dialog.resetButton->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(dialog.feedMode->GetSelection(), 1);
    EXPECT_EQ(dialog.safeZ->GetValue(), "10.0");
    EXPECT_TRUE(dialog.saveParameters->GetValue());
    EXPECT_EQ(parser.pens[0].depth, -7.0);
    EXPECT_EQ(dialog.penList->GetItemText(0, PenDepthCol), "-7.0");
    dialog.corel->SetValue(false);
    dialog.metric->SetValue(true);
    dialog.UpdateExtents();
    EXPECT_EQ(dialog.sizeX->GetValue(), "30.0") << "cut from X 0, where pen 3 goes down, to 1200";
}

// Without a parser the list has neither columns nor rows; a row left over from a longer
// list is no selection.
TEST_F(HpglImportDialogTest, PenListWithoutParserAndStaleSelection)
{
    HPGL_Import dialog(frame_);
    EXPECT_EQ(dialog.penList->GetColumnCount(), 0);
    EXPECT_EQ(dialog.penList->GetItemCount(), 0);
    HPGL_Parser parser;
    parser.ParseText(ThreePenPlot);
    dialog.SetParser(&parser);
    EXPECT_EQ(dialog.penList->GetColumnCount(), HpglPenColumns);
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(dialog.penList->GetColumn(PenFeedCol, heading));
    EXPECT_EQ(heading.GetText(), "Feed (mm/min)");
    int pen = -1;
    EXPECT_FALSE(dialog.penList->GetSelectedPen(pen));
    dialog.penList->selectedRow = 2;
    EXPECT_TRUE(dialog.penList->GetSelectedPen(pen));
    EXPECT_EQ(pen, 2);
    dialog.penList->selectedRow = 3;
    pen = -1;
    EXPECT_FALSE(dialog.penList->GetSelectedPen(pen));
    EXPECT_EQ(pen, -1);
}

// A plot whose IP and SC fix its scale: with "Import from Corel Draw" ticked (the shipped
// default) the dialog says that the scaling is left out, with both sizes; unticked, the
// notice goes and the extents are those of the plot's own scale. A scaling that flips Y
// shows its extents least first and a positive size.
TEST_F(HpglImportDialogTest, TheDialogNamesTheScalingCorelLeavesOut)
{
    const struct {
        const char* plot;
        const char* unticked[3]; // Y-, Y+, size Y without "Import from Corel Draw"
    } cases[] = {
        {"IN;IP1016,1016,9144,7112;SC0,80,0,60;SP1;PU0,0;PD80,0,80,60,0,60,0,0;PU;", {"25.4", "177.8", "152.4"}},
        {"IN;IP0,0,4000,4000;SC0,100,100,0;SP1;PU0,0;PD100,0,100,20,0,20,0,0;PU;", {"80.0", "100.0", "20.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plot);
        std::ofstream(plot_) << c.plot;
        importhpgl filter(plot_.string());
        ASSERT_EQ(filter.Detect(), 100);
        DialogOperator op;
        op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
            HPGL_Import& h = Hpgl(d);
            EXPECT_TRUE(h.corel->GetValue());
            EXPECT_TRUE(h.corelNotice->IsShown());
            std::string notice = h.corelNotice->GetLabel().utf8_string();
            std::replace(notice.begin(), notice.end(), '\n', ' '); // wrapped to the dialog's width
            EXPECT_NE(notice.find("\"Import from Corel Draw\" is ticked"), std::string::npos) << notice;
            EXPECT_NE(notice.find("Untick the box"), std::string::npos) << notice;
            EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "corel-scaling"));
            h.corel->SetValue(false);
            wxCommandEvent untick(wxEVT_CHECKBOX, h.corel->GetId());
            untick.SetEventObject(h.corel);
            h.corel->GetEventHandler()->ProcessEvent(untick);
            EXPECT_FALSE(h.corelNotice->IsShown());
            EXPECT_EQ(h.minY->GetValue(), c.unticked[0]);
            EXPECT_EQ(h.maxY->GetValue(), c.unticked[1]);
            EXPECT_EQ(h.sizeY->GetValue(), c.unticked[2]);
            h.saveParameters->SetValue(false);
        }));
        op.steps.push_back(HpglClose(wxID_OK));
        EXPECT_TRUE(filter.Convert(frame_));
        EXPECT_TRUE(op.steps.empty());
        EXPECT_FALSE(filter.corelMode);
    }
}

// "Program extremas" and "Size" show what is cut, as the zero offset and the program take
// it: pen-down strokes from where each pen went down, arcs and circles with their bellies.
// A pen switched off in the pen editor leaves them.
TEST_F(HpglImportDialogTest, TheExtremasAndSizesAreThoseOfTheCut)
{
    // Pen 1: a line from (0, 0), an arc of AA bulging to X 6000, a circle of CI; pen 2 a
    // line further right. 0.025 mm a unit.
    std::ofstream(plot_) << "IN;SP1;PU0,0;PD4000,0;AA4000,2000,180;PU2000,2000;CI1000;PU;SP2;PU8000,0;PD8000,400;PU;SP0;";
    importhpgl filter(plot_.string());
    ASSERT_EQ(filter.Detect(), 100);
    const auto fields = [](wxDialog& d) {
        HPGL_Import& h = Hpgl(d);
        return std::vector<std::string>{h.minX->GetValue().utf8_string(),  h.maxX->GetValue().utf8_string(),
                                        h.minY->GetValue().utf8_string(),  h.maxY->GetValue().utf8_string(),
                                        h.sizeX->GetValue().utf8_string(), h.sizeY->GetValue().utf8_string()};
    };
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        ASSERT_EQ(Hpgl(d).penList->GetItemCount(), 2);
        EXPECT_EQ(PenCell(d, 1, PenNumberCol), "2");
        EXPECT_EQ(fields(d), (std::vector<std::string>{"0.0", "200.0", "0.0", "100.0", "200.0", "100.0"}));
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "hpgl-extremas"));
    }));
    op.steps.push_back(HpglRightClickRow(1));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { dynamic_cast<StiftDialog&>(d).GetEnabledBox()->SetValue(false); }));
    op.steps.push_back(HpglClose(wxID_OK));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        EXPECT_EQ(PenCell(d, 1, PenActiveCol), "0");
        EXPECT_EQ(fields(d), (std::vector<std::string>{"0.0", "150.0", "0.0", "100.0", "150.0", "100.0"}))
            << "pen 2 is not cut";
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "hpgl-extremas-pen-off"));
        Hpgl(d).saveParameters->SetValue(false);
    }));
    op.steps.push_back(HpglClose(wxID_OK));
    EXPECT_TRUE(filter.Convert(frame_));
    EXPECT_TRUE(op.steps.empty());
}

// The program moves only between cuts: with the zero on the cut's lower left corner every
// rapid in X and Y goes to where a cut begins (or back above where one ended, after a tool
// change), inside the box the dialog shows; the pen's travel to a label, to the strokes of
// a pen left out and off the sheet is no move of the machine.
TEST_F(HpglImportDialogTest, TheProgramTravelsOnlyBetweenCutsInsideTheBoxShown)
{
    // Pen 1: a 50 x 25 mm frame from (2000, 2000), then a label down left and travel far
    // up right; pen 2 (switched off in the dialog) a line far left; pen 3 a line inside
    // the frame, then travel below the sheet. 0.025 mm a unit.
    std::ofstream(plot_) << "IN;SP1;PU2000,2000;PD4000,2000,4000,3000,2000,3000,2000,2000;PU-1000,-1000;LBTEXT\x03;"
                            "PU10000,10000;SP2;PU-3000,5000;PD-3000,6000;PU;SP3;PU2500,2500;PD3500,2500;"
                            "PU20000,-4000;SP0;";
    importhpgl filter(plot_.string());
    ASSERT_EQ(filter.Detect(), 100);
    double sizeX = 0.0;
    double sizeY = 0.0;
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { Hpgl(d).saveParameters->SetValue(false); }));
    op.steps.push_back(HpglRightClickRow(1));
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) { dynamic_cast<StiftDialog&>(d).GetEnabledBox()->SetValue(false); }));
    op.steps.push_back(HpglClose(wxID_OK));
    op.steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        HPGL_Import& h = Hpgl(d);
        ASSERT_EQ(PenCell(d, 1, PenNumberCol), "2");
        ASSERT_EQ(PenCell(d, 1, PenActiveCol), "0");
        h.offsetMode->SetSelection(1);
        // The frame and the inner line, nothing of pen 2 or the travel.
        EXPECT_EQ(h.minX->GetValue(), "50.0");
        EXPECT_EQ(h.minY->GetValue(), "50.0");
        sizeX = StringToDouble(h.sizeX->GetValue().utf8_string());
        sizeY = StringToDouble(h.sizeY->GetValue().utf8_string());
        EXPECT_TRUE(SaveScreenshotIn(&d, pictures_, "hpgl-travel-box"));
    }));
    op.steps.push_back(HpglClose(wxID_OK));
    ASSERT_TRUE(filter.Convert(frame_));
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(sizeX, 50.0);
    ASSERT_EQ(sizeY, 25.0);

    // Every position the program reaches in X and Y, with the tool up or down.
    std::ifstream in(plot_.string() + ".nc");
    std::vector<std::pair<double, double>> reached;
    int rapids = 0;
    double x = 0.0;
    double y = 0.0;
    for (std::string line; std::getline(in, line);) {
        const auto word = [&line](char letter, double& value) {
            const std::size_t at = line.find(std::string(" ") + letter);
            if (at == std::string::npos) return false;
            value = StringToDouble(line.substr(at + 2, line.find(' ', at + 2) - at - 2));
            return true;
        };
        line = " " + line;
        const bool xy = word('X', x) | word('Y', y);
        if (!xy) continue;
        reached.emplace_back(x, y);
        if (line.find(" G0 ") != std::string::npos || line.find(" G1") == std::string::npos) ++rapids;
    }
    ASSERT_FALSE(reached.empty());
    for (const auto& [px, py] : reached) {
        EXPECT_GE(px, 0.0);
        EXPECT_LE(px, sizeX);
        EXPECT_GE(py, 0.0);
        EXPECT_LE(py, sizeY);
    }
    EXPECT_EQ(rapids, 3) << "to the frame, back above its end after the tool change, to the inner line, and "
                            "nothing else";
}
