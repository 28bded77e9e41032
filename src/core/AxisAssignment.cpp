/*
 * Turns the axis id of each motor into the lookup tables that the getters read, and keeps one
 * shared instance of them. Load gathers the ids and passes them to Build, which derives everything
 * else in one go, each stage using the tables filled before it. Detaching and attaching motors
 * afterwards changes only the atomic motor-to-axis entries. The master and slave tables stay as
 * Build left them, which is how AttachMotors finds a detached motor again.
 */
#include "core/AxisAssignment.h"

#include "core/Assert.h"
#include "core/MachineTypes.h"
#include "core/ParaFile.h"

AxisAssignment TheAxisAssignment;

namespace {

// Each motor entry is read and written on its own. Relaxed access keeps a single entry whole but
// orders nothing relative to the plain tables.
constexpr auto Relaxed = std::memory_order_relaxed;

template <typename Table>
bool InRange(const Table& table, int i)
{
    return i >= 0 && i < static_cast<int>(table.size());
}

// The entry, or `none` for an index outside the table.
template <typename Table>
int EntryOr(const Table& table, int i, int none)
{
    return InRange(table, i) ? static_cast<int>(table[i]) : none;
}

} // namespace

// Zeroed members would not do as the empty state, because 0 is a valid motor, axis and slot.
// Building from all-zero ids puts -1 in those tables.
AxisAssignment::AxisAssignment()
{
    Build(MotorAxisIds{}, AxisLayoutSettings{});
}

AxisAssignment::AxisAssignment(const AxisAssignment& other)
{
    *this = other;
}

// Written by hand because atomics cannot be copied; the motor entries go across one at a time, not
// as one snapshot.
AxisAssignment& AxisAssignment::operator=(const AxisAssignment& other)
{
    motorAxisId_ = other.motorAxisId_;
    axisId_ = other.axisId_;
    axisOfId_ = other.axisOfId_;
    for (int m = 0; m < NumMotors; ++m)
        motorAxis_[m].store(other.GetMotorAxis(m), Relaxed);
    slaveMotor_ = other.slaveMotor_;
    masterMotor_ = other.masterMotor_;
    axisMask_ = other.axisMask_;
    displayMask_ = other.displayMask_;
    handwheelAxis_ = other.handwheelAxis_;
    handwheelSlot_ = other.handwheelSlot_;
    return *this;
}

void AxisAssignment::Build(const MotorAxisIds& motorIds, const AxisLayoutSettings& settings)
{
    std::uint32_t present = 0;
    axisMask_ = 0;
    displayMask_ = 0;
    for (int m = 0; m < NumMotors; ++m) {
        int id = motorIds[m];
        CORVA_ASSERT_MSG(id >= 0 && id < NumAxisIds, "axis id outside 0..27");
        // The id becomes an array index and a shift count below, so it is forced into range here.
        if (id < 0 || id >= NumAxisIds) id = 0;
        motorAxisId_[m] = id;
        present |= 1u << id;
    }
    axisId_.fill(0);
    // Id 0 is never placed, so its entry stays -1 and motors without an axis need no special case
    // later.
    axisOfId_.fill(-1);
    slaveMotor_.fill(-1);
    masterMotor_.fill(-1);
    handwheelAxis_.fill(-1);
    handwheelSlot_.fill(-1);

    auto place = [this](int id, int slot) {
        axisId_[slot] = id;
        axisOfId_[id] = slot;
        axisMask_ |= 1u << slot;
    };
    // X, Y, Z, A, B, C have their own slots.
    for (int id = 1; id <= 6; ++id)
        if (present & (1u << id)) place(id, id - 1);
    // The others fill the free slots in id order; a foam cutter keeps slots 0..2 for its
    // X, Y and Z. An id left without a slot stays unassigned.
    int slot = settings.machineType == MachineTypeFoamCutter ? 3 : 0;
    // Bit 0 and the fixed ids are already dealt with. With only X, Y and U present, U gets slot 2,
    // or slot 3 on a foam cutter.
    for (int id = 7; id < NumAxisIds; ++id) {
        if (!(present & (1u << id))) continue;
        while (slot < NumAxes && axisId_[slot] != 0) ++slot;
        if (slot >= NumAxes) break;
        place(id, slot);
    }

    for (int m = 0; m < NumMotors; ++m)
        motorAxis_[m].store(axisOfId_[motorAxisId_[m]], Relaxed);
    // The upward pass leaves the highest motor of each axis, the downward pass the lowest. If
    // motors 1 and 2 both carry Y, axis 1 ends with master 2 and slave 1.
    for (int m = 0; m < NumMotors; ++m) {
        const int axis = GetMotorAxis(m);
        if (axis >= 0) masterMotor_[axis] = m;
    }
    for (int m = NumMotors - 1; m >= 0; --m) {
        const int axis = GetMotorAxis(m);
        if (axis >= 0) slaveMotor_[axis] = m;
    }
    for (int axis = 0; axis < NumAxes; ++axis) {
        auto& master = masterMotor_[axis];
        // Equal entries mean a single motor, or none at all; neither counts as doubled.
        if (master == slaveMotor_[axis]) master = -1;
    }

    // Only the range is trimmed, so an axis can be flagged for display without being present.
    displayMask_ = settings.displayAxes & ((1u << NumAxes) - 1);

    for (int axis = 0; axis < 3; ++axis)
        if (HasAxis(axis)) {
            handwheelAxis_[axis] = axis;
            handwheelSlot_[axis] = axis;
        }
    // Later axes are packed without gaps: if only axes 4 and 5 qualify, they get slots 3 and 4.
    // The first three keep their own slot even when one of them is missing.
    int nextSlot = 3;
    for (int axis = 3; axis < NumAxes; ++axis)
        if (HasAxis(axis) && (settings.handwheelAxes & (1u << axis))) {
            handwheelAxis_[nextSlot] = axis;
            handwheelSlot_[axis] = nextSlot;
            ++nextSlot;
        }
}

