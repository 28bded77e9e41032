// MDI lines and user macros in the real window on the simulated machine: lines entered
// quickly in the MDI window run in order as one run with one completion message, a refused
// line changes no mode, stopping drops the waiting lines, G74 starts without the homing check, the user-macro list comes
// from the macro files with their labels and icons and runs its macros by their numbers,
// and the Macros menu command creates a user macro that then shows in the list.
#include "app/FrameIds.h"
#include "core/MachineConfig.h"
#include "coregui/MessageList.h"
#include "coregui/myTextCtrl.h"
#include "machine/MachineState.h"
#include "runctl/CommandLines.h"
#include "runctl/MacroTable.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctlgui/MacroDialog.h"
#include "runctlgui/MdiDialog.h"
#include "runctlgui/RichTextDisplay.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/image.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <string>

using namespace FrameIds;

namespace {

// Number of the machine state's flag for homed axes; Homed() sets it, and the G74 test needs it
// clear at its start.
constexpr int AxesHomedFlag = 9;

// The tests enter commands by handing made-up events to the real controls or by calling the frame,
// then pump the event loop until Idle() holds. Only then do they read the outcome from the back
// end's position and the message list. Moves other than G74 need Homed() first, because the homing
// check refuses them otherwise.
class CommandLinesFrameTest : public Corvanto2FrameTest {
protected:
    // Counts rows that contain the text, not occurrences within a row. Nothing here empties the
    // list, so a count covers the whole test so far. If the list control isn't found, the result
    // is 0.
    int CountMessages(const std::string& part)
    {
        auto* list = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
        int count = 0;
        for (long row = 0; list && row < MessageList::kMaxLines; ++row)
            if (list->GetLineText(row).utf8_string().find(part) != std::string::npos) ++count;
        return count;
    }
    // The message list as one string, a line per row, appended to failing checks to show what the
    // machine reported.
    std::string AllMessages()
    {
        auto* list = dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"));
        std::string all;
        for (long row = 0; list && row < MessageList::kMaxLines; ++row) all += list->GetLineText(row).utf8_string() + "\n";
        return all;
    }
    // Loads the pointer afresh on each call, so no test keeps a reference to a back end that has
    // been replaced. A back end must be active.
    BackEnd& Machine() { return *ActiveBackEnd.load(); }
    // All three conditions are needed. Entering a line sets the manual move at once, so a wait
    // begun right after Enter() cannot end before the line has started.
    bool Idle()
    {
        return !Machine().IsBusy() && frame->GetManualMove() == Corvanto2Frame::ManualNone &&
               !frame->GetExecState().IsRunning();
    }
    MdiDialog* OpenMdi()
    {
        frame->DoMdi();
        MdiDialog* mdi = frame->GetMdiDialog();
        // EXPECT rather than ASSERT, since gtest's fatal checks can't be used in a function that
        // returns a value. Callers therefore check the pointer themselves.
        EXPECT_TRUE(mdi && PumpUntil([&] { return mdi->IsShownOnScreen(); }));
        return mdi;
    }
    // A line typed into the MDI window and entered.
    static void Enter(MdiDialog* mdi, const std::string& line)
    {
        // ChangeValue sends no text event, so the enter event below is the only one the window
        // handles. ProcessEvent runs the handler before returning, so lines entered one after
        // another get no event loop run between them.
        mdi->GetLineField()->ChangeValue(wxString::FromUTF8(line));
        wxCommandEvent enter(wxEVT_TEXT_ENTER, mdi->GetLineField()->GetId());
        enter.SetEventObject(mdi->GetLineField());
        mdi->GetLineField()->GetEventHandler()->ProcessEvent(enter);
    }
    wxListCtrl* MacroList() { return wxDynamicCast(frame->FindWindow(ID_LISTCTRL5), wxListCtrl); }
    void Activate(long item)
    {
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, ID_LISTCTRL5);
        event.m_itemIndex = item;
        // The row alone doesn't identify the macro: with files 1, 3 and 7 present, User07 stands
        // in row 2 but carries 6 as its data.
        event.m_item.m_data = MacroList()->GetItemData(item);
        event.SetEventObject(MacroList());
        MacroList()->GetEventHandler()->ProcessEvent(event);
    }
    // Sets only the flag; no axis moves, so the position stays as it was.
    void Homed() { ActiveMachineState.load()->SetFlag(AxesHomedFlag); }
};

