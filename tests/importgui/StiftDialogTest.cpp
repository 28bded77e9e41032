// The pen dialog of a plot ("Tool Settings") in a real window: what a new one shows, the
// ranges of its fields, the pen record through its fields, and "Select Tool".
#include "importgui/StiftDialog.h"

#include "core/GeneralConfig.h"
#include "coregui/FloatValidator.h"
#include "coregui/IntValidator.h"
#include "import/HPGL_Parser.h"
#include "machine/ToolTable.h"

#include "ControlEvents.h"
#include "DialogOperator.h"
#include "GuiPump.h"
#include "MachineStateFixture.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>

namespace {

// Drives one pen dialog per test on the live wx event loop and compares its fields, found by
// window name, with values the test chose. A test first writes the configuration or the tool
// table, then calls Open, then works the fields directly, through ShowPen and ReadPen, or by
// simulated clicks. Configuration and tool table are globals, so SetUp and TearDown both reset
// them. The dialog is held by a raw pointer and released through Destroy, after which TearDown
// waits until no top-level window is left.
class StiftDialogTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        TheGeneralConfig = GeneralConfig();
        GlobalToolTable.Clear();
    }
    void TearDown() override
    {
        // The pointer is still null if a test ends before Open. Destroy on a top-level window only
        // schedules the deletion, which happens once the event loop runs; without the pump below
        // the dialog could outlive its test.
        if (dialog_) dialog_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
        GlobalToolTable.Clear();
        TheGeneralConfig = GeneralConfig();
        MachineStateTest::TearDown();
    }
    // Limits that a test expects in the field validators are set before this call, as FieldRanges
    // does. The pump lets the window really appear, which the clicks and the screenshot depend on.
    StiftDialog& Open()
    {
        dialog_ = new StiftDialog(nullptr);
        dialog_->Show();
        EXPECT_TRUE(PumpUntil([&] { return dialog_->IsShownOnScreen(); }));
        return *dialog_;
    }
    // Gives null for an unknown name as well as for a control that is no text field. It searches
    // dialog_, so Open has to come first.
    wxTextCtrl* Field(const char* name) const { return dynamic_cast<wxTextCtrl*>(dialog_->FindWindow(name)); }

    StiftDialog* dialog_ = nullptr;
};

} // namespace

TEST_F(StiftDialogTest, NewDialogShowsEnabledAndEmptyFields)
{
    StiftDialog& d = Open();
    EXPECT_EQ(d.GetTitle(), "Tool Settings");
    auto* enabled = dynamic_cast<wxCheckBox*>(d.FindWindow("ID_CHECKBOX1"));
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->GetLabel(), "Layer enabled");
    EXPECT_TRUE(enabled->GetValue());
    EXPECT_EQ(d.FindWindow("ID_BUTTON1")->GetLabel(), "Select Tool");
    for (const char* name : {"ID_TEXTCTRL1", "ID_TEXTCTRL2", "ID_TEXTCTRL3", "ID_TEXTCTRL4", "ID_TEXTCTRL5"}) {
        ASSERT_NE(Field(name), nullptr) << name;
        EXPECT_EQ(Field(name)->GetValue(), "") << name;
    }
    EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
}

TEST_F(StiftDialogTest, FieldRanges)
{
    TheMachineConfig.MaxAxisVelocity = 100.0;
    TheGeneralConfig.MinS = 500.0;
    TheGeneralConfig.MaxS = 24000.0;
    Open();
    const auto* tool = dynamic_cast<const IntValidator*>(Field("ID_TEXTCTRL1")->GetValidator());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetMin(), 1);
    EXPECT_EQ(tool->GetMax(), 999);
    struct Case {
        const char* name;
        double minimum, maximum;
    };
    // The spindle row repeats MinS and MaxS from above. The upper limit of both feed rows is 60
    // times MaxAxisVelocity: 100.0 * 60 = 6000.
    const Case cases[] = {
        {"ID_TEXTCTRL2", -99999.9, 99999.9},
        {"ID_TEXTCTRL3", 500, 24000},
        {"ID_TEXTCTRL4", 1, 6000},
        {"ID_TEXTCTRL5", 1, 6000},
    };
    for (const Case& c : cases) {
        const auto* v = dynamic_cast<const FloatValidator*>(Field(c.name)->GetValidator());
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(v->GetMin(), c.minimum) << c.name;
        EXPECT_DOUBLE_EQ(v->GetMax(), c.maximum) << c.name;
    }
}

