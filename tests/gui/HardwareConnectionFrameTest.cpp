// The main window's hardware connection with no module answering: the driver sees no
// network card (-11) or a card on which nothing answers, and the window takes the demo
// road, or opens the hardware dialog first, as "DemoMode" says; the questions are the
// real message boxes, answered by the test.
#include "driver/src/CorvaDriver.h"
#include "driver/src/MemoryWire.h"
#include "app/FrameIds.h"
#include "core/GuiParameters.h"
#include "core/ParaFile.h"
#include "coregui/DontAnoyMsgBox.h"
#include "users/MachineTimer.h"
#include "io/IoMapping.h"
#include "io/IoPin.h"
#include "motion/Simulation.h"
#include "motion/TickClock.h"
#include "runctl/RunControl.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "GateClock.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/stattext.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class HardwareConnectionFrameTest : public Corvanto2FrameTest {
protected:
    void TearDown() override
    {
        // A machine held by the gate goes on (and ends) when the window closes.
        gate_.open = true;
        Corvanto2Frame::SetHardwareDialogRunner(nullptr);
        Corvanto2FrameTest::TearDown();
        TheDriver.store(nullptr);
        driver_.reset();
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
    }
    // A driver on an in-memory port: without cards (no network adapter) or with one card
    // on a wire where nothing answers.
    void UseDriver(bool withCard)
    {
        if (withCard) {
            MacAddress mac;
            mac.Parse("02:00:00:00:00:fe");
            port_.AddAdapter({"mem0", "test card", mac, true}, std::make_shared<MemoryWire>());
        }
        DriverSetup setup;
        setup.port = &port_;
        setup.scanPassUs = 1000;
        driver_ = std::make_unique<CorvaDriver>(setup);
        TheDriver.store(driver_.get());
    }
    void ExpectDemo()
    {
        EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 1);
        EXPECT_EQ(ActiveBackEnd.load(), static_cast<BackEnd*>(frame->GetSimulation()));
        EXPECT_NE(TheIoMapping.GetPrimaryModule(), nullptr) << "demo mode keeps a placeholder module";
        EXPECT_TRUE(PumpUntil([&] { return Messages("Program runs in DEMO MODE"); }));
    }

    MemoryPort port_;
    std::unique_ptr<CorvaDriver> driver_;
    // Outlives the window, whose machine may still use it.
    GateClock gate_;
};

TEST_F(HardwareConnectionFrameTest, NoNetworkCardAsksAndOkRunsInDemoMode)
{
    UseDriver(false);
    TheGeneralConfig.DemoMode = 2;
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    frame->InitMachine();
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Network problem");
    EXPECT_EQ(op.boxes[0].message.rfind("There seems to be no active network adaptor.", 0), 0u) << op.boxes[0].message;
    ExpectDemo();
    SaveScreenshot(frame);
}

TEST_F(HardwareConnectionFrameTest, NoModuleAsksRetryThenDemoMode)
{
    UseDriver(true);
    TheGeneralConfig.DemoMode = 2;
    DialogOperator op;
    // "Retry", then "Demo mode".
    op.boxAnswers = {wxID_NO, wxID_CANCEL};
    frame->InitMachine();
    ASSERT_EQ(op.boxes.size(), 2u);
    for (const auto& box : op.boxes) {
        EXPECT_EQ(box.caption, "Hardware problem");
        EXPECT_NE(box.message.find("An error occured connecting to a hardware"), std::string::npos);
    }
    ExpectDemo();
}

TEST_F(HardwareConnectionFrameTest, DemoModeSettingsWithoutQuestions)
{
    UseDriver(true);
    DialogOperator op;
    int dialogs = 0;
    Corvanto2Frame::SetHardwareDialogRunner([&](Corvanto2Frame&) {
        ++dialogs;
        TheGeneralConfig.DemoMode = 1;
    });
    // 3: one attempt, then demo mode without asking; 1: demo at once.
    for (int mode : {3, 1}) {
        TheGeneralConfig.DemoMode = mode;
        frame->InitMachine();
        EXPECT_TRUE(op.boxes.empty()) << mode;
        EXPECT_EQ(dialogs, 0) << mode;
        ExpectDemo();
    }
    // 0: the hardware dialog comes first.
    TheGeneralConfig.DemoMode = 0;
    frame->InitMachine();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(op.boxes.empty());
    ExpectDemo();
}

