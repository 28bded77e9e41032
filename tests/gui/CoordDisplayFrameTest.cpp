// The coordinate displays and the work offsets in the real window on the simulated
// machine: the rows each page shows, the position in mm, inch and degrees, the colours
// of the active offset, the extra rows of a plasma cutter, a demo run followed by the
// display; reset of one axis and of all axes, typed coordinates (absolute, relative,
// inch, empty, closed), the offsets dialog (Use, Save, Cancel, inch fields, a value beyond
// the range named on Save) and the preview rebuilt only when the program depends on the changed offset.
// Screenshots of the blocks are kept as artefacts.
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "coregui/MessageList.h"
#include "machine/MachineState.h"
#include "runctl/PrgExecState.h"
#include "runctlgui/CoordDialog.h"
#include "runctlgui/CoordDisplay.h"
#include "runctlgui/OffsetDialog.h"
#include "widgets/wxLed.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <string>
#include <thread>

using namespace FrameIds;

namespace {

// Fixture for the display tests: a homed simulated machine with X, Y and Z on the main blocks and
// A as a handwheel axis. Its helpers read a block's fields by page and axis, run command lines and
// send events straight to controls, so a test needs no real mouse or keyboard.
class CoordDisplayFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        MarkHomed();
        // X, Y and Z on the main blocks; A only on the handwheel's.
        for (int a = 0; a < 3; ++a) TheMachineConfig.Axes[static_cast<size_t>(a)].DisplayAxis = true;
        TheMachineConfig.Axes[3].HandwheelAxis = true;
        // The blocks take the axis flags from the configuration when the settings are applied, so
        // this comes after the flags are set.
        frame->ApplyDisplaySettings();
    }
    CoordDisplay& Block(int page) { return *frame->GetCoordDisplay(page); }
    std::string Value(int page, int axis)
    {
        return Block(page).GetValueField(axis)->GetValue().utf8_string();
    }
    std::string Unit(int page, int axis) { return Block(page).GetUnitLabel(axis)->GetLabel().utf8_string(); }
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
    MachineState& View() { return *ActiveMachineState.load(); }
    // A command line on the simulated machine, waited for; then one refresh.
    void Run(const std::string& text)
    {
        Machine().RunText(text);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on with the old display.
        ASSERT_TRUE(PumpUntil([&] { return !Machine().IsBusy(); }));
        // An explicit refresh makes the fields current at once, so tests can compare texts without
        // waiting for the window's own poll.
        frame->UpdateCoordValues();
    }
    void ShowPage(int page)
    {
        // Pending events are handled before the refresh, so that the page change is complete when
        // the values are written.
        frame->GetNotebook()->SetSelection(static_cast<size_t>(page));
        PumpPending();
        frame->UpdateCoordValues();
    }
    void Shot(int page)
    {
        // At the screen's top left corner, so that the whole window is on the screen.
        frame->SetSize(0, 0, 1280, 800);
        ShowPage(page);
        // The condition is never true, so this is a plain wait of 200 ms with events running,
        // which gives the page time to paint. Its result is ignored on purpose.
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(SaveScreenshot(frame->GetCoordPanel(page)));
    }
    // Tells whether some line of the message list contains the given part. It looks through all
    // kMaxLines rows, and a missing list counts as not found.
    bool Messages(const std::string& part)
    {
        auto* list = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
        if (!list) return false;
        for (long row = 0; row < MessageList::kMaxLines; ++row)
            if (list->GetLineText(row).utf8_string().find(part) != std::string::npos) return true;
        return false;
    }
    // Called before an action so that a later search finds only lines written after it.
    void ClearMessages() { dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"))->Clear(); }
    void DoubleClick(int axis)
    {
        // The field is taken from the program page's block whichever page is in front. The event
        // is processed directly, so a dialog it opens has already closed when this returns.
        wxTextCtrl* field = Block(Corvanto2Frame::PageProgram).GetValueField(axis);
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.SetEventObject(field);
        click.SetId(field->GetId());
        field->GetEventHandler()->ProcessEvent(click);
    }
    static wxWindow* Field(wxDialog& d) { return d.FindWindow(CoordDialog::GetValueId()); }
    // Sends the click event to the button's own handler, without moving the focus or waiting for
    // the event loop. Handlers have run when it returns, including a modal dialog opened by them.
    static void Press(wxWindow* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    // Returns only after the offsets dialog has closed, so the operator's steps must be set up
    // before the call.
    void OpenOffsets()
    {
        wxCommandEvent menu(wxEVT_MENU, ID_MENU_OFFSETS);
        frame->GetEventHandler()->ProcessEvent(menu);
    }
};

TEST_F(CoordDisplayFrameTest, RowsPerPageUnitsAndOneWritePerChange)
{
    // A (present, no "DisplayAxis") shows on the diagnostics block and, as a handwheel
    // axis, on the jog block; not on the program and custom blocks.
    for (int page : {0, 1, 2, 3}) EXPECT_TRUE(Block(page).IsRowShown(0)) << page;
    // Axis indexes run X, Y, Z, A, B from 0, so 3 is A and 4 below is B.
    EXPECT_FALSE(Block(Corvanto2Frame::PageProgram).IsRowShown(3));
    EXPECT_TRUE(Block(Corvanto2Frame::PageJogSetup).IsRowShown(3));
    EXPECT_TRUE(Block(Corvanto2Frame::PageDiagnostics).IsRowShown(3));
    EXPECT_FALSE(Block(Corvanto2Frame::PageCustom).IsRowShown(3));
    EXPECT_FALSE(Block(Corvanto2Frame::PageDiagnostics).IsRowShown(4)) << "B is not configured";
    EXPECT_EQ(Block(0).GetAxisLabel(1)->GetLabel(), "Y");
    EXPECT_EQ(Unit(0, 0), "mm");
    EXPECT_EQ(Unit(1, 3), "\u00B0");
    // Only the diagnostics block is asked for lamps here; A gets its home lamp there although it
    // has no DisplayAxis flag.
    EXPECT_TRUE(Block(2).HasLamps() && Block(2).GetLamp(CoordDisplay::LampHome, 3)->IsShown());

    // The same value field id on every block; other ids belong to no axis.
    for (int page : {0, 1, 2, 3})
        EXPECT_EQ(CoordDisplay::GetAxisOfControl(Block(page).GetValueField(2)->GetId()), 2) << page;
    // A button that belongs to no axis must give -1, not 0, since 0 is X.
    EXPECT_EQ(CoordDisplay::GetAxisOfControl(ID_BITMAPBUTTON2), -1);
    EXPECT_EQ(CoordDisplay::GetAxisOfControl(CoordDisplay::GetAxisButtonId(4)), 4);

    // A vector written twice writes nothing the second time.
    AxisVector at;
    at[0] = 12.5;
    at[1] = -3.25;
    EXPECT_TRUE(Block(0).SetValues(at));
    EXPECT_EQ(Value(0, 0), "12.500");
    EXPECT_EQ(Value(0, 1), "-3.250");
    // The field's text is replaced behind the block's back. The block compares with the vector it
    // wrote last, not with the field, so the marker survives as long as X is not written again.
    Block(0).GetValueField(0)->ChangeValue("marker");
    EXPECT_FALSE(Block(0).SetValues(at));
    EXPECT_EQ(Value(0, 0), "marker") << "nothing was written again";
    // Y alone changes, from -3.25 to 1. SetValues reports true because something was written, yet
    // X keeps its marker.
    at[1] = 1.0;
    EXPECT_TRUE(Block(0).SetValues(at));
    EXPECT_EQ(Value(0, 0), "marker") << "only the changed axis is written";
    EXPECT_EQ(Value(0, 1), "1.000");
    // A real move changes X from the vector's 12.5 to 10, so the marker is overwritten at last.
    Run("G0 X10 Y20 Z5");
    EXPECT_EQ(Value(0, 0), "10.000");
    Shot(Corvanto2Frame::PageProgram);
}

TEST_F(CoordDisplayFrameTest, AxisRowsAreMadeWhenFirstShownEachInItsPlace)
{
    // A block makes an axis row's controls the first time it shows the axis; a row shown
    // later goes between the rows of the axes around it, and a row hidden again stays.
    auto* panel = new wxPanel(frame);
    // The sizer has four columns, so each axis row takes four items, and an item's index tells its
    // row and column.
    auto* grid = new wxFlexGridSizer(4);
    panel->SetSizer(grid);
    // This block stands on its own panel and grid, apart from the window's blocks, so the item
    // counts below are those of its axis rows alone.
    CoordDisplay block(grid, panel, {}, {}, CoordDisplay::KindCustom);
    block.Build([](int a) { return a == 0 || a == 2; });
    EXPECT_EQ(block.GetRowButton(1), nullptr);
    EXPECT_FALSE(block.IsRowShown(1));
    // Two rows of four: X and Z. Y has no controls yet, which is why its button is null.
    EXPECT_EQ(grid->GetItemCount(), 8u);
    block.Build([](int a) { return a <= 2; });
    ASSERT_NE(block.GetRowButton(1), nullptr);
    EXPECT_TRUE(block.IsRowShown(1));
    // Three rows of four once Y has been made; X and Z are not made a second time.
    ASSERT_EQ(grid->GetItemCount(), 12u);
    for (int a = 0; a < 3; ++a) {
        // Row a starts at item 4 * a with its button, and its value field is the third item. Y was
        // made last, yet must hold items 4 to 7, between X and Z; had it been appended, it would
        // be at 8.
        EXPECT_EQ(grid->GetItem(static_cast<size_t>(4 * a))->GetWindow(), block.GetRowButton(a)) << a;
        EXPECT_EQ(grid->GetItem(static_cast<size_t>(4 * a + 2))->GetWindow(), block.GetValueField(a)) << a;
    }
    EXPECT_EQ(block.GetAxisLabel(1)->GetLabel(), "Y");
    block.Build([](int a) { return a == 0; });
    EXPECT_FALSE(block.IsRowShown(1));
    // Hiding Y and Z leaves their items in the sizer, so the count stays 12 and they can be shown
    // again without being rebuilt.
    EXPECT_EQ(grid->GetItemCount(), 12u);
    // The panel is a child of the real window, so it is removed here together with the controls on
    // it.
    panel->Destroy();
}

TEST_F(CoordDisplayFrameTest, InchDisplayLinearInInchRotaryInDegrees)
{
    TheGeneralConfig.DisplayInch = true;
    frame->ApplyDisplaySettings();
    // Commands stay in mm whatever the display shows: 25.4 mm reads 1 inch and 12.7 mm reads 0.5
    // inch, with five decimals. A's 90 is an angle and is neither divided nor given more decimals.
    Run("G0 X25.4 Y12.7 A90");
    ShowPage(Corvanto2Frame::PageDiagnostics);
    EXPECT_EQ(Value(2, 0), "1.00000");
    EXPECT_EQ(Unit(2, 0), "inch");
    EXPECT_EQ(Value(2, 1), "0.50000");
    EXPECT_EQ(Value(2, 3), "90.000");
    EXPECT_EQ(Unit(2, 3), "\u00B0");
    Shot(Corvanto2Frame::PageDiagnostics);
}

TEST_F(CoordDisplayFrameTest, OffsetColoursFollowTheActiveOffset)
{
    // Offset number 0 means machine coordinates, 1 is G54 and 2 is G55. The choice uses the same
    // numbers as its indexes.
    frame->SelectOffset(0);
    for (int page : {0, 1, 2, 3}) {
        EXPECT_EQ(Block(page).GetMode(), CoordDisplay::ModeMachine);
        EXPECT_EQ(Block(page).GetValueField(0)->GetBackgroundColour(), CoordDisplay::MachineBackground);
    }
    frame->SelectOffset(2);
    EXPECT_EQ(View().GetCurrTransNum(), 2);
    EXPECT_EQ(Block(1).GetMode(), CoordDisplay::ModeOffset);
    EXPECT_EQ(Block(1).GetValueField(0)->GetBackgroundColour(), CoordDisplay::ValueBackground);
    EXPECT_EQ(dynamic_cast<wxChoice*>(frame->FindWindow(ID_CHOICE2))->GetSelection(), 2);
    // The buttons of the offsets are numbered from 23 by offset number, so G55 is 25.
    EXPECT_TRUE(frame->GetGuiHandler().IsChecked(23 + 2)) << "the G55 button is pressed";
    Shot(Corvanto2Frame::PageJogSetup);

    // "Temporary offset" asks for the park position and keeps the active offset.
    DialogOperator op;
    // The operator answers the message box with Yes, so the position is really stored; unanswered,
    // the box would hold up the test.
    op.boxAnswers = {wxID_YES};
    Run("G0 X7 Y8");
    frame->SelectOffset(7);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Park Position");
    // Entry 7 is an action, not an offset. The state keeps 2, and the choice is compared as well
    // because it must not stay on the entry just picked.
    EXPECT_EQ(View().GetCurrTransNum(), 2);
    EXPECT_EQ(dynamic_cast<wxChoice*>(frame->FindWindow(ID_CHOICE3))->GetSelection(), 2);
    // The move before the choice ended at X7, which is the position taken for parking.
    EXPECT_NEAR(TheMachineConfig.ParkPos.Get()[0], 7.0, 1e-9);
}

TEST_F(CoordDisplayFrameTest, PlasmaShowsTheVoltageRowFeedReplacementAndLoad)
{
    // On the machine type set up by the fixture, the S row follows its own setting.
    EXPECT_TRUE(Block(0).GetSpindleField()->IsShown() == TheGeneralConfig.DisplayS.Get());
    TheGeneralConfig.MachineType = 5;
    // DisplayS is switched on so that a hidden S row below is due to the machine type and not to
    // the setting.
    TheGeneralConfig.DisplayS = true;
    TheGeneralConfig.DisplayF = true;
    frame->ApplyDisplaySettings();
    for (int page : {0, 1}) {
        EXPECT_TRUE(Block(page).GetVoltageField()->IsShown()) << page;
        EXPECT_FALSE(Block(page).GetSpindleField()->IsShown()) << "a plasma cutter has no S row";
        EXPECT_TRUE(Block(page).GetFeedField()->IsShown());
    }
    // The diagnostics block has no such rows at all, so its voltage or feed field must not be
    // asked for.
    EXPECT_FALSE(Block(2).HasExtraRows());
    View().SetLetterVar('V', 123.45);
    frame->UpdateCoordValues();
    // The voltage is shown with one decimal: 123.45 becomes 123.5.
    EXPECT_EQ(Block(0).GetVoltageField()->GetValue(), "123.5");
    EXPECT_EQ(Block(1).GetVoltageField()->GetValue(), "123.5");

    TheGeneralConfig.DoReplaceF = true;
    TheGeneralConfig.ReplaceFby = 800.0;
    // Applying the replacement puts 800 into the state's F and colours the feed field on both
    // blocks. S is not replaced, so its field keeps the normal background.
    frame->ApplyFSReplacement();
    EXPECT_EQ(View().GetLetterVar('F'), 800.0);
    for (int page : {0, 1})
        EXPECT_EQ(Block(page).GetFeedField()->GetBackgroundColour(), CoordDisplay::ReplacedBackground) << page;
    EXPECT_EQ(Block(0).GetSpindleField()->GetBackgroundColour(), CoordDisplay::ValueBackground);

    // Exactly 100 still counts as within the load limit.
    Block(0).SetLoad(100.0);
    EXPECT_EQ(Block(0).GetLoadGauge()->GetForegroundColour(), CoordDisplay::LoadOk);
    EXPECT_EQ(Block(0).GetLoadText()->GetLabel(), "100%");
    // 100.6 is over the limit: the gauge stops at its end, 100, while the text shows the rounded
    // 101%, so the overload stays readable.
    Block(0).SetLoad(100.6);
    EXPECT_EQ(Block(0).GetLoadGauge()->GetForegroundColour(), CoordDisplay::LoadOver);
    EXPECT_EQ(Block(0).GetLoadGauge()->GetValue(), 100);
    EXPECT_EQ(Block(0).GetLoadText()->GetLabel(), "101%");
    Shot(Corvanto2Frame::PageProgram);
}

TEST_F(CoordDisplayFrameTest, DisplayFollowsADemoRun)
{
    // The feed move covers 40 units, from X5 to X45, and F600 is 10 units per second, so the
    // display has about four seconds to be seen on the way.
    const std::string program = root_.Write("line.nc", "%\nG0 X5 Y5\nG1 X45 F600\nM2\n").string();
    frame->LoadNcFile(program, "");
    frame->StartButton();
    // Checked before the wait, because a program that never started would meet the wait's end
    // condition at once.
    ASSERT_TRUE(frame->GetExecState().IsRunning());
    bool sawMiddle = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const double x = std::stod(Value(0, 0));
            // The limits leave out both ends of the feed move, 5 and 45, so only a value shown
            // during the move itself counts.
            sawMiddle = sawMiddle || (x > 6.0 && x < 44.0);
            // Both must be over: the machine may be idle for a moment while the program still has
            // blocks to send.
            return !Machine().IsBusy() && !frame->GetExecState().IsRunning();
        },
        std::chrono::seconds(30)));
    // Four seconds at 10 units/s: the poll shows the position on the way.
    EXPECT_TRUE(sawMiddle);
    // The display is refreshed by polling and may lag behind the machine's end, so the final value
    // is waited for.
    ASSERT_TRUE(PumpUntil([&] { return Value(0, 0) == "45.000"; }));
    EXPECT_EQ(Value(0, 1), "5.000");
}

