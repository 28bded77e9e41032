#include "driver/emulator/EmulatorStation.h"

#include "driver/src/CaptureRecords.h"

#include <algorithm>
#include <system_error>

EmulatorStation::EmulatorStation(ModuleEmulator& emulator, PacketAdapter& adapter, const ScaledClock& clock)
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
    running_ = true;
    try {
        receiver_ = std::thread([this] { ReceiveLoop(); });
        cycler_ = std::thread([this] { CycleLoop(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start the emulator's threads: ") + e.what();
        Stop();
        return false;
    }
    return true;
}

void EmulatorStation::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (receiver_.joinable()) receiver_.join();
    if (cycler_.joinable()) cycler_.join();
    emulator_.SetFrameSink(nullptr);
}

void EmulatorStation::ReceiveLoop()
{
    std::vector<uint8_t> buffer(ReceiveBufferBytes);
    while (running_.load()) {
        const int bytes = adapter_.Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (bytes < 0) {
            if (running_.load()) receiveFailed_ = true;
            return;
        }
        CaptureRecord record;
        uint32_t position = 0;
        while (ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
            emulator_.HandleFrame(record.frame, record.capturedLength);
            position = record.next;
        }
    }
}

void EmulatorStation::CycleLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_.load()) {
        lock.unlock();
        emulator_.Service();
        const int64_t wait = std::max<int64_t>(0, emulator_.NextServiceUs() - clock_.NowUs());
        lock.lock();
        wake_.wait_for(lock, clock_.RealDuration(wait), [this] { return !running_.load(); });
    }
}
