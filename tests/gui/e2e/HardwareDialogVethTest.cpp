// Configuration -> "Hardware..." in the main window over a real (virtual) wire: two
// corva-emulator programs, an axis controller and a handwheel module, each in a network
// namespace of its own behind a veth pair; the window's driver opens only the test's ends.
// The operator names and connects both, and "Save" runs the e-stop test on the levels the
// test hands the running controller program; the two files written equal the golden ones
// of the same road on the in-memory wire. Needs root (CI runs as root); skipped, with the
// reason, without it. The namespaces, the pairs and the processes are removed at the end.
#include "core/GeneralConfig.h"
#include "driver/src/CorvaDriver.h"
#include "hwsetup/EstopTestDialog.h"
#include "hwsetup/HardwareDialog.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "motion/RealMachine.h"

#include "ChosenCardsPort.h"
#include "DialogOperator.h"
#include "EmulatorProcess.h"
#include "FrameFixture.h"
#include "HardwareDialogSteps.h"
#include "InstalledDriver.h"
#include "TempDir.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hardware_steps;

const MacAddress ControllerMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x21}};
const MacAddress WheelMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x22}};
constexpr int EstopBit = 1;

class HardwareDialogVethTest : public HardwareFrameTest {
protected:
    void SetUp() override
    {
        HardwareFrameTest::SetUp();
        controllerPair_ = std::make_unique<VethPair>("hc");
        wheelPair_ = std::make_unique<VethPair>("hw");
        if (!controllerPair_->Available() || !wheelPair_->Available())
            GTEST_SKIP() << "no veth pair: " << controllerPair_->SkipReason();
        ASSERT_TRUE(controllerPair_->MoveSecondToNamespace(FormatMac(ControllerMac)));
        ASSERT_TRUE(wheelPair_->MoveSecondToNamespace(FormatMac(WheelMac)));
        controller_ = std::make_unique<EmulatorProcess>(
            controllerPair_->Namespace(), controllerPair_->Second(), "lonvek2",
            std::vector<std::string>{"--control-file", Control(), "--resting-inputs", "2"});
        wheel_ = std::make_unique<EmulatorProcess>(wheelPair_->Namespace(), wheelPair_->Second(), "zemt3");
        ASSERT_TRUE(controller_->Started() && wheel_->Started());
        port_ = std::make_unique<ChosenCardsPort>(std::set<std::string>{controllerPair_->First(), wheelPair_->First()});
        installed_ = std::make_unique<InstalledDriver>(*port_);
        CorvaDriver& driver = installed_->Driver();
        // The programs need a moment to start.
        for (const MacAddress& mac : {ControllerMac, WheelMac}) {
            bool found = false;
            for (int attempt = 0; attempt < 50 && !found; ++attempt) found = driver.SearchModule(mac) != 0;
            ASSERT_TRUE(found) << FormatMac(mac) << " does not answer";
        }
    }
    void TearDown() override
    {
        if (frame) CloseFrame();
        installed_.reset();
        controller_.reset();
        wheel_.reset();
        controllerPair_.reset();
        wheelPair_.reset();
        HardwareFrameTest::TearDown();
    }
    std::string Control() const { return (files_.Path() / "control.txt").string(); }
    void Tell(const std::string& line) const { std::ofstream(Control(), std::ios::app) << line << '\n'; }

    TempDir files_;
    std::unique_ptr<VethPair> controllerPair_;
    std::unique_ptr<VethPair> wheelPair_;
    std::unique_ptr<EmulatorProcess> controller_;
    std::unique_ptr<EmulatorProcess> wheel_;
    std::unique_ptr<ChosenCardsPort> port_;
    std::unique_ptr<InstalledDriver> installed_;
};

TEST_F(HardwareDialogVethTest, NameConnectAndSaveAfterTheEstopTest)
{
    Configure(nullptr);
    DialogOperator op;
    std::vector<std::string> detectedAtOpen;
    int estopPhases = 0;
    op.onOpen = [&](wxDialog& d) {
        if (dynamic_cast<HardwareDialog*>(&d) && detectedAtOpen.empty()) detectedAtOpen = Lines(d, "ID_LISTBOX1");
        if (dynamic_cast<EstopTestDialog*>(&d)) ++estopPhases;
    };
    std::deque<DialogOperator::Step>& steps = op.steps;
    AddNameAndConnectBoth(steps);
    steps.push_back(DialogOperator::ClosingClick(SaveButton));
    // The safety test on the running program's e-stop input: pressed, then released.
    steps.push_back(DialogOperator::Do([&](wxDialog&) { Tell("input " + std::to_string(EstopBit) + " 0"); }, true));
    steps.push_back(DialogOperator::Do([&](wxDialog&) { Tell("input " + std::to_string(EstopBit) + " 1"); }, true));
    OpenHardwareMenu();

    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_EQ(detectedAtOpen, (std::vector<std::string>{"Lonvek2 Talvesk-Electronics #38000021",
                                                        "NetZemt3 Talvesk-Electronics #38000022"}));
    EXPECT_EQ(estopPhases, 2);
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 2);
    EXPECT_EQ(Normalised("MappingTable.txt"), Golden("MappingTable.txt"));
    EXPECT_EQ(Normalised("ParameterTable.txt"), Golden("ParameterTable.txt"));
    EXPECT_EQ(ActiveBackEnd.load(), static_cast<BackEnd*>(frame->GetRealMachine()));
}

} // namespace
