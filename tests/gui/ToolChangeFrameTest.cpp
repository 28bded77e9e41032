// The tool change from the main screen on the simulated machine: "change number only" sets
// the tool and makes the changer state known, after which the automatic change runs; the
// automatic change with an undefined changer state is refused and changes nothing; the
// manual change with "measure Length" runs M66 and then G79; a change that fails keeps
// the tool it had.
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "coregui/MessageList.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"
#include "runctl/RunControl.h"
#include "runctl/ToolChangePlan.h"
#include "tooltablegui/ToolChangeDialog.h"
#include "tooltablegui/ToolSelectCtrl.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace FrameIds;

namespace {

class ToolChangeFrameTest : public Corvanto2FrameTest {
protected:
    void WriteMacro(const std::string& name, const std::string& text)
    {
        const std::filesystem::path folder = GetMacroDir();
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << text;
    }
    // Presses the tool-change button; the dialog is answered with the tool's row, the mode
    // and the measure box; `beforeExecute` runs last.
    void ChangeTool(DialogOperator& op, int tool, ToolChangeMode mode, bool measure,
                    std::function<void()> beforeExecute = {})
    {
        op.steps.push_back(DialogOperator::Do([=](wxDialog& d) {
            auto& dialog = dynamic_cast<ToolChangeDialog&>(d);
            ToolSelectCtrl* list = dialog.GetList();
            for (int row = 0; row < list->GetItemCount(); ++row)
                if (!list->GetRows().IsNoTool(row) && list->GetRows().GetNumber(row) == tool)
                    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            int number = -1, place = -1;
            EXPECT_TRUE(dialog.GetSelection(number, place));
            EXPECT_EQ(number, tool);
            dialog.SetMode(mode);
            dialog.SetMeasureLength(measure);
            if (beforeExecute) beforeExecute();
        }));
        op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }));
        wxCommandEvent click(wxEVT_BUTTON, ID_BITMAPBUTTON10);
        click.SetEventObject(frame->FindWindow(ID_BITMAPBUTTON10));
        frame->ProcessWindowEvent(click);
    }
    bool ActionsEnded()
    {
        return frame->GetManualMove() == Corvanto2Frame::ManualNone && !ActiveBackEnd.load()->IsBusy() &&
               frame->GetRunControl().GetMdiQueue().empty();
    }
    MachineState& State() { return *ActiveMachineState.load(); }
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        // The simulated machine is not homed: the manual actions are not to ask for it.
        TheGeneralConfig.WarnHomeMode = 2;
    }
    static void AddTool(int number, double length)
    {
        ToolRecord tool;
        tool.numT = number;
        tool.numP = 0;
        tool.len1 = length;
        tool.name = "Tool " + std::to_string(number);
        GlobalToolTable.InsertOrReplace(tool);
    }
};

} // namespace

TEST_F(ToolChangeFrameTest, NumberOnlyThenAutomatic)
{
    AddTool(4, 42.5);
    WriteMacro("M6.txt", "%\nSimulation\n#601=#920\n");
    TheGeneralConfig.ToolChangeMode = 1;
    State().SetVar(ToolChangerKnownVar, 0.0);

    // Refused while the changer state is undefined: nothing changes.
    State().SetCurrTool(1, 0, 0.0);
    State().StoreStateVars();
    const double storedTool = State().GetVar(920);
    {
        DialogOperator op;
        op.boxAnswers.push_back(wxID_OK);
        ChangeTool(op, 4, ToolChangeMode::Automatic, true);
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, ToolChangerUndefinedMessage);
    }
    EXPECT_EQ(State().GetCurrTool(), 1);
    EXPECT_EQ(State().GetVar(920), storedTool);
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualNone);

    // Number only: the tool is taken without a macro, and the changer state is known.
    {
        DialogOperator op;
        ChangeTool(op, 4, ToolChangeMode::NumberOnly, false);
        EXPECT_TRUE(op.boxes.empty());
    }
    EXPECT_EQ(State().GetCurrTool(), 4);
    EXPECT_DOUBLE_EQ(State().GetCurrToolLength(), 42.5) << "the table's length";
    EXPECT_EQ(State().GetVar(920), 4.0);
    EXPECT_EQ(State().GetVar(ToolChangerKnownVar), 1.0);
    EXPECT_EQ(State().GetVar(601), 0.0) << "no change macro ran";
    EXPECT_EQ(TheGeneralConfig.ToolChangeMode.Get(), 1) << "the mode is back";

    // Now the automatic change is accepted and runs M6 with its macro.
    {
        DialogOperator op;
        ChangeTool(op, 4, ToolChangeMode::Automatic, false);
        EXPECT_TRUE(op.boxes.empty());
    }
    ASSERT_TRUE(PumpUntil([&] { return ActionsEnded(); }));
    EXPECT_EQ(State().GetVar(601), 4.0);
}

