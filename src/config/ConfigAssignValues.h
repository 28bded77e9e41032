#pragma once

// The "Assign Axes" page of the machine configuration: which axis configuration of the
// machine type the machine has (or "Custom", motor by motor), the gantry option, the
// homing order and gantry homing mode, the backlash compensation, the W axis and the XY
// origin corner; and the working axis assignment behind the eight motor rows.
//
// In table mode (any entry but the last, "Custom") the motors follow the configuration
// table with the gantry option's slaves, and every change of the machine type, the
// configuration or the gantry option rebuilds the working assignment. In custom mode the
// assignment is edited row by row: a row's Type choice offers a Name list (ChooseType),
// and the chosen names rebuild it (SetMotorIds). A configuration or gantry number that its
// list has no entry for (a file from elsewhere) leaves the working assignment as it was
// loaded.
//
// The working assignment is always built for the machine type selected on the General
// page (SetMachineType), so that the ids U, V, W and A1..Z3 get the logical axes the
// apply step will give them, a foam cutter's from axis 3 on.
//
// A plain value type over the change object's working copies; GUI thread only.

#include "config/ChoiceValue.h"
#include "core/AxisAssignment.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GeneralConfig;
class MachineConfig;

// The entries of a motor row's Type choice.
enum MotorType : int { MotorDisabled = 0, MotorLinear = 1, MotorRotary = 2, MotorSlave = 3 };

// What a motor row shows: the Type entry, the axis ids its Name list offers (bit n for id
// n) and the id selected; the Type choice can be changed only in custom mode.
struct MotorRowView {
    int type = MotorDisabled;
    std::uint32_t names = 0;
    int id = 0;
    bool typeEnabled = false;

    bool operator==(const MotorRowView&) const = default;
};

// The motor ids of a table configuration with the gantry option of its list's entry
// `gantry`, and the entry in effect: 0 ("none", without slaves) when no motor is free for
// a slave.
struct TableMotorIds {
    MotorAxisIds ids{};
    int gantry = 0;
};
TableMotorIds GetTableMotorIds(int machineType, int configuration, int gantry);
// The same for a list of ids and a gantry option code (GantryX | GantryY ...).
TableMotorIds WithGantrySlaves(const MotorAxisIds& ids, int gantryCode, int gantry);

class ConfigAssignValues {
public:
    static constexpr int NumMotorRows = 8;
    static constexpr std::array<const char*, 7> HomingOrderEntries{
        "Z first, X next, then Y",    "Z first, Y next, then X", "Z first, ABC before XY", "X first, Z last",
        "Z first, X+Y simultanously", "X first, Z next, then Y", "custom macro"};
    static constexpr std::array<const char*, 2> GantryHomeEntries{"interlocked", "individual"};
    static constexpr std::array<const char*, 4> BacklashEntries{"off", "on, Z up/down", "on, Z always up",
                                                                "spindle mapping"};
    static constexpr std::array<const char*, 2> TreatWEntries{"inependent axis", "second Z axis"};
    static constexpr std::array<const char*, 4> MotorTypeEntries{"(disabled)", "Linear", "Rotary", "Slave to"};
    static constexpr std::array<const char*, 2> SignalEntries{"Step/Dir incremental", "Step/Dir+ MODBUS"};
    // "OrientXY": the origin's corner.
    enum Corner : int { LowerLeft = 0, LowerRight = 1, UpperRight = 2, UpperLeft = 3 };

    ChoiceValue configuration; // "AxisConfig", an entry of the machine type's list
    ChoiceValue gantry;        // "GantryConfig", an entry of the configuration's list
    ChoiceValue homingOrder;
    ChoiceValue backlash;      // "BacklashEna"
    bool gantryIndividual = false; // "GantryHomeMode"
    bool treatWasZ = false;
    int orientXY = LowerLeft;      // 4 and 5 stay until a corner is chosen

    // Takes the values; the lists are those of the record's machine type. `axes` is the
    // working assignment the rows show (the change object's copy), built from here on for
    // the machine type `machineType`; `machine` is the working configuration whose display
    // and handwheel flags the assignment takes.
    void Load(const GeneralConfig& general, const MachineConfig& machine, AxisAssignment& axes, int machineType);
    void Store(GeneralConfig& general, MachineConfig& machine) const;

    // The names of the machine type's configurations, and of the gantry options of one.
    static std::vector<std::string> ConfigurationNames(int machineType);
    static std::vector<std::string> GantryNamesOf(int machineType, int configuration);

    // The General page chose another machine type: the configuration entry maps to its
    // counterpart in the new list (0 without one), the gantry entry stays when the new
    // configuration has it (else 0), and the assignment is rebuilt.
    void SetMachineType(int machineType);
    int GetMachineType() const { return machineType_; }
    // The operator chose a configuration: the gantry entry as above, then Build.
    void SelectConfiguration(int entry);
    void SelectGantry(int entry);
    // "Custom" is the configuration chosen.
    bool IsCustom() const;
    // BuildAxisAssignment: in table mode the motors of the table and the gantry option (the
    // gantry entry falls back to "none" when no motor is free); in custom mode, or with an
    // entry the lists do not have, the working assignment stays.
    void Build();

    // What row m (0..7) shows (ShowMotorRow).
    MotorRowView ShowRow(int motor) const;
    // What row m offers when the operator chooses a Type; the caller selects the id and
    // reads the rows back (SetMotorIds).
    MotorRowView ChooseType(int motor, int type) const;
    // ReadMotorRows: the ids of rows 1..8 (the ninth motor carries none) rebuild the
    // working assignment.
    void SetMotorIds(const std::array<int, NumMotorRows>& ids);
    // The ids the Axes Config page offers: every assigned id but 0.
    std::uint32_t GetAxisSelectorMask() const;
    const AxisAssignment& GetAssignment() const { return *axes_; }

    // The layout the working assignment is built with: the selected machine type, the
    // working configuration's display and handwheel flags.
    AxisLayoutSettings GetLayout() const;

private:
    void KeepGantryEntry();
    void Rebuild(const MotorAxisIds& ids);

    AxisAssignment* axes_ = nullptr;
    const MachineConfig* machine_ = nullptr;
    int machineType_ = 0;
};