TEST_F(CoordDisplayFrameTest, ResetOneAxisAndAllAxes)
{
    Run("G0 X10 Y20 Z5");
    // With offset 0 there is no work offset to change, so the reset must leave both the display
    // and G54 as they are.
    frame->SelectOffset(0);
    frame->ResetAxis(0);
    EXPECT_EQ(Value(0, 0), "10.000") << "no reset in machine coordinates";
    EXPECT_EQ(TheMachineConfig.WorkOffsets[0].Get(), AxisVector());

    // Offset number 1 is G54 and is stored at WorkOffsets[0]; the index is always one less than
    // the number.
    frame->SelectOffset(1);
    // The X row's zero button.
    wxBitmapButton* zeroX = Block(0).GetRowButton(0);
    Press(zeroX);
    frame->UpdateCoordValues();
    EXPECT_EQ(Value(0, 0), "0.000");
    EXPECT_EQ(Value(0, 1), "20.000");
    // The machine stands at X10, so the offset that makes X read 0 is 10. Y still reads 20,
    // because the button belongs to one row.
    EXPECT_NEAR(TheMachineConfig.WorkOffsets[0].Get()[0], 10.0, 1e-9);
    EXPECT_NEAR(View().GetVar(900), 10.0, 1e-9);

    // The zero-all button of the program page.
    Press(frame->FindWindow(ID_BITMAPBUTTON2));
    frame->UpdateCoordValues();
    for (int a : {0, 1, 2}) EXPECT_EQ(Value(0, a), "0.000") << a;
    // X already read 0 and keeps its offset of 10. The new offsets come from the machine position,
    // not from adding up what the display showed.
    ExpectNear(TheMachineConfig.WorkOffsets[0], Axes({10, 20, 5}), 1e-9);
    // Stored in the parameter file: a restart would read it back.
    MachineConfig reread;
    // A fresh object has nothing but what the file holds, so values left only in memory would not
    // pass.
    reread.LoadOffsets(ParameterTableFile);
    ExpectNear(reread.WorkOffsets[0], Axes({10, 20, 5}), 1e-9);
}

