// The main window with a module: the real driver on an in-memory card and an emulated
// Tarvik answering on the same wire, configured as the operator leaves it ("DemoMode" 2 and
// the module's address). The window connects and starts the module, runs a program on it
// to its end, switches an output from the I/O list, shows the "Connection Problem" notice
// while the module is silent and closes leaving the module's outputs off. With an I/O
// extension beside it, the configuration's Input/Output page assigns a user input and an
// output on the extension, which the Diagnostics page then shows and switches.
#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "configgui/ConfigDialog.h"
#include "configgui/SignalListCtrl.h"
#include "core/AxisAssignment.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/MacAddress.h"
#include "driver/src/MemoryWire.h"
#include "hwsetupgui/InformeDialog.h"
#include "dialogsgui/IoAssignDialog.h"
#include "hwsetupgui/MaintenanceDialog.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "io/Modbus.h"
#include "motion/SafetyHost.h"
#include "motion/RealMachine.h"
#include "runctl/PrgExecState.h"
#include "runctl/RunControl.h"
#include "runctlgui/CoordDisplay.h"
#include "runctlgui/TextDisplay.h"
#include "users/MachineTimer.h"
#include "users/UserManagement.h"

#include "ControlEvents.h"
#include "DialogOperator.h"
#include "FrameFixture.h"
#include "TestBackEnd.h"
#include "ModuleFrameFixture.h"
#include "ModuleOnWire.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr int LampOutput = 7;
constexpr int LampPin = 24;

TEST_F(ModuleFrameTest, ConnectsStartsTheModuleAndRunsAProgramToItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(PumpUntil([&] { return Messages("Hardware connected: "); }));
    EXPECT_FALSE(Messages("Program runs in DEMO MODE"));
    EXPECT_EQ(LogCount("ConnectHardware: module started"), 1);
    // The module got its start-up set-up: the Tarvik's step pins of motors 4 and 5.
    const auto pairs = Pairs();
    ASSERT_FALSE(pairs.empty()) << root_.Read("log.txt");
    for (const int reg : {45, 46}) {
        const bool sent = std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == reg; });
        EXPECT_TRUE(sent) << "register " << reg;
    }

    // X and Y on the program page's position display.
    for (int a = 0; a < 2; ++a) TheMachineConfig.Axes[static_cast<size_t>(a)].DisplayAxis = true;
    frame->ApplyDisplaySettings();
    const std::string program = root_.Write("short.nc", "%\nG0 X5 Y4\nG1 X12 F1200\nG1 Y9\nM2\n").string();
    frame->LoadNcFile(program, "");
    MarkHomed();
    DialogOperator op;
    frame->StartButton();
    ASSERT_TRUE(frame->GetExecState().IsRunning()) << (op.boxes.empty() ? "" : op.boxes[0].message);
    BackEnd& machine = *ActiveBackEnd.load();
    int highestLine = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            highestLine = std::max(highestLine, frame->GetCodeList()->GetSelectedLine());
            return !machine.IsBusy() && !frame->GetExecState().IsRunning();
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(frame->GetExecState().GetFlags(), PrgExecState::Completed);
    EXPECT_GE(highestLine, 3) << "the code list followed the run";
    EXPECT_NEAR(machine.GetCurrentPosition()[0], 12.0, 1e-6);
    EXPECT_NEAR(machine.GetCurrentPosition()[1], 9.0, 1e-6);
    // The module moved its step counters there.
    const auto snapshot = module_->Emulator().GetSnapshot();
    EXPECT_NE(snapshot.counters[0], 0);
    EXPECT_NE(snapshot.counters[1], 0);
    ASSERT_TRUE(PumpUntil([&] { return Messages("Completed at: "); }));
    // The position display shows where the machine stands.
    frame->UpdateCoordValues();
    EXPECT_EQ(frame->GetCoordDisplay(0)->GetValueField(0)->GetValue(), "12.000");
    EXPECT_EQ(frame->GetCoordDisplay(0)->GetValueField(1)->GetValue(), "9.000");
    EXPECT_TRUE(op.boxes.empty());
    SaveScreenshot(frame);
}

