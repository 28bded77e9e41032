// The module registry: identification by the module type table, and the module list
// opened, numbered and switched off against emulated modules on in-memory wires.

#include "io/IoMapping.h"

#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "io/Lonvek2Module.h"
#include "io/ModuleIdentity.h"
#include "io/TarvikModule.h"

#include "EmulatedModules.h"
#include "ParameterFileTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Builds the record a module would report about itself. The address is fixed, so texts derived
// from it can be written out in the tests: its last four bytes 4D 0A 00 31 give the id text
// "#4D0A0031".
ModuleInfoRecord Record(const char* name, const char* hardware, const char* software)
{
    ModuleInfoRecord info;
    // A name as long as the field fills it completely and gets no terminator, so the name has to
    // be read with its field size as the limit. The two version texts below keep their last byte
    // untouched instead.
    std::memcpy(info.name, name, std::min(std::strlen(name), sizeof info.name));
    std::strncpy(info.hardware, hardware, sizeof info.hardware - 1);
    std::strncpy(info.software, software, sizeof info.software - 1);
    const uint8_t mac[6] = {0x02, 0x00, 0x4D, 0x0A, 0x00, 0x31};
    std::memcpy(info.mac, mac, sizeof mac);
    return info;
}

// One row of the identification test: the inputs first, then the expected kind and the minimum
// version that IdentifyModule hands back beside it.
struct IdentityCase {
    const char* what;
    const char* name;
    const char* hardware;
    const char* software;
    int machineType;
    int kind;
    const char* minVersion;
};

TEST(ModuleIdentity, KindsAndMinimumVersionsFollowTheTypeTable)
{
    // The part after the dot is expected to compare like a decimal fraction, not as a whole
    // number: 1.9 counts as 1.90 and passes 1.40, while 1.100 counts as 1.10 and fails. Names must
    // match exactly, so the last row's second space is enough to make the module unrecognised.
    const IdentityCase cases[] = {
        {"Tarvik at its minimum", "Tarvik Marwendt", "Hw V1.00", "Sw V1.35", 0, KindTarvik, "1.35"},
        {"Tarvik below it", "Tarvik Marwendt", "Hw V1.00", "Sw V1.34", 0, KindFirmwareTooOld, "1.35"},
        {"Tarvik on a laser", "Tarvik Talvesk-Electronics", "Hw V1.00", "Sw V1.34", 1, KindTarvik, "1.34"},
        {"Lonvek2 Marwendt on a knife cutter", "Lonvek2 Marwendt", "Hw V1.00", "Sw V1.34", 3, KindLonvek2, "1.34"},
        {"Lonvek2 Marwendt elsewhere", "Lonvek2 Marwendt", "Hw V1.00", "Sw V1.34", 0, KindFirmwareTooOld, "1.35"},
        {"1.9 is newer than 1.40", "NetZemt3 Marwendt", "Hw V1.10", "Sw V1.9", 0, KindZemt3, "1.34"},
        {"1.100 is older than 1.40", "NetZemt3 Marwendt", "Hw V1.10", "Sw V1.100", 0, KindFirmwareTooOld, "1.40"},
        {"new hardware needs 1.40, Selmarin too", "Selmarin Talvesk-Electronics", "Hw V1.10", "Sw V1.39", 0,
         KindFirmwareTooOld, "1.40"},
        {"Hamdrel", "Hamdrel Talvesk-Electronics", "Hw V1.00", "Sw V1.35", 0, KindHamdrel, "1.35"},
        {"Pexlo", "NetPexlo1 Talvesk-Electronics", "Hw V1.00", "Sw V1.34", 0, KindPexlo, "1.34"},
        {"handset", "NetZemt4 Marwendt", "Hw V1.00", "Sw V1.34", 0, KindZemt4, "1.34"},
        {"a name not in the table", "Tarvik  Marwendt", "Hw V1.00", "Sw V1.50", 0, KindUnrecognised, "1.35"},
    };
    for (const IdentityCase& c : cases) {
        // The minimum depends on the machine type, so this has to be set before the call. Sw V1.34
        // is enough for a Tarvik on type 1, but on type 0 the same version is too old.
        TheGeneralConfig.MachineType = c.machineType;
        std::string minVersion;
        EXPECT_EQ(IdentifyModule(Record(c.name, c.hardware, c.software), minVersion), c.kind) << c.what;
        EXPECT_EQ(minVersion, c.minVersion) << c.what;
    }
    // The configuration is global and outlives the test. The checks in the loop are EXPECTs, which
    // do not leave the function, so this reset is reached even after a failed row.
    TheGeneralConfig.MachineType = 0;
}