TEST_F(CommandLinesFrameTest, LinesEnteredQuicklyRunInOrderAsOneRun)
{
    Homed();
    MdiDialog* mdi = OpenMdi();
    ASSERT_TRUE(mdi);
    EXPECT_EQ(mdi->GetTitle(), "Corvanto2 MDI");
    // The feed given here is modal and holds for the next two lines. From X0 Y0 the path is 20 +
    // 10 + 15 = 45 mm, nominally 0.9 s at F3000, far below the time limit.
    Enter(mdi, "g1 x20 f3000");
    Enter(mdi, "g1 y10");
    Enter(mdi, "g1 x5");
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualMdi);
    // Three lines were entered; the first has already left the queue to run, which leaves two.
    EXPECT_EQ(frame->GetRunControl().GetMdiQueue().size(), 2u) << "the later lines wait for the first";
    EXPECT_TRUE(mdi->GetStopButton()->IsEnabled());
    EXPECT_TRUE(frame->GetExecState().GetFlags() & PrgExecState::Mdi);

    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20)));
    const AxisVector at = Machine().GetCurrentPosition();
    // Had the lines run in another order, with X20 after X5, X would end at 20.
    EXPECT_NEAR(at[0], 5.0, 1e-9) << "the last line ran last";
    EXPECT_NEAR(at[1], 10.0, 1e-9);
    EXPECT_EQ(CountMessages("Completed at: "), 1) << "one completion for the whole run";
    EXPECT_EQ(CountMessages("Elapsed time: "), 1);
    EXPECT_FALSE(mdi->GetStopButton()->IsEnabled()) << "the window is re-armed";
    EXPECT_FALSE(frame->GetExecState().IsRunning());
    SaveScreenshot(mdi);
}

TEST_F(CommandLinesFrameTest, TheCommonPreambleRunsWithG80AmongItsWords)
{
    // G80 before G54 and G49 in one line means what it means after them.
    Homed();
    MdiDialog* mdi = OpenMdi();
    ASSERT_TRUE(mdi);
    Enter(mdi, "G17 G21 G90 G54 G80 G40 G49");
    Enter(mdi, "G0 X12");
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20)));
    EXPECT_EQ(CountMessages("not supported"), 0) << AllMessages();
    // The position is in machine coordinates, so the offset of G54, the first work offset, is
    // added to the programmed 12.
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 12.0 + TheMachineConfig.WorkOffsets[0].Get()[0], 1e-9)
        << AllMessages();
    SaveScreenshot(mdi);
}

TEST_F(CommandLinesFrameTest, ARefusedLineChangesNoMode)
{
    // An inch arc refused while it is carried out (a K on an arc in the XY plane): the
    // status line keeps G21, and the next line moves in millimetres.
    Homed();
    MdiDialog* mdi = OpenMdi();
    ASSERT_TRUE(mdi);
    Enter(mdi, "G21 G90 G0 X0 Y0");
    // The line must have finished, so that G21 and the start point X0 Y0 are in force before the
    // refused arc.
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20))) << AllMessages();
    // Without the K this would be a valid half circle from X0 to X1 around X0.5, so the K is the
    // only reason to refuse it.
    Enter(mdi, "G20 G2 X1 Y0 I0.5 J0 K0 F300");
    ASSERT_TRUE(PumpUntil([&] { return Idle() && CountMessages("K does not belong to an arc in the XY plane") == 1; },
                          std::chrono::seconds(20)))
        << AllMessages();
    const auto modalStatus = [&] { return frame->GetStatusBar()->GetStatusText(4).utf8_string(); };
    // The status bar may lag behind the machine state. Waiting until both agree keeps the next
    // check from reading an old text.
    ASSERT_TRUE(PumpUntil([&] {
        return modalStatus() == Corvanto2Frame::ModalStatusText(ActiveMachineState.load()->GetFlags());
    }));
    EXPECT_EQ(modalStatus().rfind("G21", 0), 0u) << modalStatus();
    SaveScreenshot(frame);
    Enter(mdi, "G0 X10");
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20))) << AllMessages();
    // If G20 had stayed in force, X10 would mean 10 inches and the axis would go to 254 mm.
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 10.0 + TheMachineConfig.WorkOffsets[0].Get()[0], 1e-9)
        << AllMessages();
}