TEST_F(CoordDisplayFrameTest, ToolDisplayNamesTheToolOrItsNumber)
{
    // The control is found through the GUI handler's list for the tool display; at(0) throws if
    // none is registered there.
    auto* display = dynamic_cast<wxTextCtrl*>(frame->GetGuiHandler().WindowsOf(GUI_Handler::ToolDisplay).at(0));
    ASSERT_NE(display, nullptr);
    // The tool is set directly in the machine state, without a tool change, and the next refresh
    // brings it to the display.
    View().SetCurrTool(7, 0, 0.0);
    frame->UpdateCoordValues();
    EXPECT_EQ(display->GetValue(), "T7");
    EXPECT_EQ(display->GetToolTipText(), "Tool number 7") << "not in the tool table";
    // Number 0 stands for no tool, so it shows a dash instead of T0.
    View().SetCurrTool(0, 0, 0.0);
    frame->UpdateCoordValues();
    EXPECT_EQ(display->GetValue(), "-");
    EXPECT_EQ(display->GetToolTipText(), "none");
}

TEST_F(CoordDisplayFrameTest, OtherThreadsReadTheWorkPositionOfTheLastRefresh)
{
    Run("G0 X10 Y20 Z5");
    frame->SelectOffset(1);
    // Axis -1 resets all axes at once, which puts the zero of G54 at 10, 20, 5.
    frame->ResetAxis(-1);
    // Run ends with a refresh, and that refresh is the one whose position is read below. Z is not
    // named, so it stays at its new zero.
    Run("G0 X3 Y4");
    AxisVector here;
    frame->GetWorkPosition(here);
    // The command line moves in the program coordinates of G54.
    ExpectNear(here, Axes({3, 4, 0}), 1e-9);
    // The 99s are values the machine never has, so a call that left the vector untouched would
    // fail the comparison.
    AxisVector fromPendant = Axes({99, 99, 99});
    std::thread pendant([&] { frame->GetWorkPosition(fromPendant); });
    // The thread writes to a local variable by reference, so it must have ended before the value
    // is read.
    pendant.join();
    ExpectNear(fromPendant, here, 1e-9);
}

