#pragma once

// The 28 axis ids and their names, and the bit-mask helpers for sets of ids. A set of ids
// is a 32-bit mask with the bit of each id set.

#include "core/Coordinates.h"

#include <array>
#include <cstdint>
#include <string_view>

// Ids: 0 no axis; 1..9 X Y Z A B C U V W; 10..18 A1..C3; 19..27 X1..Z3.
constexpr int NumAxisIds = 28;
constexpr int NumMotors = NumAxes;

// The axis id of each motor, motor 0 first; 0 means the motor carries no axis.
using MotorAxisIds = std::array<int, NumMotors>;

// The name of each id: "0" for no axis, then "X", "Y", ... "Z3". These are also the
// texts under which parameter files store axis ids.
extern const std::array<const char*, NumAxisIds> AxisNames;

// The id whose AxisNames text is exactly `name` (case included), or -1.
int FindAxisId(std::string_view name);

// True for the rotary ids A, B, C (4..6) and A1..C3 (10..18).
bool IsRotaryAxisId(int id);

// The mask with the bit of each motor's id set (bit 0 when some motor carries no axis).
std::uint32_t GetAxisIdMask(const MotorAxisIds& ids);

// True when entry n equals one of the entries before it.
bool IsDuplicateAxisId(const MotorAxisIds& ids, int n);

// Index of the n-th set bit of the mask, counting from 1; -1 when n <= 0 or the mask has
// fewer set bits.
int FindNthBit(std::uint32_t mask, int n);

// Number of set bits among the lowest `count` bits of the mask.
int CountSetBits(std::uint32_t mask, int count);
