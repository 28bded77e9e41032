/*
 * Decides the fate of each frame with draws from one seeded generator and keeps the late ones
 * until they are due. Submit draws for a drop, then a reorder, then a duplicate, and Schedule adds
 * the delay. Frames wait in waiting_, apart from the single one in held_ that is to be overtaken.
 * The caller must call TakeDue as time passes, since nothing leaves by itself.
 */
#include "driver/emulator/FaultInjector.h"

#include <algorithm>

void FaultInjector::Configure(const FaultSettings& settings, bool inbound)
{
    settings_ = settings;
    active_ = settings.Any() && (inbound ? settings.inbound : settings.outbound);
    random_.seed(settings.seed + (inbound ? 0 : 0x9E3779B9u));
}

bool FaultInjector::Chance(double rate)
{
    // A rate of zero draws nothing, so a fault that is off does not shift the decisions of the
    // others.
    if (rate <= 0.0) return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < rate;
}

void FaultInjector::Submit(std::vector<uint8_t> frame, int64_t nowUs, std::vector<std::vector<uint8_t>>& out)
{
    if (!active_) {
        ++counters_.passed;
        out.push_back(std::move(frame));
        return;
    }
    if (Chance(settings_.dropRate)) {
        ++counters_.dropped;
        return;
    }
    // One frame at most is held; while it waits no other is held, so the next one not dropped
    // overtakes it.
    if (!held_ && Chance(settings_.reorderRate)) {
        ++counters_.reordered;
        held_ = Waiting{nowUs + MaxHoldUs, order_++, std::move(frame)};
        return;
    }
    const bool twice = Chance(settings_.duplicateRate);
    if (twice) {
        ++counters_.duplicated;
        Schedule(frame, nowUs, out);
    }
    Schedule(std::move(frame), nowUs, out);
    // The frame held back goes right behind the one that overtook it.
    if (held_) {
        std::vector<uint8_t> late = std::move(held_->frame);
        // Emptied first: Schedule can reach TakeDue, which would queue the moved-out frame if
        // held_ were still set and due.
        held_.reset();
        Schedule(std::move(late), nowUs, out);
    }
}

void FaultInjector::Schedule(std::vector<uint8_t> frame, int64_t nowUs, std::vector<std::vector<uint8_t>>& out)
{
    int64_t delay = settings_.delayUs;
    if (settings_.jitterUs > 0) delay += std::uniform_int_distribution<int64_t>(0, settings_.jitterUs)(random_);
    ++counters_.passed;
    if (delay <= 0) {
        out.push_back(std::move(frame));
        return;
    }
    ++counters_.delayed;
    waiting_.push_back(Waiting{nowUs + delay, order_++, std::move(frame)});
    TakeDue(nowUs, out);
}

void FaultInjector::TakeDue(int64_t nowUs, std::vector<std::vector<uint8_t>>& out)
{
    if (held_ && held_->dueUs <= nowUs) {
        waiting_.push_back(std::move(*held_));
        held_.reset();
    }
    std::stable_sort(waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) {
        return a.dueUs != b.dueUs ? a.dueUs < b.dueUs : a.order < b.order;
    });
    // Sorted by due time, the due frames are a prefix: with 100, 250 and 400 waiting at 300, two
    // go out.
    size_t taken = 0;
    while (taken < waiting_.size() && waiting_[taken].dueUs <= nowUs) out.push_back(std::move(waiting_[taken++].frame));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<long>(taken));
}

std::optional<int64_t> FaultInjector::NextDue() const
{
    std::optional<int64_t> next;
    for (const Waiting& w : waiting_)
        if (!next || w.dueUs < *next) next = w.dueUs;
    if (held_ && (!next || held_->dueUs < *next)) next = held_->dueUs;
    return next;
}
