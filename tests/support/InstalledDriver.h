#pragma once

// A driver on the test's own port (in-memory wire or chosen cards), installed as the
// program's TheDriver with the mapping's modules closing through it, for as long as it
// lives; afterwards TheIoMapping is as the program starts, and there is no driver. For the
// tests that run the program's modules against emulated ones. The port must outlive it.

#include "driver/src/CorvaDriver.h"
#include "io/IoMapping.h"
#include "io/IoModule.h"

#include <memory>

class InstalledDriver {
public:
    // The emulated modules answer from threads or processes of their own: a scan pass long
    // enough for them on a machine busy with other tests.
    explicit InstalledDriver(PacketPort& port, int64_t scanPassUs = 100'000)
    {
        DriverSetup setup;
        setup.port = &port;
        setup.scanPassUs = scanPassUs;
        driver_ = std::make_unique<CorvaDriver>(setup);
        TheDriver.store(driver_.get());
        previousCloser_ = SetModuleCloser(&closer_);
    }
    ~InstalledDriver()
    {
        TheIoMapping.DeleteModules();
        TheIoMapping.AddDefaultSignals();
        SetModuleCloser(previousCloser_);
        TheDriver.store(nullptr);
    }
    InstalledDriver(const InstalledDriver&) = delete;
    InstalledDriver& operator=(const InstalledDriver&) = delete;

    CorvaDriver& Driver() { return *driver_; }

private:
    class Closer final : public ModuleCloser {
    public:
        void CloseModule(ModuleId id) override
        {
            if (CorvaDriver* current = TheDriver.load()) current->CloseModule(id);
        }
    };

    std::unique_ptr<CorvaDriver> driver_;
    Closer closer_;
    ModuleCloser* previousCloser_ = nullptr;
};
