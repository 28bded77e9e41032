/*
 * Lists HID devices and opens them by path, using hidapi together with each node's sysfs report
 * descriptor. Enumeration takes hidapi's entries, drops repeated paths and splits each remaining
 * one by the collections its descriptor names. Opening yields a device object that polls and reads
 * its own file descriptor, and sends requests through a hidapi handle under a lock of its own.
 * Readers fetch the process-wide transport from Active, which makes the hidapi one on first use.
 */
#include "pendant/HidapiTransport.h"

#include "pendant/HidReportDescriptor.h"
#include "core/Utf8.h"

#include <hidapi/hidapi.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

namespace {

// Serialises hid_init, hid_enumerate and hid_open_path.
std::mutex LibraryLock;

// Guards Installed. Being separate from LibraryLock, it lets a caller fetch the transport while an
// enumeration is still running.
std::mutex ActiveLock;
std::shared_ptr<HidTransport> Installed;

std::string Utf8(const wchar_t* text)
{
    // On Linux a wchar_t holds a whole code point, so each one converts by itself. A null text
    // gives an empty string.
    std::string out;
    for (; text && *text; ++text) AppendUtf8(out, static_cast<char32_t>(*text));
    return out;
}

// The report descriptor of a hidraw node ("/dev/hidrawN"); empty when it cannot be read.
std::vector<std::uint8_t> ReadReportDescriptor(const std::string& path)
{
    const std::filesystem::path node(path);
    // For "/dev/hidraw3" this is /sys/class/hidraw/hidraw3/device/report_descriptor.
    const std::filesystem::path file =
        std::filesystem::path("/sys/class/hidraw") / node.filename() / "device" / "report_descriptor";
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HidapiDevice : public HidDevice {
public:
    // `reader` is the hidraw node opened for reading (non-blocking), `control` hidapi's
    // handle for the feature and input report requests.
    HidapiDevice(int reader, hid_device* control, bool numbered) : reader_(reader), control_(control), numbered_(numbered)
    {
    }
    // The object owns both handles. No Read or request may still be running when the last owner
    // lets it go.
    ~HidapiDevice() override
    {
        ::close(reader_);
        hid_close(control_);
    }

    int Read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) override
    {
        // Without this an unnumbered device would compute size - 1 from 0, which wraps round to a
        // huge length.
        if (size == 0) return ReadTimedOut;
        // hidraw leaves out the id of an unnumbered report: byte 0 is 0.
        std::uint8_t* const into = numbered_ ? buffer : buffer + 1;
        const std::size_t room = numbered_ ? size : size - 1;
        pollfd wait{reader_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
        // A signal that interrupts the wait counts as a time-out, so the caller can simply read
        // again.
        if (ready < 0) return errno == EINTR ? ReadTimedOut : ReadFailed;
        if (ready == 0) return ReadTimedOut;
        // A node whose device went away polls as hung up or in error.
        if ((wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return ReadFailed;
        // The node is non-blocking, so if no report is there after all, this gives EAGAIN instead
        // of hanging past the time-out.
        const ssize_t read = ::read(reader_, into, room);
        if (read < 0) return errno == EAGAIN || errno == EINTR ? ReadTimedOut : ReadFailed;
        if (read == 0) return ReadTimedOut;
        if (!numbered_) buffer[0] = 0;
        // The added id byte counts: an 8-byte report of an unnumbered device returns 9, with its
        // data from buffer[1] on.
        return static_cast<int>(read) + (numbered_ ? 0 : 1);
    }

    int WaitHandle() const override { return reader_; }

    int SendFeatureReport(const std::uint8_t* data, std::size_t size, std::string& error) override
    {
        // The lock is held until the error text has been copied, since another request on this
        // handle could replace it. Read does not take it, so a waiting Read holds up no request.
        const std::lock_guard guard(controlLock_);
        const int sent = hid_send_feature_report(control_, data, size);
        if (sent < 0) error = Utf8(hid_error(control_));
        return sent;
    }

    int GetInputReport(std::uint8_t* buffer, std::size_t size, std::string& error) override
    {
        const std::lock_guard guard(controlLock_);
        const int read = hid_get_input_report(control_, buffer, size);
        if (read < 0) error = Utf8(hid_error(control_));
        return read;
    }

private:
    const int reader_;
    hid_device* const control_;
    const bool numbered_;
    std::mutex controlLock_;
};

} // namespace

bool HidapiTransport::Init()
{
    const std::lock_guard guard(LibraryLock);
    return hid_init() == 0;
}

std::vector<HidDeviceInfo> HidapiTransport::Enumerate()
{
    std::vector<HidDeviceInfo> list;
    const std::lock_guard guard(LibraryLock);
    hid_device_info* all = hid_enumerate(0, 0);
    std::set<std::string> seen;
    for (const hid_device_info* d = all; d; d = d->next) {
        // hidapi can list one node several times, once per usage. If a node with two collections
        // came twice, splitting both entries would list four instead of two.
        if (!d->path || !seen.insert(d->path).second) continue;
        HidDeviceInfo info;
        info.path = d->path;
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.releaseNumber = d->release_number;
        info.serialNumber = Utf8(d->serial_number);
        info.manufacturer = Utf8(d->manufacturer_string);
        info.product = Utf8(d->product_string);
        info.usagePage = d->usage_page;
        info.usage = d->usage;
        info.interfaceNumber = d->interface_number;
        const std::vector<HidCollectionUsage> collections = HidTopLevelCollections(ReadReportDescriptor(info.path));
        if (collections.size() <= 1) {
            // hidapi's own usage is kept unless its page is 0. A node whose descriptor cannot be
            // read still gets its entry, with collection 0.
            if (collections.size() == 1 && info.usagePage == 0) {
                info.usagePage = collections[0].usagePage;
                info.usage = collections[0].usage;
            }
            list.push_back(info);
            continue;
        }
        // The same info is pushed again with three fields replaced, so two collections give
        // entries 1 and 2 that share one path.
        for (std::size_t n = 0; n < collections.size(); ++n) {
            info.collection = static_cast<int>(n) + 1;
            info.usagePage = collections[n].usagePage;
            info.usage = collections[n].usage;
            list.push_back(info);
        }
    }
    // Everything kept from hidapi's list has been copied into strings and numbers by now, so it
    // can be freed.
    hid_free_enumeration(all);
    return list;
}

std::unique_ptr<HidDevice> HidapiTransport::Open(const std::string& path)
{
    const std::lock_guard guard(LibraryLock);
    // The reports are read from the node itself, so that the reader can wait for them in
    // poll without waking up; hidapi's handle serves the requests.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return nullptr;
    hid_device* control = hid_open_path(path.c_str());
    // No device object owns the descriptor yet, so it has to be closed here by hand.
    if (!control) {
        ::close(reader);
        return nullptr;
    }
    return std::make_unique<HidapiDevice>(reader, control, HidUsesReportIds(ReadReportDescriptor(path)));
}

std::shared_ptr<HidTransport> HidTransport::Active()
{
    const std::lock_guard guard(ActiveLock);
    // Made under the lock, so that two threads asking at once get the same transport.
    if (!Installed) Installed = std::make_shared<HidapiTransport>();
    return Installed;
}

void HidTransport::Install(std::shared_ptr<HidTransport> transport)
{
    const std::lock_guard guard(ActiveLock);
    // Whoever already fetched the former transport keeps it alive through its own shared pointer;
    // only later calls of Active see the change.
    Installed = std::move(transport);
}
