// The I/O assignment dialog in a real window against emulated modules on real raw
// Ethernet: a primary module (tarvik) and an extension module (pexlo) are emulated in this
// process, each in a network namespace of its own at the end of a veth pair; the real
// driver stands on the other two ends. Input 4 is assigned to a pin of the extension
// module (with the latency hint), the pin list shows the emulated input live, an output
// pin is switched on the emulated module, and a Modbus register is picked. Needs root (CI
// runs as root); skipped, with the reason, without it. The namespaces and pairs go with
// the test.

#include "dialogsgui/IoAssignDialog.h"

#include "ChosenCardsPort.h"
#include "VethPair.h"

#include "DialogOperator.h"
#include "Screenshot.h"

#include "driver/emulator/EmulatorStation.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/RawSocketPort.h"
#include "io/IoMapping.h"
#include "io/Modbus.h"
#include "io/PexloModule.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace {

// Each address is used twice: Connect gives it to the card of an emulated module and to the
// placeholder module in the mapping, so the two sides match by it. The two must stay different.
// The first byte 0x02 marks a locally administered address, not one of a manufacturer.
const MacAddress PrimaryMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x51}};
const MacAddress ExtensionMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x52}};

// A card of a network namespace, opened from a thread that enters the namespace; the
// socket stays in it.
std::unique_ptr<PacketAdapter> OpenInNamespace(const std::string& ns, const std::string& card, std::string& error)
{
    // The thread writes adapter and error by reference without a lock. That holds only because
    // this function touches neither until after the join.
    std::unique_ptr<PacketAdapter> adapter;
    // setns changes the network namespace of the calling thread alone. A thread of its own
    // therefore enters it and ends, and the test's main thread never leaves its own namespace.
    std::thread opener([&] {
        const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            error = "cannot enter the network namespace " + ns;
            if (fd >= 0) close(fd);
            return;
        }
        // The descriptor is needed only for entering; the thread stays in the namespace after the
        // close.
        close(fd);
        RawSocketPort port;
        adapter = port.OpenAdapter(card, error);
    });
    opener.join();
    if (adapter) adapter->SetReadTimeout(DefaultReadTimeoutMs);
    return adapter;
}

// One emulated module at the namespace end of its own veth pair.
struct EmulatedModule {
    // Each step needs the one before, so the first that fails ends the constructor with started
    // still false and the later pointers null. A pair that is not available or cannot be moved
    // leaves error empty, so started is the value to test.
    EmulatedModule(const std::string& tag, EmulatedKind kind, const MacAddress& mac) : pair(tag)
    {
        if (!pair.Available()) return;
        if (!pair.MoveSecondToNamespace(FormatMac(mac))) return;
        adapter = OpenInNamespace(pair.Namespace(), pair.Second(), error);
        if (!adapter) return;
        EmulatorConfig config;
        config.kind = kind;
        // The address is read back from the opened card, so the emulated module uses the one its
        // card really has.
        config.mac = adapter->Mac();
        emulator = std::make_unique<ModuleEmulator>(config, clock);
        station = std::make_unique<EmulatorStation>(*emulator, *adapter, clock);
        started = station->Start(error);
    }
    ~EmulatedModule()
    {
        // Runs before any member is destroyed, so the station is stopped while its emulator,
        // adapter and clock still exist. The station is null when the constructor returned early.
        if (station) station->Stop();
    }

    // The order of these members matters: they are destroyed from the last to the first, so
    // station, emulator and adapter go before the clock, and the pair goes last, after the socket
    // on it.
    VethPair pair;
    ScaledClock clock{1.0};
    std::unique_ptr<PacketAdapter> adapter;
    std::unique_ptr<ModuleEmulator> emulator;
    std::unique_ptr<EmulatorStation> station;
    std::string error;
    bool started = false;
};

