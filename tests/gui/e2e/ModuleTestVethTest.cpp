// "Test" in Configuration -> "Hardware..." over a real (virtual) wire: a corva-emulator
// program as a handwheel module in a network namespace of its own behind a veth pair. The
// test presses a button and turns the wheel through the program's control file; the test
// dialog's lamp and dial follow, and the output word and display line the program keeps
// in its state file follow each step; closing the test leaves outputs 0 and the display
// cleared. Needs root (CI runs as root); skipped, with the reason, without it. The
// namespace, the pair and the process are removed at the end.
#include "driver/src/CorvaDriver.h"
#include "hwsetupgui/TestZemt3Dialog.h"
#include "widgets/DialGauge.h"
#include "widgets/wxLed.h"

#include "ChosenCardsPort.h"
#include "DialogOperator.h"
#include "EmulatorProcess.h"
#include "FrameFixture.h"
#include "HardwareDialogSteps.h"
#include "InstalledDriver.h"
#include "TempDir.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const MacAddress VethTestedWheelMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x41}};

// What the emulator program's state file says of the outputs and the display.
struct WheelState {
    unsigned outputs = 0xFFFFFFFFu;
    int displaySelector = -1;
    std::string display; // the display command's bytes
};

class ModuleTestVethTest : public HardwareFrameTest {
protected:
    void SetUp() override
    {
        HardwareFrameTest::SetUp();
        pair_ = std::make_unique<VethPair>("mt");
        if (!pair_->Available()) GTEST_SKIP() << "no veth pair: " << pair_->SkipReason();
        ASSERT_TRUE(pair_->MoveSecondToNamespace(FormatMac(VethTestedWheelMac)));
        wheel_ = std::make_unique<EmulatorProcess>(
            pair_->Namespace(), pair_->Second(), "zemt3",
            std::vector<std::string>{"--mac", FormatMac(VethTestedWheelMac), "--control-file", File("control.txt"),
                                     "--state-file", File("state.txt")});
        ASSERT_TRUE(wheel_->Started());
        port_ = std::make_unique<ChosenCardsPort>(std::set<std::string>{pair_->First()});
        installed_ = std::make_unique<InstalledDriver>(*port_);
        bool found = false;
        for (int attempt = 0; attempt < 50 && !found; ++attempt)
            found = installed_->Driver().SearchModule(VethTestedWheelMac) != 0;
        ASSERT_TRUE(found) << "the emulator program does not answer";
    }
    void TearDown() override
    {
        if (frame) CloseFrame();
        installed_.reset();
        wheel_.reset();
        pair_.reset();
        HardwareFrameTest::TearDown();
    }
    std::string File(const char* name) const { return (files_.Path() / name).string(); }
    void Tell(const std::string& line) const { std::ofstream(File("control.txt"), std::ios::app) << line << '\n'; }
    WheelState State() const
    {
        WheelState state;
        std::ifstream in(File("state.txt"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "outputs") {
                std::string hex;
                words >> hex;
                state.outputs = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
            } else if (key == "display") {
                words >> state.displaySelector;
                for (std::string byte; words >> byte;) state.display += static_cast<char>(std::stoi(byte, nullptr, 16));
            }
        }
        return state;
    }
    // The line the display shows, after its three header bytes.
    std::string Line() const
    {
        const std::string display = State().display;
        return display.size() > 3 ? display.substr(3) : std::string();
    }

    TempDir files_;
    std::unique_ptr<VethPair> pair_;
    std::unique_ptr<EmulatorProcess> wheel_;
    std::unique_ptr<ChosenCardsPort> port_;
    std::unique_ptr<InstalledDriver> installed_;
};

TEST_F(ModuleTestVethTest, HandwheelButtonAndWheelReachTheDialogAndTheModuleFollows)
{
    constexpr int Park = 8;
    Configure(nullptr);
    const auto test = [](wxDialog& d) { return dynamic_cast<TestZemt3Dialog*>(&d); };
    DialogOperator op;
    auto& s = op.steps;
    s.push_back(hardware_steps::SelectLine("ID_LISTBOX1", hardware_steps::LineStarting("NetZemt3")));
    s.push_back(hardware_steps::ClickButton("ID_BUTTON7", test));
    s.push_back({[&](wxDialog&) { return Line().rfind("state = 00", 0) == 0; }});
    s.push_back(DialogOperator::Do([&](wxDialog&) { Tell("input " + std::to_string(Park) + " 1"); }));
    s.push_back({[&](wxDialog& d) {
        return test(d)->GetLamp(Park)->IsOn() && (State().outputs & 0xFFFF) == 0x0400 &&
               Line().rfind("state = 09", 0) == 0;
    }});
    s.push_back(DialogOperator::Do([&](wxDialog&) { Tell("wheel -5"); }));
    s.push_back({[&](wxDialog& d) {
        return test(d)->GetDial()->GetValue() == -5 && Line() == "state = 09      pos = -05       ";
    }});
    s.push_back(DialogOperator::ClosingClick(hardware_steps::OkButton));
    s.push_back(DialogOperator::ClosingClick(hardware_steps::CancelButton));
    OpenHardwareMenu();
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";

    EXPECT_TRUE(PumpUntil([&] {
        const WheelState state = State();
        return (state.outputs & 0xFFFF) == 0 && state.displaySelector == 0 && state.display == std::string("\xFF\x01\x00", 3);
    })) << "outputs 0x" << std::hex << State().outputs << ", display line \"" << Line() << "\"";
}

} // namespace
