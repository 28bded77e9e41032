#pragma once

// What a pendant driver uses of its HID reader: the device ids it looks for, the wait for
// its first enumeration, the connection, reading on, feature reports out, and the
// callbacks it forgets before it is destroyed. The drivers make their reader through a
// PendantReaderFactory, so that the tests can hand them one that records the feature
// reports and lets the test play the reader thread (calling the callbacks itself).
//
// Threads: the callbacks run on the reader thread. SetDeviceIds, WaitUntilEnumerated,
// EnableReading and ClearCallbacks are called on the GUI thread; IsConnected and
// SendFeatureReport from the GUI thread (displays) while the reader runs. ClearCallbacks
// returns once no callback runs any more and none will; destroying the reader stops and
// joins its thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class PendantReader {
public:
    // Report bytes (byte 0 the report id), length, time stamp (100 ns units, wrapping).
    using ReportCallback = std::function<void(const std::uint8_t* report, std::size_t length, std::uint32_t timeStamp)>;
    // 0 lost, 1 connected.
    using ConnectCallback = std::function<void(int state)>;

    virtual ~PendantReader() = default;

    virtual void SetDeviceIds(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Waits for the first enumeration after the ids were set; false when the reader
    // cannot enumerate (its library failed) or at the reader's time limit.
    virtual bool WaitUntilEnumerated() = 0;
    virtual bool IsConnected() const = 0;
    virtual void EnableReading() = 0;
    virtual void ClearCallbacks() = 0;
    // One feature report (byte 0 the report id); true when the whole length was taken.
    virtual bool SendFeatureReport(const std::uint8_t* data, std::size_t length) = 0;
};

// Reader modes: how the device's interfaces are taken and its reports filtered.
enum PendantReaderMode { ReaderModeChanged = 1, ReaderModeKeysAndWheel = 2, ReaderModeTwoInterfaces = 3 };

// Makes and starts the reader of one pendant: its report and connect callbacks, its mode,
// and (mode 3) the callback of the second interface.
using PendantReaderFactory = std::function<std::unique_ptr<PendantReader>(
    PendantReader::ReportCallback report, PendantReader::ConnectCallback connect, int mode,
    PendantReader::ReportCallback second)>;

// The program's reader: an HID_API thread on the active HID transport. Init waits at most
// HidEnumerationLimit for its first enumeration.
std::unique_ptr<PendantReader> MakeHidReader(PendantReader::ReportCallback report,
                                             PendantReader::ConnectCallback connect, int mode,
                                             PendantReader::ReportCallback second);