TEST_F(HardwareConnectionFrameTest, StartupMacroRunsAtTheFirstReleaseOrAtEveryRelease)
{
    root_.Write("macros/Startup.txt", "%\nSimulation\n#173=#173+1\n");
    TheGeneralConfig.DemoMode = 1;
    frame->InitMachine();
    MachineState* state = ActiveMachineState.load();
    ASSERT_NE(state, nullptr);
    state->SetVar(173, 0.0);
    const auto release = [&](double expected) {
        // As the poll calls it when the emergency stop is released.
        frame->GetRunControl().SetShownEStopState(RunControl::EStopReady);
        frame->RunStartupMacro();
        EXPECT_TRUE(PumpUntil([&] { return !ActiveBackEnd.load()->IsBusy() && state->GetVar(173) == expected; }))
            << "expected " << expected << ", found " << state->GetVar(173);
        frame->GetRunControl().SetShownEStopState(RunControl::EStopActive);
    };
    // Not while the machine is not ready (demo mode shows -1).
    frame->GetRunControl().SetShownEStopState(RunControl::EStopDemo);
    frame->RunStartupMacro();
    PumpPending();
    EXPECT_EQ(state->GetVar(173), 0.0);

    TheGeneralConfig.StartupOnEsRel = true;
    release(1.0);
    release(2.0);
    TheGeneralConfig.StartupOnEsRel = false;
    release(3.0);
    release(3.0);
}

TEST_F(HardwareConnectionFrameTest, CloseRunsTheShutdownMacroAndWaitsWithoutBlocking)
{
    // The shut-down macro dwells on the simulated machine until the test opens the gate;
    // the window stays responsive meanwhile and closes once the macro has ended.
    root_.Write("macros/Shutdown.txt", "%\nSimulation\nG4 P100\n#174=1\n");
    TheGeneralConfig.DemoMode = 1;
    TheGeneralConfig.SaveJogSettings = true;
    frame->InitMachine();
    MachineState* state = ActiveMachineState.load();
    ASSERT_NE(state, nullptr);
    state->SetVar(174, 0.0);
    frame->GetSimulation()->SetClock(&gate_);
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) destroyed = true;
        event.Skip();
    });

    frame->Close(false);
    EXPECT_EQ(frame->GetCloseState(), Corvanto2Frame::Closing) << "the window waits for the macro";
    EXPECT_TRUE(ActiveBackEnd.load()->IsBusy());
    // The window goes on handling events, and a second request while it waits is ignored.
    PumpPending();
    frame->Close(false);
    EXPECT_FALSE(frame->IsBeingDeleted());
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(state->GetVar(174), 0.0);

    gate_.open = true;
    ASSERT_TRUE(PumpUntil([&] { return destroyed || frame->IsBeingDeleted(); }));
    EXPECT_EQ(state->GetVar(174), 1.0) << "the shut-down macro ran to its end first";
    EXPECT_GE(LogCount("OnClose() waiting"), 1);
    EXPECT_EQ(LogCount("OnClose() after Wait"), 1);
    EXPECT_NE(root_.Read("GuiSettings.txt").find("JogSpeedIndex"), std::string::npos);
    frame = nullptr;
    PumpUntil([] { return wxTopLevelWindows.empty(); });
}