TEST_F(CoordDisplayFrameTest, ResetOfZLiftsWithinTheSoftLimitAndResetOfXNeverLifts)
{
    Run("G0 X10 Y20 Z5");
    frame->SelectOffset(1);
    // With this setting on, a reset of Z also raises the tool by SafeZLevel.
    TheGeneralConfig.SaveZReset = true;
    TheMachineConfig.SafeZLevel = 2.0;
    // The limit is set below the full lift: 5 + 2 would be 7, so the move has to end at 6.
    TheMachineConfig.Axes[2].MaxPosition = 6.0;
    frame->ResetAxis(0);
    // Pending events are handled first, so that a lift queued by the reset would already be
    // running when the machine is checked.
    PumpPending();
    EXPECT_FALSE(Machine().IsBusy()) << "a reset of X moves nothing";
    frame->ResetAxis(2);
    // Z's zero is where Z stands (5); the lift of 2 is cut at the upper limit 6.
    EXPECT_NEAR(TheMachineConfig.WorkOffsets[0].Get()[2], 5.0, 1e-9);
    // The position is waited for before the idle state, since the machine may still be idle just
    // after the reset, with the lift not begun.
    ASSERT_TRUE(PumpUntil([&] { return std::abs(Machine().GetCurrentPosition()[2] - 6.0) < 1e-6; }));
    ASSERT_TRUE(PumpUntil([&] { return !Machine().IsBusy(); }));
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 10.0, 1e-9);
    EXPECT_NEAR(Machine().GetCurrentPosition()[1], 20.0, 1e-9);
}

