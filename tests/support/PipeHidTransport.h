#pragma once

// A HID transport with one device whose reports come through a pipe: the test writes a
// report into it, the reader reads it from the pipe's end, which is also the device's wait
// handle, as a hidraw node is. The pipe stays with the transport, so the device can be
// closed and opened again. Counts the enumerations and the reads.
//
// Any thread: the reader thread enumerates, opens and reads while the test pushes reports.

#include "pendant/HidTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

class PipeHidTransport : public HidTransport {
public:
    explicit PipeHidTransport(HidDeviceInfo entry) : entry_(std::move(entry))
    {
        if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    }
    ~PipeHidTransport() override
    {
        for (int fd : pipe_)
            if (fd >= 0) ::close(fd);
    }

    bool Init() override { return pipe_[0] >= 0; }
    std::vector<HidDeviceInfo> Enumerate() override
    {
        ++enumerations_;
        return {entry_};
    }
    std::unique_ptr<HidDevice> Open(const std::string& path) override
    {
        return path == entry_.path ? std::make_unique<Device>(*this) : nullptr;
    }

    // One report (byte 0 its id), read whole by the next read.
    bool Push(const std::vector<std::uint8_t>& report)
    {
        return ::write(pipe_[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    }
    int Enumerations() const { return enumerations_.load(); }
    int Reads() const { return reads_.load(); }

private:
    class Device : public HidDevice {
    public:
        explicit Device(PipeHidTransport& owner) : owner_(owner) {}
        int Read(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) override
        {
            ++owner_.reads_;
            pollfd wait{owner_.pipe_[0], POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return ReadTimedOut;
            const ssize_t read = ::read(owner_.pipe_[0], buffer, size);
            if (read < 0) return errno == EAGAIN ? ReadTimedOut : ReadFailed;
            return static_cast<int>(read);
        }
        int WaitHandle() const override { return owner_.pipe_[0]; }
        int SendFeatureReport(const std::uint8_t*, std::size_t size, std::string&) override
        {
            return static_cast<int>(size);
        }
        int GetInputReport(std::uint8_t*, std::size_t, std::string& error) override
        {
            error = "no input reports";
            return -1;
        }

    private:
        PipeHidTransport& owner_;
    };

    const HidDeviceInfo entry_;
    int pipe_[2]{-1, -1};
    std::atomic<int> enumerations_{0};
    std::atomic<int> reads_{0};
};
