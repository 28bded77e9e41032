/*
 * Lays frames out as records in a buffer and reads them back. A writer threads the returned offset
 * through as the next `used`; a reader starts at 0 and feeds `next` back in as the position.
 * Nothing is kept between calls, so the buffer and the offset are all the state.
 */
#include "driver/src/CaptureRecords.h"

#include <cstring>

namespace {

uint64_t AlignUp(uint64_t n)
{
    // Rounds up by integer division: 81 becomes 84 / 4 * 4 = 84, and 84 stays 84.
    return (n + CaptureRecordAlignment - 1) / CaptureRecordAlignment * CaptureRecordAlignment;
}

} // namespace

uint32_t CaptureRecordSize(uint32_t length)
{
    return static_cast<uint32_t>(AlignUp(uint64_t{CaptureHeaderLength} + length));
}

uint32_t CommitCaptureRecord(uint8_t* buffer, uint32_t capacity, uint32_t used, uint32_t capturedLength,
                             uint32_t wireLength, int64_t timestampUs)
{
    // Summed in 64 bits, so a huge capturedLength cannot wrap round and pass the capacity test.
    const uint64_t end = uint64_t{used} + CaptureHeaderLength + capturedLength;
    if (used > capacity || end > capacity) return 0;
    uint8_t* record = buffer + used;
    std::memset(record, 0, CaptureHeaderLength);
    std::memcpy(record, &timestampUs, 8);
    std::memcpy(record + 8, &capturedLength, 4);
    std::memcpy(record + 12, &wireLength, 4);
    const uint16_t headerLength = CaptureHeaderLength;
    std::memcpy(record + 16, &headerLength, 2);
    // The padding of the last record may reach past the capacity; a walk stops there.
    const uint64_t next = AlignUp(end);
    if (next > capacity) return capacity;
    // A 61-byte frame at offset 0 ends at 81; bytes 81 to 83 are zeroed and 84 is returned.
    std::memset(buffer + end, 0, next - end);
    return static_cast<uint32_t>(next);
}

uint32_t AppendCaptureRecord(uint8_t* buffer, uint32_t capacity, uint32_t used, const uint8_t* frame,
                             uint32_t capturedLength, uint32_t wireLength, int64_t timestampUs)
{
    const uint64_t end = uint64_t{used} + CaptureHeaderLength + capturedLength;
    if (used > capacity || end > capacity) return 0;
    std::memcpy(buffer + used + CaptureHeaderLength, frame, capturedLength);
    return CommitCaptureRecord(buffer, capacity, used, capturedLength, wireLength, timestampUs);
}

bool ReadCaptureRecord(const uint8_t* buffer, uint32_t bytes, uint32_t position, CaptureRecord& record)
{
    if (position >= bytes || bytes - position < CaptureHeaderBytes) return false;
    const uint8_t* header = buffer + position;
    uint16_t headerLength = 0;
    std::memcpy(&record.timestampUs, header, 8);
    std::memcpy(&record.capturedLength, header + 8, 4);
    std::memcpy(&record.wireLength, header + 12, 4);
    std::memcpy(&headerLength, header + 16, 2);
    // At least 18 also means that each record read moves the walk forward.
    if (headerLength < CaptureHeaderBytes) return false;
    const uint64_t frameEnd = uint64_t{position} + headerLength + record.capturedLength;
    if (frameEnd > bytes) return false;
    record.frame = header + headerLength;
    const uint64_t next = AlignUp(frameEnd);
    // Held to `bytes`, so a last record with cut-off padding is still delivered and the next call
    // returns false.
    record.next = next > bytes ? bytes : static_cast<uint32_t>(next);
    return true;
}
