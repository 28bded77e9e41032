#pragma once

// The "Axes Config" page of the machine configuration: one axis record of the working
// configuration at a time (resolution, velocities, accelerations, travel, homing,
// backlash, display and direction flags), shown in per-second or per-minute units.
//
// Show writes the record of the axis chosen in "Select Axis" into the page's form (the
// fields' texts and states); TakeBack (CheckAxisParams) takes the form back into the
// record shown last, with its checks: three questions offer to correct inconsistent
// velocities and travel limits, and two notices lower a maximum velocity the hardware
// cannot run (a step frequency above 1.6 MHz, a ramp longer than 1.5 s). A resolution or
// work acceleration that reads 0 or less (a field that never lost the focus, a text that
// is no number) is never stored: the record keeps its value and the operator is told
// which field. Before the first axis is shown nothing is written.
//
// Velocities are stored per second; the page shows them times the velocity factor F (60
// per minute, else 1) and takes them back divided by it. The row of "Select Axis" last
// shown outlives the dialog (selectedAxisRow).
//
// GUI thread only; the values are the change object's working copies.

#include "config/ChoiceValue.h"

#include <array>
#include <cstdint>
#include <string>

class ConfigAssignValues;
class ConfigPrompter;
class MachineConfig;
struct AxisParams;

// The page's number fields.
enum AxisField : int {
    FieldResolution,
    FieldMaxVelocity,
    FieldWorkAcceler,
    FieldStopAcceler,
    FieldMaxJerk,
    FieldMinPosition,
    FieldMaxPosition,
    FieldRefVelocity,
    FieldInching,
    FieldHomePosition,
    FieldRefTolerance,
    FieldRefOffset,
    FieldSlaveOffset,
    FieldBacklash,
    NumAxisFields
};

// What the page shows of one axis: the fields' texts and whether each is enabled, the
// check boxes and the two choices.
struct AxisForm {
    std::array<std::string, NumAxisFields> text{};
    std::array<bool, NumAxisFields> enabled{};
    bool inching = false;       // "inching Velocity"
    bool displayAxis = false;   // "Enable Display"
    bool handwheelAxis = false; // "Enable Handwheel and Hotkeys"
    bool dirInverted = false;   // "Dir inverted (master)"
    bool slaveInverted = false; // "Dir inverted (slave)"
    bool slaveEnabled = false;  // the axis has a second motor
    bool homeExclude = false;
    bool excludeG28 = false;
    int homeSwitchMode = 1;     // entry of "Home Switch at", -1 for none
    int signalType = 0;         // entry of "Output Type", -1 for none
    double offsetMinimum = 0;   // the home offsets' lower limit
};

// The unit texts beside the fields, by kind of axis and velocity unit, as the catalog
// keys them ("^0" is the degree, shown through TranslateUnit).
struct AxisUnitTexts {
    std::string resolution;   // "steps/mm"
    std::string length;       // "mm"
    std::string velocity;     // "mm/s" or "mm/min"
    std::string acceleration; // "mm/s^2"
    std::array<std::string, 2> unitEntries;
};

class ConfigAxesValues {
public:
    static constexpr std::array<const char*, 5> HomeSwitchEntries{
        "none", "outside min. Position", "outside max. Position", "inside min. Position", "inside max. Position"};
    static constexpr std::array<const char*, 2> OutputTypeEntries{"step/dir", "quadrature"};
    // The step frequency and the ramp time the hardware runs.
    static constexpr double MaxStepFrequency = 1600000.0;
    static constexpr double MaxRampSeconds = 1.5;

    // The row of "Select Axis" last shown in this run of the program.
    static inline int selectedAxisRow = 0;

    // The field's range at velocity factor `factor`.
    static FieldRange Range(AxisField field, double factor);
    static AxisUnitTexts Units(bool rotary, bool perMinute);

    // The working configuration and the page that decides which axes there are.
    void Attach(MachineConfig& machine, const ConfigAssignValues& assign);

    bool perMinute = false; // "Unit": per minute
    double Factor() const { return perMinute ? 60.0 : 1.0; }

    // The axis ids "Select Axis" lists, and whether the id of a row is rotary.
    std::uint32_t GetSelectorMask() const;
    bool IsRotaryRow(int row) const;
    // ShowAxisParams: shows the axis of the row (row 0 when it has none) and returns the
    // row. With no axis listed the form and the record shown stay as they were.
    int Show(int row, AxisForm& form);
    // The logical axis whose record the form shows; -1 before the first.
    int GetShownAxis() const { return shown_; }
    // The inching field by the box: the inching velocity, or while it is off the tenth of
    // the homing velocity that homing uses.
    void ShowInching(AxisForm& form, bool enabled) const;
    // "inching Velocity" clicked: the homing velocity typed goes into the record first,
    // so that the tenth follows it.
    void InchingClicked(AxisForm& form, bool checked);
    // "Home Switch at" chosen: the switch position from the record's limits and the home
    // offsets' lower limit (offsets below 0 then read 0.0 for the outside modes).
    void ShowHomeSwitch(AxisForm& form) const;
    // CheckAxisParams (above), asking and telling through the prompter.
    void TakeBack(const AxisForm& form, ConfigPrompter& prompter);

private:
    AxisParams* Record() const;

    MachineConfig* machine_ = nullptr;
    const ConfigAssignValues* assign_ = nullptr;
    int shown_ = -1;
};
