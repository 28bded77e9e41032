/*
 * Holds the axis name table and answers questions about ids and bit masks with plain scans that
 * keep no state.
 */
#include "core/AxisIds.h"

#include <bit>

// The position in this list is the id, so reordering it would change what every id means.
const std::array<const char*, NumAxisIds> AxisNames = {
    "0",  "X",  "Y",  "Z",  "A",  "B",  "C",  "U",  "V",  "W",
    "A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "C3",
    "X1", "X2", "X3", "Y1", "Y2", "Y3", "Z1", "Z2", "Z3"};

int FindAxisId(std::string_view name)
{
    for (int id = 0; id < NumAxisIds; ++id)
        if (name == AxisNames[id]) return id;
    return -1;
}

bool IsRotaryAxisId(int id)
{
    return (id >= 4 && id <= 6) || (id >= 10 && id <= 18);
}

std::uint32_t GetAxisIdMask(const MotorAxisIds& ids)
{
    std::uint32_t mask = 0;
    for (int id : ids)
        if (id >= 0 && id < NumAxisIds) mask |= 1u << id;
    return mask;
}

// Zeros count too: two motors without an axis are duplicates.
bool IsDuplicateAxisId(const MotorAxisIds& ids, int n)
{
    if (n < 0 || n >= NumMotors) return false;
    for (int i = 0; i < n; ++i)
        if (ids[i] == ids[n]) return true;
    return false;
}

int FindNthBit(std::uint32_t mask, int n)
{
    if (n <= 0) return -1;
    // For mask 0b10110 and n = 2, bit 1 lowers n to 1 and bit 2 is returned.
    for (int bit = 0; bit < 32; ++bit)
        if ((mask >> bit & 1u) && --n == 0) return bit;
    return -1;
}

int CountSetBits(std::uint32_t mask, int count)
{
    if (count <= 0) return 0;
    // Shifting by 32 or more is undefined, so larger counts use the whole mask.
    if (count < 32) mask &= (1u << count) - 1;
    return std::popcount(mask);
}
