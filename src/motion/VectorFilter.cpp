/*
 * Delays and averages integer streams through rings of past values. DoFilter sends each axis value
 * through its chain, the output of one filter being the input of the next, and gathers whether all
 * of them have settled. A filter settles by countdown: an input that differs from its reference
 * restarts the count at the filter's length, another one lowers it.
 */
#include "motion/VectorFilter.h"

#include "core/Assert.h"
#include "core/Logging.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

void DeleteAll(LinkedList& chain)
{
    while (LinkedNode* node = chain.RemoveFirst()) delete node;
}

template <typename Fn>
void ForEach(const LinkedList& chain, Fn fn)
{
    for (LinkedNode* node = chain.GetFirst(); node; node = node->GetNext()) fn(*static_cast<RingBuffer*>(node));
}

} // namespace

// ---- RingBuffer -------------------------------------------------------------------------

RingBuffer::RingBuffer(int n, bool zeroRef) : zeroRef_(zeroRef)
{
    SetCapacity(n);
    length_ = n;
    RingBuffer::Reset();
}

void RingBuffer::SetCapacity(int n)
{
    mask_ = MinSize - 1;
    while (mask_ < n) mask_ = 2 * mask_ + 1;
    slots_.assign(static_cast<std::size_t>(mask_) + 1, 0);
    pos_ = 0;
}

void RingBuffer::SetLength(int n)
{
    if (n > Size()) SetCapacity(n);
    length_ = n;
    Reset();
}

std::int32_t RingBuffer::Filter(std::int32_t x)
{
    // Read before the slot is overwritten, so a length equal to the ring size still works: at 256
    // of each, Get(256) is the slot at pos_, the oldest value.
    const std::int32_t out = Get(length_);
    const std::int32_t reference = zeroRef_ ? 0 : Get(1);
    if (x != reference)
        settleCount_ = length_;
    else if (settleCount_ > 0)
        --settleCount_;
    slots_[static_cast<std::size_t>(pos_)] = x;
    pos_ = (pos_ + 1) & mask_;
    return out;
}

void RingBuffer::Settle(std::int32_t x)
{
    // Filter is virtual, so a moving average settles through its own version. With zeroRef x must
    // be 0, as any other value restarts the count at each push.
    do Filter(x);
    while (!IsSettled());
}

void RingBuffer::Reset()
{
    std::fill(slots_.begin(), slots_.end(), 0);
    pos_ = 0;
    settleCount_ = 0;
}

// ---- MovingAvg --------------------------------------------------------------------------

MovingAvg::MovingAvg(int n, bool zeroRef) : RingBuffer(n, zeroRef)
{
    CORVA_ASSERT_MSG(n >= 1, "MovingAvg length below 1");
}

std::int32_t MovingAvg::Filter(std::int32_t x)
{
    const std::int32_t old = RingBuffer::Filter(x);
    sum_ += x - old;
    const std::int32_t n = length_ > 0 ? length_ : 1;
    // For n=4 a single 10 followed by zeros gives 2, 3, 2, 3 and then 0: the remainder 2 of the
    // first division joins the next sum, so all 10 counts come out.
    const std::int32_t q = (sum_ + rem_) / n;
    rem_ = sum_ + rem_ - n * q;
    return q;
}

void MovingAvg::Settle(std::int32_t x)
{
    sum_ = rem_ = 0;
    RingBuffer::Settle(x);
}

void MovingAvg::Reset()
{
    RingBuffer::Reset();
    sum_ = rem_ = 0;
}

// ---- VectorFilter -----------------------------------------------------------------------

VectorFilter::VectorFilter() = default;

VectorFilter::~VectorFilter()
{
    Clear();
}

void VectorFilter::AddFilter(int axis, RingBuffer* filter)
{
    CORVA_ASSERT_MSG(axis >= 0 && axis < NumAxes && filter, "VectorFilter axis out of range");
    if (axis < 0 || axis >= NumAxes || !filter) {
        // The filter already belongs to this object, so a refused one is deleted here.
        delete filter;
        return;
    }
    chains_[static_cast<std::size_t>(axis)].AddTail(filter);
}

void VectorFilter::AddScalarFilter(RingBuffer* filter)
{
    if (filter) scalarChain_.AddTail(filter);
}

void VectorFilter::Clear()
{
    for (LinkedList& chain : chains_) DeleteAll(chain);
    DeleteAll(scalarChain_);
    settled_ = true;
}

AxisIntVector VectorFilter::DoFilter(const AxisIntVector& in, double s)
{
    settled_ = true;
    AxisIntVector out;
    for (int axis = 0; axis < NumAxes; ++axis) {
        std::int32_t v = in[axis];
        ForEach(chains_[static_cast<std::size_t>(axis)], [&](RingBuffer& filter) {
            v = filter.Filter(v);
            if (!filter.IsSettled()) settled_ = false;
        });
        out[axis] = v;
    }
    auto bits = std::bit_cast<std::int32_t>(static_cast<float>(s));
    ForEach(scalarChain_, [&](RingBuffer& filter) { bits = filter.Filter(bits); });
    scalar_ = std::bit_cast<float>(bits);
    if (settled_) LogMessage(LogPositionDebug, "DoFilter settled!");
    return out;
}

bool VectorFilter::GetScalar(double& out)
{
    out = scalar_;
    if (scalar_ == lastScalar_) return false;
    lastScalar_ = scalar_;
    return true;
}

void VectorFilter::Settle(const AxisIntVector& in)
{
    for (LinkedList& chain : chains_) ForEach(chain, [](RingBuffer& filter) { filter.Reset(); });
    do DoFilter(in, 0.0);
    while (!settled_);
}

// ---- Filter lengths ---------------------------------------------------------------------

void CalcFilterLengths(double s, double v, double a, double cycle, int& l1, int& l2)
{
    // Averages over t1 and t2 give a velocity trapezoid with peak s/t2 and acceleration s/(t1*t2).
    // With s=4, a=1 and v=3 the limit is not reached and both take 2 s; with v=1 they take 1 s and
    // 4 s.
    double t1 = std::sqrt(s / a);
    double t2 = t1;
    if (a * t1 > v) {
        t1 = v / a;
        t2 = s / v;
    }
    // Rounding up stretches the move instead of exceeding a limit; 1 s and 4 s in cycles of 0.5 s
    // give 2 and 8.
    l1 = static_cast<int>(std::ceil(t1 / cycle));
    l2 = static_cast<int>(std::ceil(t2 / cycle));
}