TEST(ModuleIdentity, TextsAndClasses)
{
    const ModuleInfoRecord lonvek2 = Record("Lonvek2 Talvesk-Electronics", "Hw V1.10", "Sw V1.42");
    EXPECT_EQ(GetModuleLabel(lonvek2), "Lonvek2 Talvesk-Electronics #4D0A0031");
    EXPECT_EQ(GetModuleTypeText(lonvek2), "Lonvek2");
    EXPECT_EQ(GetModuleIdText(lonvek2), "#4D0A0031");
    EXPECT_TRUE(IsNewLonvek2Firmware(lonvek2));
    EXPECT_FALSE(IsNewLonvek2Firmware(Record("Lonvek2 Talvesk-Electronics", "Hw V1.10", "Sw V1.41")));
    EXPECT_TRUE(IsAxisController(lonvek2));
    EXPECT_FALSE(IsExtensionModule(lonvek2));
    const ModuleInfoRecord pexlo = Record("NetPexlo1 Marwendt", "Hw V1.00", "Sw V1.34");
    EXPECT_FALSE(IsAxisController(pexlo));
    EXPECT_TRUE(IsExtensionModule(pexlo));

    IoMapping mapping;
    EXPECT_EQ(mapping.GetModuleDisplayName(lonvek2), GetModuleLabel(lonvek2));
    mapping.SetAlias(lonvek2, "Mill");
    // An empty alias is ignored and does not delete the one already set, which is why "Mill" is
    // still there below. The display name then joins the type text and the alias in place of the
    // full label.
    mapping.SetAlias(lonvek2, "");
    EXPECT_EQ(mapping.GetAlias(lonvek2), "Mill");
    EXPECT_EQ(mapping.GetModuleDisplayName(lonvek2), "Lonvek2 Mill");
}

class ReadModulesTest : public ParameterFileTest {
protected:
    // A test here writes the controller address into the global configuration, so the whole of it
    // goes back to its defaults for the tests that follow.
    ~ReadModulesTest() override { TheGeneralConfig = GeneralConfig(); }

    // Each call rewrites the same file and reopens the same ParaFile, so a reference from an
    // earlier call sees the new content.
    ParaFile& Open(const std::string& bytes) { return OpenFile("MappingTable.txt", bytes); }

    IoMapping mapping_;
};

TEST_F(ReadModulesTest, AddressesBecomePlaceholdersAndBrokenOnesAreSkipped)
{
    mapping_.ReadModules(Open("moduleNum=3\nmoduleAdr_00=02:00:4D:0A:00:31\nmoduleAdr_01=02:00:4D:0A\n"
                              "moduleAdr_02=02:00:4d:0a:00:32\nModuleCacheName_00=Mill\n"
                              "ModuleCacheMAC_00=02:00:4D:0A:00:32\n"));
    // Three entries are announced, but the second address has only four bytes and is dropped.
    // Positions count the modules kept, not the file's index: entry 02 becomes "#2". This is an
    // ASSERT because the lines below dereference both modules.
    ASSERT_EQ(mapping_.GetModuleCount(), 2);
    EXPECT_EQ(mapping_.GetPrimaryModule()->GetMac().ToText(), "02:00:4D:0A:00:31");
    EXPECT_EQ(mapping_.NextModule(mapping_.GetPrimaryModule())->GetMac().ToText(), "02:00:4D:0A:00:32");
    EXPECT_EQ(mapping_.NextModule(mapping_.GetPrimaryModule())->GetPositionText(), "#2");
    EXPECT_EQ(mapping_.GetNameCache().GetAlias(ModuleMacB), "Mill");

    // No moduleNum: the list stays.
    mapping_.ReadModules(Open("NumInputs=0\n"));
    EXPECT_EQ(mapping_.GetModuleCount(), 2);

    // moduleNum 0: the controller's address from the general configuration.
    TheGeneralConfig.ControllerAdr = std::string("02:00:4D:0A:00:40");
    mapping_.ReadModules(Open("moduleNum=0\n"));
    // The two modules read before are replaced, not added to, so the count is 1 and not 3.
    ASSERT_EQ(mapping_.GetModuleCount(), 1);
    EXPECT_EQ(mapping_.GetPrimaryModule()->GetMac().ToText(), "02:00:4D:0A:00:40");
}

// None of the fixture's emulated modules has this address, so opening it fails.
const MacAddress MissingMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x3F}};
const MacAddress OldFirmwareMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x33}};

