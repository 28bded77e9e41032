#pragma once

// What the transport tests need of the driver core: a registry of modules that the
// adapters dispatch to (TestOwner), and the start of a link as a scan and an open make it
// (ConnectLink). Used over the in-memory wire and over a real veth pair.

#include "driver/src/ModuleFrames.h"
#include "driver/src/NetInterface.h"
#include "driver/src/NetworkBuffer.h"

#include "LateWake.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The registry's part of the driver core, reduced to what the adapters need.
class TestOwner : public AdapterOwner {
public:
    void Register(const MacAddress& mac, std::shared_ptr<NetworkBuffer> module)
    {
        std::lock_guard lock(mutex_);
        modules_[ModuleIdOfMac(mac)] = std::move(module);
    }
    void Unregister(const MacAddress& mac)
    {
        std::lock_guard lock(mutex_);
        modules_.erase(ModuleIdOfMac(mac));
    }
    std::shared_ptr<NetworkBuffer> FindModuleShared(ModuleId id) override
    {
        std::lock_guard lock(mutex_);
        auto found = modules_.find(id);
        return found == modules_.end() ? nullptr : found->second;
    }
    bool IsScanRunning() const override { return scanning_.load(); }
    void HandleIdentification(NetInterface&, const uint8_t* frame, uint32_t length) override
    {
        ModuleFrameView view;
        if (!ParseModuleFrame(frame, length, view) || !view.dataInFrame || view.code != ModuleCodeIdentification)
            return;
        std::lock_guard lock(mutex_);
        identified_ = true;
        cv_.notify_all();
    }

    // A scan's part: identifications are noted while it runs.
    void StartScan()
    {
        std::lock_guard lock(mutex_);
        identified_ = false;
        scanning_ = true;
    }
    bool WaitForIdentification(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        const bool identified = cv_.wait_for(lock, limit, [this] { return identified_; });
        scanning_ = false;
        return identified;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> scanning_{false};
    bool identified_ = false;
    std::map<ModuleId, std::shared_ptr<NetworkBuffer>> modules_;
};

// Waits (real time, bounded) until the condition holds.
template <typename Condition>
bool WaitUntilTrue(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    WakeLate();
    return true;
}

// RESCOM to the module (again every 100 ms, until it answers or `limit` passes); its
// identification resets the link, a NOP becomes data frame 1, the link is CONNECTED and
// the NOP acknowledged. False when the module did not answer.
inline bool ConnectLink(NetworkBuffer& module, NetInterface& adapter, TestOwner& owner, const MacAddress& moduleMac,
                        const MacAddress& adapterMac, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    module.SetModStat(NetworkBuffer::StatRescom);
    uint8_t rescom[LinkHeaderBytes];
    BuildControlFrame(rescom, moduleMac, adapterMac, LinkLenRescom);
    bool identified = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!identified && std::chrono::steady_clock::now() < deadline) {
        owner.StartScan();
        if (adapter.TransmitFrame(rescom, sizeof rescom) != 0) return false;
        identified = owner.WaitForIdentification(std::chrono::milliseconds(100));
    }
    if (!identified) return false;
    CommandRecord nop;
    EncodeNop(nop);
    if (!module.SendImmediate(nop)) return false;
    module.SetModStat(NetworkBuffer::StatConnected);
    return WaitUntilTrue([&] { return module.GetWindowView().usedFrames == 0; });
}
