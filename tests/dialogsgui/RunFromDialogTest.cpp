// "Resume Program", answered with real clicks and keys: the warnings a flags word shows,
// the fields it starts with, the rapid choice across the ways, and what OK and Cancel
// leave in the configuration, the parameter file and the F variable.
#include "dialogsgui/RunFromDialog.h"

#include "DialogOperator.h"
#include "RunFromFixture.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

RunFromDialog& RunFromOf(wxDialog& d)
{
    return dynamic_cast<RunFromDialog&>(d);
}

const DialogOperator::Finder SafeZ = [](wxDialog& d) -> wxWindow* { return RunFromOf(d).GetSafeZField().GetCtrl(); };
const DialogOperator::Finder Feed = [](wxDialog& d) -> wxWindow* { return RunFromOf(d).GetFeedField().GetCtrl(); };
const DialogOperator::Finder Rapid = [](wxDialog& d) -> wxWindow* { return RunFromOf(d).GetRapidCheckBox(); };
const DialogOperator::Finder OkButton = [](wxDialog& d) { return d.FindWindow(wxID_OK); };

DialogOperator::Finder Way(RunFromWay way)
{
    return [way](wxDialog& d) -> wxWindow* { return RunFromOf(d).GetWayButton(way); };
}

DialogOperator::Step Select(RunFromWay way)
{
    return DialogOperator::Click(Way(way), [way](wxDialog& d) { return RunFromOf(d).GetWayButton(way)->GetValue(); });
}

DialogOperator::Step SetRapid(bool on)
{
    return DialogOperator::Click(Rapid, [on](wxDialog& d) { return RunFromOf(d).GetRapidXY() == on; });
}

using RunFromDialogTest = RunFromFixture;

} // namespace

TEST_F(RunFromDialogTest, FlagsChooseTheWarningsAndTheSizeStays)
{
    struct Case {
        const char* name;
        int flags;
        bool cautionPicture, cautionText, warningPicture, warningText;
    };
    const Case cases[] = {
        {"machine moved", 8, true, true, false, false},
        {"other line", 16, false, false, true, true},
        {"both: one picture", 24, true, true, false, true},
        {"neither", 0, false, false, false, false},
    };
    wxSize size;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFromDialog dialog(nullptr);
        if (size == wxSize()) size = dialog.GetSize();
        EXPECT_EQ(dialog.GetTitle(), "Resume Program");
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            RunFromDialog& r = RunFromOf(d);
            EXPECT_EQ(r.GetCautionPicture()->IsShown(), c.cautionPicture);
            EXPECT_EQ(r.GetCautionText()->IsShown(), c.cautionText);
            EXPECT_EQ(r.GetWarningPicture()->IsShown(), c.warningPicture);
            EXPECT_EQ(r.GetWarningText()->IsShown(), c.warningText);
            EXPECT_EQ(r.GetSize(), size);
            EXPECT_TRUE(r.GetCautionPicture()->GetBitmap().IsOk());
        };
        op.steps = {DialogOperator::ClosingKey(SafeZ, WXK_ESCAPE)};
        EXPECT_EQ(dialog.Run(c.flags), RunFromCancelled);
        EXPECT_EQ(op.opened, 1);
    }
}

TEST_F(RunFromDialogTest, OkWithTheImmediateWayStoresRapidOffAndTheFeed)
{
    const std::string fileBefore = root_.Read("ParameterTable.txt");
    RunFromDialog dialog(nullptr);
    // The fields show the stored settings and the feed in force.
    EXPECT_EQ(dialog.GetSafeZField().GetCtrl()->GetValue(), "12.5");
    EXPECT_EQ(dialog.GetFeedField().GetCtrl()->GetValue(), "1200.0");
    EXPECT_TRUE(dialog.GetRapidXY());
    EXPECT_TRUE(dialog.GetWayButton(RunFromWay::Retract)->GetValue());

    DialogOperator op;
    op.steps = {
        DialogOperator::Type(SafeZ, "20"),
        DialogOperator::Type(Feed, "900"),
        Select(RunFromWay::Immediate),
        DialogOperator::ClosingClick(OkButton),
    };
    EXPECT_EQ(dialog.Run(RunFromMachineMovedFlag), RunFromImmediate);
    EXPECT_TRUE(op.steps.empty());
    // Its handler cleared and locked the box.
    EXPECT_FALSE(dialog.GetRapidXY());
    EXPECT_FALSE(dialog.GetRapidCheckBox()->IsEnabled());
    EXPECT_FALSE(TheMachineConfig.RunFromRapid);
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 20.0);
    EXPECT_EQ(SimState->GetLetterVar('F'), 900.0);
    EXPECT_EQ(RunFromDialog::GetFeedOrDefault(), 900.0);
    EXPECT_NE(root_.Read("ParameterTable.txt"), fileBefore);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("SafeZLevel=20.0\r\n"), std::string::npos);
}

