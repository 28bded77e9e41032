// What the operator reads while a program runs on the shipped mill in demo mode, clicked
// with the mouse: the position display keeps showing the machine while a pause asks, and
// the pause shows what the program says at its stop; the estimate in the status bar
// belongs to the program loaded, and one whose preview fails shows none.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "runctlgui/CoordDisplay.h"
#include "runctlgui/TextDisplay.h"
#include "dialogsgui/ProgressDialog.h"
#include "dialogsgui/RunFromDialog.h"

#include "DialogOperator.h"

#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/toolbar.h>

#include <optional>
#include <vector>

using namespace FrameIds;

namespace {

// The program page's Start button.
const wxWindowID& StartButton = ID_BITMAPBUTTON4;

class RunDisplaysFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        RunInDemoMode();
    }
    // The text of an axis's position field on the program page.
    std::string Shown(int axis) { return frame->GetCoordDisplay(0)->GetValueField(axis)->GetValue().utf8_string(); }
    // The status bar's time field.
    std::string TimeField() { return frame->GetStatusBar()->GetStatusText(3).utf8_string(); }
};

} // namespace

TEST_F(RunDisplaysFrameTest, WhileAPauseAsksThePositionShowsWhereTheMachineStands)
{
    // A fast move to Y 20 (in work coordinates) ends right before the pause.
    Load("pause.nc", "%\nG54 G0 X0 Y0 Z5\nG1 Y20 F3000\nM0 (Turn the part over)\nG1 X5\nM30\n");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    InstallAskDialogs();
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    // The operator reads the question for as long as the display needs to show the
    // machine at Y 20; then the picture is taken.
    std::string shownWhilePaused;
    op.boxStandsUntil = [&] {
        shownWhilePaused = Shown(1);
        if (shownWhilePaused != "20.000") return false;
        SaveScreenshot(frame);
        return true;
    };
    ASSERT_TRUE(Click(StartButton));
    ASSERT_TRUE(PumpUntil([&] { return !op.boxes.empty(); }, std::chrono::seconds(30))) << MessageLines() << (messages.empty() ? "" : messages[0].text);
    EXPECT_EQ(shownWhilePaused, "20.000") << "the display shows where the pause found the machine";
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30))) << MessageLines();

    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "M0/M1 Breakpoint");
    EXPECT_EQ(op.boxes[0].message, "Turn the part over\n\nPress OK to continue or Cancel to abort.");
    EXPECT_EQ(Shown(0), "5.000") << "the run went on after OK";
}

TEST_F(RunDisplaysFrameTest, UnderAnOverrideFAndSShowTheEffectiveValuesAndTheOverrideWholePercents)
{
    // A long cut at F1200 with the spindle at 10000 /min.
    Load("long.nc", "%\nG54 G0 X10 Y10 Z5\nS10000 M3\nG1 X400 F1200\nM5\nM30\n");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    const auto text = [&](wxWindowID id) { return dynamic_cast<wxTextCtrl*>(frame->FindWindow(id))->GetValue(); };
    CoordDisplay* display = frame->GetCoordDisplay(0);
    EXPECT_EQ(text(ID_TEXTCTRL8), "100 %");
    EXPECT_EQ(text(ID_TEXTCTRL9), "100 %");
    // The cut is held 20 mm in, still under way, until the Stop: the clicks find it running
    // however long a busy computer takes over them.
    HoldingClock& clock = UseHoldingClock(4);
    clock.holdWhen = [&machine = Machine(), from = std::optional<double>()]() mutable {
        if (machine.GetCursor() < 4) return false;
        if (!from) from = machine.GetCurrentPosition()[0];
        return machine.GetCurrentPosition()[0] >= *from + 20.0;
    };
    clock.hold.Hold();
    ASSERT_TRUE(Click(StartButton));
    ASSERT_TRUE(PumpUntil([&] { return display->GetFeedField()->GetValue() == "1200.0"; }, std::chrono::seconds(30)))
        << display->GetFeedField()->GetValue() << MessageLines();
    // Five steps up from 100: 103, 106, 109, 112, 115; and the spindle's likewise.
    for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(Click(ID_BITMAPBUTTON11)) << "F+";
        ASSERT_TRUE(Click(ID_BITMAPBUTTON14)) << "S+";
    }
    EXPECT_EQ(text(ID_TEXTCTRL8), "115 %");
    EXPECT_EQ(text(ID_TEXTCTRL9), "115 %");
    EXPECT_TRUE(PumpUntil([&] { return display->GetFeedField()->GetValue() == "1380.0"; }))
        << "the feed in effect: " << display->GetFeedField()->GetValue();
    EXPECT_TRUE(PumpUntil([&] { return display->GetSpindleField()->GetValue() == "11500.0"; }))
        << "the speed in effect: " << display->GetSpindleField()->GetValue();
    SaveScreenshot(frame);
    ASSERT_TRUE(Click(ID_BITMAPBUTTON7)) << "Stop";
    clock.hold.Release();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(Messages("Completed at: ")) << "stopped in the cut";
}

