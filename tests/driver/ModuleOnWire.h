#pragma once

// An emulated module on an in-memory wire, run by its own station in real time (scaled):
// the transport and driver tests' module. It can go silent (Stop) and come back (Start).

#include "driver/emulator/EmulatorClock.h"
#include "driver/emulator/EmulatorStation.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/MemoryWire.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// An emulated module on a wire, run by its station (real time, scaled).
class ModuleOnWire {
public:
    ModuleOnWire(std::shared_ptr<MemoryWire> wire, const MacAddress& mac, EmulatedKind kind, double timeScale = 1.0)
        : ModuleOnWire(std::move(wire), Configured(mac, kind), timeScale)
    {
    }
    // The module answers from config.mac.
    ModuleOnWire(std::shared_ptr<MemoryWire> wire, const EmulatorConfig& config, double timeScale = 1.0)
        : clock_(timeScale)
    {
        port_.AddAdapter({"module", "", config.mac, true}, std::move(wire));
        std::string error;
        adapter_ = port_.OpenAdapter("module", error);
        adapter_->SetReadTimeout(5);
        emulator_ = std::make_unique<ModuleEmulator>(config, clock_);
        Start();
    }
    ~ModuleOnWire() { Stop(); }

    // The module goes silent (Stop) and comes back (Start).
    void Start()
    {
        station_ = std::make_unique<EmulatorStation>(*emulator_, *adapter_, clock_);
        std::string error;
        EXPECT_TRUE(station_->Start(error)) << error;
    }
    void Stop()
    {
        if (station_) station_->Stop();
        station_.reset();
    }

    ModuleEmulator& Emulator() { return *emulator_; }

private:
    static EmulatorConfig Configured(const MacAddress& mac, EmulatedKind kind)
    {
        EmulatorConfig config;
        config.kind = kind;
        config.mac = mac;
        return config;
    }

    ScaledClock clock_;
    MemoryPort port_;
    std::unique_ptr<PacketAdapter> adapter_;
    std::unique_ptr<ModuleEmulator> emulator_;
    std::unique_ptr<EmulatorStation> station_;
};