TEST_F(HardwareConnectionFrameTest, IoListsShowTheMappedSignalsAndAClickSwitchesTheOutput)
{
    TheGeneralConfig.DemoMode = 1;
    frame->InitMachine();
    ASSERT_TRUE(TheIoMapping.AssignOutput(7, IoPin(IoPin::LogicNet, 1), ""));
    ASSERT_TRUE(TheIoMapping.AssignInput(2, IoPin(IoPin::LogicNet, 2), false, ""));
    frame->UpdateIoList();
    auto* outputs = dynamic_cast<wxCheckListBox*>(frame->FindWindow(FrameIds::ID_CHECKLISTBOX1));
    auto* inputs = dynamic_cast<wxCheckListBox*>(frame->FindWindow(FrameIds::ID_CHECKLISTBOX2));
    ASSERT_TRUE(outputs && inputs);
    ASSERT_EQ(outputs->GetCount(), 1u);
    EXPECT_EQ(outputs->GetString(0).utf8_string().rfind("#O7 ", 0), 0u) << outputs->GetString(0);
    ASSERT_EQ(inputs->GetCount(), 1u);
    EXPECT_EQ(inputs->GetString(0).utf8_string().rfind("#I2 ", 0), 0u) << inputs->GetString(0);

    // A click on the box: the output goes on on the machine, and the poll's refresh keeps
    // the mark; switched on behind the list's back, the refresh shows it.
    outputs->Check(0, true);
    wxCommandEvent click(wxEVT_CHECKLISTBOX, FrameIds::ID_CHECKLISTBOX1);
    click.SetEventObject(outputs);
    click.SetInt(0);
    outputs->GetEventHandler()->ProcessEvent(click);
    BackEnd* machine = ActiveBackEnd.load();
    ASSERT_TRUE(PumpUntil([&] { return machine->GetOutput(7); }));
    machine->ForceOutput(7, false);
    ASSERT_TRUE(PumpUntil([&] { return !machine->GetOutput(7); }));
    frame->RefreshIoLamps();
    EXPECT_FALSE(outputs->IsChecked(0));
    machine->ForceOutput(7, true);
    ASSERT_TRUE(PumpUntil([&] { return machine->GetOutput(7); }));
    frame->RefreshIoLamps();
    EXPECT_TRUE(outputs->IsChecked(0));
}

TEST_F(HardwareConnectionFrameTest, TheStartShowsBothNoticesUntilTheOperatorSwitchesOneOff)
{
    const std::string manual = "Warning: It is highly recommended to read the user manual\n"
                               "completely before using the software. Failure to obey the\n"
                               "safety rules can result in serious injury or even death as\n"
                               "consequence of faulty or unexpected machine movement.";
    const std::string accounts = "This software version supports user accounts and access rights.\n"
                                 "To obtain accesss to the machine parameter settings it is\n"
                                 "necessary to login as administrator. (see Menu - User - login...)\n"
                                 "If you have problems, again, please read the manual. (see Menu -\n"
                                 "Help - User manual or Online help...)";
    TheGeneralConfig.DemoMode = 1;
    TheGuiParameters.SetDontAnoyFlag(ReadManualMsgId, false);
    TheGuiParameters.SetDontAnoyFlag(UserAccountsMsgId, false);
    ASSERT_NE(root_.Read("GuiSettings.txt").find("doNotAnoy_01=0"), std::string::npos);

    // What each notice shows: its caption and its text.
    std::vector<std::pair<std::string, std::string>> shown;
    DialogOperator op;
    op.onOpen = [&](wxDialog& dialog) {
        std::vector<wxStaticText*> texts;
        FindAll(&dialog, texts);
        shown.emplace_back(dialog.GetTitle().utf8_string(),
                           texts.size() == 1 ? texts[0]->GetLabel().utf8_string() : std::string("?"));
    };
    const auto dontShowAgain = [](wxDialog& d) -> wxWindow* {
        auto* box = dynamic_cast<DontAnoyMsgBox*>(&d);
        return box ? box->GetDontShowAgainBox() : nullptr;
    };
    const auto ok = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
    // The first: "Don't display this message again", then OK; the second: OK.
    op.steps = {DialogOperator::Click(dontShowAgain,
                                      [](wxDialog& d) {
                                          auto* box = dynamic_cast<DontAnoyMsgBox*>(&d);
                                          return box && box->IsDontShowAgainChecked();
                                      }),
                DialogOperator::ClosingClick(ok), DialogOperator::ClosingClick(ok)};
    frame->InitMachine();
    const std::vector<std::pair<std::string, std::string>> both = {{"Important information", manual},
                                                                   {"Additional hint", accounts}};
    EXPECT_EQ(shown, both);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(TheGuiParameters.GetDontAnoyFlag(ReadManualMsgId));
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(UserAccountsMsgId));
    const std::string settings = root_.Read("GuiSettings.txt");
    EXPECT_NE(settings.find("doNotAnoy_01=1"), std::string::npos) << "saved at once";
    EXPECT_NE(settings.find("doNotAnoy_02=0"), std::string::npos);

    // The next start shows only the notice still switched on.
    shown.clear();
    op.steps = {DialogOperator::ClosingClick(ok)};
    frame->InitMachine();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Additional hint");
    EXPECT_TRUE(op.boxes.empty());

    // Reconnecting by a double click on the status picture is no start: no notice.
    shown.clear();
    wxWindow* picture = frame->FindWindow(FrameIds::ID_STATICBITMAP5);
    ASSERT_TRUE(picture);
    wxMouseEvent doubleClick(wxEVT_LEFT_DCLICK);
    doubleClick.SetEventObject(picture);
    picture->ProcessWindowEvent(doubleClick);
    PumpPending();
    EXPECT_EQ(LogCount("ConnectHardware: demo mode"), 3) << "reconnected";
    EXPECT_TRUE(shown.empty());
}

