// Configuration -> "Hardware..." in the main window over a real (virtual) wire: two
// corva-emulator programs, an axis controller and a handwheel module, each in a network
// namespace of its own behind a veth pair; the window's driver opens only the test's ends.
// The operator names and connects both, and "Save" runs the e-stop test on the levels the
// test hands the running controller program; the two files written equal the golden ones
// of the same road on the in-memory wire. Identify makes the controller program blink (the
// NOPs it counts in its state file), a cancelled e-stop test leaves both files as they were,
// and "Update" flashes an image into the handwheel program through the window. The
// computer's ends of the pairs lie in a namespace of the test as well, where the window's
// driver opens them: a scan of another program through the machine's cards would take the
// modules over (the window's connection after "Save" then fails, and the machine stays the
// simulated one). Needs root (CI runs as root); skipped, with the reason, without it. The
// namespaces, the pairs and the processes are removed at the end.
#include "core/GeneralConfig.h"
#include "driver/src/CorvaDriver.h"
#include "hwsetupgui/EstopTestDialog.h"
#include "hwsetupgui/HardwareDialog.h"
#include "hwsetupgui/PodUpdate.h"
#include "hwsetup/FirmwareFile.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "motion/RealMachine.h"

#include "ChosenCardsPort.h"
#include "DialogOperator.h"
#include "EmulatorProcess.h"
#include "FrameFixture.h"
#include "HardwareDialogSteps.h"
#include "InstalledDriver.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
        computer_ = std::make_unique<NetworkNamespace>("hp");
        ASSERT_TRUE(computer_->Created()) << "cannot make the network namespace " << computer_->Name();
        ASSERT_TRUE(controllerPair_->MoveSecondToNamespace(FormatMac(ControllerMac)));
        ASSERT_TRUE(wheelPair_->MoveSecondToNamespace(FormatMac(WheelMac)));
        ASSERT_TRUE(controllerPair_->MoveFirstToNamespace(*computer_));
        ASSERT_TRUE(wheelPair_->MoveFirstToNamespace(*computer_));
        controller_ = std::make_unique<EmulatorProcess>(
            controllerPair_->Namespace(), controllerPair_->Second(), "lonvek2",
            std::vector<std::string>{"--control-file", Control(), "--resting-inputs", "2", "--state-file",
                                     State("controller")});
        wheel_ = std::make_unique<EmulatorProcess>(wheelPair_->Namespace(), wheelPair_->Second(), "zemt3",
                                                   std::vector<std::string>{"--state-file", State("wheel")});
        ASSERT_TRUE(controller_->Started() && wheel_->Started());
        InstallDriver({controllerPair_->First(), wheelPair_->First()});
        ASSERT_NE(installed_, nullptr);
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
        computer_.reset();
        HardwareFrameTest::TearDown();
    }
    // The window's driver on these cards of the computer's namespace, opened there.
    void InstallDriver(std::set<std::string> cards)
    {
        installed_.reset();
        ASSERT_TRUE(computer_->Run([&] {
            port_ = std::make_unique<ChosenCardsPort>(std::move(cards));
            installed_ = std::make_unique<InstalledDriver>(*port_);
        })) << "cannot enter " << computer_->Name();
    }
    std::string Control() const { return (files_.Path() / "control.txt").string(); }
    void Tell(const std::string& line) const { std::ofstream(Control(), std::ios::app) << line << '\n'; }
    std::string State(const std::string& module) const { return (files_.Path() / (module + ".state")).string(); }
    // The rest of the line of the module's state file that begins with the word.
    std::string StateLine(const std::string& module, const std::string& word) const
    {
        return EmulatorStateLine(State(module), word);
    }
    long long Nops() const { return std::atoll(StateLine("controller", "nops").c_str()); }

    TempDir files_;
    std::unique_ptr<NetworkNamespace> computer_;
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

TEST_F(HardwareDialogVethTest, IdentifyMakesTheProgramBlinkWhileItsBoxStands)
{
    Configure(nullptr);
    DialogOperator op;
    long long nopsAtOpen = -1;
    long long nopsAtClose = -1;
    std::deque<DialogOperator::Step>& steps = op.steps;
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("Lonvek2")));
    steps.push_back(ClickButton("ID_BUTTON3", [](wxDialog& d) { return d.GetTitle() == "Identify Module"; }));
    steps.push_back(DialogOperator::Do([&](wxDialog&) { nopsAtOpen = Nops(); }));
    // The program rewrites its state file every 100 ms: wait for five blinks in it.
    steps.push_back({[&](wxDialog&) { return Nops() >= nopsAtOpen + 5; }});
    steps.push_back(DialogOperator::Do([&](wxDialog&) { nopsAtClose = Nops(); }));
    steps.push_back(DialogOperator::ClosingClick(OkButton));
    steps.push_back(DialogOperator::ClosingClick(CancelButton));
    OpenHardwareMenu();

    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_GE(nopsAtClose - nopsAtOpen, 5);
    // The box is gone, and with it the blinking.
    const long long afterClose = Nops();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) wxMilliSleep(50);
    EXPECT_LE(Nops() - afterClose, 1);
}

