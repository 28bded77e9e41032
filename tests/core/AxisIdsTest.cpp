/*
 * Checks the axis id functions against fixed tables: names and ids convert both ways, rotary ids
 * are recognised, and the ids of the nine motors are folded into a bit mask that the bit counting
 * functions can take apart again.
 */
#include "core/AxisIds.h"

#include <gtest/gtest.h>

#include <string>

TEST(AxisIds, NamesAndLookupAgree)
{
    EXPECT_STREQ(AxisNames[0], "0");
    EXPECT_STREQ(AxisNames[9], "W");
    EXPECT_STREQ(AxisNames[10], "A1");
    EXPECT_STREQ(AxisNames[27], "Z3");
    for (int id = 0; id < NumAxisIds; ++id) EXPECT_EQ(FindAxisId(AxisNames[id]), id);
    for (const char* name : {"", "x", "X ", " X", "Z4", "A0", "XY"}) EXPECT_EQ(FindAxisId(name), -1) << '"' << name << '"';
}

TEST(AxisIds, RotaryIdsAreABCAndTheirNumberedForms)
{
    // Runs from one below the valid ids to one past them; both ends must answer false, and
    // AxisNames is not indexed there.
    for (int id = -1; id <= NumAxisIds; ++id) {
        const bool rotary = (id >= 4 && id <= 6) || (id >= 10 && id <= 18);
        EXPECT_EQ(IsRotaryAxisId(id), rotary) << id;
        if (rotary) {
            EXPECT_NE(std::string("ABC").find(AxisNames[id][0]), std::string::npos) << id;
        }
    }
}

TEST(AxisIds, MaskAndDuplicates)
{
    const MotorAxisIds ids = {1, 1, 2, 3, 0, 27, 0, 0, 0};
    EXPECT_EQ(GetAxisIdMask(ids), (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 27));
    EXPECT_EQ(GetAxisIdMask({1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x3FEu);

    // The first motor with an id is no duplicate, later ones are. This holds for id 0 too: motor 4
    // has it first, so motors 6 to 8 are flagged.
    const bool duplicate[] = {false, true, false, false, false, false, true, true, true};
    for (int n = 0; n < NumMotors; ++n) EXPECT_EQ(IsDuplicateAxisId(ids, n), duplicate[n]) << n;
    EXPECT_FALSE(IsDuplicateAxisId(ids, 9));
    EXPECT_FALSE(IsDuplicateAxisId(ids, -1));
}

TEST(AxisIds, BitCounting)
{
    // n counts set bits from 1, lowest first: the third set bit of 0b1011 is bit 3.
    const struct {
        std::uint32_t mask;
        int n;
        int bit;
    } nth[] = {
        {0b1011, 1, 0}, {0b1011, 2, 1}, {0b1011, 3, 3}, {0b1011, 4, -1}, {0b1011, 0, -1},
        {0b1011, -1, -1}, {0, 1, -1}, {0x80000000u, 1, 31}, {0xFFFFFFFFu, 32, 31},
    };
    for (const auto& c : nth) EXPECT_EQ(FindNthBit(c.mask, c.n), c.bit) << c.mask << " n " << c.n;

    // count is how many low bits are looked at: 3 covers bits 0 to 2 of 0b1011, of which two are
    // set.
    const struct {
        std::uint32_t mask;
        int count;
        int bits;
    } counted[] = {
        {0b1011, 0, 0}, {0b1011, 1, 1}, {0b1011, 3, 2}, {0b1011, 4, 3}, {0b1011, -5, 0},
        {0xFFFFFFFFu, 32, 32}, {0xFFFFFFFFu, 40, 32}, {0xFFFFFFFFu, 31, 31},
    };
    for (const auto& c : counted) EXPECT_EQ(CountSetBits(c.mask, c.count), c.bits) << c.mask << " count " << c.count;
}
