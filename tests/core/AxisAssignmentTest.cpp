/*
 * Build turns a list of axis ids, one per motor, into lookup tables between motors, logical axes,
 * ids, letters and handwheel slots, and these tests read them back through the accessors. X, Y, Z
 * and A, B, C have fixed axis numbers 0 to 5, while other ids take free ones. Where there is no
 * answer, an id is 0 and an index is -1. Detaching and attaching change which axis a motor drives
 * until the next change, without touching the master and slave entries.
 */
#include "core/AxisAssignment.h"

#include "core/MachineTypes.h"

#include "AssertCapture.h"
#include "AxisIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A1 to A3 must stay consecutive, as one test computes the expected id as A1 + m - 6.
constexpr int A1 = 10, A2 = 11, A3 = 12, Z3 = 27;

AxisAssignment Built(const MotorAxisIds& ids, AxisLayoutSettings settings = {})
{
    AxisAssignment a;
    a.Build(ids, settings);
    return a;
}

// Logical axis of each id, in the order given.
std::vector<int> AxesOf(const AxisAssignment& a, std::initializer_list<int> ids)
{
    std::vector<int> axes;
    for (int id : ids) axes.push_back(a.GetAxisOfId(id));
    return axes;
}

} // namespace

// Before any Build the accessors already answer "none", so an object can be queried at once.
TEST(AxisAssignment, StartsWithoutAxes)
{
    const AxisAssignment a;
    for (int i = 0; i < NumAxes; ++i) {
        EXPECT_EQ(a.GetMotorAxisId(i), 0);
        EXPECT_FALSE(a.IsMotorUsed(i));
        EXPECT_FALSE(a.HasAxis(i));
        EXPECT_EQ(a.GetAxisName(i), "");
        EXPECT_EQ(a.GetSlaveMotor(i), -1);
        EXPECT_EQ(a.GetHandwheelAxis(i), -1);
    }
    for (int id = 0; id < NumAxisIds; ++id) EXPECT_EQ(a.GetAxisOfId(id), -1);
    EXPECT_EQ(a.GetAxisOfLetter('X'), -1);
}

// Two motors with the same id share one axis: the first in motor order is the slave, the second
// the master. Axis and motor numbers then drift apart, so motor 2 drives axis 1 here.
TEST(AxisAssignment, DoubledAxisHasSlaveAndMasterMotor)
{
    const AxisAssignment a = Built({X, X, Y, Z});
    EXPECT_EQ(a.GetAxisOfId(X), 0);
    EXPECT_EQ(a.GetSlaveMotor(0), 0);
    EXPECT_EQ(a.GetMasterMotor(0), 1);
    EXPECT_EQ(a.GetAxisOfId(Y), 1);
    EXPECT_EQ(a.GetAxisOfId(Z), 2);
    EXPECT_EQ(a.GetSlaveMotor(1), 2);
    EXPECT_EQ(a.GetMasterMotor(1), -1);  // one motor: no master
    EXPECT_EQ(a.GetAxisMask(), 0x7u);
    const int motorAxis[] = {0, 0, 1, 2, -1, -1, -1, -1, -1};
    for (int m = 0; m < NumMotors; ++m) {
        EXPECT_EQ(a.GetMotorAxis(m), motorAxis[m]) << m;
        EXPECT_EQ(a.IsMotorUsed(m), m < 4) << m;
    }
    EXPECT_EQ(a.GetAxisName(0), "X");
    EXPECT_EQ(a.GetAxisName(3), "");
    // Id 0 marks an unused motor or axis and must not find one of those empty entries.
    EXPECT_EQ(a.GetAxisOfId(0), -1);
}

TEST(AxisAssignment, OtherIdsTakeFreeSlotsFromThreeOnAFoamCutter)
{
    // In the fourth case X takes 0 and B its fixed 4; then W (9), A1 (10) and Z3 (27) take 1, 2
    // and 3. Slot 3 belongs to A but is free, since A is absent.
    const struct {
        MotorAxisIds ids;
        int machineType;
        std::vector<int> axes;  // of X Y Z A B C U V W A1 Z3
    } cases[] = {
        {{X, Y, U, V}, MachineTypeFoamCutter, {0, 1, -1, -1, -1, -1, 3, 4, -1, -1, -1}},
        {{X, Y, U, V}, MachineTypeMilling, {0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1}},
        {{X, Y, U, V}, MachineTypeWaterjet, {0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1}},
        // Fixed slots of A, B, C are skipped; ids go in ascending order, not motor order.
        {{Z3, A1, X, B, W}, MachineTypeMilling, {0, -1, -1, -1, 4, -1, -1, -1, 1, 2, 3}},
        {{X, Y, Z, A, B, C, U, V, W}, MachineTypeMilling, {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1}},
    };
    // The order must match the columns of axes in the cases, as the two lists are compared
    // position by position.
    const auto order = {X, Y, Z, A, B, C, U, V, W, A1, Z3};
    for (const auto& c : cases) {
        const AxisAssignment a = Built(c.ids, {c.machineType});
        EXPECT_EQ(AxesOf(a, order), c.axes) << "type " << c.machineType;
        for (int axis = 0; axis < NumAxes; ++axis) {
            const int id = a.GetAxisId(axis);
            EXPECT_EQ(a.HasAxis(axis), id != 0);
            // Checks the reverse direction too: an id found at an axis must lead back to that
            // axis. Absent axes are left out because id 0 has no axis.
            if (id != 0) {
                EXPECT_EQ(a.GetAxisOfId(id), axis);
            }
        }
    }
}

