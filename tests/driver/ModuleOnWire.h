#pragma once

// An emulated module on an in-memory wire, run by its own station in real time (scaled):
// the transport and driver tests' module. It can go silent (Stop) and come back (Start),
// and its station's threads can be held off the processor as a busy computer holds them
// (HoldOff, Release; any thread).

#include "driver/emulator/EmulatorClock.h"
#include "driver/emulator/EmulatorStation.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/MemoryWire.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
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
        station_->SetGate([this](EmulatorStation::Thread thread) { Pass(thread); });
        std::string error;
        EXPECT_TRUE(station_->Start(error)) << error;
    }
    void Stop()
    {
        Release();
        if (station_) station_->Stop();
        station_.reset();
    }

    ModuleEmulator& Emulator() { return *emulator_; }
    const ScaledClock& Clock() const { return clock_; }

    // The station's threads named stop where the scheduler may keep them, until Release.
    void HoldOff(std::set<EmulatorStation::Thread> threads)
    {
        std::lock_guard lock(gateMutex_);
        heldOff_ = std::move(threads);
    }
    void Release()
    {
        {
            std::lock_guard lock(gateMutex_);
            heldOff_.clear();
        }
        gateChanged_.notify_all();
    }
    // Whether the thread stands at its gate now.
    bool Waiting(EmulatorStation::Thread thread)
    {
        std::lock_guard lock(gateMutex_);
        return waiting_.count(thread) != 0;
    }

private:
    static EmulatorConfig Configured(const MacAddress& mac, EmulatedKind kind)
    {
        EmulatorConfig config;
        config.kind = kind;
        config.mac = mac;
        return config;
    }

    void Pass(EmulatorStation::Thread thread)
    {
        std::unique_lock lock(gateMutex_);
        if (heldOff_.count(thread) == 0) return;
        waiting_.insert(thread);
        gateChanged_.wait(lock, [&] { return heldOff_.count(thread) == 0; });
        waiting_.erase(thread);
    }

    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    std::set<EmulatorStation::Thread> heldOff_;
    std::set<EmulatorStation::Thread> waiting_;
    ScaledClock clock_;
    MemoryPort port_;
    std::unique_ptr<PacketAdapter> adapter_;
    std::unique_ptr<ModuleEmulator> emulator_;
    std::unique_ptr<EmulatorStation> station_;
};
