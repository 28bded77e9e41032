#pragma once

// The one door to USB HID devices that the pendant reader (HID_API) goes through: list the
// present devices, open one by path, read its input reports with a time-out and send it
// feature reports. Two implementations: HidapiTransport (hidapi on the hidraw back end,
// the program's) and a scripted fake that the tests install (FakeHidTransport, under
// tests/support).
//
// Threads: Init, Enumerate and Open are called by the reader thread (Open also by its
// owner); an implementation serialises them. HidDevice::Read is
// called by the reader thread only; HidDevice::SendFeatureReport and GetInputReport may be
// called by any thread, also while a Read of the same device is waiting, and an
// implementation must allow that. A HidDevice is closed when the last owner lets it go.
//
// The transport the readers use is process-wide (HidTransport::Active): the system's
// hidapi transport unless a test installed another one before the reader was made.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One entry of the device list.
struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t releaseNumber = 0;
    std::string serialNumber;
    std::string manufacturer;
    std::string product;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // The USB interface number, -1 when the device names none.
    int interfaceNumber = -1;
    // The top-level collection (1-based) when the interface has more than one, each listed
    // as an entry of its own with its usage page and usage; 0 when it has only one.
    int collection = 0;
};

// An open device.
class HidDevice {
public:
    // Results of Read.
    static constexpr int ReadTimedOut = 0;
    static constexpr int ReadFailed = -1;

    virtual ~HidDevice() = default;

    // Waits at most `timeout` for one input report and copies at most `size` bytes of it
    // into `buffer`, byte 0 being the report id (0 for a device that does not number its
    // reports). Returns the bytes copied, ReadTimedOut when none came in time, ReadFailed
    // when the device is gone or refused. Reader thread only.
    virtual int Read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) = 0;
    // A file descriptor that polls readable (or hung up) when a Read would not wait, so
    // that an idle reader can sleep in the kernel until a report comes; -1 when the device
    // has none (its reader then reads with time-outs). Valid while the device is open.
    virtual int WaitHandle() const { return -1; }
    // Sends `size` bytes as one feature report (byte 0 the report id). Returns the bytes the
    // device took, or -1 with the reason in `error`. Any thread.
    virtual int SendFeatureReport(const std::uint8_t* data, std::size_t size, std::string& error) = 0;
    // Asks the device for the input report whose id stands in buffer[0]. Returns the bytes
    // read, or -1 with the reason in `error`. Any thread.
    virtual int GetInputReport(std::uint8_t* buffer, std::size_t size, std::string& error) = 0;
};

class HidTransport {
public:
    virtual ~HidTransport() = default;

    // Loads what the transport needs; false when HID devices cannot be reached at all.
    virtual bool Init() = 0;
    // The present devices, every vendor and product.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Opens a device for reading and writing; null when it cannot be opened.
    virtual std::unique_ptr<HidDevice> Open(const std::string& path) = 0;

    // The transport new readers use.
    static std::shared_ptr<HidTransport> Active();
    // Makes `transport` the one new readers use; null returns to the system's.
    static void Install(std::shared_ptr<HidTransport> transport);
};