TEST_F(CoordDisplayFrameTest, TypedCoordinatesAbsoluteRelativeInchEmptyAndClosed)
{
    Run("G0 X10 Y20 Z5");
    frame->SelectOffset(1);
    // Types a text into the X field's dialog and ends it with Return. The relative box is ticked
    // before the typing, and the display is refreshed at the end so the caller can compare the new
    // value.
    const auto typeAndEnter = [&](const wxString& text, bool relative) {
        DialogOperator op;
        if (relative)
            op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
                dynamic_cast<wxCheckBox*>(d.FindWindow(CoordDialog::GetRelativeId()))->SetValue(true);
            }));
        op.steps.push_back(DialogOperator::Type(Field, text));
        op.steps.push_back(DialogOperator::ClosingKey(Field, WXK_RETURN));
        DoubleClick(0);
        EXPECT_EQ(op.opened, 1);
        frame->UpdateCoordValues();
    };
    typeAndEnter("12.5", false);
    EXPECT_EQ(Value(0, 0), "12.500");
    // The machine does not move; the offset does. It stands at X10 and must read 12.5, so the
    // offset is 10 - 12.5 = -2.5.
    EXPECT_NEAR(TheMachineConfig.WorkOffsets[0].Get()[0], -2.5, 1e-9);
    typeAndEnter("-2.5", true);
    // 12.5 + (-2.5) = 10, which also brings the offset back to 0.
    EXPECT_EQ(Value(0, 0), "10.000") << "relative adds to the shown value";
    typeAndEnter("", false);
    EXPECT_EQ(Value(0, 0), "10.000") << "an empty field changes nothing";
    {
        DialogOperator op;
        op.steps.push_back(DialogOperator::Type(Field, "99"));
        // The dialog ends with a number already in the field, so this shows that typing alone
        // changes nothing.
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.EndModal(wxID_CANCEL); }, true));
        DoubleClick(0);
        frame->UpdateCoordValues();
        EXPECT_EQ(Value(0, 0), "10.000") << "closed without Enter changes nothing";
    }
    TheGeneralConfig.DisplayInch = true;
    frame->ApplyDisplaySettings();
    typeAndEnter("1", false);
    EXPECT_EQ(Value(0, 0), "1.00000");
    // The typed 1 is read in the display's unit, while the transformation works in mm, so the same
    // position reads 25.4 there.
    EXPECT_NEAR(View().GetCurrentTransformation().ToProgram(Machine().GetCurrentPosition())[0], 25.4, 1e-9);
}

