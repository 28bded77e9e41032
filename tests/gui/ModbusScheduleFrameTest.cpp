// Configuration -> "MODBUS..." on a machine that polls a Modbus register through its
// module (an emulated Lonvek2 on the in-memory wire): while the dialog stands the module
// receives no Modbus batch, and once it has closed the polling goes on.
#include "app/FrameIds.h"
#include "core/ParaFile.h"
#include "driver/src/LinkCommands.h"
#include "hwsetupgui/ModbusDialog.h"
#include "io/IoMapping.h"
#include "io/IoPin.h"
#include "io/Modbus.h"
#include "motion/RealMachine.h"

#include "DialogOperator.h"
#include "ModuleFrameFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

class ModbusScheduleFrameTest : public ModuleFrameTest {
protected:
    EmulatedKind ModuleKind() const override { return EmulatedKind::Lonvek2; }
    void TearDown() override
    {
        ModuleFrameTest::TearDown();
        TheIoMapping.SetRegisterLookup(nullptr);
        TheModbus.RemoveAll();
    }
    // The module's 5 ms cycles so far.
    int64_t Cycles() { return module_->Emulator().GetSnapshot().cycles; }
};

TEST_F(ModbusScheduleFrameTest, NoBatchWhileTheDialogStandsAndPollingGoesOnAfter)
{
    // Input signal 30 reads bit 0 of register 100 of device 1.
    constexpr int ModbusInput = 30;
    TheModbus.RemoveAll();
    TheModbus.AddRegister(1, "Drive", 100, "status", 40, false, false);
    auto batches = std::make_shared<std::atomic<int>>(0);
    module_->Emulator().SetRecordObserver([batches](const DecodedCommand& record) {
        if (record.code == LinkCmd::ModbusRequest) ++*batches;
    });
    Connect();
    // As the application: the mapping finds registers in the program's table.
    TheIoMapping.SetRegisterLookup(&TheModbus);
    ASSERT_TRUE(TheIoMapping.AssignInput(ModbusInput, IoPin(IoPin::ModbusRegister, 0, 1, 100, 0), false, "Modbus in"));
    // The schedule taken up again with the register's input, as after a change of the mapping.
    frame->GetRealMachine()->EnableModbus(false);
    frame->GetRealMachine()->EnableModbus(true);
    ASSERT_TRUE(PumpUntil([&] { return *batches >= 3; })) << "the machine polls no Modbus register";

    // Cancel reads the table back from its file: it holds the register.
    TheModbus.WriteTable(ModbusTableFile);
    ASSERT_TRUE(ModbusTableFile.Write());

    DialogOperator op;
    int64_t from = 0;
    int settled = -1;
    int whileOpen = -1;
    op.steps.push_back({[&](wxDialog& d) {
        from = Cycles();
        return dynamic_cast<ModbusDialog*>(&d) != nullptr;
    }});
    // A batch sent just before the dialog opened may still be on its way: 100 ms later
    // none is, and in the next 500 ms of the module (a dozen of the machine's polls) none
    // may come.
    op.steps.push_back({[&](wxDialog&) {
        if (Cycles() < from + 20) return false;
        settled = *batches;
        from = Cycles();
        return true;
    }});
    op.steps.push_back({[&](wxDialog&) {
        if (Cycles() < from + 100) return false;
        whileOpen = *batches - settled;
        return true;
    }});
    op.steps.push_back(DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }));
    wxCommandEvent command(wxEVT_MENU, FrameIds::ID_MENU_MODBUS);
    frame->ProcessWindowEvent(command);
    EXPECT_TRUE(op.steps.empty());

    EXPECT_EQ(whileOpen, 0) << "batches sent while the dialog stood";
    const int after = *batches;
    EXPECT_TRUE(PumpUntil([&] { return *batches >= after + 3; })) << "polling did not resume";
    EXPECT_TRUE(TheModbus.FindRegister(MakeModbusKey(1, 100, ModbusRead))) << "Cancel read the table back";
}

} // namespace