TEST_F(CommandLinesFrameTest, StoppingDropsTheWaitingLines)
{
    Homed();
    MdiDialog* mdi = OpenMdi();
    ASSERT_TRUE(mdi);
    // 40 mm at F600, which is 10 mm/s, takes about 4 s and leaves time to stop midway.
    Enter(mdi, "G1 X40 F600");
    Enter(mdi, "G0 Y50");
    Enter(mdi, "G0 Y60");
    // The axis must really be moving before the click, or a position below 40 would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return Machine().GetCurrentPosition()[0] > 0.5; })) << AllMessages();
    wxCommandEvent click(wxEVT_BUTTON, mdi->GetStopButton()->GetId());
    click.SetEventObject(mdi->GetStopButton());
    mdi->GetStopButton()->GetEventHandler()->ProcessEvent(click);
    // The queue is empty as soon as the click is handled, before the axis has come to rest.
    EXPECT_TRUE(frame->GetRunControl().GetMdiQueue().empty());
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(10)));
    EXPECT_LT(Machine().GetCurrentPosition()[0], 40.0) << "the running line stopped";
    EXPECT_EQ(Machine().GetCurrentPosition()[1], 0.0) << "the waiting lines did not run";

    // The Stop button of the program page does the same.
    Enter(mdi, "G1 X0 F600");
    Enter(mdi, "G0 Y50");
    // Stop has to meet a running line while the Y50 line still waits behind it.
    ASSERT_TRUE(PumpUntil([&] { return Machine().IsBusy(); }));
    frame->StopButton();
    EXPECT_TRUE(frame->GetRunControl().GetMdiQueue().empty());
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(10)));
    EXPECT_EQ(Machine().GetCurrentPosition()[1], 0.0);
}

TEST_F(CommandLinesFrameTest, G74StartsWithoutTheHomingCheck)
{
    // Not homed, not configured as a demo: other lines are refused by the homing check.
    ASSERT_FALSE(ActiveMachineState.load()->TestFlag(AxesHomedFlag));
    // Stands from before the first command, so the check for no boxes at the end covers the
    // refused line as well as G74.
    DialogOperator op;
    frame->RunMdiCommand("G0 X10");
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);
    EXPECT_FALSE(Machine().IsBusy());

    frame->RunMdiCommand("G74");
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualMdi);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(op.boxes.empty()) << "no homing question";
    EXPECT_EQ(CountMessages("Completed at: "), 1);
}

TEST_F(CommandLinesFrameTest, UserMacroListComesFromTheMacroFiles)
{
    Homed();
    // A macro's commands stand in its sections for the machine ("%") and the simulation.
    root_.Write("macros/User01.txt", "#LABEL \"Go to seven\"\n%\nSimulation\nG0 X7\n");
    // Without a #LABEL the list shows a default name built from the file's number.
    root_.Write("macros/User03.txt", "%\nSimulation\nG0 X3\n");
    root_.Write("macros/User07.txt", "#LABEL Seventh\n%\nSimulation\nG0 Y7\n");
    wxImage icon(16, 16);
    icon.SetRGB(wxRect(0, 0, 16, 16), 200, 30, 30);
    std::filesystem::create_directories(root_.Path() / "icons");
    ASSERT_TRUE(icon.SaveFile(wxString::FromUTF8((root_.Path() / "icons" / "User01.png").string()), wxBITMAP_TYPE_PNG));
    frame->LoadMacroButtons();

    wxListCtrl* list = MacroList();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0), "Go to seven");
    EXPECT_EQ(list->GetItemText(1), "User defined macro #3");
    EXPECT_EQ(list->GetItemText(2), "Seventh");
    // The item data counts from 0 while the file names count from 1, so User07 carries 6.
    EXPECT_EQ(list->GetItemData(2), 6);
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_NORMAL);
    ASSERT_TRUE(images);
    // One image per item, although only User01 has an icon file.
    ASSERT_EQ(images->GetImageCount(), 3);
    const wxImage first = images->GetBitmap(0).ConvertToImage();
    // The source icon is 16 x 16, so pixel (32, 32) exists only in an enlarged picture.
    EXPECT_EQ(first.GetRed(32, 32), 200) << "the icon file, scaled to the list's size";
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON42)->IsEnabled());

    // A deleted macro leaves the list; the others keep their numbers.
    std::filesystem::remove(root_.Path() / "macros" / "User03.txt");
    frame->LoadMacroButtons();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1), "Seventh");
    // Row 1 now belongs to User07. Only that macro moves Y, so Y7 below shows that the row was not
    // taken for the macro's number.
    Activate(1);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualMdi);
    EXPECT_TRUE(frame->FindWindow(ID_BITMAPBUTTON43)->IsEnabled()) << "the stop button while it runs";
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20)));
    EXPECT_NEAR(Machine().GetCurrentPosition()[1], 7.0, 1e-9) << "User07.txt ran\n" << AllMessages();
    EXPECT_TRUE(frame->FindWindow(ID_BITMAPBUTTON42)->IsEnabled()) << "the run button for the selection again";
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON43)->IsEnabled());

    // The hotkey command runs a macro by its number.
    frame->RunUserMacro(1);
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }, std::chrono::seconds(20)));
    EXPECT_NEAR(Machine().GetCurrentPosition()[0], 7.0, 1e-9);
}

