/*
 * A background thread enumerates the devices, opens the matching ones into slots, reads and
 * filters their reports and runs the callbacks. Entry alternates between EnumerateAndOpen and
 * ReadLoop; ReadLoop returns when a slot was dropped, slot 0 is empty or Stop was called. Two
 * signals reach the thread: the condition variable wake_ ends its pauses and its waits for ids or
 * for reading to be enabled, the eventfd wakeFd_ ends its poll on the devices. The slots hold
 * shared pointers that are copied under lock_ and used outside it, so a slot can be emptied while
 * a read or a send still uses its device.
 */
#include "pendant/HID_API.h"

#include "core/Logging.h"

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The report bytes that carry keys, selector and wheel in ModeCollections: an 8-byte
// report changed when one of bytes 2..5 differs or byte 6 (the wheel) is not 0; a report
// of another length when one of bytes 1..3 differs or byte 4 is not 0.
bool CollectionReportChanged(const std::uint8_t* report, int length, const std::uint8_t* last)
{
    constexpr int EightByteReport = 8;
    const int first = length == EightByteReport ? 2 : 1;
    const int wheel = length == EightByteReport ? 6 : 4;
    for (int i = first; i < wheel; ++i)
        if (report[i] != last[i]) return true;
    // The wheel is tested against 0, not against the last report: two equal reports with wheel
    // byte 1 are two movements, and both count.
    return report[wheel] != 0;
}

std::uint64_t SystemUtcMicros()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

// The repeat timer subtracts unsigned values, so it needs a clock that never steps back; the UTC
// clock can when it is set.
std::uint64_t SystemSteadyMillis()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

HID_API::HID_API(ReportCallback report, ConnectCallback connect, int mode, SecondReportCallback second,
                 std::shared_ptr<HidTransport> transport, HidReaderTimings timings)
    : report_(std::move(report)), connect_(std::move(connect)), second_(std::move(second)), mode_(mode),
      transport_(transport ? std::move(transport) : HidTransport::Active()), timings_(std::move(timings))
{
    for (auto& flag : connected_) flag.store(false);
    lastReport_.fill(LastReportFill);
    // Non-blocking, so neither the drain in WaitForReports nor the write in WakeFromWait can hold
    // up its thread.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last: Entry uses the flags, the last report and wakeFd_ from its first moments.
    thread_ = std::thread([this] { Entry(); });
}

HID_API::~HID_API()
{
    // The order matters: the reader must have ended before the slots go, and CloseSlot still
    // writes to wakeFd_, so the descriptor is closed last.
    Stop();
    for (int slot = 0; slot < SlotCount; ++slot) CloseSlot(slot);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    LogMessage(LogUserDebug, "HID-API destructor");
}

