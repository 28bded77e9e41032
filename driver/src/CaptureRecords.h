#pragma once

// Capture records: the form in which a packet adapter delivers received frames, back to
// back in one buffer of the receiver (PacketAdapter::Receive). Each record is a header of
//   time stamp        8 bytes, microseconds of the wall clock
//   captured length   4 bytes, bytes of the frame present in the buffer
//   on-wire length    4 bytes, the frame's length on the wire (may be larger)
//   header length     2 bytes, offset of the frame from the record's start
// (little-endian, as laid out in memory here), followed by the frame at header length;
// the next record starts (header length + captured length), rounded up to a multiple of
// four, further on.
//
// The adapters write records with AppendCaptureRecord; receivers walk them with
// ReadCaptureRecord, which trusts nothing of the buffer: a header or a frame that would
// reach past the bytes delivered ends the walk. Plain functions, any thread.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t CaptureHeaderBytes = 18;    // the four fields
inline constexpr uint16_t CaptureHeaderLength = 20;   // what AppendCaptureRecord writes
inline constexpr uint32_t CaptureRecordAlignment = 4;

struct CaptureRecord {
    int64_t timestampUs = 0;
    uint32_t capturedLength = 0;
    uint32_t wireLength = 0;
    const uint8_t* frame = nullptr; // inside the walked buffer
    uint32_t next = 0;              // offset of the following record
};

// Room a frame of `length` bytes takes as a record, alignment included.
uint32_t CaptureRecordSize(uint32_t length);

// Writes a record of the frame (capturedLength bytes of a frame wireLength long) at
// offset `used` of a buffer of `capacity` bytes. Returns the offset behind it, or 0 when
// it does not fit (nothing is written then).
uint32_t AppendCaptureRecord(uint8_t* buffer, uint32_t capacity, uint32_t used, const uint8_t* frame,
                             uint32_t capturedLength, uint32_t wireLength, int64_t timestampUs);

// Like AppendCaptureRecord for a frame that already lies in place, at
// used + CaptureHeaderLength: writes only the header (and the padding behind the frame).
uint32_t CommitCaptureRecord(uint8_t* buffer, uint32_t capacity, uint32_t used, uint32_t capturedLength,
                             uint32_t wireLength, int64_t timestampUs);

// Reads the record at `position` of a buffer holding `bytes` delivered bytes. False when
// no whole record is left there: the position is at or past the end, the header or the
// frame it announces reaches past `bytes`, or its header length is shorter than the
// header itself. A false ends the walk; the rest of the buffer is not trusted.
bool ReadCaptureRecord(const uint8_t* buffer, uint32_t bytes, uint32_t position, CaptureRecord& record);