// Version 1.30 lies below 1.34, the lowest minimum the identification test expects, so this module
// answers on the wire but is refused as too old.
EmulatorConfig OldFirmware()
{
    EmulatorConfig config;
    config.kind = EmulatedKind::Selmarin;
    config.mac = OldFirmwareMac;
    config.software = "Sw V1.30";
    return config;
}

// A Tarvik and a module with old firmware on eth0, a Lonvek2 on eth1.
class ModuleRegistryTest : public EmulatedModulesTest {
protected:
    // The list goes first, while the emulated modules and the base's computer still exist, because
    // closing its modules needs them.
    ~ModuleRegistryTest() override { mapping_.reset(); }

    // A fresh list of unopened placeholders (the old list's modules are closed).
    IoMapping& List(std::initializer_list<MacAddress> macs)
    {
        mapping_ = std::make_unique<IoMapping>();
        EmulatedModulesTest::List(*mapping_, macs);
        return *mapping_;
    }
    IoModule* Module(int index) { return ModuleAt(*mapping_, index); }

    ModuleOnWire tarvik_{computer_.Wire0(), ModuleMacA, EmulatedKind::Tarvik};
    ModuleOnWire lonvek2_{computer_.Wire1(), ModuleMacB, EmulatedKind::Lonvek2};
    ModuleOnWire old_{computer_.Wire0(), OldFirmware()};
    std::unique_ptr<IoMapping> mapping_;
};

TEST_F(ModuleRegistryTest, OpensIdentifiesAndNumbersPinsGlobally)
{
    IoMapping& mapping = List({ModuleMacA, ModuleMacB});
    EXPECT_EQ(mapping.CheckModulesOpen(), KindTarvik);
    // The pointers are fetched only after CheckModulesOpen, which puts a pin model of the
    // identified kind in the place of each placeholder. One taken before the call would not be
    // this object.
    auto* tarvik = dynamic_cast<TarvikModule*>(Module(0));
    auto* lonvek2 = dynamic_cast<Lonvek2Module*>(Module(1));
    ASSERT_TRUE(tarvik && lonvek2);
    EXPECT_EQ(tarvik->GetModuleId(), ModuleIdOfMac(ModuleMacA));
    EXPECT_EQ(tarvik->GetLabel(), "Tarvik Talvesk-Electronics #4D0A0031");
    EXPECT_EQ(tarvik->GetDisplayName(), tarvik->GetLabel());
    EXPECT_EQ(lonvek2->GetPositionText(), "#2");
    EXPECT_EQ(tarvik->GetFirstPin(), 0);
    // Numbering runs on through the list: with 40 Tarvik pins and 50 Lonvek2 pins, the first
    // module has global pins 0 to 39, the second starts at 40, and the total is 90.
    EXPECT_EQ(lonvek2->GetFirstPin(), tarvik->GetPinCount());
    EXPECT_EQ(mapping.GetPinTotal(), tarvik->GetPinCount() + lonvek2->GetPinCount());
    EXPECT_EQ(lonvek2->GetKind(), KindLonvek2);
    EXPECT_TRUE(lonvek2->IsAxisController());
    ModuleInfoRecord info;
    ASSERT_TRUE(lonvek2->GetModuleInfo(info));
    EXPECT_TRUE(IsNewLonvek2Firmware(info));
    // A pin on the second module reads through the global numbering.
    EXPECT_EQ(mapping.FindModuleByPin(tarvik->GetPinCount() + 3), lonvek2);
}

TEST_F(ModuleRegistryTest, ResultFollowsTheListOrder)
{
    struct Case {
        const char* what;
        // The array behind each list lives as long as the cases array only because the rows are
        // brace-initialised in place. Passed through a constructor of Case, the list would point
        // to an array that is already gone.
        std::initializer_list<MacAddress> list;
        int result;
    };
    // One module that cannot be opened makes the result 0, wherever it stands in the list. Old
    // firmware on a later module also overrides the primary's kind; only when all modules are
    // usable does the primary's kind come back.
    const Case cases[] = {
        {"primary ok, second missing", {ModuleMacA, MissingMac}, 0},
        {"primary missing, second ok", {MissingMac, ModuleMacA}, 0},
        {"second with old firmware", {ModuleMacA, OldFirmwareMac}, KindFirmwareTooOld},
        {"Lonvek2 as primary", {ModuleMacB, ModuleMacA}, KindLonvek2},
        {"empty list", {}, 0},
    };
    for (const Case& c : cases) {
        IoMapping& mapping = List(c.list);
        EXPECT_EQ(mapping.CheckModulesOpen(), c.result) << c.what;
    }
    // The module with old firmware stays open without a pin model.
    IoMapping& mapping = List({OldFirmwareMac});
    EXPECT_EQ(mapping.CheckModulesOpen(), KindFirmwareTooOld);
    EXPECT_NE(mapping.GetPrimaryModule()->GetModuleId(), 0u);
    EXPECT_EQ(dynamic_cast<IoModuleBase*>(mapping.GetPrimaryModule()), nullptr);
    EXPECT_EQ(mapping.GetPinTotal(), 0);
}

