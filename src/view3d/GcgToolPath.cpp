/*
 * Keeps the latest tool positions in a ring, already turned into GL axes and coloured by whether a
 * program runs. AddPoint writes at tail_ and, once the ring is full, drops the oldest point by
 * moving head_. Size and At count from head_, so index 0 is the oldest point.
 */
#include "view3d/GcgToolPath.h"

#include "core/GuiParameters.h"
#include "machine/BackEnd.h"

namespace {

constexpr std::array<float, 3> IdleColour{1.0f, 1.0f, 0.0f};    // no program runs
constexpr std::array<float, 3> RunningColour{0.0f, 1.0f, 1.0f}; // a program runs

} // namespace

GcgToolPath::GcgToolPath()
{
    SetCapacity(TheGuiParameters.ToolPathMaxLines);
}

void GcgToolPath::SetCapacity(int n)
{
    if (n < MinCapacity) n = MinCapacity;
    if (n > MaxCapacity) n = MaxCapacity;
    TheGuiParameters.ToolPathMaxLines = n;
    head_ = tail_ = cursor_ = 0;
    capacity_ = n;
    std::vector<PathPoint>().swap(points_);
    points_.reserve(static_cast<size_t>(n));
}

void GcgToolPath::Reset()
{
    SetCapacity(TheGuiParameters.ToolPathMaxLines);
    if (BackEnd* backEnd = ActiveBackEnd.load()) AddPoint(Point3D::FromAxes(backEnd->GetCurrentPosition()), false);
}

void GcgToolPath::AddPoint(const Point3D& point, bool notRunning)
{
    const int capacity = GetCapacity();
    if (static_cast<size_t>(tail_) == points_.size()) points_.emplace_back();
    PathPoint& p = points_[static_cast<size_t>(tail_)];
    p.pos = {static_cast<float>(point.x), static_cast<float>(point.z), static_cast<float>(-point.y)};
    p.rgb = notRunning ? IdleColour : RunningColour;
    if (++tail_ == capacity) tail_ = 0;
    // Equal head_ and tail_ mean an empty ring, so one slot stays unused and at most capacity - 1
    // points are held.
    if (tail_ == head_ && ++head_ == capacity) head_ = 0;
}

int GcgToolPath::Size() const
{
    const int n = tail_ - head_;
    return n >= 0 ? n : n + GetCapacity();
}

const PathPoint& GcgToolPath::At(int i) const
{
    return points_[static_cast<size_t>((head_ + i) % GetCapacity())];
}