// The overrides the window shows (as a restart leaves them) are the connected machine's.
TEST_F(ModuleFrameTest, TheWindowsOverridesHoldOnTheConnectedMachine)
{
    frame->SetFeedOverride(80.0);
    frame->SetSpindleOverride(70.0);
    ASSERT_NO_FATAL_FAILURE(Connect());
    BackEnd& machine = *ActiveBackEnd.load();
    ASSERT_EQ(&machine, static_cast<BackEnd*>(frame->GetRealMachine()));
    EXPECT_EQ(machine.GetFeedOverride(), 80.0);
    EXPECT_TRUE(PumpUntil([&] { return machine.GetSpindleOverride() == 70.0; }));
}

TEST_F(ModuleFrameTest, TheIoListSwitchesAModuleOutputAndClosingLeavesTheOutputsOff)
{
    root_.Write("macros/Shutdown.txt", "%\n#174=1\n");
    TheGeneralConfig.SaveJogSettings = true;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(LampOutput, LampPin, "lamp"));
    frame->UpdateIoList();
    auto* outputs = dynamic_cast<wxCheckListBox*>(frame->FindWindow(FrameIds::ID_CHECKLISTBOX1));
    ASSERT_NE(outputs, nullptr);
    int row = -1;
    for (unsigned i = 0; i < outputs->GetCount(); ++i)
        if (outputs->GetString(i).utf8_string().rfind("#O7 ", 0) == 0) row = static_cast<int>(i);
    ASSERT_GE(row, 0);

    const auto click = [&](bool on) { ClickOutputRow(outputs, row, on); };
    // The release's start-up actions are over (they run on the module in real time, which
    // a machine busy with other tests stretches).
    BackEnd& machine = *ActiveBackEnd.load();
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy() && frame->GetRunControl().GetManualMode() == 0; },
                          std::chrono::seconds(30)))
        << root_.Read("log.txt");
    const uint32_t before = ModuleOutputs();
    click(true);
    ASSERT_TRUE(PumpUntil([&] { return ModuleOutputs() != before; })) << "the module's output went on\n"
                                                                      << root_.Read("log.txt");
    const uint32_t lampBit = ModuleOutputs() & ~before;
    EXPECT_NE(lampBit, 0u);
    click(false);
    ASSERT_TRUE(PumpUntil([&] { return (ModuleOutputs() & lampBit) == 0; }));
    click(true);
    ASSERT_TRUE(PumpUntil([&] { return (ModuleOutputs() & lampBit) != 0; }));

    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) destroyed = true;
        event.Skip();
    });
    frame->Close(false);
    ASSERT_TRUE(PumpUntil([&] { return destroyed || frame->IsBeingDeleted(); }, std::chrono::seconds(10)));
    frame = nullptr;
    PumpUntil([] { return wxTopLevelWindows.empty(); });
    EXPECT_GE(LogCount("ShutdownInOut()"), 1);
    EXPECT_EQ(ModuleOutputs(), 0u) << "every output of the module is off";
    // What the operator changed is written back.
    EXPECT_NE(root_.Read("GuiSettings.txt").find("JogSpeedIndex"), std::string::npos);
    EXPECT_NE(root_.Read("VariableTable.txt").find("174"), std::string::npos) << "the shut-down macro ran first";
}

