/*
 * Edits the global I/O mapping on the test's thread while a second thread polls it, to show that
 * the poll works on complete entries. The fixture fills TheIoMapping from a copied mapping file
 * and fake registers, and the two threads share just that mapping and the configuration. The poll
 * holds the mapping's lock for its walk over the signals, while the edits call the mapping's
 * methods without locking here. Both sides must reach a minimum of rounds before the poll is
 * stopped and joined, and a last read then restores known tables.
 */
#include "io/IoMapping.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "io/IoSignalInfo.h"
#include "io/PexloModule.h"
#include "io/TarvikModule.h"

#include "IoTestFixtures.h"
#include "TempDir.h"
#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr int MinimumRounds = 200;

// The tables of the program, edited on this thread as the dialogs and the hardware
// connection do, while a second thread reads them as the machine's I/O poll does.
class IoMappingConcurrencyTest : public WxBaseTest {
protected:
    // The folder and the copied file have to exist before the file is opened, since
    // ConnectModules() and the reads in the test rely on its contents.
    IoMappingConcurrencyTest()
    {
        TheGeneralConfig.DemoMode = 2;
        TheIoMapping.SetRegisterLookup(&registers);
        const std::filesystem::path dir = GetParameterDir();
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(TestDataPath("io/MappingTable.txt"), dir / "MappingTable.txt");
        EXPECT_TRUE(file.Open("MappingTable.txt"));
    }
    // The register lookup points at a member of this fixture, so the global mapping has to let go
    // of it before the member is destroyed.
    ~IoMappingConcurrencyTest() override
    {
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        TheIoMapping.SetRegisterLookup(nullptr);
        TheGeneralConfig = GeneralConfig();
    }

    // Old modules go first, so repeated calls do not pile up and the two modules get the same pin
    // ranges each time.
    static void ConnectModules()
    {
        TheIoMapping.DeleteModules();
        AddPinModel<TarvikModule>(TheIoMapping, "00:1A:2B:3C:4D:01");
        AddPinModel<PexloModule>(TheIoMapping, "00:1A:2B:3C:4D:02");
    }

    // One pass of the poll: every input's state from its module's input word, every
    // output pin's bit into its module's output image, and a name as an error text reads it.
    static void Poll(std::uint32_t round)
    {
        {
            // Held for both walks: the signal, pin and module pointers stay valid only while no
            // edit can replace the entries or delete the modules.
            const auto lock = TheIoMapping.Lock();
            for (InputSignal* s = nullptr; TheIoMapping.NextInput(s);) {
                if (!s->pin.IsModulePin() || !s->module) continue;
                // Pin numbers run on across the modules, so the module's first pin is taken off:
                // pin 46 on a module that starts at 40 is its pin 6.
                const int bit = s->module->GetInputBit(s->pin.GetPinNumber() - s->module->GetFirstPin());
                const bool state = (bit >= 0 && (s->module->GetInputBits() >> bit & 1u)) != s->invert;
                s->module->SetInputBits(round);
                (void)state;
            }
            OutputSignal* signal = nullptr;
            for (IoPin* pin = nullptr; TheIoMapping.NextOutputPin(signal, pin);) {
                // The arrays of pins and modules run in parallel, so the pin's offset in its array
                // is also the index of its module.
                IoModuleBase* module = signal->modules[static_cast<size_t>(pin - signal->pins.data())];
                signal->isOn = (round & 1u) != 0;
                if (!module) continue;
                const int bit = module->GetOutputBit(pin->GetPinNumber() - module->GetFirstPin());
                if (bit >= 0) module->SetOutputBits(module->GetOutputBits() ^ (1u << bit));
            }
            if (const IoModule* primary = TheIoMapping.GetPrimaryModule()) (void)primary->GetMac().ToText();
        }
        (void)TheIoSignalInfo.GetInputSignalName(round % 200);
    }

    TempDataRoot root;
    FakeRegisters registers{{1, 100, ModbusRead}, {1, 200, ModbusWrite}, {2, 32, ModbusWrite}};
    ParaFile file{ParaFile::KeyFile};
};

} // namespace

TEST_F(IoMappingConcurrencyTest, ThePollNeverSeesAnEntryBeingChanged)
{
    ConnectModules();
    ASSERT_TRUE(TheIoMapping.ReadMapping(file).empty());

    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread poll([&] {
        for (std::uint32_t round = 0; !stop.load(); ++round) {
            Poll(round);
            polls.fetch_add(1);
        }
    });

    int edits = 0;
    // Waiting for both counts keeps the edits going until the poll has really run beside them,
    // even if its thread starts late.
    while (edits < MinimumRounds || polls.load() < MinimumRounds) {
        switch (edits % 5) {
        case 0: TheIoMapping.ReadMapping(file); break;
        case 1:
            TheIoMapping.AssignInputPin(300, 46, false, "user input");
            TheIoMapping.AssignOutputPin(301, 43, "user output");
            TheIoMapping.AssignOutputPin(7, 44, "");
            break;
        case 2:
            TheIoMapping.UnassignInput(300);
            TheIoMapping.UnassignOutput(301, IoPin(IoPin::ModulePin, 43));
            TheIoMapping.ClearOutputPins(7);
            break;
        case 3: TheIoMapping.ClearSignals(); break;
        case 4:
            // Modules are replaced in every fifth pass through this case, at edits 4, 29, 54 and
            // so on, and the read that follows assigns pins to the new ones.
            if (edits % 25 == 4) ConnectModules();
            TheIoMapping.ReadMapping(file);
            break;
        }
        ++edits;
    }
    // The poll ends only on this flag, so it has to be set before the join.
    stop = true;
    poll.join();

    // The tables are whole again after the last read.
    TheIoMapping.ReadMapping(file);
    ASSERT_TRUE(TheIoMapping.GetInput(1));
    EXPECT_EQ(TheIoMapping.GetInput(1)->pin.GetPinNumber(), 11);
}