TEST_F(HardwareConnectionFrameTest, TheStartLimitsTheSpindleToTheToolsHighestSpeed)
{
    // The variable file names tool 5 in the spindle and its highest speed (#927), and the
    // tool table does not list that tool: attaching the interpreter to a machine, as every
    // command line does, finds no record to take the limit from, so the start's limit holds.
    constexpr int ToolNumberVariable = 920;
    constexpr int MaxRpmVariable = 927;
    constexpr int AxesHomedFlag = 9;
    ActiveMachineState.load()->SetVar(ToolNumberVariable, 5.0);
    ActiveMachineState.load()->SetVar(MaxRpmVariable, 1000.0);
    TheGeneralConfig.DemoMode = 1;
    TheGeneralConfig.MaxS = 24000.0;
    frame->InitMachine();
    ASSERT_EQ(ActiveBackEnd.load(), static_cast<BackEnd*>(frame->GetSimulation()));
    ActiveMachineState.load()->SetFlag(AxesHomedFlag);
    frame->RunMdiCommand("S5000 M3");
    ASSERT_TRUE(PumpUntil(
        [&] { return frame->GetManualMove() == Corvanto2Frame::ManualNone && !ActiveBackEnd.load()->IsBusy(); }));
    EXPECT_DOUBLE_EQ(frame->GetSimulation()->GetSpindleSpeed(), 1000.0);
}

} // namespace

namespace {

TEST_F(HardwareConnectionFrameTest, TheMaintenanceReminderShowsUntilTheMaintenanceIsDone)
{
    // The last maintenance was 400 days ago; one is due every 365 days.
    TheGeneralConfig.DemoMode = 1;
    TheGeneralConfig.MaintTotDays = 365.0;
    const double now = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    SetParaDouble(StorageFile, "LastMaintAbsTime", now - 400.0 * 86400.0);
    frame->InitMachine();
    {
        // "Remind me later": nothing changes.
        DialogOperator op;
        op.boxAnswers = {wxID_NO};
        frame->ShowMaintenanceReminder();
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].caption, "Maintenance required");
        EXPECT_EQ(op.boxes[0].message.rfind("The last maintenance was more than 400 days ago", 0), 0u)
            << op.boxes[0].message;
        EXPECT_TRUE(frame->GetMachineTimer()->IsMaintenanceRequired());
    }
    // "Maintenance done" resets the interval: the next reminder stays away.
    DialogOperator op;
    op.boxAnswers = {wxID_YES};
    frame->ShowMaintenanceReminder();
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_FALSE(frame->GetMachineTimer()->IsMaintenanceRequired());
    EXPECT_EQ(LogCount("Maintenance timer cleared"), 1);
    frame->ShowMaintenanceReminder();
    EXPECT_EQ(op.boxes.size(), 1u);
}

} // namespace