TEST_F(CommandLinesFrameTest, TheMacrosMenuCreatesAUserMacro)
{
    // User macros count from 1 in their file names, so the fifth is 4 rows after the first.
    constexpr int User05Row = MacroTable::FirstUser + 4;
    std::filesystem::create_directories(root_.Path() / "macros");
    DialogOperator op;
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        auto* dialog = dynamic_cast<MacroDialog*>(&d);
        ASSERT_TRUE(dialog);
        dialog->GetList()->SetSelectedIndex(User05Row);
        // The editor opens modally from the dialog; the dialog is saved when it is done.
        dialog->CallAfter([dialog] {
            dialog->EditMacro();
            dialog->EndModal(wxID_OK);
        });
    }));
    // Recognises the editor by its title, since the next step looks for a control that belongs to
    // the editor and not to the macro dialog.
    op.steps.push_back({[](wxDialog& d) { return d.GetTitle() == "GCode Editor"; }});
    op.steps.push_back(DialogOperator::Do([](wxDialog& d) {
        auto* view = dynamic_cast<RichTextDisplay*>(d.FindWindow("ID_CUSTOM1"));
        ASSERT_TRUE(view);
        view->SetText("#LABEL Five\nG0 X5\n");
    }));
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
    wxCommandEvent menu(wxEVT_MENU, ID_MENU_MACROS);
    // Returns only after the macro dialog has ended, so all steps must be queued beforehand and
    // the results can be checked straight away.
    frame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(root_.Read("macros/User05.txt"), "#LABEL Five\nG0 X5\n");
    ASSERT_EQ(MacroList()->GetItemCount(), 1);
    EXPECT_EQ(MacroList()->GetItemText(0), "Five");
    EXPECT_EQ(MacroList()->GetItemData(0), 4);
    // The editor was nested in the macro dialog; a depth of 0 shows that both levels were left.
    EXPECT_EQ(frame->GetModalDepth(), 0);
}

} // namespace

namespace {

TEST_F(CommandLinesFrameTest, ThePartCounterIsReset)
{
    // A value other than 0, so that the 0 below can only come from the button.
    ActiveMachineState.load()->SetVar(919, 12.0);
    wxWindow* button = frame->FindWindow(ID_BITMAPBUTTON41);
    ASSERT_TRUE(button);
    wxCommandEvent click(wxEVT_BUTTON, ID_BITMAPBUTTON41);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    // Nothing is pumped after the click, so the handler itself must have reset the variable and
    // updated the text field.
    EXPECT_EQ(ActiveMachineState.load()->GetVar(919), 0.0);
    EXPECT_EQ(wxDynamicCast(frame->FindWindow(ID_TEXTCTRL4), wxTextCtrl)->GetValue(), "0");
}

} // namespace