TEST_F(HardwareDialogVethTest, CancelInTheEstopTestLeavesTheFilesAsTheyWere)
{
    // The machine was configured with another controller, running in a third namespace;
    // the operator puts the new one in its place, and cancels the safety test.
    const MacAddress oldControllerMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x23}};
    VethPair oldPair("ho");
    ASSERT_TRUE(oldPair.Available()) << oldPair.SkipReason();
    ASSERT_TRUE(oldPair.MoveSecondToNamespace(FormatMac(oldControllerMac)));
    ASSERT_TRUE(oldPair.MoveFirstToNamespace(*computer_));
    EmulatorProcess oldController(oldPair.Namespace(), oldPair.Second(), "tarvik");
    ASSERT_TRUE(oldController.Started());
    InstallDriver({controllerPair_->First(), wheelPair_->First(), oldPair.First()});
    ASSERT_NE(installed_, nullptr);
    bool found = false;
    for (int attempt = 0; attempt < 50 && !found; ++attempt)
        found = installed_->Driver().SearchModule(oldControllerMac) != 0;
    ASSERT_TRUE(found) << "the old controller does not answer";
    Configure(&oldControllerMac);
    const std::string parameters = root_.Read("ParameterTable.txt");
    const std::string mapping = root_.Read("MappingTable.txt");
    DialogOperator op;
    int estopPhases = 0;
    op.onOpen = [&](wxDialog& d) {
        if (dynamic_cast<EstopTestDialog*>(&d)) ++estopPhases;
    };
    // "Disconnect module": OK.
    op.boxAnswers = {wxID_OK};
    std::deque<DialogOperator::Step>& steps = op.steps;
    AddReplaceControllerAndCancelTheTest(steps);
    OpenHardwareMenu();

    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_EQ(estopPhases, 1);
    EXPECT_EQ(root_.Read("ParameterTable.txt"), parameters);
    EXPECT_EQ(root_.Read("MappingTable.txt"), mapping);
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 2);
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), oldControllerMac.ToText());
    if (frame) CloseFrame();
    installed_.reset();
}

TEST_F(HardwareDialogVethTest, UpdateFlashesTheImageIntoTheProgram)
{
    Configure(nullptr);
    // A patterned image behind its CRC, in the update folder of the resources.
    std::string bytes(FirmwareFileBytes, '\0');
    for (size_t i = FirmwareImageOffset; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 29 + (i >> 8));
    const uint32_t crc =
        UpdateCrc32(0, reinterpret_cast<const uint8_t*>(bytes.data()) + FirmwareImageOffset, FirmwareImageBytes);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(crc >> (8 * i));
    TempDir resources;
    resources.Write("update/NetZemt3 Talvesk V135.rom", bytes);
    std::unique_ptr<ScopedEnv> env;

    DialogOperator op;
    // The warning (Yes) and the success (OK).
    op.boxAnswers = {wxID_YES, wxID_OK};
    std::deque<DialogOperator::Step>& steps = op.steps;
    steps.push_back(DialogOperator::Do([&](wxDialog&) {
        env = std::make_unique<ScopedEnv>("CORVANTO_RESOURCES", resources.Path().string());
    }));
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("NetZemt3")));
    steps.push_back(ClickButton("ID_BUTTON8", [](wxDialog& d) { return dynamic_cast<PodUpdate*>(&d) != nullptr; }));
    steps.push_back(ClickButton("ID_BUTTON2", [&](wxDialog&) { return op.boxes.size() >= 1; }));
    steps.push_back({[&](wxDialog&) { return op.boxes.size() >= 2; }});
    steps.push_back({[&](wxDialog& d) { return dynamic_cast<HardwareDialog*>(&d) != nullptr; }});
    steps.push_back(DialogOperator::Do([&](wxDialog&) { env.reset(); }));
    steps.push_back(DialogOperator::ClosingClick(CancelButton));
    OpenHardwareMenu();

    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    ASSERT_EQ(op.boxes.size(), 2U);
    EXPECT_EQ(op.boxes[1].caption, "Update successful");
    char expected[32];
    std::snprintf(expected, sizeof expected, "1 0x%08X", crc);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (StateLine("wheel", "firmware") != expected && std::chrono::steady_clock::now() < deadline)
        wxMilliSleep(50);
    EXPECT_EQ(StateLine("wheel", "firmware"), expected);
}

} // namespace
