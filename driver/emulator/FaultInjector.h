#pragma once

// Faults on the frames of one direction of an emulated module's link, on request: frames
// dropped, sent twice, held back behind the next frame (reordered), or delayed by a fixed
// time plus a random jitter. Decisions come from a seeded generator, so a run repeats.
// A frame held back for reordering goes out after the next frame, or on its own once
// MaxHoldUs has passed without one.
//
// Not thread-safe: the ModuleEmulator calls it under its lock.

#include "driver/emulator/EmulatorConfig.h"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

class FaultInjector {
public:
    static constexpr int64_t MaxHoldUs = 20000;

    struct Counters {
        uint64_t passed = 0;
        uint64_t dropped = 0;
        uint64_t duplicated = 0;
        uint64_t reordered = 0;
        uint64_t delayed = 0;
    };

    FaultInjector() = default;

    // Settings for the direction this injector serves (`inbound` picks which switch of the
    // settings applies).
    void Configure(const FaultSettings& settings, bool inbound);
    bool Active() const { return active_; }

    // Takes a frame sent at `nowUs`; frames due now are appended to `out`.
    void Submit(std::vector<uint8_t> frame, int64_t nowUs, std::vector<std::vector<uint8_t>>& out);
    // Appends the delayed and held frames that are due at `nowUs`.
    void TakeDue(int64_t nowUs, std::vector<std::vector<uint8_t>>& out);
    // Time of the next frame that will fall due, if any waits.
    std::optional<int64_t> NextDue() const;

    const Counters& GetCounters() const { return counters_; }

private:
    struct Waiting {
        int64_t dueUs;
        uint64_t order;
        std::vector<uint8_t> frame;
    };

    void Schedule(std::vector<uint8_t> frame, int64_t nowUs, std::vector<std::vector<uint8_t>>& out);
    bool Chance(double rate);

    FaultSettings settings_;
    bool active_ = false;
    std::mt19937 random_;
    std::vector<Waiting> waiting_;
    uint64_t order_ = 0;
    std::optional<Waiting> held_;
    Counters counters_;
};