TEST_F(StiftDialogTest, PenRecordThroughTheFields)
{
    TheMachineConfig.MaxAxisVelocity = 100.0;
    TheGeneralConfig.MaxS = 24000.0;
    StiftDialog& d = Open();
    HPGL_Pen pen;
    pen.active = false;
    pen.tool = 12;
    pen.depth = -1.25;
    pen.spindleSpeed = 18000;
    pen.feed = 1500;
    pen.zFeed = 300;
    d.ShowPen(pen);
    EXPECT_FALSE(d.GetEnabledBox()->GetValue());
    EXPECT_EQ(Field("ID_TEXTCTRL1")->GetValue(), "12");
    EXPECT_EQ(Field("ID_TEXTCTRL2")->GetValue(), "-1.25");
    // The feed gains a decimal place, 1500 becoming "1500.0", while the depth above keeps its two
    // as "-1.25".
    EXPECT_EQ(Field("ID_TEXTCTRL4")->GetValue(), "1500.0");

    // The pen was shown inactive, so one click turns the box on; ReadPen must then report the
    // clicked state and not the one ShowPen set.
    DialogOperator::ClickOn(d.GetEnabledBox());
    EXPECT_TRUE(PumpUntil([&] { return d.GetEnabledBox()->GetValue(); }));
    Field("ID_TEXTCTRL2")->ChangeValue("-2.5");
    Field("ID_TEXTCTRL5")->ChangeValue("");
    // A fresh record, so the values checked below come from the fields and not from the pen shown
    // before.
    HPGL_Pen read;
    d.ReadPen(read);
    EXPECT_TRUE(read.active);
    EXPECT_EQ(read.tool, 12);
    EXPECT_EQ(read.depth, -2.5);
    EXPECT_EQ(read.spindleSpeed, 18000);
    EXPECT_EQ(read.feed, 1500);
    EXPECT_EQ(read.zFeed, 0) << "an emptied field";
}

TEST_F(StiftDialogTest, SelectToolWritesTheChosenNumber)
{
    ToolRecord three;
    three.numT = 3;
    three.numP = 1;
    three.name = "V-bit";
    three.type = 1;
    GlobalToolTable.InsertOrReplace(three);
    // The selection opens on the machine's current tool.
    ActiveMachineState.load()->SetCurrTool(3, 1, 0.0);
    StiftDialog& d = Open();
    // 7 differs from the table's tool 3, so the field tells a cancelled selection from an accepted
    // one.
    d.GetToolField()->ChangeValue("7");
    const auto close = [](int id) {
        return DialogOperator::ClosingClick([id](wxDialog& dialog) { return dialog.FindWindow(id); });
    };
    {
        // The step is queued before the press because the selection dialog is answered while
        // PressButton runs. An empty list afterwards proves that the dialog came up and was closed
        // by this step.
        DialogOperator op;
        op.steps = {close(wxID_CANCEL)};
        PressButton(d.GetSelectToolButton());
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(d.GetToolField()->GetValue(), "7") << "cancelled";
    }
    {
        DialogOperator op;
        op.steps = {close(wxID_OK)};
        PressButton(d.GetSelectToolButton());
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(d.GetToolField()->GetValue(), "3");
    }
    // "no tool" is no number for the field: it keeps its tool.
    ActiveMachineState.load()->SetCurrTool(0, 0, 0.0);
    {
        DialogOperator op;
        op.steps = {close(wxID_OK)};
        PressButton(d.GetSelectToolButton());
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(d.GetToolField()->GetValue(), "3");
    }
}