TEST_F(ModuleRegistryTest, ASecondRunKeepsTheOpenObjectsAndTheSignals)
{
    IoMapping& mapping = List({ModuleMacA, ModuleMacB});
    ASSERT_EQ(mapping.CheckModulesOpen(), KindTarvik);
    IoModule* first = Module(0);
    IoModule* second = Module(1);
    // The assigned signal shows whether the second run leaves the mapping alone. Had the models
    // been rebuilt, the pointers above would be stale; had the pins been numbered on, the first
    // module would no longer start at 0.
    ASSERT_TRUE(mapping.AssignInputPin(100, 10, false, "clamp"));
    EXPECT_EQ(mapping.CheckModulesOpen(), KindTarvik);
    EXPECT_EQ(Module(0), first);
    EXPECT_EQ(Module(1), second);
    EXPECT_TRUE(mapping.IsInputMapped(100));
    EXPECT_EQ(dynamic_cast<IoModuleBase*>(first)->GetFirstPin(), 0);

    // Closed and opened again: the same objects, open again.
    mapping.CloseModules();
    // Closing only sets the id to 0; the object stays in the list, so the pointer remains usable.
    EXPECT_EQ(first->GetModuleId(), 0u);
    EXPECT_EQ(mapping.CheckModulesOpen(), KindTarvik);
    EXPECT_EQ(Module(0), first);
    EXPECT_EQ(first->GetModuleId(), ModuleIdOfMac(ModuleMacA));
}

TEST_F(ModuleRegistryTest, AllOutputsOffKeepsTheSafetyOutputs)
{
    IoMapping& mapping = List({ModuleMacA});
    ASSERT_EQ(mapping.CheckModulesOpen(), KindTarvik);
    // The cast to a reference throws if the primary module is anything but a Tarvik, so the test
    // cannot go on with the wrong model.
    auto& tarvik = dynamic_cast<TarvikModule&>(*mapping.GetPrimaryModule());
    // Pin 1 is output bit 0, pin 14 bit 1, pin 16 bit 2.
    ASSERT_TRUE(mapping.AssignOutputPin(100, 1, "kept"));
    mapping.GetOutput(100)->safetyLevel = 1;
    ASSERT_TRUE(mapping.AssignOutputPin(101, 14, "plain"));
    ASSERT_TRUE(mapping.AssignOutputPin(11, 16, "safety loop 1"));
    mapping.GetOutput(11)->safetyLevel = 3;
    const auto outputs = [this] { return tarvik_.Emulator().GetSnapshot().outputs; };

    struct Case {
        const char* what;
        int redundantCircuit;
        bool all;
        // The output bits expected to stay on: 0b101 is bit 0 for signal 100 and bit 2 for signal
        // 11. Bit 1, the plain output, is off in every row.
        uint32_t left;
    };
    const Case cases[] = {
        {"safety loop off without a redundant circuit", 0, false, 0b001},
        {"safety loop kept with a redundant circuit", 1, false, 0b101},
        {"everything off", 1, true, 0b000},
    };
    for (const Case& c : cases) {
        TheGeneralConfig.RedundantCircuit = c.redundantCircuit;
        // The bits are set both in the model and on the emulated module, so the two start each row
        // equal. Waiting until the emulator shows 0b111 makes sure that a bit found off later was
        // switched off by AllOutputsOff and is not left over from the row before.
        tarvik.SetOutputBits(0b111);
        ASSERT_TRUE(computer_.Driver().SendOutputSync(tarvik.GetModuleId(), 0b111, nullptr, false));
        ASSERT_TRUE(WaitUntilTrue([&] { return outputs() == 0b111; })) << c.what;
        mapping.AllOutputsOff(c.all);
        EXPECT_EQ(tarvik.GetOutputBits(), c.left) << c.what;
        // The model's bits can be compared at once, but the emulator gets the change over the wire
        // and needs the wait.
        EXPECT_TRUE(WaitUntilTrue([&] { return outputs() == c.left; })) << c.what << ": " << outputs();
        EXPECT_FALSE(mapping.GetOutput(101)->isOn.load()) << c.what;
    }
    EXPECT_EQ(tarvik_.Emulator().GetSnapshot().pwmDuty, 0);
}

} // namespace
