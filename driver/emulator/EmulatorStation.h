#pragma once

// Runs a ModuleEmulator on a network card of the packet port (a raw socket on a real or
// virtual interface, or a card of the in-memory wire): a receive thread hands the
// emulator every frame the card delivers, a cycle thread runs the emulator's cycles as
// its scaled clock comes due, and the emulator's frames go out on the card.
//
// Threads: Start and Stop on the owner's thread; the two threads are the station's own
// and are joined by Stop (and by the destructor). The emulator and the adapter must
// outlive the station; the adapter's read time-out bounds how long Stop waits.

#include "driver/emulator/EmulatorClock.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/PacketPort.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class EmulatorStation {
public:
    EmulatorStation(ModuleEmulator& emulator, PacketAdapter& adapter, const ScaledClock& clock);
    ~EmulatorStation();
    EmulatorStation(const EmulatorStation&) = delete;
    EmulatorStation& operator=(const EmulatorStation&) = delete;

    // Starts both threads; false (and `error` says why) when a thread cannot be started.
    bool Start(std::string& error);
    void Stop();

    // The receive thread ended because the card failed (not by Stop).
    bool ReceiveFailed() const { return receiveFailed_.load(); }
    uint64_t SendFailures() const { return sendFailures_.load(); }

private:
    void ReceiveLoop();
    void CycleLoop();

    ModuleEmulator& emulator_;
    PacketAdapter& adapter_;
    const ScaledClock& clock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> receiveFailed_{false};
    std::atomic<uint64_t> sendFailures_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread receiver_;
    std::thread cycler_;
};
