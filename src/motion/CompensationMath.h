#pragma once

// The arithmetic of the real machine's compensations, apart from the machine so that it
// can be checked on its own: the sizes of the ramp filters, the knife axis taken the
// short way and its counter split into a turn and whole turns, the backlash direction of
// an axis, and the lead-screw map looked up in both directions. RealMachine's
// compensation stages (worker thread) call these; they keep no state.

#include "core/Coordinates.h"

#include <cstdint>

class SpindleMapping;

// Lengths in 5 ms cycles of the two moving averages that spread a step of size s over a
// move with velocity limit `vmax` and acceleration `acceleration`.
struct FilterSizes {
    int t1 = 0;
    int t2 = 0;
};

// The longest filter made: 65536 cycles (about 5.5 minutes).
constexpr int MaxCompensationFilterCycles = 65536;

// CalcFilterLengths at the interpolation cycle for |s|. A step of 0, or a limit that is
// not a positive number, needs no filter (0, 0); longer filters are cut to
// MaxCompensationFilterCycles.
FilterSizes CompensationFilterSizes(double s, double vmax, double acceleration);

// The knife's step difference of one cycle taken the short way: more than half a turn
// (fullTurn / 2, integer division) either way becomes the turn the other way round.
std::int32_t ShortKnifeSteps(std::int32_t diff, std::int32_t fullTurn);

// A knife counter as the program sees it: within one turn, with the sign of the counter
// (the remainder of a truncating division), and the whole turns it is ahead, in steps.
struct KnifeCounter {
    std::int32_t withinTurn = 0;
    std::int32_t turnSteps = 0;
};
KnifeCounter SplitKnifeCounter(std::int32_t counter, std::int32_t fullTurn);

// How an axis moved since it last changed direction: `diff` is the commanded position
// minus that point, `step` one motor step in units. Less than a step either way leaves
// the direction; `upOnStandstill` (Z with BacklashEna 2) takes any diff >= 0 as upwards.
enum class BacklashMove { Unchanged, Negative, Positive };
BacklashMove ClassifyBacklashMove(double diff, double step, bool upOnStandstill);

// The lead-screw map of one motor in both directions; a map that is off or not built
// changes nothing. `forward`: the motor moves in positive direction.
// The nominal position whose mapped (actual) position is `actual`.
double ScrewNominal(const SpindleMapping& map, double actual, bool forward);
// The actual position reached at the nominal position `nominal`.
double ScrewActual(const SpindleMapping& map, double nominal, bool forward);
// Steps to add to the motor's count at `actual` so that the axis reaches `actual`.
std::int32_t ScrewOffsetSteps(const SpindleMapping& map, double actual, double countsPerUnit, bool forward);
