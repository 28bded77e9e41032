/*
 * Puts formatted log lines into a shared-memory ring that another process empties. SharedLogPrint
 * filters by code, builds the line on its own stack and passes it to the client in TheLogClient;
 * Write then waits for room, copies the bytes and publishes the new head. The constructor attaches
 * once and points the counters into the section, and Detach points them back before the mapping
 * goes.
 */
#include "driver/src/Log_Client.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

std::atomic<Log_Client*> TheLogClient{nullptr};

namespace {

std::atomic_ref<uint16_t> Field(uint8_t* view, uint32_t offset)
{
    return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(view + offset));
}

// Bytes between tail and head on the ring (both 0..LogRingDataBytes - 1).
uint32_t RingDistance(uint32_t head, uint32_t tail)
{
    return head >= tail ? head - tail : head + LogRingDataBytes - tail;
}

int64_t SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Log_Client::Log_Client(const std::string& sectionName, int64_t waitLimitUs) : waitLimitUs_(waitLimitUs)
{
    Attach(sectionName);
}

Log_Client::~Log_Client()
{
    Detach();
}

void Log_Client::Attach(const std::string& sectionName)
{
    const int fd = shm_open(("/" + sectionName).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return;
    struct stat info{};
    // The size test matters because touching a mapped page beyond the object's end would kill the
    // process with SIGBUS.
    const bool usable = fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(LogSectionBytes) &&
                        info.st_uid == geteuid();
    void* view = usable ? mmap(nullptr, LogSectionBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (view == MAP_FAILED) return;
    view_ = static_cast<uint8_t*>(view);
    std::memset(view_ + LogRingStatisticsOffset, 0, StatisticsBytes);
    shared_ = DriverStatistics(reinterpret_cast<uint32_t*>(view_ + LogRingStatisticsOffset));
    statistics_ = &shared_;
    // Go on from the head the section holds; one outside the data area starts at the tail.
    uint32_t head = Field(view_, LogRingHeadOffset).load(std::memory_order_relaxed);
    const uint32_t tail = Field(view_, LogRingTailOffset).load(std::memory_order_acquire);
    // Both 4091 and 0 name the first data byte. A head of 5000 with the tail at 100 becomes 100,
    // so the ring starts out empty.
    if (head == LogRingDataBytes) head = 0;
    if (head > LogRingDataBytes) head = tail < LogRingDataBytes ? tail : 0;
    head_ = head;
}

void Log_Client::Detach()
{
    if (view_ == nullptr) return;
    // The counters must leave the section before it is unmapped.
    statistics_ = &private_.Statistics();
    munmap(view_, LogSectionBytes);
    view_ = nullptr;
}

void Log_Client::Write(const char* text)
{
    if (view_ == nullptr) return;
    char line[LogLineMax + 1];
    size_t n = strnlen(text, LogLineMax);
    std::memcpy(line, text, n);
    line[n++] = '\n';

    std::unique_lock lock(mutex_);
    const int64_t deadline = SteadyUs() + waitLimitUs_;
    for (;;) {
        uint32_t tail = Field(view_, LogRingTailOffset).load(std::memory_order_acquire);
        if (tail == LogRingDataBytes) tail = 0;
        if (tail > LogRingDataBytes) {
            Drop();
            return;
        }
        // One byte stays free so that a full ring cannot look empty. With head 4000 and tail 100,
        // 3900 bytes are in use and a line of up to 190 bytes fits.
        if (n + RingDistance(head_, tail) <= LogRingDataBytes - 1) break;
        if (stalled_ || SteadyUs() >= deadline) {
            stalled_ = true;
            Drop();
            return;
        }
        // Other writers may run during the sleep and move head_, so each pass reads the tail and
        // computes the room afresh.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        lock.lock();
    }
    stalled_ = false;
    uint8_t* data = view_ + LogRingDataOffset;
    uint32_t head = head_;
    // From head 4000, a 200-byte line puts 91 bytes at the end and 109 at the start, leaving head
    // 109. A 91-byte line ends exactly at 4091, which is published as such while head_ becomes 0.
    if (head + n > LogRingDataBytes) {
        const uint32_t first = LogRingDataBytes - head;
        std::memcpy(data + head, line, first);
        std::memcpy(data, line + first, n - first);
        head = static_cast<uint32_t>(n - first);
    } else {
        std::memcpy(data + head, line, n);
        head += static_cast<uint32_t>(n);
    }
    // The viewer sees the new head only after the line's bytes.
    Field(view_, LogRingHeadOffset).store(static_cast<uint16_t>(head), std::memory_order_release);
    head_ = head == LogRingDataBytes ? 0 : head;
}

void SharedLogPrint(int32_t code, const char* format, ...)
{
    Log_Client* client = TheLogClient.load(std::memory_order_acquire);
    if (client == nullptr || !client->Accepts(code) || !client->IsAttached()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char line[LogLineMax + 1];
    // The prefix takes 16 characters, which leaves 255 of the 271 for the text; vsnprintf cuts the
    // rest.
    int used = std::snprintf(line, sizeof line, "%02d:%02d:%02d.%06ld ", utc.tm_hour, utc.tm_min, utc.tm_sec,
                             now.tv_nsec / 1000);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line + used, sizeof line - used, format, arguments);
    va_end(arguments);
    client->Write(line);
}
