#pragma once

// The core behind the driver's programming interface (CorvaDriver.h): it owns the
// network cards with their receive threads, the timer thread and the send thread, keeps
// the registry of every module seen on the network, runs the scans that find modules
// and make them identify themselves, and keeps the driver's global error record.
//
// Construction opens every usable card of the packet port and starts the threads; with
// no card the global record holds -11 and every scan returns false at once, without the
// send thread -12. A module enters the registry with its first identification and
// leaves it only at the end of a scan that finds it FREE or DOWN and silent for more
// than 30 s.
//
// Threads: every operation may be called from any thread. Scans run on the caller's
// thread, one at a time (a second waits for the first); they sleep one pass period per
// pass. The receive threads call FindModuleShared, IsScanRunning and
// HandleIdentification. Lock order: the scan lock, then the registry lock (a
// reader-writer lock: lookups read, insertion and removal write), then a module's lock,
// then the job list's and the timer thread's. The registry lock is never taken while a
// module's lock is held. Records removed from the registry are released when the last
// thread that looked them up lets go of them.

#include "driver/src/AlarmClock.h"
#include "driver/src/DriverRecords.h"
#include "driver/src/JobList.h"
#include "driver/src/ModuleInfo.h"
#include "driver/src/NetInterface.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class CorvaInternal : public AdapterOwner {
public:
    // One pass of a scan: RESCOM out, then this long for the answers.
    static constexpr int64_t DefaultScanPassUs = 333'000;
    // A FREE or DOWN module silent for this long (or longer) goes at the next scan.
    static constexpr int32_t SilentRemovalUs = 30'000'001;
    // Modules kept per card: far more than a machine carries. The identification of a
    // module not yet known beyond this is refused and logged, so a peer that keeps
    // answering with new identities cannot grow the registry (nor make a scan last).
    static constexpr size_t MaxModulesPerCard = 64;

    // Opens the cards of `port` and starts the threads. The port, the clock and the
    // statistics must outlive the core.
    CorvaInternal(PacketPort& port, DriverClock& clock, DriverStatistics& statistics,
                  int64_t scanPassUs = DefaultScanPassUs);
    ~CorvaInternal() override;
    CorvaInternal(const CorvaInternal&) = delete;
    CorvaInternal& operator=(const CorvaInternal&) = delete;

    // ---- Registry ------------------------------------------------------------------------
    // The module or null; no error.
    std::shared_ptr<ModuleInfo> FindModule(ModuleId id);
    // Like FindModule, but error 1 in the global record when the module is not in the
    // registry, and error 2 in the module's record (null returned) unless it is
    // CONNECTED or, when lenient, UPDATE or BROKEN.
    std::shared_ptr<ModuleInfo> GetModule(ModuleId id, bool lenient);
    // The id of the first module, in increasing id order, whose id is at least `from`
    // and whose state is FREE or DOWN; 0 when none.
    ModuleId FirstFreeFrom(ModuleId from);
    // The module whose whole address is `mac`, or null.
    std::shared_ptr<ModuleInfo> FindModuleByMac(const MacAddress& mac);
    size_t ModuleCount();
    // Identifications of new modules refused because their card held its maximum.
    uint64_t RefusedIdentifications() const { return refused_.load(std::memory_order_relaxed); }

    // ---- Scans -----------------------------------------------------------------------------
    // RESCOM to `target` (BroadcastMac or one module) on every card, or only on `adapter`
    // when a module is being opened (forUpdate: opened for a firmware update, no NOP after
    // its identification). True when at least one module answered. The module being
    // opened is left in RESCOM only when it answered the last RESCOM sent (a pass it left
    // unanswered is followed by another, a few times); otherwise the scan ends its
    // conversation like any other's.
    bool Scan(const MacAddress& target, NetInterface* adapter = nullptr, bool forUpdate = false);

    // ---- Errors ----------------------------------------------------------------------------
    // Stores number, module 0, an empty text and the time in the global record.
    void SetError(int32_t number);
    // Stores the number in the module's record, likewise.
    void SetModuleError(ModuleInfo& module, int32_t number);
    // Error number of the global record.
    int32_t GlobalError();
    bool TakeGlobalError(DriverErrorRecord& record, bool clear);
    // The message of the record's number (translated), followed by its stored text as far
    // as it fits, into output.text.
    static void FormatError(const DriverErrorRecord& record, DriverErrorRecord& output);

    void FillModuleInfo(ModuleInfo& module, ModuleInfoRecord& record) { module.FillRecord(record); }

    const std::vector<std::unique_ptr<NetInterface>>& Adapters() const { return adapters_; }
    AlarmClock& Alarm() { return alarm_; }
    DriverStatistics& Statistics() { return statistics_; }

    // ---- AdapterOwner (receive threads) ---------------------------------------------------
    std::shared_ptr<NetworkBuffer> FindModuleShared(ModuleId id) override;
    bool IsScanRunning() const override { return scanCount_.load(std::memory_order_acquire) > 0; }
    void HandleIdentification(NetInterface& adapter, const uint8_t* frame, uint32_t length) override;

private:
    void SendToAdapter(NetInterface& adapter, const MacAddress& target, bool broadcast);
    // True (counted and logged) when the card holds MaxModulesPerCard modules already, so
    // the module of `mac`, not yet known, is refused. Only the card's own receive thread
    // adds modules of that card.
    bool CardIsFull(NetInterface& adapter, const MacAddress& mac);

    DriverStatistics& statistics_;
    const int64_t scanPassUs_;
    AlarmClock alarm_;
    JobList jobs_;
    std::mutex scanLock_;              // one scan at a time
    std::shared_mutex registryLock_;   // guards registry_
    std::map<ModuleId, std::shared_ptr<ModuleInfo>> registry_;
    std::mutex errorLock_;             // guards globalError_
    DriverErrorRecord globalError_;
    std::atomic<int32_t> scanCount_{0};
    std::atomic<bool> openingForUpdate_{false};
    std::atomic<uint64_t> refused_{0};
    // Last: destroyed first, so no receive thread runs into the rest.
    std::vector<std::unique_ptr<NetInterface>> adapters_;
};
