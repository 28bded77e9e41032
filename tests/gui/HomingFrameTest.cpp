// Homing and the counters of the Diagnostics page on the shipped mill in demo mode,
// clicked with the mouse: "home all" takes the simulated machine to where its switches
// would, Z first up to its switch at the top, out of the work, then X and Y to theirs at
// their lower ends, at their homing speeds, and the messages say so; an axis row's home
// button on the Diagnostics page homes that axis
// alone; the page shows the run times and the parts finished, and the user time resets.
#include "MillFrameFixture.h"

#include "app/FrameIds.h"
#include "machine/MachineState.h"
#include "runctlgui/CoordDisplay.h"

#include "DialogOperator.h"

#include <wx/bmpbuttn.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace FrameIds;

namespace {

class HomingFrameTest : public MillFrameTest {
protected:
    void SetUp() override
    {
        MillFrameTest::SetUp();
        RunInDemoMode();
        clock_ = &UseHoldingClock(20);
    }
    AxisVector Position() { return Machine().GetCurrentPosition(); }
    // Waits for the homing the click started to end; true when Z passed between `from`
    // and `to` on the way (it moved, and did not jump), as the machine's own path shows.
    bool HomingEnds(double from, double to)
    {
        EXPECT_TRUE(PumpUntil(
            [&] { return frame->GetManualMove() == Corvanto2Frame::ManualNone && !Machine().IsBusy(); },
            std::chrono::seconds(30)))
            << MessageLines();
        const double low = std::min(from, to) + 1.0, high = std::max(from, to) - 1.0;
        const std::vector<AxisVector> path = clock_->TakePath();
        return std::any_of(path.begin(), path.end(), [&](const AxisVector& at) { return at[2] > low && at[2] < high; });
    }
    bool Homed() { return ActiveMachineState.load()->TestFlag(HomedFlag); }
    std::string Field(wxWindowID id)
    {
        return dynamic_cast<wxTextCtrl*>(frame->FindWindow(id))->GetValue().utf8_string();
    }
    HoldingClock* clock_ = nullptr;
};

} // namespace

TEST_F(HomingFrameTest, HomeAllLiftsZFirstThenTakesXAndYToTheirSwitches)
{
    MoveTo(Axes({120, 80, -30}));
    clock_->TakePath();
    ASSERT_FALSE(Homed());
    ASSERT_TRUE(Click(ID_BITMAPBUTTON24)) << "the program page's home-all button";
    EXPECT_TRUE(PumpUntil([&] { return frame->GetManualMove() == Corvanto2Frame::ManualNone && !Machine().IsBusy(); },
                          std::chrono::seconds(30)))
        << MessageLines();
    // The machine's own path: where Z stood when X or Y first moved.
    std::optional<double> zWhenXYMoved;
    bool zRose = false;
    for (const AxisVector& at : clock_->TakePath()) {
        if (at[2] > -29.0 && at[2] < -1.0) zRose = true;
        if (!zWhenXYMoved && (at[0] < 119.0 || at[1] < 79.0)) zWhenXYMoved = at[2];
    }
    EXPECT_TRUE(zRose) << "Z moved up to its switch";
    ASSERT_TRUE(zWhenXYMoved.has_value());
    EXPECT_NEAR(*zWhenXYMoved, 0.0, 1e-6) << "X or Y moved before Z was up";
    ExpectNear(Position(), Axes({0, 0, 0}), 1e-6);
    EXPECT_TRUE(Homed());
    const std::string lines = MessageLines();
    const size_t z = lines.find("Homing axis Z"), x = lines.find("Homing axis X"), y = lines.find("Homing axis Y");
    ASSERT_TRUE(z != std::string::npos && x != std::string::npos && y != std::string::npos) << lines;
    EXPECT_TRUE(z < x && x < y) << "Z, then X, then Y: " << lines;
    EXPECT_TRUE(Messages("Homing completed")) << MessageLines();
    SaveScreenshot(frame);
}

TEST_F(HomingFrameTest, AnAxisRowOfTheDiagnosticsPageHomesThatAxis)
{
    MoveTo(Axes({120, 80, -30}));
    clock_->TakePath();
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageDiagnostics);
    wxBitmapButton* homeZ = frame->GetCoordDisplay(Corvanto2Frame::PageDiagnostics)->GetRowButton(2);
    DialogOperator op;
    std::string asked;
    op.onOpen = [&](wxDialog& d) { asked = d.GetTitle().utf8_string(); };
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    ASSERT_TRUE(Click(homeZ));
    ASSERT_TRUE(PumpUntil([&] { return op.opened > 0 && op.steps.empty(); })) << "the homing of Z is confirmed";
    EXPECT_EQ(asked, "Homing");
    EXPECT_TRUE(HomingEnds(-30, 0));
    ExpectNear(Position(), Axes({120, 80, 0}), 1e-6); // only Z homed
    EXPECT_FALSE(Homed()) << "X and Y are not homed yet";
    EXPECT_TRUE(Messages("Homing ended: not every axis is homed")) << MessageLines();
    EXPECT_FALSE(Messages("not available")) << MessageLines();
    SaveScreenshot(frame);
}

TEST_F(HomingFrameTest, TheDiagnosticsPageCountsRunTimesAndFinishedPartsAndResetsTheUserTime)
{
    // A run of a few seconds of the machine's time.
    Load("part.nc", "%\nG54 G0 X10 Y10 Z5\nG1 X110 F3000\nG1 X10\nM30\n");
    ASSERT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Ready) << MessageLines();
    UseFastClock(1);
    ASSERT_TRUE(Click(ID_BITMAPBUTTON4));
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); }, std::chrono::seconds(60))) << MessageLines();

    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageDiagnostics);
    const std::string zero = "000-00:00:00  ";
    EXPECT_EQ(Field(ID_TEXTCTRL4), "1") << "one part finished";
    ASSERT_TRUE(PumpUntil([&] { return !Field(ID_TEXTCTRL3).empty() && Field(ID_TEXTCTRL3) != zero; }))
        << "the total time counted the run: " << Field(ID_TEXTCTRL3);
    EXPECT_NE(Field(ID_TEXTCTRL2), zero) << "and the user time";
    SaveScreenshot(frame, "after-run");

    const std::string total = Field(ID_TEXTCTRL3);
    ASSERT_TRUE(Click(ID_BITMAPBUTTON40)) << "the user time's reset";
    EXPECT_EQ(Field(ID_TEXTCTRL2), zero);
    EXPECT_EQ(Field(ID_TEXTCTRL3), total) << "the total is never reset";
    EXPECT_FALSE(Messages("not available")) << MessageLines();
}
