/*
 * Serves an emulated module on one network card with two threads. The receive thread reads the
 * card and passes each captured frame to the emulator; the cycle thread calls Service and sleeps
 * until the emulator's next due time. They meet in receiverDue_: the receive thread sets it before
 * it reads and before it handles frames, and the cycle thread holds the clock once it has passed.
 * Stop ends both threads before it takes the frame sink away.
 */
#include "driver/emulator/EmulatorStation.h"

#include "driver/src/CaptureRecords.h"
#include "platform/RealTimeScheduling.h"

#include <algorithm>
#include <system_error>

EmulatorStation::EmulatorStation(ModuleEmulator& emulator, PacketAdapter& adapter, ScaledClock& clock)
    : emulator_(emulator), adapter_(adapter), clock_(clock)
{
}

EmulatorStation::~EmulatorStation()
{
    Stop();
}

bool EmulatorStation::Start(std::string& error)
{
    if (running_.load()) return true;
    emulator_.SetFrameSink([this](const uint8_t* frame, size_t size) {
        if (!adapter_.Send(frame, static_cast<uint32_t>(size))) ++sendFailures_;
    });
    adapter_.SetReadTimeout(ReadTimeoutMs);
    // Set before the threads exist: the cycle thread's first look would otherwise find an unset
    // deadline, long past, and hold the clock.
    ExpectBackBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadTimeoutMs) + LateAllowance);
    running_ = true;
    try {
        receiver_ = std::thread([this] { ReceiveLoop(); });
        cycler_ = std::thread([this] { CycleLoop(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start the emulator's threads: ") + e.what();
        // The receiver may already run when the second thread fails to start; Stop joins whichever
        // did.
        Stop();
        return false;
    }
    return true;
}

void EmulatorStation::Stop()
{
    {
        // Cleared under mutex_ although atomic, so the change cannot fall between the cycle
        // thread's test and its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (receiver_.joinable()) receiver_.join();
    if (cycler_.joinable()) cycler_.join();
    emulator_.SetFrameSink(nullptr);
    // Silent now, by the owner's will: the module runs its buffer on.
    clock_.Resume();
}

void EmulatorStation::ExpectBackBy(TimePoint due)
{
    std::lock_guard<std::mutex> lock(watchMutex_);
    receiverDue_ = due;
}

void EmulatorStation::Back()
{
    std::lock_guard<std::mutex> lock(watchMutex_);
    const TimePoint now = std::chrono::steady_clock::now();
    // Back later than said while the cycle thread was held off as well: nobody held the
    // clock, and no cycle ran since the deadline (the cycle thread looks before each).
    if (now > receiverDue_) clock_.Hold(receiverDue_);
    clock_.Resume();
    receiverDue_ = now + LateAllowance;
}

void EmulatorStation::WatchReceiver()
{
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (std::chrono::steady_clock::now() > receiverDue_) clock_.Hold(receiverDue_);
}

void EmulatorStation::ReceiveLoop()
{
    ApplyRealTimePriority(RealTimePriority);
    std::vector<uint8_t> buffer(ReceiveBufferBytes);
    while (running_.load()) {
        ExpectBackBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadTimeoutMs) + LateAllowance);
        const int bytes = adapter_.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
        Gate(Thread::Receive);
        Back();
        if (bytes < 0) {
            // A failed read after Stop has cleared running_ does not count as a card failure.
            if (running_.load()) receiveFailed_ = true;
            return;
        }
        CaptureRecord record;
        uint32_t position = 0;
        // One read can bring several frames; record.next leads to the following one.
        while (ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
            emulator_.HandleFrame(record.frame, record.capturedLength);
            position = record.next;
        }
    }
}

void EmulatorStation::CycleLoop()
{
    ApplyRealTimePriority(RealTimePriority);
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_.load()) {
        lock.unlock();
        Gate(Thread::Cycle);
        WatchReceiver();
        emulator_.Service();
        // While the clock is held, a look every cycle.
        const int64_t wait = clock_.Held() ? ModuleEmulator::CycleUs
                                           : std::max<int64_t>(0, emulator_.NextServiceUs() - clock_.NowUs());
        lock.lock();
        // Only Stop notifies wake_, so the time-out is what paces the cycles.
        wake_.wait_for(lock, clock_.RealDuration(wait), [this] { return !running_.load(); });
    }
}
