#pragma once

// The I/O side against emulated modules: the driver of a computer with two cards on
// in-memory wires (DriverTestSupport.h) installed as TheDriver, modules of the I/O
// mapping closing through it, and the general configuration reset around the test.

#include "core/GeneralConfig.h"
#include "io/IoMapping.h"

#include "DriverTestSupport.h"

#include <gtest/gtest.h>

// Closes the mapping's modules through TheDriver.
class DriverCloser final : public ModuleCloser {
public:
    void CloseModule(ModuleId id) override
    {
        if (CorvaDriver* driver = TheDriver.load()) driver->CloseModule(id);
    }
};

class EmulatedModulesTest : public testing::Test {
protected:
    EmulatedModulesTest()
    {
        TheGeneralConfig = GeneralConfig();
        TheDriver.store(&computer_.Driver());
        previousCloser_ = SetModuleCloser(&closer_);
    }
    ~EmulatedModulesTest() override
    {
        // TheIoMapping as the program starts: no modules, the standard signals.
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        SetModuleCloser(previousCloser_);
        TheDriver.store(nullptr);
        TheGeneralConfig = GeneralConfig();
    }

    // Fills the mapping with unopened placeholders of these addresses.
    static void List(IoMapping& mapping, std::initializer_list<MacAddress> macs)
    {
        for (const MacAddress& mac : macs) {
            auto placeholder = std::make_unique<IoModule>();
            placeholder->SetMac(mac);
            mapping.AddModule(std::move(placeholder));
        }
    }

    // The module at that index of the list, null beyond it.
    static IoModule* ModuleAt(const IoMapping& mapping, int index)
    {
        IoModule* module = mapping.GetPrimaryModule();
        for (int i = 0; i < index && module; ++i) module = mapping.NextModule(module);
        return module;
    }

    TwoCardComputer computer_;

private:
    DriverCloser closer_;
    ModuleCloser* previousCloser_ = nullptr;
};