TEST_F(ToolChangeFrameTest, ManualChangeWithMeasurementRunsM66ThenG79)
{
    AddTool(2, 30.0);
    WriteMacro("M66.txt", "%\nSimulation\n#611=1\n#612=0\n");
    WriteMacro("G79.txt", "%\nSimulation\n#612=#611+1\n");
    State().SetVar(ToolChangerKnownVar, 1.0);
    State().SetVar(611, 0.0);
    State().SetVar(612, 0.0);
    TheGeneralConfig.AlwaysG79 = true;
    {
        DialogOperator op;
        op.onOpen = [](wxDialog& d) {
            EXPECT_TRUE(dynamic_cast<ToolChangeDialog&>(d).IsMeasureLength()) << "preset from AlwaysG79";
        };
        ChangeTool(op, 2, ToolChangeMode::Manual, true);
    }
    EXPECT_EQ(frame->GetManualMove(), Corvanto2Frame::ManualMdi);
    ASSERT_TRUE(PumpUntil([&] { return ActionsEnded(); }));
    EXPECT_EQ(State().GetVar(611), 1.0) << "M66 ran";
    EXPECT_EQ(State().GetVar(612), 2.0) << "G79 ran after it";
    EXPECT_EQ(State().GetCurrTool(), 2);
}

// A change that does not go through says so, and the tool stays as it was: in the machine
// state, its variables and the tool display. The measurement queued behind it does not run.
TEST_F(ToolChangeFrameTest, AFailedChangeLeavesTheToolAsItWas)
{
    AddTool(3, 20.0);
    AddTool(4, 25.0);
    WriteMacro("G79.txt", "%\nSimulation\n#612=1\n");
    TheGeneralConfig.ToolChangeMode = 1;
    auto* display = dynamic_cast<wxTextCtrl*>(frame->GetGuiHandler().WindowsOf(GUI_Handler::ToolDisplay).at(0));
    ASSERT_NE(display, nullptr);
    const struct {
        const char* name;
        int tool;
        const char* m66;  // the manual change macro; null: none
        const char* cause;
    } cases[] = {
        // Taken out of the table while the dialog was open.
        {"a tool the table does not know", 1, nullptr, "tool not found"},
        {"the change macro fails", 4, "%\nSimulation\nG0 X1 X2\n", "Error in subprogram/macro: M66.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(std::filesystem::path(GetMacroDir()) / "M66.txt");
        if (c.m66) WriteMacro("M66.txt", c.m66);
        AddTool(1, 10.0);
        State().SetCurrTool(3, 0, 20.0);
        State().SetLetterVar('T', 3);
        State().StoreStateVars();
        State().SetVar(612, 0.0);
        ASSERT_TRUE(PumpUntil([&] { return display->GetValue() == "T3"; }));
        dynamic_cast<MessageList*>(frame->FindWindow("ID_LISTCTRL2"))->Clear();
        {
            DialogOperator op;
            ChangeTool(op, c.tool, ToolChangeMode::Manual, true, [] { GlobalToolTable.Remove(1, 0); });
        }
        ASSERT_TRUE(PumpUntil([&] { return ActionsEnded() && Messages("Ended by an error at: "); }));
        EXPECT_TRUE(Messages(c.cause));
        EXPECT_TRUE(Messages("Tool change to T" + std::to_string(c.tool) + " failed, the tool stays T3"));
        EXPECT_FALSE(Messages("Completed at: "));
        EXPECT_EQ(State().GetCurrTool(), 3);
        EXPECT_DOUBLE_EQ(State().GetCurrToolLength(), 20.0);
        EXPECT_EQ(State().GetVar(920), 3.0);
        EXPECT_EQ(State().GetLetterVar('T'), 3.0);
        EXPECT_EQ(State().GetVar(612), 0.0) << "no measurement after the failed change";
        ASSERT_TRUE(PumpUntil([&] { return display->GetValue() == "T3"; })) << "the display as it was";
    }
}
