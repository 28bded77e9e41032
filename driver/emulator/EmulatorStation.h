#pragma once

// Runs a ModuleEmulator on a network card of the packet port (a raw socket on a real or
// virtual interface, or a card of the in-memory wire): a receive thread hands the
// emulator every frame the card delivers, a cycle thread runs the emulator's cycles as
// its scaled clock comes due, and the emulator's frames go out on the card.
//
// A module answers the computer at once; the station's threads share the computer with
// everything else, and a busy one may keep them off the processor for a long while. The
// module's time must not run on while nobody serves its card: frames that wait unread
// would find their positions due and gone (an underrun the program did not cause), and the
// module would fall silent meanwhile, which holds the computer's stream (it waits for the
// module's report). So the receive thread says by when it will be back at its card (its
// read time-out, or the handling of what it took, plus LateAllowance); the cycle thread,
// finding it later than that, holds the clock there (ScaledClock::Hold), and the receive
// thread lets it go on once it is back. The module's time thus stands still while it is
// held off, as its own processor would not have been. HeldOffUs says how long in all.
// So that it is held off seldom, the two threads ask for real-time scheduling above the
// program's motion threads (platform/RealTimeScheduling.h), where the system grants it:
// the hardware does not wait for the computer's threads either.
//
// Threads: Start, Stop and SetGate on the owner's thread; the two threads are the
// station's own and are joined by Stop (and by the destructor). The emulator, the adapter
// and the clock must outlive the station; the read time-out (set by Start) bounds how long
// Stop waits. The deadline and the clock's hold are shared by the two threads under
// watchMutex_.

#include "driver/emulator/EmulatorClock.h"
#include "driver/emulator/ModuleEmulator.h"
#include "driver/src/PacketPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class EmulatorStation {
public:
    enum class Thread { Receive, Cycle };
    // The read time-out the station gives its card.
    static constexpr int ReadTimeoutMs = 5;
    // How much later than it said a thread may come back before the module counts itself
    // held off.
    static constexpr std::chrono::milliseconds LateAllowance{2};
    // Above the program's motion threads (MotionLinkRealTimePriority).
    static constexpr int RealTimePriority = 30;

    EmulatorStation(ModuleEmulator& emulator, PacketAdapter& adapter, ScaledClock& clock);
    ~EmulatorStation();
    EmulatorStation(const EmulatorStation&) = delete;
    EmulatorStation& operator=(const EmulatorStation&) = delete;

    // Starts both threads; false (and `error` says why) when a thread cannot be started.
    bool Start(std::string& error);
    // Ends both threads; the module's clock runs on (a module whose card is silent still
    // runs its buffer).
    void Stop();

    // For a test that plays a busy computer: called on each thread where the scheduler
    // may keep it waiting (the receive thread with frames taken from its card and not yet
    // handled, the cycle thread before its cycles), the gate holds the thread there as long
    // as it does not return. Set before Start.
    void SetGate(std::function<void(Thread)> gate) { gate_ = std::move(gate); }
    // The module time the station's threads were held off in all, in microseconds.
    int64_t HeldOffUs() const { return clock_.HeldUs(); }

    // The receive thread ended because the card failed (not by Stop).
    bool ReceiveFailed() const { return receiveFailed_.load(); }
    uint64_t SendFailures() const { return sendFailures_.load(); }

private:
    using TimePoint = ScaledClock::TimePoint;

    void ReceiveLoop();
    void CycleLoop();
    void Gate(Thread thread) const
    {
        if (gate_) gate_(thread);
    }
    // The receive thread: it will be back by `due`; Back also lets a held clock go on.
    void ExpectBackBy(TimePoint due);
    void Back();
    // The cycle thread: holds the clock where the receive thread is overdue.
    void WatchReceiver();

    ModuleEmulator& emulator_;
    PacketAdapter& adapter_;
    ScaledClock& clock_;
    std::function<void(Thread)> gate_;
    std::mutex watchMutex_;
    TimePoint receiverDue_; // guarded by watchMutex_
    std::atomic<bool> running_{false};
    std::atomic<bool> receiveFailed_{false};
    std::atomic<uint64_t> sendFailures_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread receiver_;
    std::thread cycler_;
};
