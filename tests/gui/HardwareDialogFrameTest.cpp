// Configuration -> "Hardware..." in the main window against emulated modules on an
// in-memory wire: the scan finds an axis controller and a handwheel module, Identify makes
// the module blink (a NOP every 100 ms while its box stands), the operator names and
// connects both, and "Save" runs the e-stop test on the emulated e-stop input before the
// two files are written; a cancelled test leaves them as they were. "Update" flashes a
// firmware image into a module, or reports the module's refusal.
#include "app/FrameIds.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/MacAddress.h"
#include "driver/src/MemoryWire.h"
#include "hwsetupgui/EstopTestDialog.h"
#include "hwsetupgui/HardwareDialog.h"
#include "hwsetupgui/PodUpdate.h"
#include "hwsetup/FirmwareFile.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "motion/RealMachine.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "HardwareDialogSteps.h"
#include "ModuleOnWire.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WireDriver.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <atomic>
#include <deque>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace hardware_steps;

const MacAddress ControllerMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x21}};
const MacAddress WheelMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x22}};
const MacAddress OldControllerMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x23}};
constexpr int EstopBit = 1;

class HardwareDialogFrameTest : public HardwareWireFrameTest {
protected:
    ModuleOnWire& AddModule(EmulatedKind kind, const MacAddress& mac, bool rejectFirmware = false)
    {
        EmulatorConfig config;
        config.kind = kind;
        config.mac = mac;
        config.rejectFirmware = rejectFirmware;
        // The e-stop circuit is closed (released) until the test presses the button.
        config.restingInputs = 1U << EstopBit;
        ModuleOnWire& module = AddModuleOnWire(config);
        module.Emulator().SetInput(EstopBit, true);
        return module;
    }
};

TEST_F(HardwareDialogFrameTest, IdentifyNameConnectAndSaveAfterTheEstopTest)
{
    ModuleOnWire& controller = AddModule(EmulatedKind::Lonvek2, ControllerMac);
    AddModule(EmulatedKind::Zemt3, WheelMac);
    Configure(nullptr);

    // NOPs the controller takes while the identification box stands (counted for as long
    // as the module runs).
    auto boxUpShared = std::make_shared<std::atomic<bool>>(false);
    auto nopsShared = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool>& boxUp = *boxUpShared;
    std::atomic<int>& nopsWhileUp = *nopsShared;
    controller.Emulator().SetRecordObserver([boxUpShared, nopsShared](const DecodedCommand& record) {
        if (record.code == LinkCmd::Nop && boxUpShared->load()) ++*nopsShared;
    });

    DialogOperator op;
    std::vector<std::string> detectedAtOpen;
    std::vector<std::string> inUseAtSave;
    bool wheelMayGoUp = true;
    bool controllerMayGoDown = true;
    int estopPhases = 0;
    op.onOpen = [&](wxDialog& d) {
        if (dynamic_cast<HardwareDialog*>(&d) && detectedAtOpen.empty()) detectedAtOpen = Lines(d, "ID_LISTBOX1");
        if (d.GetTitle() == "Identify Module") boxUp = true;
        if (dynamic_cast<EstopTestDialog*>(&d)) ++estopPhases;
    };
    // The handwheel module into the empty list is refused.
    op.boxAnswers = {wxID_OK};
    std::deque<DialogOperator::Step>& steps = op.steps;
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("NetZemt3")));
    steps.push_back(ClickButton("ID_BUTTON2", [&](wxDialog&) { return op.boxes.size() == 1; }));
    // Identify the controller: its box stands until the module has blinked a while.
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("Lonvek2")));
    steps.push_back(ClickButton("ID_BUTTON3", [](wxDialog& d) { return d.GetTitle() == "Identify Module"; }));
    steps.push_back({[&](wxDialog&) { return nopsWhileUp.load() >= 5; }});
    steps.push_back(DialogOperator::Do([&](wxDialog&) { boxUp = false; }));
    steps.push_back(DialogOperator::ClosingClick(OkButton));
    AddNameAndConnectBoth(steps);
    // The handwheel module cannot move above the only axis controller.
    steps.push_back(SelectLine("ID_LISTBOX2", LineStarting("NetZemt3")));
    steps.push_back(DialogOperator::Do([&](wxDialog& d) { wheelMayGoUp = Named(d, "ID_BUTTON4")->IsEnabled(); }));
    steps.push_back(SelectLine("ID_LISTBOX2", LineStarting("Lonvek2")));
    steps.push_back(DialogOperator::Do([&](wxDialog& d) {
        controllerMayGoDown = Named(d, "ID_BUTTON5")->IsEnabled();
        inUseAtSave = Lines(d, "ID_LISTBOX2");
    }));
    steps.push_back(DialogOperator::ClosingClick(SaveButton));
    // The safety test: pressed until the phase ends, then released.
    steps.push_back(DialogOperator::Do([&](wxDialog&) { controller.Emulator().SetInput(EstopBit, false); }, true));
    steps.push_back(DialogOperator::Do([&](wxDialog&) { controller.Emulator().SetInput(EstopBit, true); }, true));
    OpenHardwareMenu();

    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_EQ(detectedAtOpen, (std::vector<std::string>{"Lonvek2 Talvesk-Electronics #38000021",
                                                        "NetZemt3 Talvesk-Electronics #38000022"}));
    ASSERT_EQ(op.boxes.size(), 1U);
    EXPECT_EQ(op.boxes[0].caption, "Connect module");
    EXPECT_GE(nopsWhileUp.load(), 5);
    EXPECT_EQ(inUseAtSave, (std::vector<std::string>{"Lonvek2 Mill", "NetZemt3 Wheel"}));
    EXPECT_FALSE(wheelMayGoUp);
    EXPECT_FALSE(controllerMayGoDown);
    EXPECT_EQ(estopPhases, 2);
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 2);
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), ControllerMac.ToText());
    ASSERT_NE(TheIoMapping.GetPrimaryModule(), nullptr);
    EXPECT_EQ(TheIoMapping.GetPrimaryModule()->GetMac().ToText(), ControllerMac.ToText());
    EXPECT_EQ(Normalised("MappingTable.txt"), Golden("MappingTable.txt"));
    EXPECT_EQ(Normalised("ParameterTable.txt"), Golden("ParameterTable.txt"));
    EXPECT_EQ(ActiveBackEnd.load(), static_cast<BackEnd*>(frame->GetRealMachine()));
}

