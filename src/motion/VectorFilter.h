#pragma once

// Small integer filters that the real machine runs once per 5 ms interpolation cycle on
// its step stream: the take-up of backlash spread over an acceleration-limited ramp, the
// turn of a tangential knife smoothed while the other axes are delayed by as many cycles,
// and the handwheel positions delayed and averaged.
//
//   RingBuffer    a delay line of `length` pushes that knows when its contents settled;
//   MovingAvg     a moving average over `length` pushes that loses no count to rounding;
//   VectorFilter  one chain of such filters per axis of a step vector, and one chain of
//                 pure delays for a scalar (a velocity) that travels with the vector.
//
// Integer arithmetic only and no allocation while filtering. A filter is used by one
// thread at a time (the real machine's worker thread).

#include "core/Coordinates.h"
#include "core/LinkedList.h"
#include "core/LinkedNode.h"

#include <array>
#include <cstdint>
#include <vector>

class RingBuffer : public LinkedNode {
public:
    // The smallest ring; sizes are powers of two.
    static constexpr int MinSize = 256;

    // A delay of n pushes. zeroRef: settled means only zeros were pushed (for a filter of
    // differences); otherwise that the same value was pushed again and again.
    RingBuffer(int n, bool zeroRef);
    ~RingBuffer() override = default;

    // Room for n values: the ring is 256 slots, doubled while smaller than n; all zero.
    void SetCapacity(int n);
    // A delay of n pushes (the ring grows when needed); empties the filter.
    void SetLength(int n);
    // The value pushed k pushes ago.
    std::int32_t Get(int k) const { return slots_[static_cast<std::size_t>((pos_ - k) & mask_)]; }

    // Pushes x and returns the value pushed `length` pushes ago.
    virtual std::int32_t Filter(std::int32_t x);
    virtual bool IsSettled() const { return settleCount_ == 0; }
    // Pushes x until the filter has settled on it.
    virtual void Settle(std::int32_t x);
    // All slots 0, nothing to settle.
    virtual void Reset();

    int Size() const { return mask_ + 1; }
    int Length() const { return length_; }

protected:
    std::vector<std::int32_t> slots_;
    int pos_ = 0;
    int mask_ = 0;
    int length_ = 0;
    int settleCount_ = 0;
    bool zeroRef_;
};

class MovingAvg : public RingBuffer {
public:
    // The average of the last n pushes (n >= 1).
    MovingAvg(int n, bool zeroRef);

    // Pushes x and returns the average, truncated; the remainder is carried into the next
    // output, so the outputs add up to the inputs once the window has passed.
    std::int32_t Filter(std::int32_t x) override;
    // On an empty filter: pushes x until settled.
    void Settle(std::int32_t x) override;
    void Reset() override;

private:
    std::int32_t sum_ = 0;
    std::int32_t rem_ = 0;
};

class VectorFilter {
public:
    VectorFilter();
    virtual ~VectorFilter();
    VectorFilter(const VectorFilter&) = delete;
    VectorFilter& operator=(const VectorFilter&) = delete;

    // Appends a filter made with new to the chain of axis 0..8; the chain owns it.
    void AddFilter(int axis, RingBuffer* filter);
    // Appends a pure delay (a RingBuffer, never an average of bit patterns) to the
    // scalar's chain, which owns it.
    void AddScalarFilter(RingBuffer* filter);
    // Deletes every filter; settled again.
    void Clear();

    // Runs every axis through its chain (an empty chain passes the value) and the scalar,
    // as the bits of a float, through its chain. Records whether every axis filter is
    // settled afterwards.
    AxisIntVector DoFilter(const AxisIntVector& in, double s);
    bool IsSettled() const { return settled_; }
    // The scalar's output of the last DoFilter; true when it differs from the one this
    // call handed out last time.
    bool GetScalar(double& out);
    // Resets the axis filters and filters `in` until they have settled on it.
    void Settle(const AxisIntVector& in);

private:
    std::array<LinkedList, NumAxes> chains_;
    LinkedList scalarChain_;
    bool settled_ = true;
    float scalar_ = 0.0F;
    float lastScalar_ = 0.0F;
};

// The lengths of two cascaded moving averages that turn a step of size s into a move
// with velocity limit v and acceleration a, sampled every `cycle` seconds.
void CalcFilterLengths(double s, double v, double a, double cycle, int& l1, int& l2);
