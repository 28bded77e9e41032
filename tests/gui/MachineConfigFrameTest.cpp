// "Configuration > Machine..." in the main window on the simulated machine (demo mode):
// plasma cutter chosen on the General page enables the torch-height control at once, and
// Save relabels the window, hides the trajectory button, sets V and writes the file; the
// language notice comes before the backup advice, which comes after every Save while no
// full backup exists; the command checks the right and the running machine itself. The
// axis and signal pages: a maximum velocity typed in mm/min limits the next jog, the axis
// options of a motor (a MODBUS mode with its register, the homing option) survive the
// dialog's Save, a variable saved changes the file and the live one while the clock runs
// on, and Cancel after adding a signal leaves the mapping as it was, in the file and live.
#include "FrameFixture.h"

#include "app/FrameIds.h"
#include "configgui/AxisOptionsDialog.h"
#include "configgui/ConfigDialog.h"
#include "configgui/SignalListCtrl.h"
#include "configgui/VariableListCtrl.h"
#include "coregui/DontAnoyMsgBox.h"
#include "coregui/myTextCtrl.h"
#include "core/Language.h"
#include "core/MachineTypes.h"
#include "dialogsgui/IoAssignDialog.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "io/TarvikModule.h"
#include "users/UserManagement.h"

#include "ControlEvents.h"
#include "DialogOperator.h"
#include "NoticeSteps.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

using namespace FrameIds;

namespace {

class MachineConfigFrameTest : public Corvanto2FrameTest {
protected:
    void ConfigureMachine() override
    {
        Apply();
        // Demo mode, as a start without hardware leaves it, with the mapping file read.
        TheGeneralConfig.DemoMode = 1;
        TheGeneralConfig.ThcMinVolt = 20;
        TheGeneralConfig.ThcMaxVolt = 180;
        TheIoMapping.ReadMapping(MappingTableFile);
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        LoadLanguageCatalog("");
        TheIoMapping.ClearSignals();
        TheIoMapping.AddDefaultSignals();
    }

    void OpenMachineConfiguration()
    {
        // The window is mapped first: a window mapped after the dialog would stand above it.
        EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        PumpPending();
        wxCommandEvent command(wxEVT_MENU, ID_MENU_MACHINE);
        frame->ProcessWindowEvent(command);
    }

    static const ConfigDialog::Controls& C(wxDialog& d) { return dynamic_cast<ConfigDialog&>(d).GetControls(); }
    // Picks the entry of a choice of the configuration dialog with the arrow keys.
    static DialogOperator::Step Choose(wxChoice* ConfigDialog::Controls::*choice, int entry)
    {
        return {[=](wxDialog& d) {
            wxChoice* c = C(d).*choice;
            if (c->GetSelection() == entry) return true;
            if (!DialogOperator::FocusForKeys(c)) return false;
            wxUIActionSimulator().Char(c->GetSelection() >= 0 && c->GetSelection() < entry ? WXK_DOWN : WXK_UP);
            return false;
        }};
    }
    static DialogOperator::Step ClickSave()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) -> wxWindow* { return C(d).save; });
    }
    // OK in the backup advice, after ticking its "Don't display this message again".
    static DialogOperator::Step AnswerAdvice(bool tick) { return AnswerNotice(tick); }
    wxString ToolsLabel() const { return frame->GetKeptMenuBar()->GetLabel(ID_MENU_TOOLS); }

    // Shows a page of the configuration dialog, as a click on its tab does.
    static DialogOperator::Step ShowPage(int page)
    {
        return DialogOperator::Do([page](wxDialog& d) { C(d).notebook->SetSelection(page); });
    }
    // Clicks the button of the dialog on top until the dialog it opens is of type T.
    template <typename T>
    static DialogOperator::Step OpenWith(std::function<wxWindow*(wxDialog&)> button)
    {
        return DialogOperator::Click(button, [](wxDialog& d) { return dynamic_cast<T*>(&d) != nullptr; });
    }
    static IoAssignDialog& Assign(wxDialog& d) { return dynamic_cast<IoAssignDialog&>(d); }
};

} // namespace

