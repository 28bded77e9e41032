// "Test" in Configuration -> "Hardware..." against an emulated module on the in-memory
// wire: the emulator presses buttons, turns the wheel or the knobs and reads back outputs,
// and the test dialog shows it on its lamps and dials, while the output word and the
// display line the emulator holds follow each step. Closing the test (by "Done" or the
// close box) leaves the module's outputs 0 and its display cleared.
#include "core/Logging.h"
#include "hwsetupgui/HardwareDialog.h"
#include "hwsetupgui/TestPexloDialog.h"
#include "hwsetupgui/TestZemt3Dialog.h"
#include "hwsetupgui/TestZemt4Dialog.h"
#include "widgets/DialGauge.h"
#include "widgets/wxLed.h"

#include "DialogOperator.h"
#include "HardwareDialogSteps.h"
#include "ModuleOnWire.h"
#include "Screenshot.h"
#include "WireDriver.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

const MacAddress TestedModuleMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x31}};

class ModuleTestsFrameTest : public HardwareWireFrameTest {
protected:
    ModuleEmulator& Attach(EmulatedKind kind)
    {
        EmulatorConfig config;
        config.kind = kind;
        config.mac = TestedModuleMac;
        module_ = &AddModuleOnWire(config);
        Configure(nullptr);
        return module_->Emulator();
    }
    ModuleEmulator::Snapshot AtModule() const { return module_->Emulator().GetSnapshot(); }
    // The display line the module holds, after its three header bytes.
    std::string DisplayLine() const
    {
        const std::string text = AtModule().displayText;
        return text.size() > 3 ? text.substr(3) : std::string();
    }
    // The steps up to the test dialog standing (`isTest` holds for it).
    void OpenTest(const char* line, std::function<bool(wxDialog&)> isTest)
    {
        op_.steps.push_back(hardware_steps::SelectLine("ID_LISTBOX1", hardware_steps::LineStarting(line)));
        op_.steps.push_back(hardware_steps::ClickButton("ID_BUTTON7", std::move(isTest)));
    }
    // A step done once `condition` holds, with the dialog standing meanwhile.
    static DialogOperator::Step WaitFor(std::function<bool(wxDialog&)> condition)
    {
        return {std::move(condition)};
    }
    // Closes the test by "Done" or by the close box, then the hardware dialog.
    void CloseTest(bool byCloseBox)
    {
        if (byCloseBox)
            op_.steps.push_back(DialogOperator::Do([](wxDialog& d) { d.Close(); }, true));
        else
            op_.steps.push_back(DialogOperator::ClosingClick(hardware_steps::OkButton));
        op_.steps.push_back(DialogOperator::ClosingClick(hardware_steps::CancelButton));
    }
    void Run()
    {
        OpenHardwareMenu();
        EXPECT_TRUE(op_.steps.empty()) << op_.steps.size() << " steps left";
    }
    // After the test: outputs off at the module.
    void ExpectOutputsOff()
    {
        EXPECT_TRUE(PumpUntil([&] { return (AtModule().outputs & 0xFFFFu) == 0; })) << AtModule().outputs;
    }

    ModuleOnWire* module_ = nullptr;
    DialogOperator op_;
};

TEST_F(ModuleTestsFrameTest, HandwheelButtonsLightLedsWheelTurnsDialAndDisplayFollows)
{
    constexpr int Park = 8, Axis = 1, Enable = 5, Panic = 6;
    ModuleEmulator& module = Attach(EmulatedKind::Zemt3);
    const auto test = [](wxDialog& d) { return dynamic_cast<TestZemt3Dialog*>(&d); };
    const auto press = [&module](int bit, bool down) {
        return DialogOperator::Do([&module, bit, down](wxDialog&) { module.SetInput(bit, down); });
    };
    std::string firstLine;
    OpenTest("NetZemt3", test);
    // The first poll has written its line: the state 00, no button yet.
    op_.steps.push_back(WaitFor([&](wxDialog&) {
        firstLine = DisplayLine();
        return !firstLine.empty();
    }));
    op_.steps.push_back(press(Park, true));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        return test(d)->GetLamp(Park)->IsOn() && (AtModule().outputs & 0xFFFF) == 0x0400 &&
               DisplayLine().rfind("state = 09", 0) == 0;
    }));
    op_.steps.push_back(press(Park, false));
    op_.steps.push_back(press(Axis, true));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        return !test(d)->GetLamp(Park)->IsOn() && test(d)->GetLamp(Axis)->IsOn() &&
               (AtModule().outputs & 0xFFFF) == 0x0002 && DisplayLine().rfind("state = 02", 0) == 0;
    }));
    op_.steps.push_back(press(Axis, false));
    op_.steps.push_back(WaitFor([&](wxDialog& d) { return !test(d)->GetLamp(Axis)->IsOn(); }));
    op_.steps.push_back(press(Axis, true));
    op_.steps.push_back(DialogOperator::Do([&](wxDialog&) { module.TurnHandwheel(-5); }));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        return (AtModule().outputs & 0xFFFF) == 0x0004 && test(d)->GetDial()->GetValue() == -5 &&
               DisplayLine() == "state = 02      pos = -05       ";
    }));
    // Enable lights the red lamp; the panic input greys it out.
    op_.steps.push_back(press(Enable, true));
    op_.steps.push_back(WaitFor([&](wxDialog& d) { return test(d)->GetLamp(Enable)->IsOn(); }));
    op_.steps.push_back(press(Panic, true));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        const bool greyed = !test(d)->GetLamp(Enable)->IsThisEnabled();
        if (greyed) {
            EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
        }
        return greyed;
    }));
    CloseTest(false);
    Run();

    EXPECT_EQ(firstLine, "state = 00      pos = 000       ");
    ExpectOutputsOff();
    EXPECT_EQ(AtModule().displayText, std::string("\xFF\x01\x00", 3));
    EXPECT_EQ(AtModule().displaySelector, 0);
}