// Closes the mapping's modules through TheDriver.
class DriverCloser final : public ModuleCloser {
public:
    // The driver is looked up at each call, so a close after TearDown has stored null does
    // nothing.
    void CloseModule(ModuleId id) override
    {
        if (CorvaDriver* driver = TheDriver.load()) driver->CloseModule(id);
    }
};

// The cast to a reference throws std::bad_cast when the dialog is of another type; it never gives
// a null to check.
IoAssignDialog& Dialog(wxDialog& d) { return dynamic_cast<IoAssignDialog&>(d); }

// Chooses a list row as the operator's click does (the selection and its event).
void ChooseRow(wxListBox* list, int row)
{
    // SetSelection sends no event, so the event is built by hand. ProcessEvent runs the handlers
    // before it returns, which lets a step check the refilled lists right after this call.
    list->SetSelection(row);
    wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(row);
    list->GetEventHandler()->ProcessEvent(event);
}

// Toggles the box of a pin-list row as a click on it does.
void ToggleRow(wxCheckListBox* list, int row)
{
    // Check sends no event either. The box is flipped first so that a handler asking IsChecked
    // finds the new state, as after a real click.
    list->Check(static_cast<unsigned>(row), !list->IsChecked(static_cast<unsigned>(row)));
    wxCommandEvent event(wxEVT_CHECKLISTBOX, list->GetId());
    event.SetEventObject(list);
    event.SetInt(row);
    list->GetEventHandler()->ProcessEvent(event);
}

const DialogOperator::Finder Ok = [](wxDialog& d) { return d.FindWindow(wxID_OK); };

// The mapping, the Modbus registers and TheDriver are global to the process, so each test begins
// and ends by resetting the first two. Only tests that call Connect have a driver, a closer and a
// running poll; the others work on the mapping and registers alone.
class IoAssignDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        TheModbus.RemoveAll();
    }
    void TearDown() override
    {
        // The poll goes first, because its handler uses extensionModule_ and driver_, which the
        // next steps remove. The modules are deleted while the driver and the closer are still in
        // place, so they can be closed through them.
        poll_.Stop();
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        TheModbus.RemoveAll();
        // driver_ is set only once Connect got that far, and only then is there a closer to put
        // back. TheDriver is cleared before the driver is destroyed, so nobody loads a pointer to
        // a dead one.
        if (driver_) {
            SetModuleCloser(previousCloser_);
            TheDriver.store(nullptr);
            driver_.reset();
        }
    }

    // Both modules emulated, the driver on the computer's ends, the modules opened in
    // the mapping (primary first) and the I/O poll of the machine reading the extension
    // module's inputs. False (with the reason in skip_) when the namespaces cannot be made.
    bool Connect()
    {
        // A missing pair gives a reason in skip_, and the caller skips. A later failure leaves
        // skip_ empty: an EXPECT has already marked the test as failed, and the caller just
        // returns.
        primary_ = std::make_unique<EmulatedModule>("ip", EmulatedKind::Tarvik, PrimaryMac);
        if (!primary_->pair.Available()) {
            skip_ = "no veth pair: " + primary_->pair.SkipReason();
            return false;
        }
        extension_ = std::make_unique<EmulatedModule>("ix", EmulatedKind::Pexlo, ExtensionMac);
        EXPECT_TRUE(primary_->started) << primary_->error;
        EXPECT_TRUE(extension_->started) << extension_->error;
        if (!primary_->started || !extension_->started) return false;
        // The driver gets the first ends, which stay in the test's own namespace; the second ends
        // were moved to the emulators.
        port_ = std::make_unique<ChosenCardsPort>(std::set<std::string>{primary_->pair.First(), extension_->pair.First()});
        DriverSetup setup;
        setup.port = port_.get();
        setup.scanPassUs = 100'000;
        setup.logSection = "Corvanto_ioAssignTestNoViewer";
        driver_ = std::make_unique<CorvaDriver>(setup);
        // DriverCloser reaches the driver only through this pointer, so it is set before the
        // closer is installed.
        TheDriver.store(driver_.get());
        previousCloser_ = SetModuleCloser(&closer_);
        // The placeholders carry nothing but an address. The order fixes the roles: the primary
        // module becomes row 0 of the dialog's module list and the extension row 1.
        for (const MacAddress& mac : {PrimaryMac, ExtensionMac}) {
            auto placeholder = std::make_unique<IoModule>();
            placeholder->SetMac(mac);
            TheIoMapping.AddModule(std::move(placeholder));
        }
        // The emulators need a moment to open their cards.
        int kind = 0;
        // Stops at the first success and gives up after 20 attempts, when the EXPECT below reports
        // the kind last found.
        for (int attempt = 0; attempt < 20 && kind != KindTarvik; ++attempt) kind = TheIoMapping.CheckModulesOpen();
        EXPECT_EQ(kind, KindTarvik);
        // Fetched only after the opening: a plain IoModule could never pass this cast, so the
        // placeholder must have been replaced by then.
        extensionModule_ = dynamic_cast<PexloModule*>(TheIoMapping.NextModule(TheIoMapping.GetPrimaryModule()));
        EXPECT_NE(extensionModule_, nullptr);
        if (!extensionModule_) return false;
        // The handler runs from the event loop, so it keeps working while a modal dialog is open.
        // When either driver call fails, the module keeps its last input bits.
        poll_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            uint32_t inputs = 0;
            const ModuleId id = extensionModule_->GetModuleId();
            // A NOP asks the module for a fresh status report with its inputs.
            if (driver_->SendNop(id) && driver_->GetInputs(id, &inputs))
                extensionModule_->SetInputBits(inputs);
        });
        // Repeats every 20 ms until TearDown stops it.
        poll_.Start(20);
        return true;
    }

    std::string skip_;
    std::unique_ptr<EmulatedModule> primary_;
    std::unique_ptr<EmulatedModule> extension_;
    std::unique_ptr<ChosenCardsPort> port_;
    // Declared after port_, to which the setup holds a plain pointer, so the driver is also
    // destroyed before it.
    std::unique_ptr<CorvaDriver> driver_;
    DriverCloser closer_;
    ModuleCloser* previousCloser_ = nullptr;
    // Owned by TheIoMapping; not valid after DeleteModules.
    PexloModule* extensionModule_ = nullptr;
    wxTimer poll_;
};

} // namespace