void HID_API::Stop()
{
    {
        // Set under the lock the reader holds while it tests its wait condition. Otherwise the
        // notify could fall between that test and the sleep and be lost.
        const std::lock_guard guard(wakeLock_);
        stop_.store(true);
    }
    wake_.notify_all();
    // The condition variable does not reach a thread that sleeps in poll, which has no time-out;
    // without this the join could wait for ever.
    WakeFromWait();
    // A thread cannot join itself, hence the id check. A second call, as from the destructor after
    // an explicit Stop, finds nothing left to join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// New ids count from the next enumeration: ReadLoop does not look at them, so a device already
// open is read on until it is lost or closed.
void HID_API::SetDeviceIds(std::uint16_t vendorId, std::uint16_t productId)
{
    {
        const std::lock_guard guard(wakeLock_);
        vendorId_.store(vendorId);
        productId_.store(productId);
    }
    wake_.notify_all();
}

// Neither flag is ever cleared, so this stays true after a device loss. It is also true when the
// enumeration found no matching device; IsConnected tells the difference.
bool HID_API::IsEnumerated() const { return enumerated_.load() || ended_.load(); }

bool HID_API::WaitUntilEnumerated(std::chrono::milliseconds limit) const
{
    // The reader wakes this wait as soon as it has enumerated or ended.
    std::unique_lock guard(enumeratedLock_);
    if (enumeratedWake_.wait_for(guard, limit, [this] { return IsEnumerated(); })) return true;
    LogMessage(LogUserError, "HID reader has not enumerated the devices after %lld ms",
               static_cast<long long>(limit.count()));
    return false;
}

bool HID_API::IsConnected() const
{
    const bool connected = connected_[SlotPrimary].load();
    LogMessage(LogUserDebug, "HID IsConnected %d", connected ? 1 : 0);
    return connected;
}

void HID_API::EnableReading()
{
    {
        const std::lock_guard guard(wakeLock_);
        readingEnabled_.store(true);
    }
    wake_.notify_all();
}

void HID_API::ClearCallbacks() { callbacksOn_.store(false); }

bool HID_API::SendFeatureReport(const std::uint8_t* data, std::size_t length)
{
    const int slot = mode_ == ModeCollections ? SlotSecondCollection : SlotPrimary;
    // The copied pointer keeps the device alive during the send even if the reader closes the slot
    // meanwhile, and lock_ is free while the transfer runs.
    const std::shared_ptr<HidDevice> device = SlotDevice(slot);
    if (!device) {
        LogMessage(LogUserDebug, "HID SendFeatureReport: slot %d is not open", slot);
        return false;
    }
    std::string error;
    const int sent = device->SendFeatureReport(data, length, error);
    // The sign is tested first, because -1 cast to size_t would be a huge length. A short transfer
    // counts as a failure too.
    if (sent >= 0 && static_cast<std::size_t>(sent) == length) return true;
    LogMessage(LogUserDebug, "HID SendFeatureReport %zu bytes: %d sent: %s", length, sent, error.c_str());
    return false;
}

bool HID_API::GetDeviceStrings(std::string& manufacturer, std::string& product, std::string& serial) const
{
    const std::lock_guard guard(lock_);
    const int index = listIndex_[SlotPrimary];
    // The index is -1 after OpenPath, which has no list entry to take the strings from; the result
    // is then false although the slot is open.
    if (!devices_[SlotPrimary] || index < 0 || static_cast<std::size_t>(index) >= deviceList_.size()) return false;
    const HidDeviceInfo& info = deviceList_[static_cast<std::size_t>(index)];
    manufacturer = info.manufacturer;
    product = info.product;
    serial = info.serialNumber;
    return true;
}

int HID_API::GetInputReport(std::uint8_t* buffer, std::size_t size)
{
    const std::shared_ptr<HidDevice> device = SlotDevice(SlotPrimary);
    if (!device) return -1;
    std::string error;
    const int read = device->GetInputReport(buffer, size, error);
    if (read < 0) LogMessage(LogUserDebug, "HID GetInputReport: %s", error.c_str());
    return read;
}

std::vector<HidDeviceInfo> HID_API::GetDeviceList() const
{
    const std::lock_guard guard(lock_);
    return deviceList_;
}

bool HID_API::OpenPath(const std::string& path)
{
    // Opened before the old device is closed, so a path that fails leaves slot 0 as it was. The
    // connect callback is not called here.
    std::unique_ptr<HidDevice> device = transport_->Open(path);
    if (!device) return false;
    CloseSlot(SlotPrimary);
    {
        const std::lock_guard guard(lock_);
        devices_[SlotPrimary] = std::move(device);
        listIndex_[SlotPrimary] = -1;
    }
    connected_[SlotPrimary].store(true);
    return true;
}

void HID_API::CloseAll()
{
    for (int slot = 0; slot < SlotCount; ++slot) CloseSlot(slot);
}

std::uint32_t HID_API::TimeStamp(std::uint64_t utcMicros)
{
    // The cast before the multiplication loses nothing, as the result is taken modulo 2^32 anyway.
    // It wraps about every 429.5 s: 429496729 us gives 4294967290, one microsecond later gives 4.
    return static_cast<std::uint32_t>(utcMicros) * 10u;
}

int HID_API::ChooseSlot(const HidDeviceInfo& info, int mode)
{
    // ModeSingle takes every entry here. For the others the interface is looked at before the
    // collection, so an entry with interface 1 and collection 2 goes to slot 1.
    if (mode == ModeSingle || (mode == ModeCollections && info.collection == 1) ||
        (mode == ModeInterfaces && info.interfaceNumber == 0))
        return SlotPrimary;
    if (info.interfaceNumber == 1) return SlotSecondInterface;
    if (info.collection == 2) return SlotSecondCollection;
    return -1;
}

// ---- The thread ---------------------------------------------------------------------------

void HID_API::Entry()
{
    LogMessage(LogUserDebug, "HID Entry start");
    libraryReady_.store(transport_->Init());
    // The loop below is then skipped and ended_ is set at once, which releases a caller in
    // WaitUntilEnumerated.
    if (!libraryReady_.load()) LogMessage(LogUserError, "HID API was not initialized");
    errorCount_ = 0;
    Connect(0);
    while (libraryReady_.load() && !StopRequested()) {
        LogMessage(LogUserDebug, "HID Entry while");
        {
            // No device to look for yet: sleep until the owner names one.
            std::unique_lock guard(wakeLock_);
            wake_.wait(guard, [this] { return stop_.load() || (vendorId_.load() != 0 && productId_.load() != 0); });
        }
        if (StopRequested()) break;
        const std::uint16_t vendorId = vendorId_.load();
        const std::uint16_t productId = productId_.load();
        LogMessage(LogUserDebug, "HID Entry enumerate VID:%x,PID:%x", vendorId, productId);
        EnumerateAndOpen(vendorId, productId);
        // Marked only after the opening, so a caller released by it already finds IsConnected up
        // to date.
        MarkEnumerationState(enumerated_);

        // The first report after an enumeration is compared with this filling and not with one
        // from before the loss, so even a report of zeros is delivered.
        lastReport_.fill(LastReportFill);
        if (!repeatStarted_) {
            repeatStartMs_ = NowMs();
            repeatStarted_ = true;
        }
        ReadLoop();
        LogMessage(LogUserDebug, "HID Entry break. mIn_device.device_handle = %d, TestDestroy()= %d",
                   SlotDevice(SlotPrimary) ? 1 : 0, StopRequested() ? 1 : 0);
        // When no device was found, ReadLoop returns at once; this pause keeps the enumeration
        // from running without a break.
        if (!Pause(timings_.retryPause)) break;
    }
    MarkEnumerationState(ended_);
}

void HID_API::MarkEnumerationState(std::atomic<bool>& state)
{
    {
        const std::lock_guard guard(enumeratedLock_);
        state.store(true);
    }
    enumeratedWake_.notify_all();
}

void HID_API::EnumerateAndOpen(std::uint16_t vendorId, std::uint16_t productId)
{
    // Enumerated outside lock_, so callers of the other methods do not wait for the transport.
    std::vector<HidDeviceInfo> list = transport_->Enumerate();
    {
        const std::lock_guard guard(lock_);
        deviceList_ = list;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const HidDeviceInfo& info = list[i];
        if (info.vendorId != vendorId || info.productId != productId) continue;
        const int slot = ChooseSlot(info, mode_);
        if (slot < 0) continue;
        // A slot still open from before (mode 1 with several entries, or the other slot
        // was dropped) is closed first, so no handle is left behind.
        CloseSlot(slot);
        std::unique_ptr<HidDevice> device = transport_->Open(info.path);
        {
            const std::lock_guard guard(lock_);
            listIndex_[slot] = static_cast<int>(i);
            devices_[slot] = std::move(device);
            // A failed open leaves the slot empty, without the connected flag or a connect call;
            // the next entry is tried.
            if (!devices_[slot]) continue;
        }
        connected_[slot].store(true);
        // Called for each slot opened: two matching interfaces in ModeInterfaces bring two calls
        // with 1.
        Connect(1);
    }
}

void HID_API::ReadLoop()
{
    std::uint8_t report[ReportSize];
    while (SlotDevice(SlotPrimary) && !StopRequested()) {
        if (!readingEnabled_.load()) {
            // Open but not read until the owner's Init has ended.
            std::unique_lock guard(wakeLock_);
            // Timed, because CloseSlot does not notify wake_: the loop has to look again whether
            // slot 0 is still open.
            wake_.wait_for(guard, timings_.readTimeout, [this] { return stop_.load() || readingEnabled_.load(); });
            continue;
        }
        // Devices that can be waited on are read once a report has come, without waiting
        // again; the others wait in their reads.
        std::chrono::milliseconds timeout = timings_.readTimeout;
        const WaitResult waited = WaitForReports();
        // Woken without a report: the loop condition decides whether a closed slot or Stop ends
        // the loop.
        if (waited == WaitResult::Woken) continue;
        // Ready may mean only one of two devices. With the normal time-out, the silent one would
        // delay the other's next report by up to 100 ms.
        if (waited == WaitResult::Ready) timeout = std::chrono::milliseconds(0);
        bool dropped = false;
        int length = ReadSlot(SlotPrimary, report, dropped, timeout);
        // Losing either slot ends the loop, and the next enumeration opens both afresh.
        if (dropped) break;
        if (length > 0) DeliverPrimary(report, length, Now());
        if (mode_ == ModeInterfaces && SlotDevice(SlotSecondInterface)) {
            length = ReadSlot(SlotSecondInterface, report, dropped, timeout);
            if (dropped) break;
            if (length > 0) DeliverSecond(report, length, Now());
        }
        if (!Pause(timings_.cyclePause)) break;
    }
}

HID_API::WaitResult HID_API::WaitForReports()
{
    if (wakeFd_ < 0) return WaitResult::NotWaited;
    // The devices are held for the wait: a slot closed meanwhile wakes the thread, and its
    // file stays open until the wait has ended.
    std::array<std::shared_ptr<HidDevice>, 2> devices{SlotDevice(SlotPrimary)};
    // Only slots that ReadLoop reads are polled. A report waiting on an unread slot would make
    // every poll return at once.
    if (mode_ == ModeInterfaces) devices[1] = SlotDevice(SlotSecondInterface);
    std::array<pollfd, 3> waits{};
    nfds_t count = 0;
    for (const std::shared_ptr<HidDevice>& device : devices) {
        if (!device) continue;
        const int handle = device->WaitHandle();
        // One device without a handle sends the whole cycle to timed reads, since poll could not
        // notice its reports.
        if (handle < 0) return WaitResult::NotWaited;
        waits[count++] = pollfd{handle, POLLIN, 0};
    }
    if (count == 0) return WaitResult::NotWaited;
    waits[count++] = pollfd{wakeFd_, POLLIN, 0};
    // Nothing to do until a report comes or the owner wakes the thread: no time-out.
    if (::poll(waits.data(), count, -1) <= 0) return WaitResult::Woken;
    bool ready = false;
    // The last entry is the wake descriptor and is left out: with two devices count is 3 and i
    // runs over 0 and 1. Any event counts, also the error and hang-up that poll reports unasked,
    // so that the read meets the failure.
    for (nfds_t i = 0; i + 1 < count; ++i) ready = ready || waits[i].revents != 0;
    if (waits[count - 1].revents != 0) {
        std::uint64_t wakes = 0;
        // Reading resets the eventfd's counter, so several wakes are taken together. Left
        // undrained, it would end every later poll at once.
        [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &wakes, sizeof wakes);
    }
    return ready ? WaitResult::Ready : WaitResult::Woken;
}

// The counter keeps the wake until it is drained, so one written just before the reader enters
// poll is not lost.
void HID_API::WakeFromWait()
{
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

int HID_API::ReadSlot(int slot, std::uint8_t* report, bool& dropped, std::chrono::milliseconds timeout)
{
    const std::shared_ptr<HidDevice> device = SlotDevice(slot);
    if (!device) return 0;
    std::uint8_t buffer[ReadBufferSize];
    const int read = device->Read(buffer, sizeof buffer, timeout);
    if (read < 0) {
        // The count is shared by the slots, and a successful read does not lower it. From 0, 101
        // failures raise it to 101; the next finds 101 > 100 and drops the slot.
        if (errorCount_ > MaxReadErrors) {
            LogMessage(LogUserDebug, "HID Entry Reset Device due MaxError");
            errorCount_ = 0;
            CloseSlot(slot);
            // Reported after the closing, so a callback that asks IsConnected about slot 0 gets
            // the new state.
            Connect(0);
            dropped = true;
        } else {
            ++errorCount_;
        }
        return -1;
    }
    // Bytes past the report read as 0 (the filters look at fixed positions).
    std::memset(report, 0, ReportSize);
    const int length = std::min(read, static_cast<int>(ReportSize));
    std::memcpy(report, buffer, static_cast<std::size_t>(length));
    return length;
}

void HID_API::DeliverPrimary(const std::uint8_t* report, int length, std::uint32_t stamp)
{
    const std::size_t size = static_cast<std::size_t>(length);
    switch (mode_) {
    case ModeSingle:
    case ModeInterfaces:
        // Only the bytes that came are compared and stored; older bytes stay behind them.
        if (std::memcmp(report, lastReport_.data(), size) == 0) return;
        break;
    case ModeCollections:
        // Looks at fixed positions up to byte 6 whatever the length, which holds because ReadSlot
        // hands over a zeroed buffer of ReportSize bytes.
        if (!CollectionReportChanged(report, length, lastReport_.data())) return;
        LogMessage(LogUserDebug, "HID mod send event");
        break;
    default: return;
    }
    std::memcpy(lastReport_.data(), report, size);
    if (callbacksOn_.load() && report_) report_(report, length, stamp);
}

void HID_API::DeliverSecond(const std::uint8_t* report, int length, std::uint32_t stamp)
{
    const bool allZero = std::all_of(report, report + length, [](std::uint8_t b) { return b == 0; });
    const std::uint64_t now = NowMs();
    // Non-zero reports restart the timer too. After one at 10000 ms, zeros are held back up to and
    // including 12000 and the first one after that is delivered.
    if (allZero && now - repeatStartMs_ <= SecondRepeatMs) return;
    repeatStartMs_ = now;
    if (second_) second_(report, length, stamp);
}

void HID_API::CloseSlot(int slot)
{
    std::shared_ptr<HidDevice> device;
    {
        const std::lock_guard guard(lock_);
        // Moved out under the lock but released after it, so a device that closes here does not
        // hold up other users of lock_. An empty slot passes through without wake or log.
        device = std::move(devices_[slot]);
        devices_[slot].reset();
    }
    connected_[slot].store(false);
    // A reader waiting for the device's reports goes on.
    if (device) WakeFromWait();
    // The device closes when its last user (a feature report being sent) lets it go.
    if (device) LogMessage(LogUserDebug, "HID free isConnected=false");
}

std::shared_ptr<HidDevice> HID_API::SlotDevice(int slot) const
{
    const std::lock_guard guard(lock_);
    return devices_[slot];
}

void HID_API::Connect(int state)
{
    if (callbacksOn_.load() && connect_) connect_(state);
}

bool HID_API::Pause(std::chrono::milliseconds pause)
{
    std::unique_lock guard(wakeLock_);
    // The predicate looks at stop_ alone, so a notify from SetDeviceIds or EnableReading does not
    // shorten the pause.
    return !wake_.wait_for(guard, pause, [this] { return stop_.load(); });
}

std::uint32_t HID_API::Now() const
{
    return TimeStamp(timings_.utcMicros ? timings_.utcMicros() : SystemUtcMicros());
}

std::uint64_t HID_API::NowMs() const
{
    return timings_.steadyMillis ? timings_.steadyMillis() : SystemSteadyMillis();
}