TEST_F(CoordDisplayFrameTest, OffsetsDialogUseSaveCancelInchAndAValueBeyondTheRange)
{
    TheMachineConfig.WorkOffsets[0] = Axes({25.4, 1, 2});
    // G54 is made the real machine's offset, because the dialog marks the offset in use and starts
    // on it.
    RealState->SetCurrOffsetFromFile(1);
    TheGeneralConfig.DisplayInch = true;
    {
        // Cancel drops every edit and the choice of "Use".
        DialogOperator op;
        op.onOpen = [](wxDialog& d) {
            auto& dialog = dynamic_cast<OffsetDialog&>(d);
            // The star marks the offset in use. The list has no entry for machine coordinates, so
            // G54 is at 0 here although its offset number is 1.
            EXPECT_EQ(dialog.GetEntryList()->GetString(0), "G54 *");
            EXPECT_EQ(dialog.GetSelectedEntry(), 0);
            EXPECT_EQ(dialog.GetValueField(0)->GetValue(), "1.00000") << "25.4 mm shown in inch";
            EXPECT_EQ(dialog.GetUnitLabel(0)->GetLabel(), "inch");
        };
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            auto& dialog = dynamic_cast<OffsetDialog&>(d);
            // G54's Y is edited before another entry is selected, so Cancel has to drop an edit
            // that is no longer on show.
            dialog.GetValueField(1)->ChangeValue("3");
            dialog.GetEntryList()->SetSelection(2);
            // SetSelection sends no event by itself, so the dialog learns of the new entry only
            // through this one.
            wxCommandEvent select(wxEVT_LISTBOX, dialog.GetEntryList()->GetId());
            select.SetEventObject(dialog.GetEntryList());
            dialog.GetEntryList()->GetEventHandler()->ProcessEvent(select);
            Press(dialog.GetUseButton());
        }));
        // The second argument, true, goes with steps that close the dialog.
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) { Press(d.FindWindow(wxID_CANCEL)); }, true));
        OpenOffsets();
        EXPECT_EQ(op.opened, 1);
    }
    EXPECT_EQ(RealState->GetCurrTransNum(), 1);
    ExpectNear(TheMachineConfig.WorkOffsets[0], Axes({25.4, 1, 2}), 1e-12);

    {
        // Save: G56 in use, its X typed in inch; a focused field beyond the range is named
        // (the dialog stays) and saved once mended.
        DialogOperator op;
        // One answer for one message box, the notice about the range.
        op.boxAnswers = {wxID_OK};
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            auto& dialog = dynamic_cast<OffsetDialog&>(d);
            dialog.GetEntryList()->SetSelection(2);
            wxCommandEvent select(wxEVT_LISTBOX, dialog.GetEntryList()->GetId());
            select.SetEventObject(dialog.GetEntryList());
            dialog.GetEntryList()->GetEventHandler()->ProcessEvent(select);
            Press(dialog.GetUseButton());
            dialog.GetValueField(0)->ChangeValue("2");
            dialog.GetCommentField()->ChangeValue("vice");
            // Y has the focus and a changed text when OK is pressed, as when a user types and
            // confirms without leaving the field.
            dialog.GetValueField(1)->SetFocus();
            dialog.GetValueField(1)->ChangeValue("5000000");
            // ChangeValue leaves the field unmodified, so the mark is set by hand.
            dialog.GetValueField(1)->MarkDirty(); // as typed
            // Use moves the star in the list at once, but the machine's offset changes only with
            // Save.
            EXPECT_EQ(dialog.GetEntryList()->GetString(2), "G56 *");
            EXPECT_EQ(dialog.GetEntryList()->GetString(0), "G54");
        }));
        // This OK must not close the dialog, so it lacks the closing mark that the second one
        // below has.
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) { Press(d.FindWindow(wxID_OK)); }));
        op.steps.push_back({[](wxDialog& d) { return d.IsModal(); }});
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
            auto& dialog = dynamic_cast<OffsetDialog&>(d);
            EXPECT_TRUE(dialog.GetValueField(1)->GetValue().StartsWith("5000000")) << "kept as typed";
            dialog.GetValueField(1)->ChangeValue("3");
        }));
        op.steps.push_back(DialogOperator::Do([](wxDialog& d) { Press(d.FindWindow(wxID_OK)); }, true));
        OpenOffsets();
        EXPECT_EQ(op.opened, 1);
        ASSERT_EQ(op.boxes.size(), 1u);
        // rfind from position 0 tests the beginning: the notice starts with the axis and the value
        // as typed.
        EXPECT_EQ(op.boxes[0].message.rfind("Y: 5000000", 0), 0u) << op.boxes[0].message;
        EXPECT_NE(op.boxes[0].message.find("is outside the range"), std::string::npos) << op.boxes[0].message;
    }
    // List entry 2 is offset number 3, since the numbers start with machine coordinates at 0.
    EXPECT_EQ(RealState->GetCurrTransNum(), 3) << "G56 is the real machine's offset now";
    // The fields were in inch and the offsets are kept in mm: 2 * 25.4 = 50.8, and 3 * 25.4 = 76.2
    // for Y.
    EXPECT_NEAR(TheMachineConfig.WorkOffsets[2].Get()[0], 50.8, 1e-9) << "2 inch";
    EXPECT_NEAR(TheMachineConfig.WorkOffsets[2].Get()[1], 76.2, 1e-9) << "3 inch, mended after the notice";
    EXPECT_EQ(TheMachineConfig.OffsetComments[2].Get(), "vice");
    // Saving G56 must not disturb G54, even by converting its values to inch and back, hence the
    // tight tolerance.
    ExpectNear(TheMachineConfig.WorkOffsets[0], Axes({25.4, 1, 2}), 1e-12);
    // The window's choice has machine coordinates at index 0, so G56 is at 3, now with its new
    // comment.
    EXPECT_EQ(dynamic_cast<wxChoice*>(frame->FindWindow(ID_CHOICE2))->GetString(3), "G56 (vice)");
    MachineConfig reread;
    reread.LoadOffsets(ParameterTableFile);
    EXPECT_NEAR(reread.WorkOffsets[2].Get()[0], 50.8, 1e-9);
}

