#pragma once

// The main window with a module, for the GUI tests: the real driver on an in-memory card
// and an emulated module (a Tarvik unless ModuleKind says otherwise) answering on the same
// wire, configured as the operator leaves it ("DemoMode" 2 and the module's address). Connect() connects it as the start-up does and
// waits for the machine's first "ready".
#include "app/FrameIds.h"
#include "core/GeneralConfig.h"
#include "core/ParaFile.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/LinkCommands.h"
#include "driver/src/MacAddress.h"
#include "driver/src/MemoryWire.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"
#include "motion/RealMachine.h"
#include "motion/SafetyHost.h"
#include "runctl/RunControl.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "ModuleOnWire.h"
#include "WireDriver.h"

#include <gtest/gtest.h>

#include <wx/checklst.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

inline const MacAddress ModuleMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x02}};
inline const MacAddress ExtensionMac{{0x02, 0xC2, 0x38, 0x00, 0x00, 0x03}};

class ModuleFrameTest : public Corvanto2FrameTest {
protected:
    void SetUp() override
    {
        Corvanto2FrameTest::SetUp();
        computer_ = std::make_unique<WireDriver>();
        wire_ = computer_->wire;
        driver_ = computer_->driver;
        module_ = std::make_unique<ModuleOnWire>(wire_, ModuleMac, ModuleKind());
        module_->Emulator().SetRecordObserver([this](const DecodedCommand& record) {
            if (record.code != LinkCmd::ConfigPair) return;
            std::lock_guard lock(pairsMutex_);
            pairs_.emplace_back(record.output, record.state);
        });
        // The module answers before the window looks for it.
        bool found = false;
        for (int attempt = 0; attempt < 5 && !found; ++attempt) found = driver_->SearchModule(ModuleMac) != 0;
        ASSERT_TRUE(found) << "the emulated module does not answer";
        // As the hardware dialog leaves it: a module at this address.
        root_.Write("MappingTable.txt", "moduleNum=0\r\n");
        ASSERT_TRUE(MappingTableFile.Open("MappingTable.txt"));
        TheGeneralConfig.DemoMode = 2;
        TheGeneralConfig.ControllerAdr = FormatMac(ModuleMac);
    }
    void TearDown() override
    {
        // The window's real machine leaves the module through the driver: both go after it.
        if (frame) CloseFrame();
        module_.reset();
        extension_.reset();
        computer_.reset();
        Corvanto2FrameTest::TearDown();
    }
    // The kind of the machine's module (a Tarvik unless a test needs another).
    virtual EmulatedKind ModuleKind() const { return EmulatedKind::Tarvik; }
    // Connects at start-up and waits for the machine's first "ready".
    void Connect()
    {
        DialogOperator op;
        frame->InitMachine();
        EXPECT_TRUE(op.boxes.empty()) << op.boxes[0].caption;
        // No e-stop switch is wired to the emulated module: its input reads released.
        ASSERT_TRUE(TheIoMapping.AssignInputPin(SafetySignal::EStopIn, 0, false, "E-Stop"));
        ASSERT_EQ(ActiveBackEnd.load(), static_cast<BackEnd*>(frame->GetRealMachine()));
        ASSERT_TRUE(PumpUntil([&] { return frame->GetRunControl().GetShownEStopState() == RunControl::EStopReady; }))
            << "shown e-stop state " << frame->GetRunControl().GetShownEStopState();
    }
    std::vector<std::pair<int, int>> Pairs()
    {
        std::lock_guard lock(pairsMutex_);
        return pairs_;
    }
    uint32_t ModuleOutputs() { return module_->Emulator().GetSnapshot().outputs; }
    // Ticks or unticks a row of the I/O panel's output list as a click does.
    static void ClickOutputRow(wxCheckListBox* outputs, int row, bool on)
    {
        outputs->Check(static_cast<unsigned>(row), on);
        wxCommandEvent event(wxEVT_CHECKLISTBOX, FrameIds::ID_CHECKLISTBOX1);
        event.SetEventObject(outputs);
        event.SetInt(row);
        outputs->GetEventHandler()->ProcessEvent(event);
    }

    std::unique_ptr<WireDriver> computer_;
    std::shared_ptr<MemoryWire> wire_;
    CorvaDriver* driver_ = nullptr;
    std::unique_ptr<ModuleOnWire> module_;
    // An I/O extension on the same wire, for the tests that list it.
    std::unique_ptr<ModuleOnWire> extension_;
    std::mutex pairsMutex_;
    std::vector<std::pair<int, int>> pairs_;
};

