// The Calibration commands and the PWM line of the outputs list, from the main window:
// each asks its right whatever reaches it; "Spindle mapping" saves the maps (and the
// backlash mode) on Save and reads them back on Cancel; against the emulated module the
// PWM calibration's sliders reach the module as duties, "M3 Output" its output, Save
// stores the five keys, and the duty is 0 afterwards; the PWM test sends 0, 100, 0; and a
// map saved in the editor steers the next move.
#include "app/FrameIds.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "driver/src/LinkEncodings.h"
#include "hwsetupgui/CalibPwmDialog.h"
#include "hwsetupgui/SpindleMapDialog.h"
#include "hwsetupgui/TestPwmDialog.h"
#include "machine/SpindleMapping.h"
#include "motion/CompensationMath.h"
#include "runctl/PrgExecState.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"
#include "ModuleFrameFixture.h"
#include "TempDir.h"
#include "UserFrameFixture.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/grid.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace FrameIds;

namespace {

constexpr int PwmSignal = 5;
constexpr int SpindleForwardSignal = 3;
constexpr int PwmTestPin = 17;
constexpr int SpindleTestPin = 24;

void SendCalibrationCommand(wxWindow* frame, wxWindowID id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    frame->ProcessWindowEvent(command);
}

// The output list's row of the PWM output; -1 when it is not listed.
int PwmRow(wxCheckListBox* outputs)
{
    for (unsigned i = 0; i < outputs->GetCount(); ++i)
        if (static_cast<int>(reinterpret_cast<std::intptr_t>(outputs->GetClientData(i))) == PwmSignal)
            return static_cast<int>(i);
    return -1;
}

void DoubleClickRow(wxCheckListBox* outputs, int row)
{
    wxCommandEvent event(wxEVT_LISTBOX_DCLICK, ID_CHECKLISTBOX1);
    event.SetEventObject(outputs);
    event.SetInt(row);
    outputs->GetEventHandler()->ProcessEvent(event);
}

void EditMapCell(wxDialog& d, int row, int column, const char* text)
{
    wxGrid* grid = dynamic_cast<SpindleMapDialog&>(d).GetGrid();
    grid->SetCellValue(row, column, text);
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, column);
    grid->ProcessWindowEvent(changed);
}

void SlideTestTo(wxDialog& d, int value)
{
    wxSlider* slider = dynamic_cast<TestPwmDialog&>(d).GetSlider();
    slider->SetValue(value);
    wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
    moved.SetEventObject(slider);
    moved.SetInt(value);
    slider->ProcessWindowEvent(moved);
}

