/*
 * Passes reports and connection changes from the reader to the stored callbacks under one lock,
 * and lets a caller wait on an atomic flag that needs no lock.
 */
#include "input/HID_API.h"

#include "core/Logging.h"

#include <atomic>
#include <mutex>

namespace {

constexpr int32_t LogPendant = 0x12;

std::atomic<bool> Ready{false};
std::mutex CallbackLock;
HID_API::ReportCallback Report;
HID_API::ConnectionCallback Connection;

} // namespace

bool HID_API::IsReady() { return Ready.load(); }

void HID_API::SetReady(bool ready) { Ready.store(ready); }

void HID_API::SetCallbacks(ReportCallback report, ConnectionCallback connection)
{
    // One lock covers both assignments, so no delivery can fall between them.
    const std::lock_guard guard(CallbackLock);
    Report = std::move(report);
    Connection = std::move(connection);
}

void HID_API::ClearCallbacks() { SetCallbacks(nullptr, nullptr); }

void HID_API::DeliverReport(const std::uint8_t* data, std::size_t size)
{
    const std::lock_guard guard(CallbackLock);
    if (Report) Report(data, size);
}

void HID_API::DeliverConnection(bool connected)
{
    const std::lock_guard guard(CallbackLock);
    if (Connection) Connection(connected);
}

bool HID_API::WaitUntilReady(std::chrono::milliseconds limit,
                             const std::function<void(std::chrono::milliseconds)>& sleep)
{
    // Adds up the requested sleeps instead of reading a clock: a limit of 5000 ms means 500 sleeps
    // of 10 ms, and a test's sleep may return at once. With a limit of 0 the flag is tested once,
    // without sleeping.
    std::chrono::milliseconds waited{0};
    while (!IsReady()) {
        if (waited >= limit) {
            LogMessage(LogPendant, "HID reader not ready after %lld ms: the pendant is not opened",
                       static_cast<long long>(waited.count()));
            return false;
        }
        sleep(ReadyPollInterval);
        waited += ReadyPollInterval;
    }
    return true;
}
