#pragma once

// The identity of one module the driver has seen on the network: its transport
// (NetworkBuffer, from which it derives), the texts it identified itself with, the card
// it answered on, its error record and the maximum velocity of its last SetAcceleration.
// The driver core (CorvaInternal) makes one at a module's first identification and keeps
// it in its registry; NewModule refreshes it at every later identification.
//
// Threads: NewModule runs on the receive thread of the card the identification came in
// on; callers of the driver read the identity and the error record on their own threads.
// One lock of its own (identityLock_) guards the identity and the error record; it is
// taken after the registry's lock and never together with the transport's lock.

#include "driver/src/DriverRecords.h"
#include "driver/src/NetworkBuffer.h"

#include <atomic>
#include <mutex>
#include <string>

class ModuleInfo : public NetworkBuffer {
public:
    static constexpr int32_t MotionCapacity = 512;

    ModuleInfo(ModuleId id, JobList& jobs, AlarmClock& alarm, DriverStatistics& statistics);
    ~ModuleInfo() override = default;

    // Takes over the identity from an identification frame of `length` bytes that came in
    // on `adapter`: texts, card, both addresses. False (nothing changed) for a frame that
    // is no identification.
    bool NewModule(NetInterface& adapter, const uint8_t* frame, uint32_t length);

    ModuleId Id() const { return id_; }
    std::string Name();
    std::string Hardware();
    std::string Software();
    // Software newer than "Sw V1.31" / at least "Sw V1.35" (byte-wise).
    bool IsNewerThan131();
    bool IsAtLeast135();

    // vmax of the last successful SetAcceleration; 0 until then.
    double Vmax() const { return vmax_.load(std::memory_order_relaxed); }
    void SetVmax(double vmax) { vmax_.store(vmax, std::memory_order_relaxed); }

    // The module's error record.
    void SetError(int32_t number);
    // The record when it holds an error (number != 0).
    bool TakeError(DriverErrorRecord& record, bool clear);

    void FillRecord(ModuleInfoRecord& record);

    // Identifications taken from this module so far (each followed its link's reset).
    uint32_t Identifications() const { return identifications_.load(std::memory_order_acquire); }
    void CountIdentification() { identifications_.fetch_add(1, std::memory_order_acq_rel); }

    // The card on which the driver listens for this module while it is open (null: none).
    NetInterface* ListeningOn();
    void SetListeningOn(NetInterface* adapter);

private:
    const ModuleId id_;
    std::mutex identityLock_; // guards the fields below
    DriverErrorRecord error_;
    bool newerThan131_ = false;
    bool atLeast135_ = false;
    std::string software_;
    std::string hardware_;
    std::string name_;
    NetInterface* listeningOn_ = nullptr;
    std::atomic<double> vmax_{0.0};
    std::atomic<uint32_t> identifications_{0};
};