std::string ReadGolden(const std::string& relative)
{
    std::ifstream in(TestDataPath(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using CalibrationRightsTest = UserFrameTest;

} // namespace

TEST_F(CalibrationRightsTest, EachCommandAsksItsRightWhateverReachesIt)
{
    // No module here to own a pin: the list gets the PWM output's line as the mapping of a
    // connected module gives it.
    auto* outputs = dynamic_cast<wxCheckListBox*>(frame->FindWindow(ID_CHECKLISTBOX1));
    ASSERT_NE(outputs, nullptr);
    const int pwmRow = static_cast<int>(outputs->Append("#O5 PWM output", reinterpret_cast<void*>(std::intptr_t{PwmSignal})));
    struct Road {
        const char* name;
        int right;
        std::function<void()> go;
    };
    const std::vector<Road> roads = {
        {"PWM output", SECURITY::MenuConfigPWM, [&] { SendCalibrationCommand(frame, ID_MENU_CALIB_PWM); }},
        {"Spindle mapping", SECURITY::MenuConfigMapping, [&] { SendCalibrationCommand(frame, ID_MENU_SPINDLE_MAPPING); }},
        {"PWM test", SECURITY::ActionOutputsChangeOutputs, [&] { DoubleClickRow(outputs, pwmRow); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Without the right: told, no dialog.
        LogInWith({});
        messages.clear();
        {
            DialogOperator op;
            road.go();
            EXPECT_EQ(op.opened, 0);
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, NoRights);
        // With it: the dialog opens.
        LogInWith({road.right});
        DialogOperator op;
        op.steps = {DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        road.go();
        EXPECT_EQ(op.opened, 1);
    }
}

class SpindleMappingFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        for (SpindleMapping& map : AxisMappings) map.Reset();
        AxisMappings[0].AddPoint(0, 0, 0);
        AxisMappings[0].AddPoint(50, 50, 50);
        AxisMappings[0].AddPoint(100, 100, 100);
        AxisMappings[0].EnableMapping(true);
        SpindleMappingFile.Close();
        ASSERT_TRUE(SpindleMappingFile.Open("SpindleMapping.txt"));
        WriteAxisMappings(SpindleMappingFile);
        ASSERT_TRUE(SpindleMappingFile.Write());
        before_ = root_.Read("SpindleMapping.txt");
        TheMachineConfig.BacklashEna = 0;
    }
    void TearDown() override
    {
        for (SpindleMapping& map : AxisMappings) map.Reset();
        SpindleMappingFile.Close();
        Corvanto2FrameTest::TearDown();
    }
    std::string before_;
};

TEST_F(SpindleMappingFrameTest, SaveWritesTheMapsAndTheBacklashModeCancelReadsThemBack)
{
    // Cancel after an edit: the file stays and the maps are read back from it.
    {
        DialogOperator op;
        op.steps = {DialogOperator::Do([](wxDialog& d) { EditMapCell(d, 1, 1, "50.3"); }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); })};
        SendCalibrationCommand(frame, ID_MENU_SPINDLE_MAPPING);
        EXPECT_EQ(op.opened, 1);
    }
    EXPECT_EQ(root_.Read("SpindleMapping.txt"), before_);
    SpindleMappingPoint point;
    AxisMappings[0].GetPoint(1, point);
    EXPECT_EQ(point.dispPosForw, 50.0);

    // A point off by 1.5 % is named and unticks mapping; corrected, both curves show; with
    // backlash on, Save writes the maps and the backlash mode "spindle mapping".
    std::string status;
    bool mappingShown = true;
    DialogOperator op;
    op.steps = {
        DialogOperator::Do([&](wxDialog& d) {
            EditMapCell(d, 1, 1, "51.5");
            auto& editor = dynamic_cast<SpindleMapDialog&>(d);
            status = editor.GetStatusLine()->GetLabel().utf8_string();
            mappingShown = editor.GetEnableMapping()->GetValue();
            EditMapCell(d, 1, 1, "50.5");
            EXPECT_EQ(editor.GetStatusLine()->GetLabel(), "");
            EXPECT_NE(editor.GetCurve(true)->GetTable(), nullptr);
        }),
        DialogOperator::Click([](wxDialog& d) { return dynamic_cast<SpindleMapDialog&>(d).GetEnableBacklash(); },
                              [](wxDialog& d) { return dynamic_cast<SpindleMapDialog&>(d).GetGrid()->GetNumberCols() == 4; }),
        DialogOperator::Do([](wxDialog& d) { EditMapCell(d, 1, 3, "0.05"); }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
    };
    SendCalibrationCommand(frame, ID_MENU_SPINDLE_MAPPING);
    EXPECT_EQ(status, "Error: position deviation too high (>1%) at X=50.000");
    EXPECT_FALSE(mappingShown);
    const std::string golden = ReadGolden("hwsetupgui/SpindleMapping-saved.txt");
    EXPECT_EQ(root_.Read("SpindleMapping.txt"), golden);
    EXPECT_EQ(TheMachineConfig.BacklashEna.Get(), 3);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("BacklashEna=3\r\n"), std::string::npos);
}

TEST_F(ModuleFrameTest, PwmCalibrationAndTestReachTheModule)
{
    TheGeneralConfig.MinS = 1000.0;
    TheGeneralConfig.MaxS = 11000.0;
    TheGeneralConfig.MinPwmDuty = 10.0;
    TheGeneralConfig.MaxPwmDuty = 90.0;
    TheGeneralConfig.MaxPwmVolt = 10.0;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(PwmSignal, PwmTestPin, "spindle"));
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(SpindleForwardSignal, SpindleTestPin, "spindle"));
    BackEnd& machine = *ActiveBackEnd.load();
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy() && frame->GetRunControl().GetManualMode() == 0; },
                          std::chrono::seconds(30)));
    const auto duty = [this] { return module_->Emulator().GetSnapshot().pwmDuty; };
    const auto dutyIs = [&](double percent) {
        return [&, percent](wxDialog&) { return duty() == EncodePwmDutyWord(percent); };
    };
    const auto calib = [](wxDialog& d) -> CalibPwmDialog& { return dynamic_cast<CalibPwmDialog&>(d); };

    // Cancel: the file and "PWM inverted" stay.
    const std::string fileBefore = root_.Read("ParameterTable.txt");
    {
        DialogOperator op;
        op.steps = {
            {dutyIs(10.0)},
            DialogOperator::Click([&](wxDialog& d) { return calib(d).GetInverted(); },
                                  [&](wxDialog& d) { return calib(d).GetInverted()->GetValue(); }),
            {dutyIs(90.0)}, // the module receives 100 minus the duty
            DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
        };
        SendCalibrationCommand(frame, ID_MENU_CALIB_PWM);
        EXPECT_TRUE(op.steps.empty());
    }
    EXPECT_FALSE(TheGeneralConfig.InvertPwm.Get());
    EXPECT_EQ(root_.Read("ParameterTable.txt"), fileBefore);
    ASSERT_TRUE(PumpUntil([&] { return duty() == EncodePwmDutyWord(0.0); }));
    EXPECT_EQ(frame->GetSpindleOverride(), 100.0);

    // The arrows, "M3 Output" and a new full-scale voltage, then Save: the file is the one
    // of the configuration as it stood, with the new voltage.
    TheGeneralConfig.Save(ParameterTableFile, true);
    ASSERT_TRUE(ParameterTableFile.Write());
    std::string expectedFile = root_.Read("ParameterTable.txt");
    const auto voltageLine = expectedFile.find("MaxPwmVolt=10.0\r\n");
    ASSERT_NE(voltageLine, std::string::npos);
    expectedFile.replace(voltageLine, std::string("MaxPwmVolt=10.0").size(), "MaxPwmVolt=12.5");
    const auto voltageField = [&](wxDialog& d) -> wxWindow* { return calib(d).GetField(CalibPwmDialog::FieldMaxVolt); };
    const uint32_t outputsBefore = ModuleOutputs();
    {
        DialogOperator op;
        op.steps = {
            {dutyIs(10.0)},
            DialogOperator::Click([&](wxDialog& d) { return calib(d).GetArrow(false, true); }, dutyIs(10.08)),
            DialogOperator::Click([&](wxDialog& d) { return calib(d).GetArrow(true, true); }, dutyIs(10.12)),
            DialogOperator::Click([&](wxDialog& d) { return calib(d).GetM3Output(); },
                                  [&](wxDialog&) { return ModuleOutputs() != outputsBefore; }),
            DialogOperator::Click([&](wxDialog& d) { return calib(d).GetM3Output(); },
                                  [&](wxDialog&) { return ModuleOutputs() == outputsBefore; }),
            DialogOperator::Type(voltageField, "12.5"),
            // Enter in "max. V" takes the voltage in and shows the point again.
            DialogOperator::PressUntil(voltageField, WXK_RETURN,
                                       [&](wxDialog& d) { return calib(d).GetLimits().maxVolt == 12.5; }),
            DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
        };
        SendCalibrationCommand(frame, ID_MENU_CALIB_PWM);
        EXPECT_TRUE(op.steps.empty());
    }
    ASSERT_TRUE(PumpUntil([&] { return duty() == EncodePwmDutyWord(0.0); }));
    EXPECT_EQ(root_.Read("ParameterTable.txt"), expectedFile);
    EXPECT_EQ(TheGeneralConfig.MaxPwmVolt.Get(), 12.5);

    // The PWM test: 0 on opening, the slider's 100, 0 after; no bias on a mill.
    frame->UpdateIoList();
    auto* outputs = dynamic_cast<wxCheckListBox*>(frame->FindWindow(ID_CHECKLISTBOX1));
    const int row = PwmRow(outputs);
    ASSERT_GE(row, 0);
    const int biasBefore = LogCount("UpdatePwm bias=");
    {
        DialogOperator op;
        op.steps = {
            {dutyIs(0.0)},
            DialogOperator::Do([](wxDialog& d) { SlideTestTo(d, 100); }),
            {dutyIs(100.0)},
            DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
        };
        DoubleClickRow(outputs, row);
        EXPECT_TRUE(op.steps.empty());
    }
    ASSERT_TRUE(PumpUntil([&] { return duty() == EncodePwmDutyWord(0.0); }));
    EXPECT_EQ(LogCount("UpdatePwm bias="), biasBefore);
}

