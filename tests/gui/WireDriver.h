#pragma once

// The program's driver on a computer with one card on an in-memory wire, installed as
// TheDriver (InstalledDriver), for the window's tests with emulated modules on that wire.
// Built after the window; the window goes before it (its real machine leaves the modules
// through the driver). GUI thread.

#include "driver/src/MacAddress.h"
#include "driver/src/MemoryWire.h"

#include "InstalledDriver.h"

#include <memory>

class WireDriver {
public:
    WireDriver()
    {
        MacAddress card;
        card.Parse("02:00:00:00:00:fe");
        port_.AddAdapter({"mem0", "test card", card, true}, wire);
        installed_ = std::make_unique<InstalledDriver>(port_);
        driver = &installed_->Driver();
    }

    std::shared_ptr<MemoryWire> wire = std::make_shared<MemoryWire>();
    CorvaDriver* driver = nullptr;

private:
    MemoryPort port_;
    std::unique_ptr<InstalledDriver> installed_;
};
