/*
 * Moves frames between one socket and the caller's buffers, with an eventfd to cut a wait short.
 * Receive polls both descriptors, then drains the socket through TakeFrame into capture records;
 * Send checks, pads and writes one frame. The threads share closed_: Close sets it before it
 * writes the eventfd, so a Receive woken that way sees it and returns -1.
 */
#include "driver/src/SocketAdapter.h"

#include "driver/src/CaptureRecords.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int64_t WallClockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SocketAdapter::SocketAdapter(std::string name, const MacAddress& mac, int socket, int wake, int sendFlags)
    : PacketAdapter(std::move(name), mac), socket_(socket), wake_(wake), sendFlags_(sendFlags)
{
}

SocketAdapter::~SocketAdapter()
{
    ::close(socket_);
    ::close(wake_);
}

void SocketAdapter::SetReadTimeout(int milliseconds)
{
    timeoutMs_.store(milliseconds, std::memory_order_relaxed);
}

int SocketAdapter::Receive(uint8_t* buffer, uint32_t capacity)
{
    if (closed_.load(std::memory_order_acquire)) return -1;
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs_.load(std::memory_order_relaxed));
    if (closed_.load(std::memory_order_acquire)) return -1;
    // A signal that interrupts the wait looks like a time-out to the caller, not like a failure.
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
        Failed();
        return -1;
    }
    if (fds[1].revents & POLLIN) {
        // A Wake: taken here, so that the next Receive waits again.
        uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &wakes, sizeof wakes);
    }
    uint32_t used = 0;
    // Take what is waiting, as long as a full-sized frame still fits behind it.
    while (capacity - used >= CaptureRecordSize(MaxFrameBytes)) {
        // The frame goes behind the room for its record header. A skipped frame leaves `used` as
        // it was, so the next one overwrites it.
        uint8_t* frame = buffer + used + CaptureHeaderLength;
        uint32_t wireLength = 0;
        const long taken = TakeFrame(frame, wireLength);
        if (taken == NothingWaiting) break;
        if (taken == FrameSkipped) continue;
        if (taken == SocketEnded) {
            // Frames already taken are delivered first; the failure is left for a later call to
            // find.
            if (used > 0) break;
            Failed();
            return -1;
        }
        used = CommitCaptureRecord(buffer, capacity, used, static_cast<uint32_t>(taken), wireLength, WallClockUs());
    }
    return static_cast<int>(used);
}

bool SocketAdapter::Send(const uint8_t* frame, uint32_t length)
{
    if (closed_.load(std::memory_order_acquire)) return false;
    if (length <= 14 || length > MaxFrameBytes || !MaySend(frame, length)) return false;
    // A frame of 20 bytes goes out as 60, the last 40 zero; the copy leaves the caller's buffer
    // untouched.
    uint8_t padded[MinFrameBytes] = {};
    if (length < MinFrameBytes) {
        std::memcpy(padded, frame, length);
        frame = padded;
        length = MinFrameBytes;
    }
    for (;;) {
        const ssize_t n = ::send(socket_, frame, length, sendFlags_);
        if (n == static_cast<ssize_t>(length)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

void SocketAdapter::Wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void SocketAdapter::Close()
{
    // The exchange lets just the first Close run Closing and Wake, even when two threads close at
    // once.
    if (closed_.exchange(true, std::memory_order_acq_rel)) return;
    Closing();
    Wake();
}