TEST_F(IoAssignDialogTest, InputFourOnTheExtensionModuleShowsItsPinLive)
{
    if (!Connect()) {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        return;
    }
    // Input pin 3 of the extension module is its input bit 2.
    constexpr int LocalPin = 3;
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    // Both flags start at the opposite of what is expected, so a step that never ran fails the
    // checks at the end.
    bool shownLow = true;
    bool shownHigh = false;
    op.steps = {
        DialogOperator::Do([](wxDialog& d) {
            IoAssignDialog& dialog = Dialog(d);
            EXPECT_EQ(d.GetTitle(), "Add new input signal");
            ASSERT_EQ(dialog.GetModuleList()->GetCount(), 2u);
            EXPECT_EQ(dialog.GetModuleList()->GetSelection(), wxNOT_FOUND);
            ChooseRow(dialog.GetModuleList(), 1);
        }),
        // The constant entry first, then the module's input pins.
        {[&](wxDialog& d) {
             wxCheckListBox* pins = Dialog(d).GetPinList();
             // One constant entry and 16 input pins make 17 rows; until they are there the step
             // answers false, for not yet.
             if (pins->GetCount() != 17) return false;
             EXPECT_EQ(pins->GetString(0), "always off");
             EXPECT_EQ(pins->GetString(LocalPin), "InOut Pin3");
             // The low state is read before the input is raised, so the test sees the box change.
             // The new level comes through the driver and the poll handler's SetInputBits to the
             // list.
             shownLow = pins->IsChecked(LocalPin);
             extension_->emulator->SetInput(LocalPin - 1, true);
             return true;
         }},
        {[&](wxDialog& d) {
             shownHigh = Dialog(d).GetPinList()->IsChecked(LocalPin);
             if (!shownHigh) return false;
             Dialog(d).GetPinList()->SetSelection(LocalPin);
             EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
             return true;
         }},
        DialogOperator::ClosingClick(Ok),
    };
    IoAssignDialog dialog(nullptr);
    int signal = 4;
    IoPin pin;
    std::string name;
    bool activeLow = false;
    // The first flag chooses the direction: false opens the input form, true in the next test the
    // output form.
    ASSERT_TRUE(AssignIoSignal(dialog, false, true, signal, pin, name, activeLow, 0));
    EXPECT_FALSE(shownLow);
    EXPECT_TRUE(shownHigh);
    ASSERT_EQ(op.boxes.size(), 1u) << "the latency hint once";
    EXPECT_EQ(op.boxes[0].caption, "Assign input pin");
    EXPECT_NE(op.boxes[0].message.find("minimum latency"), std::string::npos);
    const InputSignal* input = TheIoMapping.GetInput(4);
    ASSERT_NE(input, nullptr);
    // Pin n of the module is its first pin plus n. Row 0 is the constant entry, so row 3 is InOut
    // Pin3 and gives first pin + 3.
    EXPECT_EQ(input->pin.GetPinNumber(), extensionModule_->GetFirstPin() + LocalPin);
    EXPECT_EQ(input->module, extensionModule_);
}