TEST_F(ModuleFrameTest, ASilentModuleShowsTheMachineDisconnected)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    module_->Stop();
    // The driver gives the silent module up: the poll shows the hardware disconnected,
    // red, and the window goes on.
    ASSERT_TRUE(PumpUntil([&] { return frame->GetRunControl().GetShownEStopState() == RunControl::EStopDisconnected; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(frame->GetRunControl().GetTrafficLight(), RunControl::LightRed);
    EXPECT_GE(LogCount("UpdateEstop deferred estop=2"), 1);
}

// The maintenance button, offered while the safety door is open (door mode 2): entering
// needs the right and the confirmed warning and then reaches the real machine, which moves
// with the door open; leaving asks nothing; the door closed again ends the mode by itself.
TEST_F(ModuleFrameTest, MaintenanceModeReachesTheRealMachine)
{
    constexpr int MaintenanceElement = 47;
    constexpr int DoorBit = 2;
    constexpr int FirstInputPin = 10;
    ASSERT_NO_FATAL_FAILURE(Connect());
    BackEnd& machine = *ActiveBackEnd.load();
    RunControl& run = frame->GetRunControl();
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy() && run.GetManualMode() == 0; }, std::chrono::seconds(30)));
    TheGeneralConfig.SafetyDoorMode = 2;
    ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::DoorOpen1In, FirstInputPin + DoorBit, false, "door"));
    module_->Emulator().SetInput(DoorBit, true);
    ASSERT_TRUE(PumpUntil([&] { return run.GetShownEStopState() == RunControl::EStopDoorOpen; }));

    RealMachine& real = *frame->GetRealMachine();
    GUI_Handler& gui = frame->GetGuiHandler();
    const auto inMaintenance = [&] { return real.safety.TestFlag(SafetyPlc::FlagMaintenance); };
    const auto press = [&] {
        wxWindow* button = frame->FindWindow(FrameIds::ID_BITMAPBUTTON55);
        if (!button || !button->IsEnabled()) return false;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return true;
    };
    const auto dialog = [](wxDialog& d) { return dynamic_cast<MaintenanceDialog*>(&d); };
    const auto tick = DialogOperator::Click([&](wxDialog& d) { return dialog(d)->GetConfirmBox(); },
                                            [&](wxDialog& d) { return dialog(d)->GetOkButton()->IsEnabled(); });
    const auto button = [](int id) { return [id](wxDialog& d) { return d.FindWindow(id); }; };

    // The Default User lacks the right: the rights message, no warning, the button off.
    {
        UserManagement users;
        TheUserManagement = &users;
        DialogOperator op;
        messages.clear();
        EXPECT_TRUE(press());
        TheUserManagement = nullptr;
        EXPECT_EQ(op.opened, 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "User management");
    }
    EXPECT_FALSE(gui.IsChecked(MaintenanceElement));
    EXPECT_FALSE(inMaintenance());

    // The warning: OK waits for the tick; cancelled although ticked, nothing changes.
    {
        DialogOperator op;
        bool okWaits = false;
        op.onOpen = [&](wxDialog& d) {
            okWaits = dialog(d) && !dialog(d)->GetOkButton()->IsEnabled();
            EXPECT_EQ(d.GetTitle(), "Maintenance Mode");
            EXPECT_EQ(dialog(d)->GetConfirmBox()->GetLabel(), "I have read and understood this");
        };
        op.steps = {tick, DialogOperator::Do([](wxDialog& d) { SaveScreenshot(&d); }),
                    DialogOperator::ClosingClick(button(wxID_CANCEL))};
        ASSERT_TRUE(press());
        EXPECT_TRUE(op.steps.empty());
        EXPECT_TRUE(okWaits);
    }
    EXPECT_FALSE(gui.IsChecked(MaintenanceElement));
    EXPECT_FALSE(inMaintenance());

    // Confirmed: the machine is in maintenance mode and jogs with the door open.
    const auto enter = [&] {
        DialogOperator op;
        op.steps = {tick, DialogOperator::ClosingClick(button(wxID_OK))};
        ASSERT_TRUE(press());
        EXPECT_TRUE(op.steps.empty());
    };
    ASSERT_NO_FATAL_FAILURE(enter());
    EXPECT_TRUE(gui.IsChecked(MaintenanceElement));
    EXPECT_TRUE(inMaintenance());
    EXPECT_EQ(LogCount("State changed: entering maintenance mode"), 1);
    ASSERT_TRUE(PumpUntil([&] { return run.GetShownEStopState() == RunControl::EStopMaintenance; }));
    const double x = machine.GetCurrentPosition()[0];
    machine.JogAxis(0, true, 1.0, 10.0, false);
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy(); }));
    EXPECT_NEAR(machine.GetCurrentPosition()[0], x + 1.0, 0.01);

    // Leaving asks nothing and tells the machine once.
    {
        DialogOperator op;
        ASSERT_TRUE(press());
        EXPECT_EQ(op.opened, 0);
    }
    EXPECT_FALSE(gui.IsChecked(MaintenanceElement));
    EXPECT_FALSE(inMaintenance());
    EXPECT_EQ(LogCount("State changed: leaving maintenance mode"), 1);

    // Entered again, then the door closes: the poll ends the mode.
    ASSERT_NO_FATAL_FAILURE(enter());
    ASSERT_TRUE(inMaintenance());
    module_->Emulator().SetInput(DoorBit, false);
    ASSERT_TRUE(PumpUntil([&] { return !inMaintenance() && !gui.IsChecked(MaintenanceElement); }));
    EXPECT_EQ(LogCount("State changed: leaving maintenance mode"), 2);
}

