/*
 * Drives a ring of numbered entries through Write, Read and Clear and checks the effect on
 * RealState. A write attaches a line, a value and state changes to a 16-bit reference number; a
 * read up to a number applies the waiting changes in order, sets the machine's line and hands back
 * the value. The change records come from one static pool, so the tests can also prove that
 * consumed or cleared entries give their records back. Misuse, such as a decreasing number or a
 * full ring, is observed through captured assertion reports.
 */
#include "motion/TraceBuffer.h"

#include "machine/StateChange.h"
#include "machine/StateChangeList.h"

#include "MachineStateFixture.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class TraceBufferTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        // The pool outlives a single test, and the checks of GetFreeCount against PoolSize count
        // on no record being left out by an earlier one.
        MachineStateTest::SetUp();
        StateChange::Init();
    }
    void TearDown() override
    {
        StateChange::Init();
        MachineStateTest::TearDown();
    }

    // A change that sets local variable n of the view it is applied to.
    static StateChange* SetVar(int n, double value)
    {
        // The variable's number travels in the word and the value in its argument. Tests never
        // free the record: once written to a buffer, it returns to the pool when its entry is
        // consumed or cleared.
        CommandWord word('#', n);
        word.argument = value;
        return StateChange::NewCopy(word);
    }
    static double Var(int n) { return RealState->GetVar(n); }
};

TEST(TraceBufferSize, IsAPowerOfTwoAboveTwiceTheCapacityAndAtLeast512)
{
    // The size must lie strictly above twice the capacity: 255 needs more than 510 and gets 512,
    // while 256 needs more than 512 and gets 1024.
    const struct {
        int capacity;
        int size;
    } cases[] = {{100, 512}, {255, 512}, {256, 1024}, {400, 1024}, {0, 512}, {600, 2048}};
    for (const auto& c : cases) EXPECT_EQ(TraceBuffer(c.capacity, 0).Size(), c.size) << c.capacity;
}

TEST(TraceBufferCmpRefNum, ComparesAcrossThe16BitWrap)
{
    // The difference wraps in 16 bits and is read as signed: 0xFFFF - 0x0001 = 0xFFFE, which is
    // -2, so 0xFFFF counts as the older number.
    EXPECT_EQ(CmpRefNum(0xFFFF, 0x0001), -2);
    EXPECT_EQ(CmpRefNum(0x0001, 0xFFFF), 2);
    EXPECT_EQ(CmpRefNum(0x0000, 0xFFFE), 2);
    EXPECT_EQ(CmpRefNum(5, 5), 0);
    EXPECT_EQ(CmpRefNum(0x8000, 0x0000), -32768);
}

// Entries written across the wrap are consumed in the order written: each read up to the
// next number brings exactly that entry into effect.
TEST_F(TraceBufferTest, ReferenceNumbersInOrderAcrossTheWrap)
{
    AssertCapture asserts;
    TraceBuffer buffer(100, 0xFFFD);
    const std::uint16_t refs[] = {0xFFFE, 0xFFFF, 0x0000, 0x0001};
    for (int i = 0; i < 4; ++i) buffer.Write(refs[i], 10 + i, 1.5 * i, SetVar(1, i + 1));
    EXPECT_EQ(asserts.Count(), 0u);

    for (int i = 0; i < 4; ++i) {
        double value = -1.0;
        // All four entries set the same variable, so a read that ran one entry too far would show
        // i + 2 instead of i + 1.
        buffer.Read(refs[i], value);
        EXPECT_EQ(buffer.CurrentRef(), refs[i]);
        EXPECT_EQ(RealState->GetCurrLine(), 10 + i);
        EXPECT_DOUBLE_EQ(value, 1.5 * i);
        EXPECT_DOUBLE_EQ(Var(1), i + 1.0) << "the entry's change took effect at its step";
    }
    EXPECT_TRUE(buffer.IsEmpty());
}

TEST_F(TraceBufferTest, WritesWithOneNumberShareAnEntryWhoseChangesAccumulate)
{
    TraceBuffer buffer(100, 1);
    buffer.Write(2, 10, 1.0, SetVar(1, 7));
    buffer.Write(2, 11, 2.0, SetVar(2, 8));
    StateChangeList list;
    list.Add(SetVar(3, 9));
    // The last write decides line and value (12 and 3.0), whereas the changes add up. The records
    // of the list move into the entry, which leaves the list empty.
    buffer.Write(2, 12, 3.0, list);
    EXPECT_TRUE(list.IsEmpty());
    buffer.Write(3, 13, 4.0, nullptr);

    double value = 0.0;
    buffer.Read(2, value);
    EXPECT_EQ(RealState->GetCurrLine(), 12);
    EXPECT_DOUBLE_EQ(value, 3.0);
    EXPECT_DOUBLE_EQ(Var(1), 7.0);
    EXPECT_DOUBLE_EQ(Var(2), 8.0);
    EXPECT_DOUBLE_EQ(Var(3), 9.0);
    EXPECT_FALSE(buffer.IsEmpty());
}