TEST_F(ModuleTestsFrameTest, HandsetLampsDialsAndLedGroupsAndTheCloseBoxSwitchesOff)
{
    constexpr int JogXMinus = 16, JogZPlus = 19;
    ModuleEmulator& module = Attach(EmulatedKind::Zemt4);
    const auto test = [](wxDialog& d) { return dynamic_cast<TestZemt4Dialog*>(&d); };
    OpenTest("NetZemt4", test);
    op_.steps.push_back(DialogOperator::Do([&](wxDialog&) {
        module.SetInput(JogXMinus, true);
        module.SetInput(JogZPlus, true);
        module.SetHandsetKnob(0, 994);
        module.SetHandsetKnob(1, -15);
        module.SetHandsetKnob(2, 7);
    }));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        TestZemt4Dialog* t = test(d);
        return t->GetLamp(JogXMinus)->IsOn() && t->GetLamp(JogZPlus)->IsOn() && !t->GetLamp(0)->IsOn() &&
               (AtModule().outputs & 0xFFFF) == (0x04 | 0x02) && t->GetDial(0)->GetValue() == 99 &&
               t->GetDial(1)->GetValue() == 8 && t->GetDial(2)->GetValue() == -1;
    }));
    op_.steps.push_back(DialogOperator::Do([&](wxDialog&) { module.SetInput(JogXMinus, false); }));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        if (test(d)->GetLamp(JogXMinus)->IsOn() || (AtModule().outputs & 0xFFFF) != 0x02) return false;
        EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
        return true;
    }));
    CloseTest(true);
    Run();

    ExpectOutputsOff();
    EXPECT_EQ(AtModule().displayText, "") << "the handset test writes no display";
}

TEST_F(ModuleTestsFrameTest, IoExtensionBoxesSwitchOutputsAndLampsShowReadBackAndInputs)
{
    ModuleEmulator& module = Attach(EmulatedKind::Pexlo);
    const auto test = [](wxDialog& d) { return dynamic_cast<TestPexloDialog*>(&d); };
    const auto box = [test](int k) { return [test, k](wxDialog& d) -> wxWindow* { return test(d)->GetOutputBox(k); }; };
    const auto ticked = [test](int k, bool on) {
        return [test, k, on](wxDialog& d) { return test(d)->GetOutputBox(k)->GetValue() == on; };
    };
    OpenTest("NetPexlo1", test);
    op_.steps.push_back(DialogOperator::Click(box(1), ticked(1, true)));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        return (AtModule().outputs & 0xFFFF) == 0x01 && test(d)->GetReadBackLamp(1)->IsOn();
    }));
    op_.steps.push_back(DialogOperator::Click(box(8), ticked(8, true)));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        return (AtModule().outputs & 0xFFFF) == 0x81 && test(d)->GetReadBackLamp(8)->IsOn();
    }));
    op_.steps.push_back(DialogOperator::Click(box(1), ticked(1, false)));
    // Input 2 (bit 9) lights the lamp before label 2, input 7 (bit 14) that before label 7.
    op_.steps.push_back(DialogOperator::Do([&](wxDialog&) {
        module.SetInput(9, true);
        module.SetInput(14, true);
    }));
    op_.steps.push_back(WaitFor([&](wxDialog& d) {
        TestPexloDialog* t = test(d);
        if ((AtModule().outputs & 0xFFFF) != 0x80 || t->GetReadBackLamp(1)->IsOn() || !t->GetReadBackLamp(8)->IsOn())
            return false;
        if (!t->GetInputLamp(2)->IsOn() || !t->GetInputLamp(7)->IsOn()) return false;
        for (int k : {1, 3, 4, 5, 6, 8}) EXPECT_FALSE(t->GetInputLamp(k)->IsOn()) << "input " << k;
        EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"));
        return true;
    }));
    CloseTest(false);
    Run();

    ExpectOutputsOff();
}

} // namespace