TEST_F(MachineConfigFrameTest, APlasmaCutterSavedRelabelsTheWindowAndSetsV)
{
    ASSERT_EQ(ToolsLabel(), "Tools...");
    ASSERT_TRUE(frame->FindWindow(ID_BITMAPBUTTON17)->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    PumpPending();
    EXPECT_TRUE(SaveScreenshot(frame, "before"));
    DialogOperator op;
    op.steps = {
        Choose(&ConfigDialog::Controls::machineType, MachineTypePlasma),
        DialogOperator::Do([](wxDialog& d) {
            C(d).notebook->SetSelection(ConfigDialog::PageSpecial);
            EXPECT_TRUE(C(d).thcDivider.GetCtrl()->IsEnabled()) << "at once";
            EXPECT_TRUE(C(d).thcUseLimits->IsEnabled());
            EXPECT_FALSE(C(d).tanStopAngle.GetCtrl()->IsEnabled());
        }),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_TRUE(SaveScreenshot(&d, "special"));
        }),
        ClickSave(),
        AnswerAdvice(false),
    };
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 2) << "the dialog and the backup advice";
    EXPECT_EQ(TheGeneralConfig.MachineType, MachineTypePlasma);
    EXPECT_EQ(ToolsLabel(), "Materials...");
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON17)->IsShown());
    EXPECT_FALSE(frame->FindWindow(ID_PANEL4)->IsEnabled());
    EXPECT_DOUBLE_EQ(RealState->GetLetterVar('V'), 100.0);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("MachineType=5\r\n"), std::string::npos);
    EXPECT_TRUE(messages.empty());
    PumpPending();
    EXPECT_TRUE(SaveScreenshot(frame, "window"));

    // A milling machine again: every label comes back.
    op.steps = {Choose(&ConfigDialog::Controls::machineType, MachineTypeMilling), ClickSave(), AnswerAdvice(false)};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(ToolsLabel(), "Tools...");
    EXPECT_TRUE(frame->FindWindow(ID_BITMAPBUTTON17)->IsShown());
    EXPECT_TRUE(frame->FindWindow(ID_PANEL4)->IsEnabled());
}

TEST_F(MachineConfigFrameTest, TheLanguageNoticeComesFirstAndTheAdviceAfterEverySaveUntilABackup)
{
    TheGuiParameters.FullBackupDone = false;
    size_t boxesWhenAdviceCame = 0;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        if (dynamic_cast<DontAnoyMsgBox*>(&d)) boxesWhenAdviceCame = op.boxes.size();
    };
    op.boxAnswers = {wxID_OK};
    // The build's catalog "English" is chosen; the stored language is the built-in one.
    op.steps = {Choose(&ConfigDialog::Controls::language, 0), ClickSave(), AnswerAdvice(true)};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Language selection");
    EXPECT_EQ(boxesWhenAdviceCame, 1u) << "the notice came before the advice";
    EXPECT_EQ(TheGeneralConfig.Language.Get(), "English");
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(BackupSettingsMsgId)) << "on again: no full backup yet";

    // Ticked off once more: the advice still comes at the next Save, and no notice.
    op.opened = 0;
    op.steps = {ClickSave(), AnswerAdvice(true)};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 2);
    EXPECT_EQ(op.boxes.size(), 1u);

    // With a full backup made, the operator's choice holds.
    TheGuiParameters.FullBackupDone = true;
    op.opened = 0;
    op.steps = {ClickSave(), AnswerAdvice(true)};
    OpenMachineConfiguration();
    EXPECT_EQ(op.opened, 2);
    op.opened = 0;
    op.steps = {ClickSave()};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 1) << "the advice is off";
}

TEST_F(MachineConfigFrameTest, TheCommandChecksTheRightAndTheRunningMachineItself)
{
    UserManagement users;
    TheUserManagement = &users;
    users.RemoveRightsOfUser(kUserDefault);
    users.SetCurrentUser(kUserDefault);
    DialogOperator op;
    // A posted command, as a menu item that the rights left enabled would send.
    OpenMachineConfiguration();
    PumpPending();
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "User management");
    TheUserManagement = nullptr;

    messages.clear();
    ActiveBackEnd.load()->RunText("G1 X100 F60");
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load()->IsBusy(); }));
    OpenMachineConfiguration();
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Machine running");
    ActiveBackEnd.load()->Break(false);
    EXPECT_TRUE(PumpUntil(RunEnded));
}