TEST_F(IoAssignDialogTest, TogglingAnOutputPinSwitchesItOnTheModule)
{
    if (!Connect()) {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        return;
    }
    // Kept constexpr because lambdas without a capture use it.
    constexpr int Row = 1; // InOut Pin2, output bit 1
    DialogOperator op;
    op.steps = {
        DialogOperator::Do([](wxDialog& d) {
            IoAssignDialog& dialog = Dialog(d);
            EXPECT_EQ(d.GetTitle(), "Add new output signal");
            EXPECT_TRUE(dialog.GetClearedOnEstopBox()->GetValue());
            EXPECT_FALSE(dialog.GetActiveLowBox()->IsEnabled());
            ChooseRow(dialog.GetModuleList(), 1);
            // Outputs have no constant entry, so the rows begin with InOut Pin1: row 1 is Pin2,
            // bit 1, mask 0x2.
            ASSERT_EQ(dialog.GetPinList()->GetCount(), 8u);
            EXPECT_EQ(dialog.GetPinList()->GetString(Row), "InOut Pin2");
            ToggleRow(dialog.GetPinList(), Row);
        }),
        {[&](wxDialog&) { return (extension_->emulator->GetSnapshot().outputs & 0x2u) != 0; }},
        DialogOperator::Do([](wxDialog& d) { ToggleRow(Dialog(d).GetPinList(), Row); }),
        {[&](wxDialog&) { return (extension_->emulator->GetSnapshot().outputs & 0x2u) == 0; }},
        DialogOperator::ClosingClick(Ok),
    };
    IoAssignDialog dialog(nullptr);
    int signal = 100;
    IoPin pin;
    std::string name = "lamp";
    bool activeLow = false;
    ASSERT_TRUE(AssignIoSignal(dialog, true, true, signal, pin, name, activeLow, 0));
    EXPECT_EQ(signal, 100);
    // No step selected a pin row; toggling row 1 was enough to make its pin, first pin + 2, the
    // assigned one.
    EXPECT_EQ(pin.GetPinNumber(), extensionModule_->GetFirstPin() + 2);
    const OutputSignal* output = TheIoMapping.GetOutput(100);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->name, "lamp");
}