// A map saved in the editor steers the next move on the module: X at 50 mm stands where
// the map puts 50 mm's steps, not at 50 mm's worth of steps.
TEST_F(ModuleFrameTest, ASavedScrewMapMovesTheModuleWhereTheMapSays)
{
    for (SpindleMapping& map : AxisMappings) map.Reset();
    AxisMappings[0].AddPoint(0, 0, 0);
    AxisMappings[0].AddPoint(50, 50, 50);
    AxisMappings[0].AddPoint(100, 100, 100);
    AxisMappings[0].EnableMapping(true);
    SpindleMappingFile.Close();
    ASSERT_TRUE(SpindleMappingFile.Open("SpindleMapping.txt"));
    WriteAxisMappings(SpindleMappingFile);
    ASSERT_TRUE(SpindleMappingFile.Write());
    ASSERT_NO_FATAL_FAILURE(Connect());
    BackEnd& machine = *ActiveBackEnd.load();
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy() && frame->GetRunControl().GetManualMode() == 0; },
                          std::chrono::seconds(30)));
    {
        DialogOperator op;
        op.steps = {DialogOperator::Do([](wxDialog& d) { EditMapCell(d, 1, 1, "50.5"); }),
                    DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
        SendCalibrationCommand(frame, ID_MENU_SPINDLE_MAPPING);
    }
    ASSERT_TRUE(AxisMappings[0].IsBuilt());

    const std::string program = root_.Write("to50.nc", "%\nG0 X50\nM2\n").string();
    frame->LoadNcFile(program, "");
    MarkHomed();
    DialogOperator op;
    frame->StartButton();
    ASSERT_TRUE(frame->GetExecState().IsRunning()) << (op.boxes.empty() ? "" : op.boxes[0].message);
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy() && !frame->GetExecState().IsRunning(); },
                          std::chrono::seconds(20)));
    EXPECT_NEAR(machine.GetCurrentPosition()[0], 50.0, 1e-3);
    // The module counts four per step.
    const double countsPerMm = 4.0 * TheMachineConfig.Axes[0].Resolution;
    const int expected = static_cast<int>(std::lround(50.0 * countsPerMm)) +
                         ScrewOffsetSteps(AxisMappings[0], 50.0, countsPerMm, true);
    EXPECT_NE(expected, static_cast<int>(std::lround(50.0 * countsPerMm)));
    ASSERT_TRUE(PumpUntil([&] { return std::abs(module_->Emulator().GetSnapshot().counters[0] - expected) <= 1; }))
        << "module counter " << module_->Emulator().GetSnapshot().counters[0] << ", expected " << expected;
    SpindleMappingFile.Close();
    for (SpindleMapping& map : AxisMappings) map.Reset();
}
