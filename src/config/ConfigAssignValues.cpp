/*
 * Holds the axis choices of the machine configuration while they are edited and turns them into
 * the assignment of motors to axes. Load takes the stored values and keeps pointers to the
 * assignment and the machine settings, so both must outlive their use here. A change of machine
 * type, configuration or gantry then runs through Build, which writes new motor ids into the
 * assignment at once. The row methods derive their view from that assignment, and Store writes the
 * choices, but not the motor ids, back to the settings.
 */
#include "config/ConfigAssignValues.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/MachineTypes.h"

namespace {

// Sets of axis ids are bit masks, bit n for id n; bit 0 stands for a motor without an axis.
constexpr std::uint32_t Bit(int id) { return 1u << id; }

// The ids a Type choice offers: X..W, the linear ones among them, the rotary ones.
constexpr std::uint32_t XToW = 0x3FE;
constexpr std::uint32_t LinearIds = Bit(1) | Bit(2) | Bit(3) | Bit(7) | Bit(8) | Bit(9);
constexpr std::uint32_t RotaryIds = Bit(4) | Bit(5) | Bit(6);

// The id a Linear, Rotary or Slave row selects: its own when listed, else the lowest
// listed id from 1 up, else none.
int FirstListedId(std::uint32_t names, int own)
{
    if (own != 0 && (names & Bit(own))) return own;
    // Bit 0 is masked out because "no axis" must not win as the lowest id.
    const int lowest = FindNthBit(names & ~1u, 1);
    return lowest < 0 ? 0 : lowest;
}

} // namespace

TableMotorIds WithGantrySlaves(const MotorAxisIds& ids, int gantryCode, int gantry)
{
    TableMotorIds result{ids, gantry};
    // If the slaves cannot be added, the result starts again from the unchanged ids with gantry
    // entry 0, and the caller learns of the fallback from the returned entry.
    if (!AddGantrySlaves(result.ids, gantryCode)) result = {ids, 0};
    return result;
}

TableMotorIds GetTableMotorIds(int machineType, int configuration, int gantry)
{
    return WithGantrySlaves(GetConfigMotorIds(machineType, configuration),
                            GetConfigAxisId(machineType, configuration, gantry), gantry);
}

void ConfigAssignValues::Load(const GeneralConfig& general, const MachineConfig& machine, AxisAssignment& axes,
                              int machineType)
{
    axes_ = &axes;
    machine_ = &machine;
    machineType_ = machineType;
    configuration.Load(machine.AxisConfig, GetNumAxisConfigs(machineType));
    // Has to follow the configuration, whose selected entry decides how many gantry entries there
    // are.
    gantry.Load(machine.GantryConfig, GetConfigAxisCount(machineType, configuration.GetSelection()));
    homingOrder.Load(machine.HomingOrder, static_cast<int>(HomingOrderEntries.size()));
    backlash.Load(machine.BacklashEna, static_cast<int>(BacklashEntries.size()));
    gantryIndividual = machine.GantryHomeMode;
    treatWasZ = general.TreatWasZ;
    orientXY = machine.OrientXY;
    // The assignment is rebuilt already on loading, which can also change the gantry selection.
    Build();
}

// A stored number that no entry matched goes back unchanged as long as nothing was selected in its
// place.
void ConfigAssignValues::Store(GeneralConfig& general, MachineConfig& machine) const
{
    machine.BacklashEna = backlash.Store();
    machine.AxisConfig = configuration.Store();
    machine.GantryConfig = gantry.Store();
    machine.HomingOrder = homingOrder.Store();
    general.TreatWasZ = treatWasZ;
    machine.GantryHomeMode = gantryIndividual;
    machine.OrientXY = orientXY;
}

std::vector<std::string> ConfigAssignValues::ConfigurationNames(int machineType)
{
    std::vector<std::string> names;
    for (int i = 0; i < GetNumAxisConfigs(machineType); ++i) names.push_back(GetAxisConfigName(machineType, i));
    return names;
}

std::vector<std::string> ConfigAssignValues::GantryNamesOf(int machineType, int configuration)
{
    std::vector<std::string> names;
    if (!IsValidAxisConfig(machineType, configuration)) return names;
    for (int n = 0; n < GetConfigAxisCount(machineType, configuration); ++n)
        names.push_back(GetConfigAxisName(machineType, configuration, n));
    return names;
}

void ConfigAssignValues::SetMachineType(int machineType)
{
    // The mapping needs the old machine type, so it comes before machineType_ is overwritten; the
    // two calls at the end need the new one.
    configuration.Select(MapAxisConfigIndex(machineType_, machineType, configuration.GetSelection()));
    machineType_ = machineType;
    KeepGantryEntry();
    Build();
}

void ConfigAssignValues::SelectConfiguration(int entry)
{
    configuration.Select(entry);
    KeepGantryEntry();
    Build();
}

void ConfigAssignValues::SelectGantry(int entry)
{
    gantry.Select(entry);
    Build();
}