TEST_F(HardwareDialogFrameTest, CancelInTheEstopTestLeavesTheFilesAsTheyWere)
{
    AddModule(EmulatedKind::Tarvik, OldControllerMac);
    AddModule(EmulatedKind::Lonvek2, ControllerMac);
    Configure(&OldControllerMac);
    const std::string parameters = root_.Read("ParameterTable.txt");
    const std::string mapping = root_.Read("MappingTable.txt");

    DialogOperator op;
    int estopPhases = 0;
    std::vector<std::string> inUseAtOpen;
    op.onOpen = [&](wxDialog& d) {
        if (dynamic_cast<HardwareDialog*>(&d) && inUseAtOpen.empty()) inUseAtOpen = Lines(d, "ID_LISTBOX2");
        if (dynamic_cast<EstopTestDialog*>(&d)) ++estopPhases;
    };
    // "Disconnect module": OK.
    op.boxAnswers = {wxID_OK};
    std::deque<DialogOperator::Step>& steps = op.steps;
    AddReplaceControllerAndCancelTheTest(steps);
    OpenHardwareMenu();

    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_EQ(inUseAtOpen, std::vector<std::string>{"Tarvik Talvesk-Electronics #38000023"});
    EXPECT_EQ(estopPhases, 1);
    EXPECT_EQ(root_.Read("ParameterTable.txt"), parameters);
    EXPECT_EQ(root_.Read("MappingTable.txt"), mapping);
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 2);
    EXPECT_EQ(TheGeneralConfig.ControllerAdr.Get(), OldControllerMac.ToText());
    // The configured module is connected again.
    ASSERT_NE(TheIoMapping.GetPrimaryModule(), nullptr);
    EXPECT_EQ(TheIoMapping.GetPrimaryModule()->GetMac().ToText(), OldControllerMac.ToText());
}