TEST_F(CoordDisplayFrameTest, PreviewRebuiltOnlyWhenTheProgramDependsOnTheChangedOffset)
{
    Run("G0 X10 Y20 Z5");
    frame->SelectOffset(1);
    frame->LoadNcFile(root_.Write("g55.nc", "%\nG55\nG0 X1 Y1\nM2\n").string(), "");
    // Loading writes this line to the message list, and the test takes its return as the sign that
    // the preview was built again.
    ASSERT_TRUE(Messages("Offsets used: G55"));
    ClearMessages();
    frame->ResetAxis(0);
    // A rebuild may be waiting in the event queue, so events are handled before its absence is
    // checked.
    PumpPending();
    EXPECT_FALSE(Messages("Offsets used:")) << "a G55 program is not rebuilt on a G54 change";

    // A program that sets a temporary offset (G92) relies on the offset active at its start.
    frame->LoadNcFile(root_.Write("g92.nc", "%\nG0 X2\nG92 X0 Y0\nG0 X1 Y1\nM2\n").string(), "");
    ASSERT_TRUE(Messages("Offsets used: G54"));
    ClearMessages();
    // The reset changes G54's Y, on which the start of this program rests although it never names
    // G54.
    frame->ResetAxis(1);
    PumpPending();
    EXPECT_TRUE(Messages("Offsets used:")) << "rebuilt after the G54 change";
}

} // namespace