TEST_F(MachineConfigFrameTest, AVelocityTypedInMillimetresPerMinuteLimitsTheNextJog)
{
    ASSERT_EQ(TheMachineConfig.Axes[0].MaxVelocity, 100.0);
    DialogOperator op;
    const auto velocity = [](wxDialog& d) -> wxWindow* { return C(d).axisFields[FieldMaxVelocity].GetCtrl(); };
    op.steps = {
        ShowPage(ConfigDialog::PageAxesConfig),
        Choose(&ConfigDialog::Controls::velocityUnit, 1),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(C(d).selectAxis->GetStringSelection(), "X");
            EXPECT_EQ(C(d).axisFields[FieldMaxVelocity].GetCtrl()->GetValue(), "6000.0");
        }),
        DialogOperator::Type(velocity, "3000"),
        DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshot(&d, "axes")); }),
        ClickSave(),
        AnswerAdvice(false),
    };
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(op.boxes.empty()) << op.boxes[0].message;
    EXPECT_EQ(TheMachineConfig.Axes[0].MaxVelocity, 50.0);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("MaxVelocity_00=50.0\r\n"), std::string::npos);

    // A jog of X asked for at 1000 mm/s runs at 50 mm/s at most: 10 mm take 0.2 s.
    BackEnd& machine = *ActiveBackEnd.load();
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy(); }));
    const double start = machine.GetCurrentPosition()[0];
    struct Sample {
        std::chrono::steady_clock::time_point at;
        double x;
    };
    std::vector<Sample> samples{{std::chrono::steady_clock::now(), start}};
    machine.JogAxis(0, true, 10.0, 1000.0, false);
    ASSERT_TRUE(PumpUntil([&] {
        samples.push_back({std::chrono::steady_clock::now(), machine.GetCurrentPosition()[0]});
        return samples.back().x >= start + 10.0 - Tol && !machine.IsBusy();
    }));
    const double seconds = std::chrono::duration<double>(samples.back().at - samples.front().at).count();
    EXPECT_GE(seconds, 0.2 - 0.02) << "10 mm at 50 mm/s";
    // Over every stretch of at least 100 ms (the simulation moves in ticks of 10 ms).
    for (size_t i = 0; i < samples.size(); ++i)
        for (size_t j = i + 1; j < samples.size(); ++j) {
            const double dt = std::chrono::duration<double>(samples[j].at - samples[i].at).count();
            if (dt < 0.1) continue;
            EXPECT_LE((samples[j].x - samples[i].x) / dt, 50.0 * 1.1) << "from sample " << i << " to " << j;
            break;
        }
}

TEST_F(MachineConfigFrameTest, TheAxisOptionsOfAMotorSurviveTheDialogsSave)
{
    struct ClearModbus {
        ClearModbus() { TheModbus.RemoveAll(); }
        ~ClearModbus() { TheModbus.RemoveAll(); }
    } clearModbus;
    TheModbus.AddRegister(1, "Servo Y", 0x20, "Position", 100, false, false);
    ASSERT_EQ(TheMachineConfig.AbsEncType, 0);
    DialogOperator op;
    const auto options = [](wxDialog& d) -> const AxisOptionsDialog::Controls& {
        return dynamic_cast<AxisOptionsDialog&>(d).GetControls();
    };
    op.steps = {
        ShowPage(ConfigDialog::PageAssignAxes),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(C(d).motorNames[1]->GetStringSelection(), "Y");
            EXPECT_EQ(C(d).motorSignals[1]->GetStringSelection(), "Step/Dir incremental");
        }),
        OpenWith<AxisOptionsDialog>([](wxDialog& d) { return C(d).motorAdvanced[1]; }),
        DialogOperator::Do([&](wxDialog& d) {
            EXPECT_EQ(options(d).selectedAxis->GetValue(), "2: Y");
            EXPECT_FALSE(options(d).change->IsEnabled());
        }),
        DialogOperator::Click([&](wxDialog& d) { return options(d).stepModes[2]; },
                              [&](wxDialog& d) { return options(d).change->IsEnabled(); }),
        OpenWith<IoAssignDialog>([&](wxDialog& d) { return options(d).change; }),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(d.GetTitle(), "Select MODBUS register");
            ASSERT_EQ(Assign(d).GetModuleList()->GetCount(), 1u);
            SelectListLine(Assign(d).GetModuleList(), 0);
            ASSERT_EQ(Assign(d).GetRegisterList()->GetCount(), 1u);
            SelectListLine(Assign(d).GetRegisterList(), 0);
        }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
        DialogOperator::Do([&](wxDialog& d) {
            EXPECT_EQ(options(d).registerName->GetValue(), "Position");
            EXPECT_EQ(options(d).deviceName->GetValue(), "Servo Y");
        }),
        DialogOperator::Click([&](wxDialog& d) { return options(d).homing[2]; },
                              [&](wxDialog& d) { return options(d).homing[2]->GetValue(); }),
        DialogOperator::Do([](wxDialog& d) { EXPECT_TRUE(SaveScreenshot(&d, "options")); }),
        DialogOperator::ClosingClick([&](wxDialog& d) { return options(d).save; }),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_EQ(C(d).motorSignals[1]->GetStringSelection(), "Step/Dir+ MODBUS");
            EXPECT_EQ(C(d).motorSignals[0]->GetStringSelection(), "Step/Dir incremental");
            EXPECT_TRUE(SaveScreenshot(&d, "assign"));
        }),
        ClickSave(),
        AnswerAdvice(false),
    };
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(op.boxes.empty()) << op.boxes[0].message;
    EXPECT_EQ(TheModbus.GetAxisStepMode(1), 2);
    ASSERT_NE(TheModbus.GetAxisRegister(1), nullptr);
    EXPECT_EQ(TheModbus.GetAxisRegister(1)->name, "Position");
    EXPECT_EQ(TheMachineConfig.AbsEncType, 2) << "the dialog's Save kept it";
    EXPECT_NE(root_.Read("ParameterTable.txt").find("AbsEncType=2\r\n"), std::string::npos);

    // A later Save keeps it too, and the Signal column shows the mode again.
    op.steps = {ShowPage(ConfigDialog::PageAssignAxes), DialogOperator::Do([](wxDialog& d) {
                    EXPECT_EQ(C(d).motorSignals[1]->GetStringSelection(), "Step/Dir+ MODBUS");
                }),
                ClickSave(), AnswerAdvice(false)};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(TheMachineConfig.AbsEncType, 2);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("AbsEncType=2\r\n"), std::string::npos);
}

