#pragma once

// Where the motion of each program line starts (machine X, Y, Z, kept in single
// precision, as the view draws them), indexed by the line; a line without motion of its
// own carries the start before it and is not set.
//
// Neighbouring lines start close to each other, so the starts are kept as differences:
// in blocks of BlockLines lines, each line a tag byte and, per axis, nothing when the
// axis did not move or the difference of the float's bits from the line before in two,
// three or four bytes (the first line of a block from zero). A lookup decodes its block
// from the block's start; the last block, still filling, is kept plain. A line set again
// after its block was coded (a program that returns to lines it passed over, from a
// subprogram further down the file) goes to a plain copy of its block, which is coded
// again once another block is set: the starts read back exactly as stored. About seven
// bytes a line for a milling program, against twelve kept plain.
//
// Not thread safe: one thread at a time (the builder's while it builds, the view's after).

#include "core/Coordinates.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class LineStarts {
public:
    static constexpr size_t BlockLines = 32;

    size_t size() const { return count_; }
    Point3D Position(size_t line) const;
    bool IsSet(size_t line) const { return set_[line]; }

    void Clear();
    // Room for `lines` (a store far larger than that is given back first).
    void Reserve(size_t lines);
    void Push(const Point3D& position, bool set);
    // Lines up to (not including) `line` that carry the last start.
    void FillTo(size_t line);
    void Set(size_t line, const Point3D& position);

    // Bytes of the coded starts (for the benchmarks' account).
    size_t CodedBytes() const { return bytes_.size(); }

private:
    using Bits = std::array<std::uint32_t, 3>;
    using Block = std::array<Bits, BlockLines>;
    static constexpr size_t NoBlock = SIZE_MAX;

    static Bits Single(const Point3D& p);
    // Appends the coded lines to `out`.
    static void Encode(const Bits* lines, size_t count, std::vector<std::uint8_t>& out);
    // Decodes the first `count` lines of the block at `offset`; returns the bytes read.
    size_t Decode(size_t offset, size_t count, Bits* lines) const;
    void Append(const Bits& bits, bool set);
    // Codes the set-again block back into the stream.
    void FlushOpen();

    std::vector<std::uint8_t> bytes_;
    // Where each coded block starts in bytes_.
    std::vector<size_t> blockStarts_;
    std::vector<bool> set_; // a bit a line
    size_t count_ = 0;
    // The lines of the last block, not coded yet.
    Block tail_{};
    // A coded block with lines set again, plain: its number (NoBlock when none), its lines
    // and the bytes its coding took.
    size_t open_ = NoBlock;
    Block openLines_{};
    size_t openBytes_ = 0;
    // Bytes of bytes_ no block uses any more (blocks coded again elsewhere).
    size_t unused_ = 0;
};