TEST(AxisAssignment, IdWithoutFreeSlotStaysUnassigned)
{
    // A foam cutter leaves slots 0..2 to X, Y, Z: A B C take 3..5, U V W 6..8, and A1 finds
    // no slot. Every table stays within its nine entries.
    const AxisAssignment a = Built({A, B, C, U, V, W, A1, A2, A3}, {MachineTypeFoamCutter});
    EXPECT_EQ(AxesOf(a, {A, B, C, U, V, W, A1, A2, A3}), (std::vector<int>{3, 4, 5, 6, 7, 8, -1, -1, -1}));
    // 0x1F8 has bits 3 to 8 set, the six axes that were assigned.
    EXPECT_EQ(a.GetAxisMask(), 0x1F8u);
    for (int m = 6; m < NumMotors; ++m) {
        // The motor keeps its configured id, for example 10 for motor 6, even though no axis was
        // found for it.
        EXPECT_EQ(a.GetMotorAxisId(m), A1 + m - 6);
        EXPECT_FALSE(a.IsMotorUsed(m));
    }
    EXPECT_FALSE(a.HasAxisId(A1));
    EXPECT_TRUE(a.HasAxisId(W));
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(a.GetAxisId(axis), 0);
}

TEST(AxisAssignment, HandwheelAndDisplayAxes)
{
    // Slots 0..2 take logical axes 0..2 when present (here V fills the free axis 1); axes
    // 3..8 flagged for the handwheel follow from slot 3; flags of absent axes count for the
    // display only.
    const AxisLayoutSettings settings{MachineTypeMilling, (1u << 0) | (1u << 6) | (1u << 8),
                                      (1u << 4) | (1u << 5) | (1u << 7) | (1u << 8)};
    const AxisAssignment a = Built({X, Z, A, B, C, V}, settings);
    // V has axis 1, so slots 0 to 2 are filled without any flag. Of the flagged axes 4, 5, 7 and 8
    // only 4 and 5 exist, and they take slots 3 and 4. Axis 3 exists but is not flagged, so it
    // gets no slot.
    const int handwheelAxis[] = {0, 1, 2, 4, 5, -1, -1, -1, -1};
    for (int slot = 0; slot < NumAxes; ++slot) EXPECT_EQ(a.GetHandwheelAxis(slot), handwheelAxis[slot]) << slot;
    const int handwheelSlot[] = {0, 1, 2, -1, 3, 4, -1, -1, -1};
    for (int axis = 0; axis < NumAxes; ++axis) EXPECT_EQ(a.GetHandwheelSlot(axis), handwheelSlot[axis]) << axis;
    // Axes 6 and 8 are absent here, yet their display flags are reported.
    for (int axis = 0; axis < NumAxes; ++axis) EXPECT_EQ(a.IsDisplayAxis(axis), axis == 0 || axis == 6 || axis == 8);
    EXPECT_EQ(a.GetAxisOfId(V), 1);
}

TEST(AxisAssignment, RebuildForgetsThePreviousTables)
{
    // Starts with every axis flag set and a doubled X, so anything left over from this build would
    // show after the smaller one.
    AxisAssignment a = Built({X, X, Y, Z, A, B, C, U, V}, {MachineTypeMilling, 0x1FF, 0x1FF});
    a.Build({X, Y}, {});
    EXPECT_EQ(a.GetAxisMask(), 0x3u);
    EXPECT_EQ(a.GetMasterMotor(0), -1);
    for (int i = 2; i < NumAxes; ++i) {
        EXPECT_EQ(a.GetHandwheelAxis(i), -1) << i;
        EXPECT_EQ(a.GetHandwheelSlot(i), -1) << i;
        EXPECT_FALSE(a.IsDisplayAxis(i));
        EXPECT_EQ(a.GetMotorAxis(i), -1);
    }
    EXPECT_EQ(a.GetAxisOfId(U), -1);
}

TEST(AxisAssignment, AddressLetters)
{
    const AxisAssignment a = Built({X, Y, Z, C, U, W});
    // C keeps its fixed axis 5, which leaves 3 and 4 to U and W after X, Y and Z.
    const std::pair<char, int> cases[] = {{'X', 0}, {'Y', 1}, {'Z', 2}, {'A', -1}, {'B', -1}, {'C', 5},
                                          {'U', 3}, {'V', -1}, {'W', 4}, {'Q', -1}, {'x', -1}, {'\0', -1}};
    for (auto [letter, axis] : cases) EXPECT_EQ(a.GetAxisOfLetter(letter), axis) << letter;
}