TEST_F(TraceBufferTest, ReadingTheNewestNumberConsumesEverythingAndReportsGChanges)
{
    TraceBuffer buffer(100, 0);
    buffer.Write(1, 1, 10.0, SetVar(1, 1));
    buffer.Write(2, 2, 20.0, StateChange::NewCopy(CommandWord('G', 1)));
    buffer.Write(3, 3, 30.0, SetVar(2, 3));
    double value = 0.0;
    // The G change sits in entry 2, so the result covers the entries passed on the way to 3, not
    // just the last one.
    EXPECT_TRUE(buffer.Read(3, value)) << "one consumed change was a G change";
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.CurrentRef(), 3);
    EXPECT_DOUBLE_EQ(value, 30.0);
    EXPECT_DOUBLE_EQ(Var(2), 3.0);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize) << "every record went back to the pool";

    // A later write into the entry in effect takes effect at the next read.
    buffer.Write(3, 3, 31.0, SetVar(2, 4));
    // Only changes consumed by this call count, so the earlier G change is not reported again.
    EXPECT_FALSE(buffer.Read(3, value));
    EXPECT_DOUBLE_EQ(Var(2), 4.0);
    EXPECT_DOUBLE_EQ(value, 31.0);
}

TEST_F(TraceBufferTest, AReadOlderThanTheEntryInEffectChangesNothing)
{
    TraceBuffer buffer(100, 10);
    buffer.Write(11, 5, 2.0, nullptr);
    buffer.Write(12, 6, 3.0, SetVar(1, 42));
    double value = 0.0;
    buffer.Read(11, value);
    RealState->SetCurrLine(0);
    buffer.Read(9, value);
    EXPECT_EQ(buffer.CurrentRef(), 11);
    EXPECT_EQ(RealState->GetCurrLine(), 5);
    EXPECT_DOUBLE_EQ(value, 2.0);
    EXPECT_DOUBLE_EQ(Var(1), 0.0) << "the change of the entry beyond the machine waits";
}

TEST_F(TraceBufferTest, ClearEmptiesTheRingAndDisposesEveryChange)
{
    TraceBuffer buffer(100, 0);
    for (int i = 1; i <= 5; ++i) buffer.Write(static_cast<std::uint16_t>(i), i, 1.0, SetVar(1, i));
    buffer.Clear(0x1234, 77);
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.CurrentRef(), 0x1234);
    EXPECT_EQ(buffer.CurrentLine(), 77);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);
    double value = -1.0;
    buffer.Read(0x1234, value);
    EXPECT_DOUBLE_EQ(Var(1), 0.0);
    EXPECT_EQ(RealState->GetCurrLine(), 77);
}

TEST_F(TraceBufferTest, ADecreasingNumberIsReportedAndTheWriteGoesOn)
{
    AssertCapture asserts;
    TraceBuffer buffer(100, 10);
    // The buffer starts at 10, and CmpRefNum(10, 9) is 1, which breaks the reported condition.
    buffer.Write(9, 3, 1.0, nullptr);
    ASSERT_EQ(asserts.Count(), 1u);
    EXPECT_EQ(asserts.Reports()[0].message, "TraceBuffer write refNum decreased");
    EXPECT_EQ(asserts.Reports()[0].condition, "CmpRefNum (lastRef, refNum) <= 0");
    EXPECT_FALSE(buffer.IsEmpty());
}

// A writer that runs a whole ring ahead of the reader never steps onto the read index:
// the ring does not turn empty, and the changes of the overflowing writes wait in the
// newest entry instead of being lost.
TEST_F(TraceBufferTest, AFullRingMergesIntoTheNewestEntryInsteadOfLookingEmpty)
{
    AssertCapture asserts;
    TraceBuffer buffer(100, 0);
    const int size = buffer.Size();
    // Capacity 100 gives 512 slots, and the numbers 1 to 511 fill all but one. That slot stays
    // free because equal read and write indices mean an empty ring.
    for (int i = 1; i < size; ++i) buffer.Write(static_cast<std::uint16_t>(i), i, 1.0, nullptr);
    EXPECT_EQ(asserts.Count(), 0u) << "size - 1 entries fit";

    buffer.Write(static_cast<std::uint16_t>(size), size, 2.0, SetVar(1, 5));
    buffer.Write(static_cast<std::uint16_t>(size + 1), size + 1, 3.0, SetVar(2, 6));
    ASSERT_EQ(asserts.Count(), 2u);
    EXPECT_EQ(asserts.Reports()[0].message, "TraceBuffer write overflow");
    EXPECT_EQ(asserts.Reports()[0].condition, "wi != ri");
    EXPECT_FALSE(buffer.IsEmpty());

    double value = 0.0;
    // Number 510 stops just before the newest entry, where the changes of writes 512 and 513 were
    // merged; reading 513 then applies both.
    buffer.Read(static_cast<std::uint16_t>(size - 2), value);
    EXPECT_DOUBLE_EQ(Var(1), 0.0);
    buffer.Read(static_cast<std::uint16_t>(size + 1), value);
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(RealState->GetCurrLine(), size + 1);
    EXPECT_DOUBLE_EQ(value, 3.0);
    EXPECT_DOUBLE_EQ(Var(1), 5.0);
    EXPECT_DOUBLE_EQ(Var(2), 6.0);
}

} // namespace