TEST_F(IoAssignDialogTest, PicksAModbusReadRegister)
{
    TheModbus.AddRegister(3, "Pump", 0x10, "Speed", 100, false, false);
    ModbusRegister* level = TheModbus.AddRegister(3, "Pump", 0x11, "Level", 100, false, false);
    // The register that must stay out of the list: three are added, two are shown.
    TheModbus.AddRegister(3, "Pump", 0x20, "Setpoint", 0, true, false);
    ModbusRegister* speed = TheModbus.FindRegister(MakeModbusKey(3, 0x10, ModbusRead));
    DialogOperator op;
    op.steps = {
        DialogOperator::Do([](wxDialog& d) {
            IoAssignDialog& dialog = Dialog(d);
            EXPECT_EQ(d.GetTitle(), "Select MODBUS register");
            ASSERT_EQ(dialog.GetModuleList()->GetCount(), 1u);
            EXPECT_EQ(dialog.GetModuleList()->GetString(0), "MODBUS: Pump #03");
            EXPECT_EQ(dialog.GetModuleList()->GetSelection(), 0);
            // Read registers only, the passed one chosen.
            ASSERT_EQ(dialog.GetRegisterList()->GetCount(), 2u);
            EXPECT_EQ(dialog.GetRegisterList()->GetString(0), "#0010 Speed");
            EXPECT_EQ(dialog.GetRegisterList()->GetSelection(), 0);
            EXPECT_FALSE(dialog.GetPinList()->IsEnabled());
            EXPECT_FALSE(dialog.GetSignalField()->IsEnabled());
            ChooseRow(dialog.GetRegisterList(), 1);
        }),
        DialogOperator::ClosingClick(Ok),
    };
    IoAssignDialog dialog(nullptr);
    // Goes in as the register to preselect, row 0, and comes back as the one chosen, row 1.
    ModbusRegister* chosen = speed;
    ASSERT_TRUE(dialog.SelectModbusRegister(chosen));
    EXPECT_EQ(chosen, level);
}

TEST_F(IoAssignDialogTest, AnEmptySignalNumberIsNoSignalZero)
{
    TheModbus.AddRegister(3, "Pump", 0x10, "Speed", 100, false, false);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    op.steps = {
        DialogOperator::Do([](wxDialog& d) {
            ChooseRow(Dialog(d).GetModuleList(), 0);
            ChooseRow(Dialog(d).GetRegisterList(), 0);
        }),
        DialogOperator::Type([](wxDialog& d) -> wxWindow* { return Dialog(d).GetSignalField(); }, ""),
        // OK with the empty field: refused with a message, the dialog stays.
        DialogOperator::Click(Ok, [&](wxDialog&) { return op.boxes.size() == 1; }),
        DialogOperator::Type([](wxDialog& d) -> wxWindow* { return Dialog(d).GetSignalField(); }, "150"),
        DialogOperator::ClosingClick(Ok),
    };
    IoAssignDialog dialog(nullptr);
    // Differs from both 0 and the typed 150, so the result shows that neither the empty field nor
    // the old number was taken.
    int signal = 120;
    IoPin pin;
    std::string name;
    bool activeLow = false;
    ASSERT_TRUE(dialog.EditInput(true, signal, pin, name, activeLow));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "Please enter a signal number from 0 to 2047.");
    EXPECT_EQ(signal, 150);
    EXPECT_TRUE(pin.IsModbus());
    EXPECT_EQ(pin.GetRegister(), 0x10);
}

