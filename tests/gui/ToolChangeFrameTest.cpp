// The tool change from the main screen on the simulated machine: "change number only" sets
// the tool and makes the changer state known, after which the automatic change runs; the
// automatic change with an undefined changer state is refused and changes nothing; the
// manual change with "measure Length" runs M66 and then G79.
#include "app/FrameIds.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "machine/ToolTable.h"
#include "runctl/RunControl.h"
#include "runctl/ToolChangePlan.h"
#include "runctlgui/ToolChangeDialog.h"

#include "DialogOperator.h"
#include "FrameFixture.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>

#include <filesystem>
#include <fstream>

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
    // Presses the tool-change button; the dialog is answered with the tool, the mode and
    // the measure box.
    void ChangeTool(DialogOperator& op, int tool, ToolChangeMode mode, bool measure)
    {
        op.steps.push_back(DialogOperator::Do([=](wxDialog& d) {
            auto& dialog = dynamic_cast<ToolChangeDialog&>(d);
            dialog.GetNumberField()->SetValue(tool);
            dialog.GetPlaceField()->SetValue(0);
            dialog.SetMode(mode);
            dialog.SetMeasureLength(measure);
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
