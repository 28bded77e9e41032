#pragma once

// The reader thread behind every USB pendant. It looks for one HID device by vendor and
// product id, opens up to three of its interfaces or top-level collections (slots), polls
// their input reports, drops the reports that carry nothing new, and hands the others with
// a time stamp to the callbacks of the pendant class that owns it. It reports the device's
// connection and loss through a further callback, enumerates again after a loss, and sends
// the feature reports with which the pendants drive their displays. It knows nothing of
// what the reports mean.
//
// Slots: 0 the primary interface, 1 the second interface (USB interface 1), 2 the second
// top-level collection. The mode picks which entries go to which slot and how reports are
// filtered:
//   ModeSingle (1)       every matching entry goes to slot 0; a report that differs from
//                        the previous one is delivered;
//   ModeCollections (2)  collection 1 to slot 0, collection 2 to slot 2 (feature reports go
//                        there); slot 0's reports are delivered when their key, selector or
//                        wheel bytes changed or the wheel moved;
//   ModeInterfaces (3)   interface 0 to slot 0 (filtered as in mode 1), interface 1 to
//                        slot 1, whose non-zero reports are all delivered through the
//                        second callback and its all-zero reports at most once per
//                        SecondRepeatMs.
//
// Threads: the constructor starts the reader thread, which runs all three callbacks; they
// must not wait for the GUI thread. The owner (a pendant, on the GUI thread) calls the
// other operations. The destructor stops the thread and joins it before anything goes:
// once it has returned, no callback runs any more. While no device ids are set the thread
// sleeps until they are. While the devices it reads offer a wait handle (the program's
// hidraw nodes) and bring no reports, it sleeps in the kernel until a report comes or the
// owner closes a slot or stops it; devices without one are read with time-outs.
// Flags and ids are atomic; the open devices and the device list are under a lock that no
// read waits in.

#include "pendant/HidTransport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Times of the reader, and its clocks; tests make them short or their own.
struct HidReaderTimings {
    // Longest wait of one read.
    std::chrono::milliseconds readTimeout{100};
    // Pause at the end of every read cycle.
    std::chrono::milliseconds cyclePause{20};
    // Pause after the device was lost or not found, before the next enumeration.
    std::chrono::milliseconds retryPause{200};
    // The UTC clock in microseconds (time stamps) and a steady clock in milliseconds (the
    // second interface's repeat timer); empty: the system's.
    std::function<std::uint64_t()> utcMicros;
    std::function<std::uint64_t()> steadyMillis;
};

class HID_API {
public:
    // Report bytes (byte 0 the report id), their length and the time stamp in 100 ns units.
    using ReportCallback = std::function<void(const std::uint8_t* report, int length, std::uint32_t timeStamp)>;
    // 1 when the device was opened, 0 when it was lost (and 0 once when the thread starts).
    using ConnectCallback = std::function<void(int state)>;
    using SecondReportCallback = ReportCallback;

    enum Mode { ModeSingle = 1, ModeCollections = 2, ModeInterfaces = 3 };
    enum Slot { SlotPrimary = 0, SlotSecondInterface = 1, SlotSecondCollection = 2, SlotCount = 3 };

    // Bytes of a delivered report at most; longer ones are cut.
    static constexpr std::size_t ReportSize = 50;
    // Bytes one read may return from the device.
    static constexpr std::size_t ReadBufferSize = 768;
    // A failed read that finds the shared error count already above this drops the slot
    // (the 102nd since the last drop).
    static constexpr int MaxReadErrors = 100;
    // The second interface's all-zero reports are delivered at most this often.
    static constexpr std::uint64_t SecondRepeatMs = 2000;
    // Filling of slot 0's last report after each enumeration.
    static constexpr std::uint8_t LastReportFill = 0x55;

    // Starts the reader thread with the active transport (HidTransport::Active) unless one
    // is given. Any callback may be empty.
    HID_API(ReportCallback report, ConnectCallback connect, int mode,
            SecondReportCallback second = nullptr, std::shared_ptr<HidTransport> transport = nullptr,
            HidReaderTimings timings = {});
    // Stops the thread, joins it, then closes every slot.
    ~HID_API();
    HID_API(const HID_API&) = delete;
    HID_API& operator=(const HID_API&) = delete;