// The homing guard takes the real machine's start-up switch check: drives that report
// "ready" through the emergency-stop loop show an emergency stop while they are off, and
// homing is offered all the same; drives with a ready input of their own are not homed
// while the emergency stop shows.
TEST_F(ModuleFrameTest, HomingIsOfferedDuringTheEStopOnlyToDrivesReportingThroughIt)
{
    constexpr int HomingElement = 40;
    constexpr int FirstInputPin = 10;
    constexpr int EStopBit = 0;
    constexpr int ReadyBit = 1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    RunControl& run = frame->GetRunControl();
    struct Row {
        const char* what;
        int readyBit;
        bool offered;
    };
    const Row rows[] = {{"ready through the e-stop loop", EStopBit, true}, {"a ready input of their own", ReadyBit, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // As the operator wires it: the e-stop on pin 10 (pressed when on), the drives'
        // ready inputs of the present axes on the pin of the row; then the connection
        // again, which makes the switch check.
        TheIoMapping.UnassignInput(SafetySignal::EStopIn);
        ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::EStopIn, FirstInputPin + EStopBit, false, "E-Stop"));
        for (int axis = 0; axis < NumAxes; ++axis) {
            const int motor = TheAxisAssignment.GetSlaveMotor(axis);
            if (!TheAxisAssignment.HasAxis(axis) || motor < 0) continue;
            TheIoMapping.UnassignInput(SafetySignal::ServoReadyIn + motor);
            ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::ServoReadyIn + motor, FirstInputPin + row.readyBit,
                                                    false, "ready"));
        }
        ASSERT_TRUE(TheIoMapping.WriteMapping(MappingTableFile, true));
        module_->Emulator().SetInput(EStopBit, false);
        module_->Emulator().SetInput(ReadyBit, true);
        DialogOperator op;
        frame->InitMachine();
        ASSERT_TRUE(PumpUntil([&] { return run.GetShownEStopState() == RunControl::EStopReady; }));
        EXPECT_EQ(frame->GetRealMachine()->GetSwitchCheckResult(), row.offered);
        EXPECT_TRUE(frame->GetGuiHandler().IsEnabled(HomingElement));

        module_->Emulator().SetInput(EStopBit, true);
        ASSERT_TRUE(PumpUntil([&] { return run.GetShownEStopState() == RunControl::EStopActive; }));
        EXPECT_EQ(frame->GetGuiHandler().IsEnabled(HomingElement), row.offered);
        module_->Emulator().SetInput(EStopBit, false);
        ASSERT_TRUE(PumpUntil([&] { return run.GetShownEStopState() == RunControl::EStopReady; }));
    }
}

