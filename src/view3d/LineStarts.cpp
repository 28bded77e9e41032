/*
 * Keeps one start point a line in a coded byte stream and reads single lines back. Append gathers
 * lines in the plain tail and codes it into the stream each time it fills; Set decodes an older
 * block into the one open copy, and FlushOpen codes that back. Position therefore looks in the
 * tail, then the open copy, then the stream.
 */
#include "view3d/LineStarts.h"

#include <cstring>

namespace {

// The byte counts of the tag's classes: the axis did not move, two, three, four bytes.
constexpr unsigned ClassBytes[4] = {0, 2, 3, 4};

// Moves the sign into the lowest bit, so small differences either way stay small numbers: 1
// becomes 2, and -1 (0xFFFFFFFF) becomes 1.
std::uint32_t ZigZag(std::uint32_t difference)
{
    return (difference << 1) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(difference) >> 31);
}

std::uint32_t UnZigZag(std::uint32_t z) { return (z >> 1) ^ (0u - (z & 1u)); }

// The result indexes ClassBytes: 0xFFFF still fits two bytes, 0x10000 takes three.
unsigned ClassOf(std::uint32_t z)
{
    if (z == 0) return 0;
    if (z < (1u << 16)) return 1;
    if (z < (1u << 24)) return 2;
    return 3;
}

} // namespace

LineStarts::Bits LineStarts::Single(const Point3D& p)
{
    const float f[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    Bits bits;
    std::memcpy(bits.data(), f, sizeof f);
    return bits;
}

void LineStarts::Encode(const Bits* lines, size_t count, std::vector<std::uint8_t>& out)
{
    // A tag byte and at most four bytes an axis a line.
    std::uint8_t coded[BlockLines * 13];
    std::uint8_t* at = coded;
    Bits previous{};
    for (size_t i = 0; i < count && i < BlockLines; ++i) {
        std::uint32_t z[3];
        unsigned tag = 0;
        for (size_t axis = 0; axis < 3; ++axis) {
            // The subtraction wraps modulo 2^32 and so does the addition in Decode, so no pair of
            // bit patterns is lost.
            z[axis] = ZigZag(lines[i][axis] - previous[axis]);
            // Two bits an axis, X lowest: X in two bytes, Y unmoved and Z in three give 1 + 0 + (2
            // << 4) = 33, and the line takes six bytes.
            tag |= ClassOf(z[axis]) << (2 * axis);
        }
        *at++ = static_cast<std::uint8_t>(tag);
        for (size_t axis = 0; axis < 3; ++axis)
            for (unsigned byte = 0; byte < ClassBytes[(tag >> (2 * axis)) & 3u]; ++byte)
                *at++ = static_cast<std::uint8_t>(z[axis] >> (8 * byte));
        previous = lines[i];
    }
    out.insert(out.end(), coded, at);
}

// A line depends only on those before it in its block, so a lookup may stop after `count` lines.
size_t LineStarts::Decode(size_t offset, size_t count, Bits* lines) const
{
    const std::uint8_t* at = bytes_.data() + offset;
    Bits current{};
    for (size_t i = 0; i < count; ++i) {
        const unsigned tag = *at++;
        for (size_t axis = 0; axis < 3; ++axis) {
            const unsigned n = ClassBytes[(tag >> (2 * axis)) & 3u];
            std::uint32_t z = 0;
            for (unsigned byte = 0; byte < n; ++byte) z |= static_cast<std::uint32_t>(*at++) << (8 * byte);
            current[axis] += UnZigZag(z);
        }
        lines[i] = current;
    }
    return static_cast<size_t>(at - (bytes_.data() + offset));
}

Point3D LineStarts::Position(size_t line) const
{
    const size_t block = line / BlockLines;
    const size_t within = line % BlockLines;
    Bits bits;
    if (block == blockStarts_.size()) {
        bits = tail_[within];
    } else if (block == open_) {
        // The stream still holds this block as it was before Set, so the copy has to be asked
        // first.
        bits = openLines_[within];
    } else {
        Block lines;
        Decode(blockStarts_[block], within + 1, lines.data());
        bits = lines[within];
    }
    float f[3];
    std::memcpy(f, bits.data(), sizeof f);
    return {f[0], f[1], f[2]};
}

void LineStarts::Clear()
{
    // The tail and the open copy keep their old values; count_ and open_ put them out of reach.
    bytes_.clear();
    blockStarts_.clear();
    set_.clear();
    count_ = 0;
    open_ = NoBlock;
    openBytes_ = 0;
    unused_ = 0;
}

// Meant for an emptied store: the branch below empties the vectors but leaves count_ as it is.
void LineStarts::Reserve(size_t lines)
{
    // Eight bytes a line is about what a milling program codes to.
    const size_t bytes = 8 * lines;
    if (bytes_.capacity() > 2 * bytes) {
        bytes_ = {};
        blockStarts_ = {};
        set_ = {};
    }
    bytes_.reserve(bytes);
    blockStarts_.reserve(lines / BlockLines + 1);
    set_.reserve(lines);
}

void LineStarts::Append(const Bits& bits, bool set)
{
    tail_[count_ % BlockLines] = bits;
    set_.push_back(set);
    ++count_;
    if (count_ % BlockLines != 0) return;
    // Taken before Encode moves the end of the stream.
    blockStarts_.push_back(bytes_.size());
    Encode(tail_.data(), BlockLines, bytes_);
}

void LineStarts::Push(const Point3D& position, bool set) { Append(Single(position), set); }

void LineStarts::FillTo(size_t line)
{
    if (line <= count_ || count_ == 0) return;
    const Point3D last = Position(count_ - 1);
    const Bits bits = Single(last);
    while (count_ < line) Append(bits, false);
}

// The line must already be stored; no range is checked here.
void LineStarts::Set(size_t line, const Point3D& position)
{
    set_[line] = true;
    const size_t block = line / BlockLines;
    if (block == blockStarts_.size()) {
        tail_[line % BlockLines] = Single(position);
        return;
    }
    if (block != open_) {
        // Comes before the start is read: it still needs openLines_, and it may move any block in
        // the stream.
        FlushOpen();
        openBytes_ = Decode(blockStarts_[block], BlockLines, openLines_.data());
        open_ = block;
    }
    openLines_[line % BlockLines] = Single(position);
}

void LineStarts::FlushOpen()
{
    if (open_ == NoBlock) return;
    std::vector<std::uint8_t> coded;
    coded.reserve(openBytes_ + 4 * BlockLines);
    Encode(openLines_.data(), BlockLines, coded);
    if (coded.size() <= openBytes_) {
        // In its place (what it no longer needs is left unused).
        std::memcpy(bytes_.data() + blockStarts_[open_], coded.data(), coded.size());
        unused_ += openBytes_ - coded.size();
    } else {
        // A longer coding would run into the next block, so it goes to the end and all of its old
        // bytes count as unused.
        blockStarts_[open_] = bytes_.size();
        bytes_.insert(bytes_.end(), coded.begin(), coded.end());
        unused_ += openBytes_;
    }
    open_ = NoBlock;
    // Once most of the stream is unused, the blocks are coded anew one after the other.
    if (unused_ > bytes_.size() / 2) {
        std::vector<std::uint8_t> fresh;
        fresh.reserve(bytes_.size() - unused_);
        Block lines;
        for (size_t& start : blockStarts_) {
            // Reads from the old stream, so the start may be replaced only after this.
            Decode(start, BlockLines, lines.data());
            start = fresh.size();
            Encode(lines.data(), BlockLines, fresh);
        }
        bytes_.swap(fresh);
        unused_ = 0;
    }
}