TEST_F(RunFromDialogTest, CancelStoresNothingButTheRapidChoiceOfADetour)
{
    const std::string fileBefore = root_.Read("ParameterTable.txt");
    {
        // Unticked and cancelled: the setting stays.
        RunFromDialog dialog(nullptr);
        DialogOperator op;
        op.steps = {SetRapid(false), DialogOperator::Type(Feed, "300"), DialogOperator::ClosingKey(SafeZ, WXK_ESCAPE)};
        EXPECT_EQ(dialog.Run(RunFromOtherLineFlag), RunFromCancelled);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_TRUE(TheMachineConfig.RunFromRapid);
    }
    {
        // Unticked, then over "immediately" back to "retract": the unticked state of that
        // moment is the setting now, and the box shows it.
        RunFromDialog dialog(nullptr);
        DialogOperator op;
        op.steps = {SetRapid(false), Select(RunFromWay::Immediate), Select(RunFromWay::Retract),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        EXPECT_EQ(dialog.Run(RunFromOtherLineFlag), RunFromCancelled);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_FALSE(TheMachineConfig.RunFromRapid);
        EXPECT_FALSE(dialog.GetRapidXY());
        EXPECT_TRUE(dialog.GetRapidCheckBox()->IsEnabled());
    }
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 12.5);
    EXPECT_EQ(SimState->GetLetterVar('F'), 1200.0);
    EXPECT_EQ(root_.Read("ParameterTable.txt"), fileBefore);
}

// An emptied safe Z level is named on OK (Enter) and the dialog stays, the field empty:
// read as 0 it would retract to the work's zero, into the part. Cancelled then, nothing is
// stored. An emptied feed lets the default feed stand in.
TEST_F(RunFromDialogTest, AnEmptiedSafeZIsNamedOnOkWhileAnEmptyFeedLetsTheDefaultStandIn)
{
    const std::string fileBefore = root_.Read("ParameterTable.txt");
    {
        RunFromDialog dialog(nullptr);
        DialogOperator op;
        op.boxAnswers.push_back(wxID_OK);
        wxString shown = "?";
        // The safe Z field is emptied and left: it stays empty.
        op.steps = {DialogOperator::Type(SafeZ, ""), DialogOperator::KeyMovesFocus(SafeZ, WXK_TAB, Rapid),
                    Select(RunFromWay::CursorOnly),
                    DialogOperator::PressUntil(Feed, WXK_RETURN, [&op](wxDialog&) { return !op.boxes.empty(); }),
                    DialogOperator::Do([&](wxDialog& d) {
                        shown = RunFromOf(d).GetSafeZField().GetCtrl()->GetValue();
                    }),
                    DialogOperator::ClosingKey(SafeZ, WXK_ESCAPE)};
        EXPECT_EQ(dialog.Run(RunFromMachineMovedFlag | RunFromOtherLineFlag), RunFromCancelled);
        EXPECT_TRUE(op.steps.empty());
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message,
                  "Safe Z level: No value is given. Please enter a value from -999.999 to 999.999.");
        EXPECT_EQ(shown, "") << "it shows as it was left";
        EXPECT_EQ(TheMachineConfig.SafeZLevel, 12.5);
        EXPECT_EQ(root_.Read("ParameterTable.txt"), fileBefore);
    }
    {
        RunFromDialog dialog(nullptr);
        DialogOperator op;
        // Enter in a field presses OK; the texts are read as they stand.
        op.steps = {DialogOperator::Type(Feed, ""), Select(RunFromWay::CursorOnly),
                    DialogOperator::ClosingKey(Feed, WXK_RETURN)};
        EXPECT_EQ(dialog.Run(RunFromMachineMovedFlag | RunFromOtherLineFlag), RunFromCursorOnly);
        EXPECT_TRUE(op.boxes.empty());
        EXPECT_EQ(SimState->GetLetterVar('F'), 0.0);
        EXPECT_EQ(RunFromDialog::GetFeedOrDefault(), 750.0);
    }

    // A level of 0 typed as a number is taken as it stands, without a word.
    RunFromDialog zero(nullptr);
    DialogOperator typed;
    typed.steps = {DialogOperator::Type(SafeZ, "0"), DialogOperator::ClosingKey(SafeZ, WXK_RETURN)};
    EXPECT_EQ(zero.Run(RunFromMachineMovedFlag), RunFromRetract);
    EXPECT_TRUE(typed.boxes.empty());
    EXPECT_EQ(TheMachineConfig.SafeZLevel, 0.0);
}

TEST_F(RunFromDialogTest, FeedFieldTakesUpToSixtyTimesTheFastestAxis)
{
    RunFromDialog dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    op.steps = {
        // A feed beyond the range is kept as typed, also when the field is left; OK names
        // it and the dialog stays.
        DialogOperator::Type(Feed, "9000"),
        DialogOperator::KeyMovesFocus(Feed, WXK_TAB, Way(RunFromWay::Retract)),
        DialogOperator::Click(OkButton, [&op](wxDialog&) { return !op.boxes.empty(); }),
        DialogOperator::Type(Feed, "6000"),
        DialogOperator::KeyMovesFocus(Feed, WXK_TAB, Way(RunFromWay::Retract)),
        DialogOperator::ClosingClick(OkButton),
    };
    EXPECT_EQ(dialog.Run(RunFromMachineMovedFlag), RunFromRetract);
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_NE(op.boxes[0].message.find("9000.0 is outside the range 0.0 to 6000.0."), std::string::npos)
        << op.boxes[0].message;
    EXPECT_EQ(dialog.GetFeedField().GetCtrl()->GetValue(), "6000.0");
    EXPECT_EQ(SimState->GetLetterVar('F'), 6000.0);
    EXPECT_TRUE(TheMachineConfig.RunFromRapid);
}