TEST_F(IoAssignDialogTest, EstopActiveLowAndAnalogueOpenAsTheyShould)
{
    // A primary module without a link: its pin model is enough for the lists.
    auto module = std::make_unique<PexloModule>();
    MacAddress mac;
    mac.Parse("02:00:00:00:00:61");
    module->SetMac(mac);
    module->SetDisplayName("NetPexlo1 bench");
    TheIoMapping.AddModule(std::move(module));
    // The pins must be numbered before GetFirstPin is read below. The module itself now belongs to
    // the mapping and is reached through it.
    TheIoMapping.NumberModulePins();
    const int firstPin = dynamic_cast<IoModuleBase*>(TheIoMapping.GetPrimaryModule())->GetFirstPin();

    struct Case {
        const char* name;
        int signal;
        bool activeLow;
        bool analog;
    };
    const Case cases[] = {
        {"e-stop input: lists locked, no constant entry", 1, false, false},
        {"active low: the constant entry reads always on", 20, true, false},
        {"analogue: range shown, back to digital", 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogOperator op;
        op.steps = {
            DialogOperator::Do([&](wxDialog& d) {
                IoAssignDialog& dialog = Dialog(d);
                EXPECT_EQ(d.GetTitle(), "Assign input pin");
                EXPECT_FALSE(dialog.GetSignalField()->IsEnabled());
                EXPECT_EQ(dialog.GetModuleList()->GetSelection(), 0);
                wxCheckListBox* pins = dialog.GetPinList();
                // The e-stop signal has no constant entry, so its row 0 is already the first pin.
                if (c.signal == 1) {
                    EXPECT_FALSE(dialog.GetModuleList()->IsEnabled());
                    EXPECT_FALSE(pins->IsEnabled());
                    EXPECT_EQ(pins->GetString(0), "InOut Pin1");
                } else if (!c.analog) {
                    EXPECT_EQ(pins->GetString(0), c.activeLow ? "always on" : "always off");
                    // Called directly, so the checks need not wait for a refresh.
                    dialog.RefreshPinStates();
                    EXPECT_EQ(pins->IsChecked(0), c.activeLow);
                    // An active-low pin whose input is low shows checked.
                    EXPECT_TRUE(pins->IsChecked(5));
                    EXPECT_EQ(pins->GetSelection(), 5);
                } else {
                    EXPECT_EQ(dialog.GetTypeChoice()->GetSelection(), 1);
                    EXPECT_EQ(dialog.GetRangeField(0)->GetValue(), "-10.0");
                    EXPECT_EQ(dialog.GetRangeField(1)->GetValue(), "10.5");
                    EXPECT_EQ(dialog.GetRangeField(3)->GetValue(), "4095");
                    EXPECT_FALSE(dialog.GetActiveLowBox()->IsEnabled());
                    // SetSelection sends no event, so the choice event is sent by hand to make the
                    // dialog go back to digital, with the ranges 0.0 to 1.0 and 0 to 1.
                    dialog.GetTypeChoice()->SetSelection(0);
                    wxCommandEvent event(wxEVT_CHOICE, dialog.GetTypeChoice()->GetId());
                    event.SetInt(0);
                    dialog.GetTypeChoice()->GetEventHandler()->ProcessEvent(event);
                    EXPECT_EQ(dialog.GetRangeField(0)->GetValue(), "0.0");
                    EXPECT_EQ(dialog.GetRangeField(1)->GetValue(), "1.0");
                    EXPECT_EQ(dialog.GetRangeField(2)->GetValue(), "0");
                    EXPECT_EQ(dialog.GetRangeField(3)->GetValue(), "1");
                    EXPECT_FALSE(dialog.GetRangeField(0)->IsEnabled());
                    EXPECT_TRUE(dialog.GetActiveLowBox()->IsEnabled());
                }
            }),
            DialogOperator::ClosingClick(Ok),
        };
        IoAssignDialog dialog(nullptr);
        // The four numbers fill range fields 0 to 3 in this order, so field 3 shows 4095.
        if (c.analog) dialog.SetScaling(true, -10.0, 10.5, 0, 4095);
        int signal = c.signal;
        // First pin + 5 is row 5 when the constant entry takes row 0.
        IoPin pin(IoPin::ModulePin, firstPin + 5);
        std::string name;
        bool activeLow = c.activeLow;
        ASSERT_TRUE(dialog.EditInput(false, signal, pin, name, activeLow));
        EXPECT_EQ(signal, c.signal);
        EXPECT_EQ(activeLow, c.activeLow);
        // Holds for all three cases: two were never analogue, and the third was switched back in
        // its step.
        EXPECT_EQ(dialog.IsAnalog(), false);
    }
}