    // The device the thread looks for; until both are non-zero it enumerates nothing.
    void SetDeviceIds(std::uint16_t vendorId, std::uint16_t productId);
    // True once the first enumeration after the ids were set is done, or the thread has
    // ended (the HID library could not be loaded): a caller waiting for it goes on.
    bool IsEnumerated() const;
    // Waits for IsEnumerated in steps of 10 ms, at most `limit`; false at the limit (logged).
    bool WaitUntilEnumerated(std::chrono::milliseconds limit) const;
    // Slot 0 is open.
    bool IsConnected() const;
    // Reports are read only once the owner has enabled reading (at the end of its Init).
    void EnableReading();
    // Drops the report and connect callbacks (the second one stays); after it has returned
    // they are not called again (a call that is already running finishes).
    void ClearCallbacks();
    // Sends one feature report (byte 0 the report id) on slot 2 in ModeCollections, else
    // on slot 0. True when the device took the whole length; false otherwise (logged).
    bool SendFeatureReport(const std::uint8_t* data, std::size_t length);

    // Slot 0's manufacturer, product and serial number; false when slot 0 is not open.
    bool GetDeviceStrings(std::string& manufacturer, std::string& product, std::string& serial) const;
    // Asks slot 0 for the input report whose id stands in buffer[0]; bytes read, or -1.
    int GetInputReport(std::uint8_t* buffer, std::size_t size);
    // A copy of the device list of the last enumeration.
    std::vector<HidDeviceInfo> GetDeviceList() const;
    // Opens `path` into slot 0 (closing what it held); false when it cannot be opened.
    bool OpenPath(const std::string& path);
    // Closes every slot; the thread opens them again at its next enumeration.
    void CloseAll();

    // Stops the thread and waits for it (the destructor does it too). Not from a callback.
    void Stop();

    // The time stamp of a report read at `utcMicros`: ten times the low 32 bits, wrapping,
    // that is a count of 100 ns units.
    static std::uint32_t TimeStamp(std::uint64_t utcMicros);
    // The slot of a device list entry in a mode, or -1 when the entry is not used.
    static int ChooseSlot(const HidDeviceInfo& info, int mode);

private:
    struct DeviceSlot;

    void Entry();
    bool StopRequested() const { return stop_.load(); }
    // Sleeps `pause` or until Stop; false when stopped.
    bool Pause(std::chrono::milliseconds pause);
    void EnumerateAndOpen(std::uint16_t vendorId, std::uint16_t productId);
    // Sets `enumerated_` or `ended_` and wakes WaitUntilEnumerated.
    void MarkEnumerationState(std::atomic<bool>& state);
    void ReadLoop();
    // One read of a slot, waiting at most `timeout`: bytes read, 0, or -1 after a failure;
    // sets `dropped` when the failure dropped the slot.
    int ReadSlot(int slot, std::uint8_t* report, bool& dropped, std::chrono::milliseconds timeout);
    // Before the reads of a cycle: when every device read has a wait handle, sleeps in the
    // kernel until one of them has a report (Ready) or the thread is woken (Woken: a slot
    // closed, Stop); NotWaited when a device has none (its read waits instead).
    enum class WaitResult { NotWaited, Ready, Woken };
    WaitResult WaitForReports();
    // Ends a WaitForReports of the reader thread (any thread).
    void WakeFromWait();
    void DeliverPrimary(const std::uint8_t* report, int length, std::uint32_t stamp);
    void DeliverSecond(const std::uint8_t* report, int length, std::uint32_t stamp);
    void CloseSlot(int slot);
    std::shared_ptr<HidDevice> SlotDevice(int slot) const;
    void Connect(int state);
    std::uint32_t Now() const;
    std::uint64_t NowMs() const;

    const ReportCallback report_;
    const ConnectCallback connect_;
    const SecondReportCallback second_;
    const int mode_;
    const std::shared_ptr<HidTransport> transport_;
    const HidReaderTimings timings_;

    std::atomic<std::uint16_t> vendorId_{0};
    std::atomic<std::uint16_t> productId_{0};
    std::atomic<bool> libraryReady_{false};
    std::atomic<bool> readingEnabled_{false};
    std::atomic<bool> enumerated_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> callbacksOn_{true};
    std::atomic<bool> stop_{false};
    std::array<std::atomic<bool>, SlotCount> connected_{};

    // The open devices and the device list.
    mutable std::mutex lock_;
    std::array<std::shared_ptr<HidDevice>, SlotCount> devices_;
    std::array<int, SlotCount> listIndex_{-1, -1, -1};
    std::vector<HidDeviceInfo> deviceList_;

    // Reader thread only.
    int errorCount_ = 0;
    std::array<std::uint8_t, ReportSize> lastReport_{};
    std::uint64_t repeatStartMs_ = 0;
    bool repeatStarted_ = false;

    // Wakes the reader from its wait for reports (an eventfd; -1 when none could be made,
    // and the reads wait with time-outs).
    int wakeFd_ = -1;
    // Wakes WaitUntilEnumerated once the reader has enumerated or ended.
    mutable std::mutex enumeratedLock_;
    mutable std::condition_variable enumeratedWake_;
    // Wakes the sleeping thread (ids set, stop).
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread thread_;
};