// The window's 1 s timer shows the total time, hands the distance the real machine
// travelled to the machine timer, and when that makes the lubrication due (here every
// millimetre) the machine gives a pulse on the lubrication output; standing still gives
// none.
TEST_F(ModuleFrameTest, TravelMakesTheLubricationDueAndTheMachinePulsesIt)
{
    constexpr int LubePin = 25;
    TheGeneralConfig.LubeDistM = 0.001;
    TheGeneralConfig.LubePulsSecs = 0.2;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(TheIoMapping.AssignOutputPin(RealMachine::LubricationOut, LubePin, "lube"));
    BackEnd& machine = *ActiveBackEnd.load();
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy() && frame->GetRunControl().GetManualMode() == 0; },
                          std::chrono::seconds(30)));
    // Two ticks while the machine stands: nothing is due.
    auto* total = dynamic_cast<wxTextCtrl*>(frame->FindWindow(FrameIds::ID_TEXTCTRL3));
    ASSERT_NE(total, nullptr);
    TimerTicks timers;
    ASSERT_TRUE(PumpUntil([&] { return timers.counters >= 2; }, std::chrono::seconds(6)));
    EXPECT_EQ(total->GetValue(), "000-00:00:00  ");
    EXPECT_EQ(LogCount("Lubrication timer cleared"), 0);

    machine.JogAxis(0, true, 2.0, 10.0, false);
    ASSERT_TRUE(PumpUntil([&] { return machine.GetOutput(RealMachine::LubricationOut); }, std::chrono::seconds(5)))
        << root_.Read("log.txt");
    EXPECT_EQ(LogCount("Lubrication timer cleared"), 1);
    EXPECT_TRUE(PumpUntil([&] { return !machine.GetOutput(RealMachine::LubricationOut); }));
    EXPECT_FALSE(frame->GetMachineTimer()->IsLubeRequired()) << "the travel counted once";
}

// The poll's side of a lost link, on a machine whose link the test breaks and mends.
class LinkMachine : public TestBackEnd {
public:
    bool IsConnectionLost() override { return lost.load(); }
    void ForceClose() override
    {
        ++forceCloses;
        lost = false;
    }
    std::atomic<bool> lost{false};
    std::atomic<int> forceCloses{0};
};

class ConnectionNoticeTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        previous_ = ActiveBackEnd.load();
        ActiveBackEnd = &machine_;
    }
    void TearDown() override
    {
        ActiveBackEnd = previous_;
        Corvanto2FrameTest::TearDown();
    }
    void PressCancel(InformeDialog* notice)
    {
        std::vector<wxButton*> buttons;
        FindAll(notice, buttons);
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0]->GetLabel(), "Cancel");
        wxCommandEvent press(wxEVT_BUTTON, buttons[0]->GetId());
        press.SetEventObject(buttons[0]);
        buttons[0]->GetEventHandler()->ProcessEvent(press);
    }

    LinkMachine machine_;
    BackEnd* previous_ = nullptr;
};

TEST_F(ConnectionNoticeTest, TheNoticeComesWithTheLostLinkAndGoesWhenItReturns)
{
    // By the 40 ms poll.
    machine_.lost = true;
    ASSERT_TRUE(PumpUntil([&] { return frame->GetConnectionDialog() != nullptr; }));
    InformeDialog* notice = frame->GetConnectionDialog();
    EXPECT_EQ(notice->GetTitle(), "Connection Problem");
    EXPECT_TRUE(notice->IsShown());
    EXPECT_FALSE(notice->IsModal());
    SaveScreenshot(notice);
    // One notice while the link stays lost.
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(frame->GetConnectionDialog(), notice);
    EXPECT_EQ(LogCount("ConectionBad !!! Show() dialog"), 1);

    machine_.lost = false;
    ASSERT_TRUE(PumpUntil([&] { return frame->GetConnectionDialog() == nullptr; }));
    EXPECT_EQ(LogCount("ConectionBad dialog closed"), 1);
    EXPECT_EQ(machine_.forceCloses.load(), 0);
}

