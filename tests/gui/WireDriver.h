#pragma once

// The program's driver on a computer with one card on an in-memory wire, installed as
// TheDriver with the mapping's modules closing through it, for the window's tests with
// emulated modules on that wire. Built after the window; the window goes before it (its
// real machine leaves the modules through the driver). GUI thread.

#include "driver/src/CorvaDriver.h"
#include "driver/src/MacAddress.h"
#include "driver/src/MemoryWire.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"

#include <memory>

class WireDriver {
public:
    WireDriver()
    {
        MacAddress card;
        card.Parse("02:00:00:00:00:fe");
        port_.AddAdapter({"mem0", "test card", card, true}, wire);
        DriverSetup setup;
        setup.port = &port_;
        // The emulated modules answer from threads of their own: a scan pass long enough
        // for them on a machine busy with other tests.
        setup.scanPassUs = 100'000;
        driver = std::make_unique<CorvaDriver>(setup);
        TheDriver.store(driver.get());
        previousCloser_ = SetModuleCloser(&closer_);
    }
    // TheIoMapping as the program starts, no driver.
    ~WireDriver()
    {
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        SetModuleCloser(previousCloser_);
        TheDriver.store(nullptr);
    }
    WireDriver(const WireDriver&) = delete;
    WireDriver& operator=(const WireDriver&) = delete;

    std::shared_ptr<MemoryWire> wire = std::make_shared<MemoryWire>();
    std::unique_ptr<CorvaDriver> driver;

private:
    class Closer final : public ModuleCloser {
    public:
        void CloseModule(ModuleId id) override
        {
            if (CorvaDriver* current = TheDriver.load()) current->CloseModule(id);
        }
    };

    MemoryPort port_;
    Closer closer_;
    ModuleCloser* previousCloser_ = nullptr;
};