TEST_F(MachineConfigFrameTest, AVariableSavedChangesTheFileAndTheLiveOneWhileTheClockRunsOn)
{
    // The live variables are those of the active machine, the simulation's in demo mode.
    MachineState& live = *ActiveMachineState.load();
    live.SetVar(951, 1.5);
    ConfigVariableValues::showAll = false;
    double clockAtOpening = 0.0;
    DialogOperator op;
    op.onOpen = [&](wxDialog&) { clockAtOpening = live.GetVar(ConfigVariableValues::ClockVariable); };
    op.steps = {
        ShowPage(ConfigDialog::PageVariables),
        DialogOperator::Do([](wxDialog& d) {
            VariableListCtrl* list = C(d).variables;
            ASSERT_EQ(list->GetCellText(0, 0), "#951");
            list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }),
        DialogOperator::Type([](wxDialog& d) { return C(d).variableValue; }, "-12.25"),
        // The clock has moved on before Save.
        {[&](wxDialog&) { return live.GetVar(ConfigVariableValues::ClockVariable) > clockAtOpening + 100.0; }},
        ClickSave(),
        AnswerAdvice(false),
    };
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(live.GetVar(951), -12.25);
    EXPECT_NE(root_.Read("VariableTable.txt").find("#951=-12.25\r\n"), std::string::npos);
    EXPECT_GT(live.GetVar(ConfigVariableValues::ClockVariable), clockAtOpening + 100.0)
        << "Save did not set the clock back";
}

TEST_F(MachineConfigFrameTest, CancelAfterAddingASignalLeavesTheMappingAsItWas)
{
    // Demo mode keeps a module, so that signals can be assigned.
    struct DemoModule {
        DemoModule() { TheIoMapping.AddModule(std::make_unique<TarvikModule>()); }
        ~DemoModule() { TheIoMapping.DeleteModules(); }
    } demoModule;
    ASSERT_TRUE(TheIoMapping.WriteMapping(MappingTableFile, true));
    const std::string before = root_.Read("MappingTable.txt");
    ASSERT_EQ(TheIoMapping.GetInput(100), nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_YES}; // discard the changes
    op.steps = {
        ShowPage(ConfigDialog::PageInputOutput),
        OpenWith<IoAssignDialog>([](wxDialog& d) { return C(d).addInput; }),
        DialogOperator::Type([](wxDialog& d) { return Assign(d).GetSignalField(); }, "100"),
        DialogOperator::Do([](wxDialog& d) {
            ASSERT_GE(Assign(d).GetModuleList()->GetCount(), 1u);
            SelectListLine(Assign(d).GetModuleList(), 0);
            ASSERT_GT(Assign(d).GetPinList()->GetCount(), 3u);
            SelectListLine(Assign(d).GetPinList(), 3);
        }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_NE(TheIoMapping.GetInput(100), nullptr) << "the page changes the live mapping";
            const InputListCtrl* inputs = C(d).inputs;
            bool listed = false;
            for (long row = 0; row < inputs->GetItemCount(); ++row)
                listed = listed || inputs->GetCellText(row, 0) == "I100";
            EXPECT_TRUE(listed);
        }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
    };
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Save Configuration");
    EXPECT_EQ(root_.Read("MappingTable.txt"), before);
    EXPECT_EQ(TheIoMapping.GetInput(100), nullptr);
    // The live mapping writes the same file again.
    ASSERT_TRUE(TheIoMapping.WriteMapping(MappingTableFile, true));
    EXPECT_EQ(root_.Read("MappingTable.txt"), before);
}