TEST_F(ConnectionNoticeTest, CancelGivesTheLinkUpOnceUnlessItCameBack)
{
    // Tick by tick: "Cancel" with the link still lost at the next tick.
    machine_.lost = true;
    frame->SuperviseConnection(machine_);
    InformeDialog* notice = frame->GetConnectionDialog();
    ASSERT_NE(notice, nullptr);
    PressCancel(notice);
    PressCancel(notice);
    EXPECT_TRUE(notice->IsAbortRequested());
    EXPECT_TRUE(notice->IsShown()) << "the button only records the request";
    frame->SuperviseConnection(machine_);
    EXPECT_EQ(frame->GetConnectionDialog(), nullptr);
    EXPECT_EQ(machine_.forceCloses.load(), 1);
    EXPECT_EQ(LogCount("ConectionFailed ForceClose()"), 1);

    // Lost again: a fresh notice without the request; the link returns before the next
    // tick after "Cancel": the notice only goes.
    machine_.lost = true;
    frame->SuperviseConnection(machine_);
    notice = frame->GetConnectionDialog();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->IsAbortRequested());
    PressCancel(notice);
    machine_.lost = false;
    frame->SuperviseConnection(machine_);
    EXPECT_EQ(frame->GetConnectionDialog(), nullptr);
    EXPECT_EQ(machine_.forceCloses.load(), 1);
}

} // namespace