TEST_F(RunDisplaysFrameTest, WithTheProgramListHiddenTheCycleControlsStay)
{
    Load("short.nc", "%\nG54 G0 X10 Y10 Z5\nG1 X20 F600\nM30\n");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    // The toolbar's GCode tool hides the program list.
    wxCommandEvent tool(wxEVT_TOOL, ID_TOOL_GCODE);
    tool.SetEventObject(frame->GetPageToolBar());
    frame->GetPageToolBar()->GetEventHandler()->ProcessEvent(tool);
    ASSERT_FALSE(frame->IsShowingGCode());
    ASSERT_TRUE(PumpUntil([&] { return !frame->GetProgramList()->IsShownOnScreen(); }));
    const wxRect view = frame->GetView()->GetScreenRect();
    for (wxWindowID id : {ID_BITMAPBUTTON4, ID_BITMAPBUTTON5, ID_BITMAPBUTTON6, ID_BITMAPBUTTON7, ID_BITMAPBUTTON8,
                          ID_BITMAPBUTTON9}) {
        wxWindow* button = frame->FindWindow(id);
        EXPECT_TRUE(PumpUntil([&] { return button->IsShownOnScreen(); })) << button->GetName();
        EXPECT_FALSE(button->GetScreenRect().Intersects(view)) << button->GetName() << " beside the 3D view";
    }
    EXPECT_GT(frame->GetView()->GetSize().GetHeight(), 300) << "the view takes the list's place";
    SaveScreenshot(frame);
    // And Start starts the program.
    UseFastClock(4);
    ASSERT_TRUE(Click(StartButton));
    EXPECT_TRUE(PumpUntil([&] { return Messages("Completed at: "); }, std::chrono::seconds(30))) << MessageLines();
}

TEST_F(RunDisplaysFrameTest, TheRunFromPassHasItsOwnProgressWindowCountingToItsLine)
{
    // A long program, started from line 3000 with "start immediately".
    std::string text = "%\nG54 G0 X10 Y10 Z5\nG1 F3000\n";
    for (int line = 4; line < 40000; ++line) text += line % 2 ? "G1 X20\n" : "G1 X30\n";
    text += "M30\n";
    Load("long.nc", text);
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    TextDisplay* list = frame->GetCodeList();
    wxListEvent choose(wxEVT_LIST_ITEM_FOCUSED, list->GetId());
    choose.m_itemIndex = 3000 - 1;
    choose.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(choose);
    ASSERT_EQ(list->GetSelectedLine(), 3000);

    // What the progress window shows while it stands.
    struct Seen {
        wxString title, text;
        int range = 0;
        std::vector<wxString> remaining;
        bool pictured = false;
    } seen;
    class Watch : public wxEventFilter {
    public:
        explicit Watch(Seen& seen) : seen_(seen) { wxEvtHandler::AddFilter(this); }
        ~Watch() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent&) override
        {
            if (inside_) return Event_Skip;
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<ProgressDialog*>(window);
                if (!dialog || !dialog->IsShown() || !dialog->GetGauge()) continue;
                seen_.title = dialog->GetTitle();
                seen_.text = dialog->GetText();
                seen_.range = dialog->GetGauge()->GetRange();
                if (seen_.remaining.empty() || seen_.remaining.back() != dialog->GetRemainingTimeText())
                    seen_.remaining.push_back(dialog->GetRemainingTimeText());
                if (!seen_.pictured && dialog->GetGauge()->GetValue() > 0) {
                    inside_ = true;
                    seen_.pictured = SaveScreenshot(dialog, "progress");
                    inside_ = false;
                }
            }
            return Event_Skip;
        }

    private:
        Seen& seen_;
        bool inside_ = false;
    };
    DialogOperator op;
    const auto immediate = [](wxDialog& d) -> wxRadioButton* {
        return dynamic_cast<RunFromDialog&>(d).GetWayButton(RunFromWay::Immediate);
    };
    op.steps.push_back(DialogOperator::Click([immediate](wxDialog& d) -> wxWindow* { return immediate(d); },
                                             [immediate](wxDialog& d) { return immediate(d)->GetValue(); }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    {
        Watch watch(seen);
        ASSERT_TRUE(Click(ID_BITMAPBUTTON5)) << "Run from";
        ASSERT_TRUE(PumpUntil([&] { return frame->GetExecState().IsRunning(); }, std::chrono::seconds(60)))
            << MessageLines();
    }
    EXPECT_EQ(seen.title, "Run from line 3000");
    EXPECT_EQ(seen.text, "Following the program up to line 3000...");
    EXPECT_EQ(seen.range, 2999) << "the pass counts to the line before its start";
    for (const wxString& remaining : seen.remaining)
        EXPECT_LE(remaining, "Remaining time: 00:00:59") << "a pass of a few thousand lines";
    EXPECT_TRUE(seen.pictured);
    ASSERT_TRUE(Click(ID_BITMAPBUTTON7)) << "Stop";
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(30)));
}

TEST_F(RunDisplaysFrameTest, AProgramWhosePreviewFailsShowsNoEstimate)
{
    // A program with its estimate, then one whose preview stops at an error.
    Load("good.nc", "%\nG54 G0 X10 Y10 Z5\nG1 X400 F600\nM30\n");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    EXPECT_EQ(TimeField().rfind("Estimated time: 00:00:", 0), 0u) << TimeField();
    EXPECT_NE(TimeField(), "Estimated time: 00:00:00 ") << "about 40 s of feed";
    Load("bad.nc", "%\nG54 G0 X10 Y10 Z5\nG1 X2 Q\nM30\n");
    ASSERT_EQ(frame->GetExecState().GetFlags(), 0) << "the preview failed";
    EXPECT_EQ(TimeField(), "") << "no estimate, least of all the previous program's";
    // Nor after a click on a line of it.
    ASSERT_TRUE(Click(frame->GetCodeList()));
    EXPECT_EQ(TimeField(), "");
    SaveScreenshot(frame);
}
