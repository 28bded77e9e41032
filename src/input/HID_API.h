#pragma once

// The shared state of the HID reader unit: one report callback, one connection callback
// and the ready flag, once for all readers (not per reader). The reader thread sets the
// flag after its first enumeration of the devices and calls the callbacks; a driver's Init
// waits for the flag before it asks whether its device was found, and a driver forgets
// the callbacks before it deletes its reader, so that no report reaches a driver that is
// going away. Any thread: the flag is atomic, the callbacks are under a lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

class HID_API {
public:
    // A report of a device (its bytes); a device came (true) or went (false).
    using ReportCallback = std::function<void(const std::uint8_t* data, std::size_t size)>;
    using ConnectionCallback = std::function<void(bool connected)>;
    // How often Init looks at the flag.
    static constexpr std::chrono::milliseconds ReadyPollInterval{10};
    // How long Init waits for the first enumeration at most.
    static constexpr std::chrono::milliseconds ReadyLimit{5000};

    // True once the reader has finished its first enumeration; false again when a reader
    // is created.
    static bool IsReady();
    static void SetReady(bool ready);
    static void SetCallbacks(ReportCallback report, ConnectionCallback connection);
    // Both callbacks set to none.
    static void ClearCallbacks();
    // Called by the reader thread; nothing while no callback is set. A callback runs under
    // the lock, so once ClearCallbacks has returned none runs any more (a callback must not
    // set or clear the callbacks itself).
    static void DeliverReport(const std::uint8_t* data, std::size_t size);
    static void DeliverConnection(bool connected);
    // Polls IsReady every ReadyPollInterval until it holds or `limit` has passed (sleep
    // waits that long; tests inject it). False at the limit: the reader never became
    // ready, and the caller reports the device as not opened.
    static bool WaitUntilReady(std::chrono::milliseconds limit,
                               const std::function<void(std::chrono::milliseconds)>& sleep);
};
