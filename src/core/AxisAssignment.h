#pragma once

// The motor-to-axis assignment: which axis id each of the nine motors carries, and the
// lookup tables derived from it (logical axis of each id and motor, the two motors of a
// doubled axis, present and displayed axes, handwheel slots).
//
// Rebuilt only on the GUI thread while the machine is idle; the other threads only read
// it, except that homing detaches and re-attaches the motors of a doubled axis from the
// worker thread, which is why those entries are atomic.

#include "core/AxisIds.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class ParaFile;

// What Build takes from the configuration besides the motor ids.
struct AxisLayoutSettings {
    int machineType = 0;             // the general configuration's machine type
    std::uint32_t displayAxes = 0;   // bit i: logical axis i has "DisplayAxis" set
    std::uint32_t handwheelAxes = 0; // bit i: logical axis i has "HandwheelAxis" set
};

class AxisAssignment {
public:
    // No axes: every motor carries none and drives nothing.
    AxisAssignment();
    AxisAssignment(const AxisAssignment& other);
    AxisAssignment& operator=(const AxisAssignment& other);

    // Rebuilds every table from the nine motor ids. Ids 1..6 (X..C) keep logical axes
    // 0..5; every other id takes the next free slot in ascending id order, from slot 3 on a
    // foam cutter and from 0 otherwise. An id that finds no free slot gets no logical axis
    // (its motors drive nothing). Ids outside 0..27 are a caller error and count as 0.
    void Build(const MotorAxisIds& motorIds, const AxisLayoutSettings& settings);

    // Reads the motor ids from the keys "Axis#0".."Axis#8" (axis names; an absent key or an
    // unknown name counts as not found and gives no axis) and builds the tables. When none
    // of the nine keys is found the assignment is left as it was and the result is false.
    bool Load(ParaFile& file, const AxisLayoutSettings& settings);
    // Writes the nine motor ids under those keys.
    void Save(ParaFile& file) const;
    // Whether the key is one of those nine.
    static bool IsKey(std::string_view key);

    // Homing moves one motor of a doubled axis at a time: detach the highest- or the
    // lowest-numbered motor of the axis, and attach both again.
    void DetachMaster(int axis);
    void DetachSlave(int axis);
    void AttachMotors(int axis);

    // Each reads one entry; an index outside its table answers "none" (0, -1 or false).
    int GetMotorAxisId(int motor) const;
    int GetAxisId(int axis) const;
    int GetAxisOfId(int id) const;
    int GetMotorAxis(int motor) const;
    bool IsMotorUsed(int motor) const { return GetMotorAxis(motor) >= 0; }
    // Lowest-numbered motor driving the axis; -1 when none does.
    int GetSlaveMotor(int axis) const;
    // Highest-numbered motor of an axis driven by two or more motors; -1 otherwise.
    int GetMasterMotor(int axis) const;
    bool HasAxis(int axis) const;
    bool IsDisplayAxis(int axis) const;
    int GetHandwheelAxis(int slot) const;
    int GetHandwheelSlot(int axis) const;
    bool HasAxisId(int id) const { return HasAxis(GetAxisOfId(id)); }
    std::uint32_t GetAxisMask() const { return axisMask_; }
    MotorAxisIds GetMotorAxisIds() const { return motorAxisId_; }

    // AxisNames text of the slot's axis id; empty when the slot holds no axis.
    std::string GetAxisName(int axis) const;
    // Logical axis of an address letter X Y Z A B C U V W; -1 for any other letter and
    // for an axis that is not assigned.
    int GetAxisOfLetter(char letter) const
    {
        // Ids 1..9 in the order X Y Z A B C U V W, 0 for the other letters (read on every
        // axis word: one table step).
        static constexpr signed char IdOfLetter[26] = {4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 1, 2, 3};
        static_assert(NumAxisIds > 9);
        const unsigned index = static_cast<unsigned char>(letter) - unsigned{'A'};
        if (index >= 26 || IdOfLetter[index] == 0) return -1;
        return axisOfId_[static_cast<std::size_t>(IdOfLetter[index])];
    }

private:
    using AxisTable = std::array<int, NumAxes>;

    MotorAxisIds motorAxisId_{};
    AxisTable axisId_{};
    std::array<int, NumAxisIds> axisOfId_{};
    std::array<std::atomic<int>, NumMotors> motorAxis_{};
    AxisTable slaveMotor_{};
    AxisTable masterMotor_{};
    std::uint32_t axisMask_ = 0;
    std::uint32_t displayMask_ = 0;
    AxisTable handwheelAxis_{};
    AxisTable handwheelSlot_{};
};

extern AxisAssignment TheAxisAssignment;
