#pragma once

// A scripted HID transport for the tests of the pendant reader and the pendants: devices
// are added with their list entries, reports are queued and read back in order, a device
// can be unplugged (every read of a handle opened before fails at once, as a hidraw node
// does) and plugged in again (the next enumeration finds it; old handles stay dead).
// Feature reports sent are recorded. Install it with HidTransport::Install before the
// reader is made, or hand it to the reader's constructor.
//
// Any thread: the reader thread reads and enumerates while the test scripts; everything is
// under one lock. A read waits for a report at most its time-out, and wakes when one is
// queued or the device is unplugged.

#include "pendant/HidTransport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeHidTransport : public HidTransport, public std::enable_shared_from_this<FakeHidTransport> {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A plugged-in device entry (one per interface or collection; entries may share a path).
    void AddDevice(const HidDeviceInfo& info)
    {
        const std::lock_guard guard(lock_);
        entries_.push_back(info);
        devices_[info.path].plugged = true;
    }
    // The entry of a device as the reader looks for it.
    static HidDeviceInfo Entry(const std::string& path, std::uint16_t vendorId, std::uint16_t productId,
                               int interfaceNumber = -1, int collection = 0)
    {
        HidDeviceInfo info;
        info.path = path;
        info.vendorId = vendorId;
        info.productId = productId;
        info.interfaceNumber = interfaceNumber;
        info.collection = collection;
        info.manufacturer = "Test maker";
        info.product = "Test pendant";
        info.serialNumber = "0001";
        return info;
    }

    // Queues a report (byte 0 the report id) on the device at `path`.
    void PushReport(const std::string& path, Bytes report)
    {
        {
            const std::lock_guard guard(lock_);
            devices_[path].reports.push_back(std::move(report));
        }
        changed_.notify_all();
    }
    // Every read of a handle now open fails; the device leaves the list.
    void Unplug(const std::string& path)
    {
        {
            const std::lock_guard guard(lock_);
            Device& device = devices_[path];
            device.plugged = false;
            ++device.generation;
            device.reports.clear();
        }
        changed_.notify_all();
    }
    void Plug(const std::string& path)
    {
        const std::lock_guard guard(lock_);
        devices_[path].plugged = true;
    }
    // Open of the device fails while set (it is listed all the same).
    void SetOpenFails(const std::string& path, bool fails)
    {
        const std::lock_guard guard(lock_);
        devices_[path].openFails = fails;
    }
    // Init answers false while set (the HID library cannot be loaded).
    void SetInitFails(bool fails)
    {
        const std::lock_guard guard(lock_);
        initFails_ = fails;
    }
    // Feature reports are refused (-1) while set.
    void SetFeatureFails(bool fails)
    {
        const std::lock_guard guard(lock_);
        featureFails_ = fails;
    }

    Bytes::size_type QueuedReports(const std::string& path)
    {
        const std::lock_guard guard(lock_);
        return devices_[path].reports.size();
    }
    std::vector<Bytes> FeatureReports(const std::string& path)
    {
        const std::lock_guard guard(lock_);
        return devices_[path].features;
    }
    int Enumerations()
    {
        const std::lock_guard guard(lock_);
        return enumerations_;
    }
    int Opens(const std::string& path)
    {
        const std::lock_guard guard(lock_);
        return devices_[path].opens;
    }
    // Handles of the device not yet closed.
    int OpenHandles(const std::string& path)
    {
        const std::lock_guard guard(lock_);
        return devices_[path].handles;
    }
    int FailedReads(const std::string& path)
    {
        const std::lock_guard guard(lock_);
        return devices_[path].failedReads;
    }
    // Waits at most `limit` until `done` holds (checked under the lock after every change
    // and every read: it may call only the *Locked queries).
    template <typename Predicate>
    bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return done(*this); });
    }
    // Under the lock, for WaitFor predicates.
    int FailedReadsLocked(const std::string& path) { return devices_[path].failedReads; }
    std::size_t QueuedLocked(const std::string& path) { return devices_[path].reports.size(); }
    int ReadsLocked(const std::string& path) { return devices_[path].reads; }
    int EnumerationsLocked() const { return enumerations_; }

    bool Init() override
    {
        const std::lock_guard guard(lock_);
        return !initFails_;
    }
    std::vector<HidDeviceInfo> Enumerate() override
    {
        std::vector<HidDeviceInfo> list;
        {
            const std::lock_guard guard(lock_);
            ++enumerations_;
            for (const HidDeviceInfo& info : entries_)
                if (devices_[info.path].plugged) list.push_back(info);
        }
        changed_.notify_all();
        return list;
    }
    std::unique_ptr<HidDevice> Open(const std::string& path) override
    {
        const std::lock_guard guard(lock_);
        Device& device = devices_[path];
        if (!device.plugged || device.openFails) return nullptr;
        ++device.opens;
        ++device.handles;
        return std::make_unique<Handle>(shared_from_this(), path, device.generation);
    }

private:
    struct Device {
        bool plugged = false;
        bool openFails = false;
        int generation = 0;
        int opens = 0;
        int handles = 0;
        int reads = 0;
        int failedReads = 0;
        std::deque<Bytes> reports;
        std::vector<Bytes> features;
    };

    class Handle : public HidDevice {
    public:
        Handle(std::shared_ptr<FakeHidTransport> owner, std::string path, int generation)
            : owner_(std::move(owner)), path_(std::move(path)), generation_(generation)
        {
        }
        ~Handle() override
        {
            {
                const std::lock_guard guard(owner_->lock_);
                --owner_->devices_[path_].handles;
            }
            owner_->changed_.notify_all();
        }
        int Read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) override
        {
            int result = ReadTimedOut;
            {
                std::unique_lock guard(owner_->lock_);
                Device& device = owner_->devices_[path_];
                auto alive = [&] { return device.plugged && device.generation == generation_; };
                owner_->changed_.wait_for(guard, timeout, [&] { return !alive() || !device.reports.empty(); });
                ++device.reads;
                if (!alive()) {
                    ++device.failedReads;
                    result = ReadFailed;
                } else if (!device.reports.empty()) {
                    const Bytes report = std::move(device.reports.front());
                    device.reports.pop_front();
                    const std::size_t n = std::min(size, report.size());
                    std::memcpy(buffer, report.data(), n);
                    result = static_cast<int>(n);
                }
            }
            owner_->changed_.notify_all();
            return result;
        }
        int SendFeatureReport(const std::uint8_t* data, std::size_t size, std::string& error) override
        {
            const std::lock_guard guard(owner_->lock_);
            Device& device = owner_->devices_[path_];
            if (owner_->featureFails_ || !device.plugged || device.generation != generation_) {
                error = "feature report refused";
                return -1;
            }
            device.features.emplace_back(data, data + size);
            return static_cast<int>(size);
        }
        int GetInputReport(std::uint8_t* buffer, std::size_t size, std::string& error) override
        {
            const std::lock_guard guard(owner_->lock_);
            Device& device = owner_->devices_[path_];
            if (device.reports.empty()) {
                error = "no report";
                return -1;
            }
            const std::size_t n = std::min(size, device.reports.front().size());
            std::memcpy(buffer, device.reports.front().data(), n);
            return static_cast<int>(n);
        }

    private:
        const std::shared_ptr<FakeHidTransport> owner_;
        const std::string path_;
        const int generation_;
    };

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<HidDeviceInfo> entries_;
    std::map<std::string, Device> devices_;
    int enumerations_ = 0;
    bool initFails_ = false;
    bool featureFails_ = false;
};
