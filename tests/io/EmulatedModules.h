#pragma once

// The I/O side against emulated modules: the driver of a computer with two cards on
// in-memory wires (DriverTestSupport.h) installed as TheDriver, modules of the I/O
// mapping closing through it, and the general configuration reset around the test (or
// around an EmulatedDriverScope, for fixtures with another base).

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

// TheDriver on a computer with two cards on in-memory wires, modules closing through it,
// and the general configuration reset, for as long as the scope lives; afterwards
// TheIoMapping is as the program starts.
class EmulatedDriverScope {
public:
    // `driver` (not owned) in place of the computer's own, when given.
    explicit EmulatedDriverScope(CorvaDriver* driver = nullptr)
    {
        TheGeneralConfig = GeneralConfig();
        TheDriver.store(driver ? driver : &computer.Driver());
        previousCloser_ = SetModuleCloser(&closer_);
    }
    ~EmulatedDriverScope()
    {
        // TheIoMapping as the program starts: no modules, the standard signals.
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        SetModuleCloser(previousCloser_);
        TheDriver.store(nullptr);
        TheGeneralConfig = GeneralConfig();
    }
    EmulatedDriverScope(const EmulatedDriverScope&) = delete;
    EmulatedDriverScope& operator=(const EmulatedDriverScope&) = delete;

    TwoCardComputer computer;

private:
    DriverCloser closer_;
    ModuleCloser* previousCloser_ = nullptr;
};

// Fills the mapping with unopened placeholders of these addresses.
inline void ListModules(IoMapping& mapping, std::initializer_list<MacAddress> macs)
{
    for (const MacAddress& mac : macs) {
        auto placeholder = std::make_unique<IoModule>();
        placeholder->SetMac(mac);
        mapping.AddModule(std::move(placeholder));
    }
}

class EmulatedModulesTest : public testing::Test {
protected:
    // Fills the mapping with unopened placeholders of these addresses.
    static void List(IoMapping& mapping, std::initializer_list<MacAddress> macs) { ListModules(mapping, macs); }

    // The module at that index of the list, null beyond it.
    static IoModule* ModuleAt(const IoMapping& mapping, int index)
    {
        IoModule* module = mapping.GetPrimaryModule();
        for (int i = 0; i < index && module; ++i) module = mapping.NextModule(module);
        return module;
    }

    EmulatedDriverScope scope_;
    TwoCardComputer& computer_ = scope_.computer;
};