// Y is driven by motors 0 (slave) and 2 (master). Each detach takes one of them off the axis while
// the other goes on driving it, and AttachMotors restores both.
TEST(AxisAssignment, HomingDetachesOneMotorOfADoubledAxisAtATime)
{
    AxisAssignment a = Built({Y, X, Y, Z});
    ASSERT_EQ(a.GetSlaveMotor(1), 0);
    ASSERT_EQ(a.GetMasterMotor(1), 2);
    a.DetachMaster(1);
    EXPECT_EQ(a.GetMotorAxis(2), -1);
    EXPECT_EQ(a.GetMotorAxis(0), 1);
    const AxisAssignment copy = a;  // a copy keeps the detached state
    EXPECT_FALSE(copy.IsMotorUsed(2));
    a.AttachMotors(1);
    a.DetachSlave(1);
    EXPECT_EQ(a.GetMotorAxis(0), -1);
    EXPECT_EQ(a.GetMotorAxis(2), 1);
    a.AttachMotors(1);
    EXPECT_EQ(a.GetMotorAxis(0), 1);
    EXPECT_EQ(a.GetMotorAxis(2), 1);
    // Single-motor axes and out-of-range axes are left alone.
    a.DetachMaster(0);
    // Neither a missing second motor nor an axis number outside the table may change another
    // motor's entry.
    a.DetachMaster(42);
    a.DetachSlave(-1);
    EXPECT_EQ(a.GetMotorAxis(1), 0);
    // Attaching the motors in the original must not reach the copy, which still has motor 2
    // detached.
    EXPECT_FALSE(copy.IsMotorUsed(2));
}

TEST(AxisAssignment, AccessorsOutsideTheirTablesAnswerNone)
{
    const AxisAssignment a = Built({X, Y, Z});
    // 9 is the first index past the nine motors and axes.
    for (int i : {-1, 9, 28, 1000}) {
        EXPECT_EQ(a.GetMotorAxisId(i), 0);
        EXPECT_EQ(a.GetAxisId(i), 0);
        EXPECT_EQ(a.GetMotorAxis(i), -1);
        EXPECT_FALSE(a.IsMotorUsed(i));
        EXPECT_EQ(a.GetSlaveMotor(i), -1);
        EXPECT_EQ(a.GetMasterMotor(i), -1);
        EXPECT_FALSE(a.HasAxis(i));
        EXPECT_FALSE(a.IsDisplayAxis(i));
        EXPECT_EQ(a.GetHandwheelAxis(i), -1);
        EXPECT_EQ(a.GetAxisName(i), "");
    }
    // Id lookups are checked apart from the loop because 9 is a valid id, that of W.
    EXPECT_EQ(a.GetAxisOfId(28), -1);
    EXPECT_FALSE(a.HasAxisId(-1));
}

TEST(AxisAssignment, InvalidIdIsReportedAndCountsAsNone)
{
    AssertCapture capture;
    const AxisAssignment a = Built({X, 40, -3, Y});
    // One report for 40 and one for -3; the build goes on, so Y on motor 3 still gets axis 1.
    EXPECT_EQ(capture.Count(), 2u);
    EXPECT_EQ(a.GetMotorAxisId(1), 0);
    EXPECT_EQ(a.GetMotorAxisId(2), 0);
    EXPECT_FALSE(a.IsMotorUsed(1));
    EXPECT_EQ(a.GetMotorAxis(3), 1);
}

TEST(AxisAssignment, EveryByteMapsToTheAxisOfItsLetter)
{
    // X Y Z A B C U V W are ids 1..9; every other byte, lower case included, is no axis.
    const AxisAssignment a = Built({W, V, U, C, B, A, Z, Y, X});
    // The letters must stand in id order, since the position plus 1 is used as the id: X at 0
    // gives 1, W at 8 gives 9.
    const std::string letters = "XYZABCUVW";
    for (int byte = 0; byte < 256; ++byte) {
        // Where char is signed, bytes from 128 up become negative here, so the lookup must cope
        // with negative letters.
        const char letter = static_cast<char>(byte);
        const size_t at = byte == 0 ? std::string::npos : letters.find(letter);
        const int expected = at == std::string::npos ? -1 : a.GetAxisOfId(static_cast<int>(at) + 1);
        EXPECT_EQ(a.GetAxisOfLetter(letter), expected) << byte;
    }
    // The loop takes its expected axes from the same object; these two fixed numbers tie the
    // result to known values.
    EXPECT_EQ(a.GetAxisOfLetter('X'), 0);
    EXPECT_EQ(a.GetAxisOfLetter('W'), 8);
}
