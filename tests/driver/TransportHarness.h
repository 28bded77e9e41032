#pragma once

// The computer's side of the module link for tests, without the driver core: the timer
// thread on a hand-moved clock, the send thread, one adapter on an in-memory wire with its
// receive thread, and one module transport registered with a minimal owner that dispatches
// frames by module id. The module on the other end of the wire is either the emulator
// (EmulatorPeer, connected like a scan and an open do) or ScriptedModule, played by the
// test itself: it hands out the frames the computer sent and answers exactly what the
// test says.

#include "LinkTestSupport.h"
#include "ModuleOnWire.h"

#include "driver/emulator/EmulatorStation.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/AlarmClock.h"
#include "driver/src/CaptureRecords.h"
#include "driver/src/JobList.h"
#include "driver/src/MemoryWire.h"
#include "driver/src/ModuleFrames.h"
#include "driver/src/NetInterface.h"
#include "driver/src/NetworkBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

inline const MacAddress HarnessPcMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline const MacAddress HarnessModuleMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x01}};

// A frame as the module received it.
struct SeenFrame {
    LinkHeader header;
    std::vector<uint8_t> payload; // len bytes (none for RESCOM and ENDCOM)
    std::vector<uint8_t> bytes;   // the whole frame as received (padded)
};

class ScriptedModule {
public:
    ScriptedModule(std::shared_ptr<MemoryWire> wire, const MacAddress& mac = HarnessModuleMac) : mac_(mac)
    {
        port_.AddAdapter({"module", "", mac, true}, std::move(wire));
        std::string error;
        adapter_ = port_.OpenAdapter("module", error);
        adapter_->SetReadTimeout(5);
    }

    // The next frame the computer sent (real-time limit), or nothing.
    std::optional<SeenFrame> NextFrame(std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pending_.empty() && std::chrono::steady_clock::now() < deadline) Fill();
        if (pending_.empty()) return std::nullopt;
        SeenFrame frame = std::move(pending_.front());
        pending_.erase(pending_.begin());
        return frame;
    }

    // True when no frame arrives within the limit.
    bool Quiet(std::chrono::milliseconds limit = std::chrono::milliseconds(30))
    {
        return !NextFrame(limit).has_value();
    }

    // Sends a status report acknowledging with (an, ab); sn counts on by itself.
    void Acknowledge(uint8_t an, uint8_t ab = 0xFF, ModuleStatusData status = {})
    {
        LinkHeader header;
        header.dest = HarnessPcMac;
        header.source = mac_;
        header.sn = ++sn_;
        header.an = an;
        header.ab = ab;
        uint8_t frame[ModuleMaxFrameBytes];
        const size_t length = BuildStatusFrame(frame, header, ModuleCodeStatus, status);
        adapter_->Send(frame, static_cast<uint32_t>(length));
    }

private:
    void Fill()
    {
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        const int bytes = adapter_->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
        uint32_t position = 0;
        CaptureRecord record;
        while (bytes > 0 && ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
            position = record.next;
            SeenFrame seen;
            if (!ReadLinkHeader(record.frame, record.capturedLength, seen.header)) continue;
            seen.bytes.assign(record.frame, record.frame + record.capturedLength);
            if (seen.header.len <= LinkMaxPayload)
                seen.payload.assign(record.frame + LinkHeaderBytes, record.frame + LinkHeaderBytes + seen.header.len);
            pending_.push_back(std::move(seen));
        }
    }

    MacAddress mac_;
    MemoryPort port_;
    std::unique_ptr<PacketAdapter> adapter_;
    std::vector<SeenFrame> pending_;
    uint16_t sn_ = 0;
};

// The emulator as the module on the wire, with its station's threads, in real time.
class EmulatorPeer : public ModuleOnWire {
public:
    explicit EmulatorPeer(std::shared_ptr<MemoryWire> wire, EmulatorConfig config = {})
        : ModuleOnWire(std::move(wire), WithHarnessMac(config))
    {
    }

private:
    static EmulatorConfig WithHarnessMac(EmulatorConfig config)
    {
        config.mac = HarnessModuleMac;
        return config;
    }
};

class TransportHarness {
public:
    TransportHarness()
    {
        pcPort_.AddAdapter({"eth0", "test card", HarnessPcMac, true}, wire_);
        AdapterList list(pcPort_);
        EXPECT_TRUE(list.OpenNextAdapter(adapter_));
        adapter_.SetOpened(true);
        EXPECT_TRUE(adapter_.StartReadThread());
        adapter_.StartListening();
        EXPECT_TRUE(jobs_.StartSendThread());
        module_ = std::make_shared<NetworkBuffer>(jobs_, alarm_, statistics_.Statistics());
        module_->SetAddresses(&adapter_, HarnessPcMac, HarnessModuleMac);
        owner_.Register(HarnessModuleMac, module_);
    }

    ~TransportHarness()
    {
        owner_.Unregister(HarnessModuleMac);
        adapter_.StopListening();
    }

    // The link as after an identification and an open: reset, CONNECTED.
    void Connect()
    {
        module_->SetModStat(NetworkBuffer::StatRescom);
        module_->SetModStat(NetworkBuffer::StatConnected);
    }

    // The link to the module as a scan and an open make it (ConnectLink).
    bool ConnectToModule() { return ConnectLink(*module_, adapter_, owner_, HarnessModuleMac, HarnessPcMac); }

    // Moves the clock on and waits until the timer thread has done what fell due.
    void Advance(int64_t us)
    {
        clock_.Advance(us);
        alarm_.Settle();
    }

    NetworkBuffer& Module() { return *module_; }
    // A fresh transport for the harness's module address, not registered.
    std::shared_ptr<NetworkBuffer> MakeModule()
    {
        auto module = std::make_shared<NetworkBuffer>(jobs_, alarm_, statistics_.Statistics());
        module->SetAddresses(&adapter_, HarnessPcMac, HarnessModuleMac);
        return module;
    }
    TestOwner& Owner() { return owner_; }
    std::shared_ptr<MemoryWire> Wire() { return wire_; }
    DriverStatistics& Statistics() { return statistics_.Statistics(); }
    AlarmClock& Alarm() { return alarm_; }

    // Waits (real time, bounded) until the condition holds.
    template <typename Condition>
    bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        return WaitUntilTrue(condition, limit);
    }

private:
    // Destroyed in reverse: the adapter's receive thread first, then the module, the send
    // thread and the timer thread.
    ManualDriverClock clock_;
    StatisticsBlock statistics_;
    AlarmClock alarm_{statistics_.Statistics(), clock_};
    JobList jobs_{statistics_.Statistics()};
    std::shared_ptr<MemoryWire> wire_ = std::make_shared<MemoryWire>();
    MemoryPort pcPort_;
    TestOwner owner_;
    std::shared_ptr<NetworkBuffer> module_;
    NetInterface adapter_{owner_, statistics_.Statistics()};
};