// A firmware file of the size the modules take: a patterned image behind its CRC.
std::vector<uint8_t> FirmwareBytes()
{
    std::vector<uint8_t> bytes(FirmwareFileBytes);
    for (size_t i = FirmwareImageOffset; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    const uint32_t crc = UpdateCrc32(0, bytes.data() + FirmwareImageOffset, FirmwareImageBytes);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(crc >> (8 * i));
    return bytes;
}

TEST_F(HardwareDialogFrameTest, UpdateFlashesTheImageOrReportsTheRefusal)
{
    ModuleOnWire& wheel = AddModule(EmulatedKind::Zemt3, WheelMac);
    AddModule(EmulatedKind::Pexlo, OldControllerMac, true);
    Configure(nullptr);
    // The update folder of the resources, for as long as the update dialogs stand.
    TempDir resources;
    const std::vector<uint8_t> bytes = FirmwareBytes();
    for (const char* name : {"update/NetZemt3 Talvesk V135.rom", "update/NetPexlo1 Talvesk V135.rom"})
        resources.Write(name, std::string(bytes.begin(), bytes.end()));
    std::unique_ptr<ScopedEnv> env;
    const int scansBefore = LogCount("HardwareDialog: scan found");

    DialogOperator op;
    std::vector<std::string> proposed;
    op.onOpen = [&](wxDialog& d) {
        if (dynamic_cast<PodUpdate*>(&d)) {
            // The dialog has proposed its file when it is shown.
            d.CallAfter([&proposed, &d] {
                if (auto* path = wxDynamicCast(d.FindWindow("ID_TEXTCTRL1"), wxTextCtrl))
                    proposed.push_back(std::filesystem::path(path->GetValue().utf8_string()).filename().string());
            });
        }
    };
    // The warning (Yes) and the success (OK); the warning (Yes) and the failure (OK).
    op.boxAnswers = {wxID_YES, wxID_OK, wxID_YES, wxID_OK};
    const auto isUpdate = [](wxDialog& d) { return dynamic_cast<PodUpdate*>(&d) != nullptr; };
    std::deque<DialogOperator::Step>& steps = op.steps;
    steps.push_back(DialogOperator::Do([&](wxDialog&) {
        env = std::make_unique<ScopedEnv>("CORVANTO_RESOURCES", resources.Path().string());
    }));
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("NetZemt3")));
    steps.push_back(ClickButton("ID_BUTTON8", isUpdate));
    // Clicked once the warning came; then the transfer and its verdict.
    steps.push_back(ClickButton("ID_BUTTON2", [&](wxDialog&) { return op.boxes.size() >= 1; }));
    steps.push_back({[&](wxDialog&) { return op.boxes.size() >= 2; }});
    // The update dialog ended by itself, the hardware dialog scanned again.
    steps.push_back({[&](wxDialog& d) { return dynamic_cast<HardwareDialog*>(&d) != nullptr; }});
    steps.push_back(SelectLine("ID_LISTBOX1", LineStarting("NetPexlo1")));
    steps.push_back(ClickButton("ID_BUTTON8", isUpdate));
    steps.push_back(ClickButton("ID_BUTTON2", [&](wxDialog&) { return op.boxes.size() >= 3; }));
    steps.push_back({[&](wxDialog&) { return op.boxes.size() >= 4; }});
    steps.push_back(DialogOperator::Do([&](wxDialog&) { env.reset(); }));
    steps.push_back(DialogOperator::ClosingClick(CancelButton));
    steps.push_back(DialogOperator::ClosingClick(CancelButton));
    OpenHardwareMenu();

    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    EXPECT_EQ(proposed, (std::vector<std::string>{"NetZemt3 Talvesk V135.rom", "NetPexlo1 Talvesk V135.rom"}));
    ASSERT_EQ(op.boxes.size(), 4U);
    EXPECT_EQ(op.boxes[0].caption, "Update - Warning");
    EXPECT_EQ(op.boxes[1].caption, "Update successful");
    EXPECT_EQ(op.boxes[3].caption, "Update failed");
    EXPECT_EQ(op.boxes[3].message, "Hardware module has rejected firmware file");
    EXPECT_EQ(wheel.Emulator().FirmwareImage(), std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
    // The scan at the opening and the one after the update.
    EXPECT_EQ(LogCount("HardwareDialog: scan found") - scansBefore, 2);
}

TEST_F(HardwareDialogFrameTest, HardwareMenuChecksTheRightInItsHandler)
{
    AddModule(EmulatedKind::Lonvek2, ControllerMac);
    Configure(nullptr);
    // A user without any right reaches the handler (whatever path the command took).
    UserManagement users;
    users.RemoveRightsOfUser(kUserDefault);
    users.SetCurrentUser(kUserDefault);
    TheUserManagement = &users;
    DialogOperator op;
    messages.clear();
    OpenHardwareMenu();
    TheUserManagement = nullptr;
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].caption, "User management");
    EXPECT_EQ(LogCount("HardwareDialog: scan found"), 0);
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 0);
}

} // namespace