// Falls back to entry 0 when the new configuration has too few entries: entry 3 of 3 becomes 0,
// entry 2 stays. "No selection" also becomes 0, so a stored number without an entry is given up
// here.
void ConfigAssignValues::KeepGantryEntry()
{
    const int count = GetConfigAxisCount(machineType_, configuration.GetSelection());
    const int entry = gantry.GetSelection();
    gantry.Select(entry >= 0 && entry < count ? entry : 0);
}

bool ConfigAssignValues::IsCustom() const
{
    const int entry = configuration.GetSelection();
    // The last configuration is the custom one. Without the test for entry >= 0, a machine type
    // with no configurations would count as custom, since -1 equals 0 - 1.
    return entry >= 0 && entry == GetNumAxisConfigs(machineType_) - 1;
}

void ConfigAssignValues::Build()
{
    if (!axes_) return;
    const int entry = configuration.GetSelection();
    if (IsCustom() || !IsValidAxisConfig(machineType_, entry) || gantry.GetSelection() < 0) {
        // The motors stay; their logical axes follow the machine type.
        Rebuild(axes_->GetMotorAxisIds());
        return;
    }
    const TableMotorIds table = GetTableMotorIds(machineType_, entry, gantry.GetSelection());
    // Takes over the entry actually used, which is 0 when the gantry's slaves could not be added.
    gantry.Select(table.gantry);
    Rebuild(table.ids);
}

MotorRowView ConfigAssignValues::ShowRow(int motor) const
{
    MotorRowView row;
    if (!axes_ || motor < 0 || motor >= NumMotorRows) return row;
    const MotorAxisIds ids = axes_->GetMotorAxisIds();
    const int id = ids[static_cast<size_t>(motor)];
    const bool custom = IsCustom();
    row.id = id;
    // The order of the tests matters: id 0 is settled first, since several motors may have it, and
    // a duplicate rotary id shows as a slave, not as rotary.
    row.type = id == 0                        ? MotorDisabled
               : IsDuplicateAxisId(ids, motor) ? MotorSlave
               : IsRotaryAxisId(id)            ? MotorRotary
                                               : MotorLinear;
    row.names = Bit(id);
    // Only the custom configuration offers more than the motor's own id: "none" and the ids no
    // motor uses. With 1, 2 and 3 in use, the row of motor id 1 lists 0, 1 and 4 to 9.
    if (custom) row.names |= Bit(0) | (XToW & ~GetAxisIdMask(ids));
    row.typeEnabled = custom;
    return row;
}

// Works out what the row would show for the chosen type and changes nothing; the ids take effect
// through SetMotorIds. With ids 1 to 4 in use, switching the motor with id 4 to linear offers 0,
// 7, 8 and 9 and selects 7.
MotorRowView ConfigAssignValues::ChooseType(int motor, int type) const
{
    MotorRowView row = ShowRow(motor);
    if (!axes_ || motor < 0 || motor >= NumMotorRows) return row;
    const MotorAxisIds ids = axes_->GetMotorAxisIds();
    const std::uint32_t used = GetAxisIdMask(ids);
    const int own = ids[static_cast<size_t>(motor)];
    // The motor's own id counts as free, otherwise choosing the same type again would lose it.
    const std::uint32_t free = Bit(own) | ~used;
    row.type = type;
    switch (type) {
    case MotorDisabled:
        row.names = (free & XToW) | Bit(0);
        row.id = 0;
        return row;
    case MotorLinear: row.names = (free & LinearIds) | Bit(0); break;
    case MotorRotary: row.names = (free & RotaryIds) | Bit(0); break;
    // A slave shares its id with another motor, so the list holds the ids in use instead of the
    // free ones.
    case MotorSlave: row.names = used; break;
    default: return ShowRow(motor);
    }
    row.id = FirstListedId(row.names, own);
    return row;
}

// Load must have run before, because Rebuild writes through the pointer it sets.
void ConfigAssignValues::SetMotorIds(const std::array<int, NumMotorRows>& ids)
{
    MotorAxisIds motors{};
    for (int m = 0; m < NumMotorRows; ++m) motors[static_cast<size_t>(m)] = ids[static_cast<size_t>(m)];
    Rebuild(motors);
}

std::uint32_t ConfigAssignValues::GetAxisSelectorMask() const
{
    // Bit 0 is removed, as a disabled motor adds no axis to select.
    return axes_ ? GetAxisIdMask(axes_->GetMotorAxisIds()) & ~1u : 0;
}

// Reads the machine settings passed to Load, not the choices held here, so edited choices count
// only once Store has written them there.
AxisLayoutSettings ConfigAssignValues::GetLayout() const
{
    if (!machine_) return AxisLayoutSettings{machineType_};
    return GetAxisLayoutSettings(*machine_, machineType_);
}

void ConfigAssignValues::Rebuild(const MotorAxisIds& ids)
{
    axes_->Build(ids, GetLayout());
}