// The Input/Output page of "Configuration > Machine..." with an I/O extension listed
// beside the axis controller: user input 100 on the extension's input 3 and output 12 on
// its output 2, through the assignment dialog; Save writes the golden mapping file, and
// the Diagnostics page shows the input following the module's pin and switches the
// output's pin on the module.
TEST_F(ModuleFrameTest, TheInputOutputPageAssignsSignalsOnTheExtensionModule)
{
    constexpr int ExtensionInputBit = 2; // "InOut Pin3"
    constexpr uint32_t ExtensionOutputBit = 0x2; // "InOut Pin2"
    TheModbus.RemoveAll();
    extension_ = std::make_unique<ModuleOnWire>(wire_, ExtensionMac, EmulatedKind::Pexlo);
    bool found = false;
    for (int attempt = 0; attempt < 5 && !found; ++attempt) found = driver_->SearchModule(ExtensionMac) != 0;
    ASSERT_TRUE(found) << "the emulated extension does not answer";
    root_.Write("MappingTable.txt", "moduleAdr_00=" + FormatMac(ModuleMac) + "\r\nmoduleAdr_01=" +
                                        FormatMac(ExtensionMac) + "\r\nmoduleNum=2\r\n");
    ASSERT_TRUE(MappingTableFile.Open("MappingTable.txt"));
    TheGuiParameters.FullBackupDone = true;
    TheGuiParameters.SetDontAnoyFlag(BackupSettingsMsgId, true);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    ASSERT_NE(TheIoMapping.NextModule(TheIoMapping.GetPrimaryModule()), nullptr) << "the extension is open";

    const auto config = [](wxDialog& d) -> const ConfigDialog::Controls& {
        return dynamic_cast<ConfigDialog&>(d).GetControls();
    };
    const auto assign = [](wxDialog& d) -> IoAssignDialog& { return dynamic_cast<IoAssignDialog&>(d); };
    const auto isAssign = [](wxDialog& d) { return dynamic_cast<IoAssignDialog*>(&d) != nullptr; };
    const auto ok = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
    // The extension (the module list's second row) and the pin of the row.
    const auto onExtension = [&](int pinRow) {
        return DialogOperator::Do([&, pinRow](wxDialog& d) {
            wxListBox* modules = assign(d).GetModuleList();
            int row = -1;
            for (unsigned i = 0; i < modules->GetCount(); ++i)
                if (modules->GetString(i).StartsWith("NetPexlo1 ")) row = static_cast<int>(i);
            ASSERT_GE(row, 0) << "the extension is listed";
            SelectListLine(modules, row);
            wxCheckListBox* pins = assign(d).GetPinList();
            ASSERT_GT(pins->GetCount(), static_cast<unsigned>(pinRow));
            SelectListLine(pins, pinRow);
        });
    };
    DialogOperator op;
    op.steps = {
        DialogOperator::Do([&](wxDialog& d) { config(d).notebook->SetSelection(ConfigDialog::PageInputOutput); }),
        DialogOperator::Click([&](wxDialog& d) { return config(d).addInput; }, isAssign),
        DialogOperator::Type([&](wxDialog& d) { return assign(d).GetSignalField(); }, "100"),
        DialogOperator::Type([&](wxDialog& d) { return assign(d).GetDescriptionField(); }, "clamp closed"),
        onExtension(3),
        DialogOperator::ClosingClick(ok),
        DialogOperator::Click([&](wxDialog& d) { return config(d).addOutput; }, isAssign),
        DialogOperator::Type([&](wxDialog& d) { return assign(d).GetSignalField(); }, "12"),
        onExtension(1),
        DialogOperator::ClosingClick(ok),
        DialogOperator::Do([&](wxDialog& d) {
            const auto has = [](const SignalListCtrl* list, const wxString& signal, const wxString& pin) {
                for (long row = 0; row < list->GetItemCount(); ++row)
                    if (list->GetCellText(row, 0) == signal) return list->GetCellText(row, 1) == pin;
                return false;
            };
            EXPECT_TRUE(has(config(d).inputs, "I100", "InOut Pin3"));
            EXPECT_TRUE(has(config(d).outputs, "O12", "InOut Pin2"));
            EXPECT_TRUE(SaveScreenshot(&d, "io"));
        }),
        DialogOperator::ClosingClick([&](wxDialog& d) { return config(d).save; }),
    };
    wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_MACHINE);
    frame->ProcessWindowEvent(command);
    EXPECT_TRUE(op.steps.empty());
    std::ifstream golden(TestDataPath("configgui/extension.MappingTable.txt"), std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    EXPECT_EQ(root_.Read("MappingTable.txt"), expected);

    // The Diagnostics page: input 100 follows the extension's pin, output 12 switches it.
    frame->GetNotebook()->SetSelection(Corvanto2Frame::PageDiagnostics);
    auto* inputs = dynamic_cast<wxCheckListBox*>(frame->FindWindow(FrameIds::ID_CHECKLISTBOX2));
    auto* outputs = dynamic_cast<wxCheckListBox*>(frame->FindWindow(FrameIds::ID_CHECKLISTBOX1));
    ASSERT_TRUE(inputs && outputs);
    const auto rowOf = [](wxCheckListBox* list, const std::string& prefix) {
        for (unsigned i = 0; i < list->GetCount(); ++i)
            if (list->GetString(i).utf8_string().rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int inputRow = rowOf(inputs, "#I100 ");
    const int outputRow = rowOf(outputs, "#O12 ");
    ASSERT_GE(inputRow, 0);
    ASSERT_GE(outputRow, 0);
    inputs->SetFirstItem(inputRow);
    for (const bool level : {true, false, true}) {
        extension_->Emulator().SetInput(ExtensionInputBit, level);
        EXPECT_TRUE(PumpUntil([&] { return inputs->IsChecked(static_cast<unsigned>(inputRow)) == level; }))
            << "input 100 " << (level ? "on" : "off");
    }
    SaveScreenshot(frame, "diagnostics");
    BackEnd& machine = *ActiveBackEnd.load();
    ASSERT_TRUE(PumpUntil([&] { return !machine.IsBusy() && frame->GetRunControl().GetManualMode() == 0; },
                          std::chrono::seconds(30)));
    const auto click = [&](bool on) { ClickOutputRow(outputs, outputRow, on); };
    const auto pin = [&] { return (extension_->Emulator().GetSnapshot().outputs & ExtensionOutputBit) != 0; };
    click(true);
    EXPECT_TRUE(PumpUntil(pin)) << "output 12 switched the extension's pin on";
    click(false);
    EXPECT_TRUE(PumpUntil([&] { return !pin(); }));
}