bool AxisAssignment::Load(ParaFile& file, const AxisLayoutSettings& settings)
{
    MotorAxisIds ids{};
    bool found = false;
    for (int m = 0; m < NumMotors; ++m)
        if (GetParaAxisId(file, m, ids[m])) found = true;
    // One key found is enough to rebuild, and motors whose key is absent then lose their axis.
    if (found) Build(ids, settings);
    return found;
}

void AxisAssignment::Save(ParaFile& file) const
{
    // Saves the configured ids, so neither a detached motor nor an id that got no slot is lost.
    for (int m = 0; m < NumMotors; ++m) SetParaAxisId(file, m, motorAxisId_[m]);
}

bool AxisAssignment::IsKey(std::string_view key)
{
    for (int m = 0; m < NumMotors; ++m)
        if (key == MakeAxisIdKey(m)) return true;
    return false;
}

void AxisAssignment::DetachMaster(int axis)
{
    const int motor = GetMasterMotor(axis);
    if (motor >= 0) motorAxis_[motor].store(-1, Relaxed);
}

// An axis with a single motor has that motor as its slave, so this leaves the axis undriven,
// whereas DetachMaster does nothing there.
void AxisAssignment::DetachSlave(int axis)
{
    const int motor = GetSlaveMotor(axis);
    if (motor >= 0) motorAxis_[motor].store(-1, Relaxed);
}

void AxisAssignment::AttachMotors(int axis)
{
    for (int motor : {GetMasterMotor(axis), GetSlaveMotor(axis)})
        if (motor >= 0) motorAxis_[motor].store(axis, Relaxed);
}

int AxisAssignment::GetMotorAxisId(int motor) const
{
    return EntryOr(motorAxisId_, motor, 0);
}

int AxisAssignment::GetAxisId(int axis) const
{
    return EntryOr(axisId_, axis, 0);
}

int AxisAssignment::GetAxisOfId(int id) const
{
    return EntryOr(axisOfId_, id, -1);
}

int AxisAssignment::GetMotorAxis(int motor) const
{
    return InRange(motorAxis_, motor) ? motorAxis_[motor].load(Relaxed) : -1;
}

int AxisAssignment::GetSlaveMotor(int axis) const
{
    return EntryOr(slaveMotor_, axis, -1);
}

int AxisAssignment::GetMasterMotor(int axis) const
{
    return EntryOr(masterMotor_, axis, -1);
}

bool AxisAssignment::HasAxis(int axis) const
{
    return axis >= 0 && axis < NumAxes && (axisMask_ & (1u << axis));
}

bool AxisAssignment::IsDisplayAxis(int axis) const
{
    return axis >= 0 && axis < NumAxes && (displayMask_ & (1u << axis));
}

int AxisAssignment::GetHandwheelAxis(int slot) const
{
    return EntryOr(handwheelAxis_, slot, -1);
}

int AxisAssignment::GetHandwheelSlot(int axis) const
{
    return EntryOr(handwheelSlot_, axis, -1);
}

std::string AxisAssignment::GetAxisName(int axis) const
{
    // Id 0 has the text "0" in AxisNames, so an empty slot must be caught before the lookup.
    const int id = GetAxisId(axis);
    return id == 0 ? std::string() : AxisNames[id];
}
