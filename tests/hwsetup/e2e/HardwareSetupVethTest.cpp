// The hardware set-up's road over a real (virtual) wire: corva-emulator runs an axis
// controller in a network namespace of its own on one end of a veth pair, the test's
// driver stands on the other end (that card only). The dialog's scan lists the module,
// the module opens as the primary module, the e-stop test's phases pass on the input
// levels the test hands the running program, and a firmware image flashes into it (the
// program's state file shows the accepted image's CRC-32), or is refused by a module that
// refuses every image. Needs root (CI runs as root); skipped, with the reason, without it.
// The namespace, the veth pair and the process are removed at the end.

#include "core/GeneralConfig.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/MacAddress.h"
#include "hwsetup/EstopPhases.h"
#include "hwsetup/FirmwareFile.h"
#include "hwsetup/HardwareSelection.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"

#include "ChosenCardsPort.h"
#include "SilentSelectionHost.h"
#include "EmulatorProcess.h"
#include "InstalledDriver.h"
#include "TempDir.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const MacAddress ModuleMac{{0x02, 0xC2, 0x4D, 0x0A, 0x00, 0x61}};
constexpr int EstopBit = 1;
constexpr int TickLimit = 400; // 20 s of ticks at the most

// The test's end of the wire: a veth pair, the emulator program behind it, and a driver on
// the test's end installed as TheDriver.
class HardwareSetupVethTest : public testing::Test {
protected:
    void Start(const std::vector<std::string>& options = {})
    {
        pair_ = std::make_unique<VethPair>("hw");
        if (!pair_->Available()) GTEST_SKIP() << "no veth pair: " << pair_->SkipReason();
        ASSERT_TRUE(pair_->MoveSecondToNamespace(FormatMac(ModuleMac)));
        std::vector<std::string> all = {"--state-file", State(), "--control-file", Control(),
                                        "--resting-inputs", "2"};
        all.insert(all.end(), options.begin(), options.end());
        emulator_ = std::make_unique<EmulatorProcess>(pair_->Namespace(), pair_->Second(), "lonvek2", all);
        ASSERT_TRUE(emulator_->Started());
        port_ = std::make_unique<ChosenCardsPort>(std::set<std::string>{pair_->First()});
        installed_ = std::make_unique<InstalledDriver>(*port_);
        driver_ = &installed_->Driver();
        // The program needs a moment to start: scans until it answers.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (driver_->SearchModule(ModuleMac) == 0 && std::chrono::steady_clock::now() < deadline) {}
    }
    void TearDown() override
    {
        installed_.reset();
        emulator_.reset();
        pair_.reset();
        TheGeneralConfig = GeneralConfig();
    }
    std::string State() const { return (dir_.Path() / "state.txt").string(); }
    std::string Control() const { return (dir_.Path() / "control.txt").string(); }
    void Tell(const std::string& line) const { std::ofstream(Control(), std::ios::app) << line << '\n'; }
    // The value of the state file's line that begins with the word; empty without one.
    std::string StateLine(const std::string& word) const { return EmulatorStateLine(State(), word); }
    // The record of the module as the dialog hands it to the update.
    ModuleInfoRecord ModuleRecord()
    {
        ModuleInfoRecord record;
        const ModuleId id = driver_->SearchModule(ModuleMac);
        EXPECT_NE(id, 0U);
        EXPECT_TRUE(driver_->GetModuleInfo(id, &record, sizeof record));
        return record;
    }
    int TicksToPass(EstopPhases& phases)
    {
        for (int tick = 1; tick <= TickLimit; ++tick) {
            if (phases.Tick(*driver_, TheIoMapping)) return tick;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    TempDir dir_;
    std::unique_ptr<VethPair> pair_;
    std::unique_ptr<EmulatorProcess> emulator_;
    std::unique_ptr<ChosenCardsPort> port_;
    std::unique_ptr<InstalledDriver> installed_;
    CorvaDriver* driver_ = nullptr;
};

TEST_F(HardwareSetupVethTest, ScanOpenAndTheEstopTestOnTheProgramsInputs)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    if (IsSkipped()) return;
    // The dialog's scan.
    std::vector<ModuleInfoRecord> records;
    for (ModuleId id = driver_->ScanFirstModule(); id != 0; id = driver_->ScanNextModule(id)) {
        ModuleInfoRecord record;
        if (driver_->GetModuleInfo(id, &record, sizeof record)) records.push_back(record);
    }
    IoMapping names;
    SilentSelectionHost host;
    HardwareSelection lists(names, host);
    ASSERT_EQ(lists.ApplyScan(records), 1);
    ASSERT_EQ(lists.DetectedLines(), std::vector<std::string>{"Lonvek2 Talvesk-Electronics #4D0A0061"});
    lists.SelectDetected(0);
    lists.Connect();
    EXPECT_TRUE(lists.IsValid());

    // Opened as the primary module, as "Save" opens it.
    auto module = std::make_unique<IoModule>();
    module->SetMac(ModuleMac);
    TheIoMapping.AddModule(std::move(module));
    ASSERT_EQ(TheIoMapping.CheckModulesOpen(), EstopPhases::LonvekTwoKind);

    // Released at rest: the press phase waits; pressed, it passes after four reads.
    EstopPhases phases;
    phases.Begin(true);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(phases.Tick(*driver_, TheIoMapping));
    Tell("input " + std::to_string(EstopBit) + " 0");
    EXPECT_GE(TicksToPass(phases), 4);
    Tell("input " + std::to_string(EstopBit) + " 1");
    phases.Begin(false);
    EXPECT_GE(TicksToPass(phases), 1);
}

// A firmware file of the size the modules take: a patterned image behind its CRC.
std::string FirmwareFile(const TempDir& dir, uint32_t& crc)
{
    std::string bytes(FirmwareFileBytes, '\0');
    for (size_t i = FirmwareImageOffset; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 17 + (i >> 7));
    crc = UpdateCrc32(0, reinterpret_cast<const uint8_t*>(bytes.data()) + FirmwareImageOffset, FirmwareImageBytes);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(crc >> (8 * i));
    return dir.Write("Lonvek2 Talvesk V142.rom", bytes).string();
}

TEST_F(HardwareSetupVethTest, FirmwareFlashesIntoTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    if (IsSkipped()) return;
    const ModuleInfoRecord record = ModuleRecord();
    ASSERT_NE(record.moduleId, 0U);
    uint32_t crc = 0;
    const std::string path = FirmwareFile(dir_, crc);
    std::vector<int> blocks;
    std::string error;
    ASSERT_TRUE(UpdateFirmware(*driver_, record, path, NewFirmwareSeed(), [&](int a) { blocks.push_back(a); }, error))
        << error;
    EXPECT_EQ(blocks.size(), 147U);
    char expected[32];
    std::snprintf(expected, sizeof expected, "1 0x%08X", crc);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (StateLine("firmware") != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(StateLine("firmware"), expected);
}

TEST_F(HardwareSetupVethTest, ARefusingProgramIsReported)
{
    ASSERT_NO_FATAL_FAILURE(Start({"--reject-firmware"}));
    if (IsSkipped()) return;
    const ModuleInfoRecord record = ModuleRecord();
    ASSERT_NE(record.moduleId, 0U);
    uint32_t crc = 0;
    std::string error;
    EXPECT_FALSE(UpdateFirmware(*driver_, record, FirmwareFile(dir_, crc), NewFirmwareSeed(), {}, error));
    EXPECT_EQ(error, "Hardware module has rejected firmware file");
}

} // namespace
