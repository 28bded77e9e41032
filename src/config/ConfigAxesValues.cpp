/*
 * Moves one axis record at a time between the working machine configuration and the page's text
 * form, and checks the values on the way back. Attach comes first, then Show, which picks the
 * logical axis whose record the other methods read or write; until then they find no record and
 * leave the form alone. Velocities and the jerk field are multiplied by the unit factor on the way
 * out and divided by it on the way in, so the unit must not change between showing a form and
 * taking it back. TakeBack's comparisons run on the stored per-second values.
 */
#include "config/ConfigAxesValues.h"

#include "config/ConfigAssignValues.h"
#include "config/ConfigPrompter.h"
#include "core/FillText.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

constexpr int Decimals = 9;

std::string Shown(double value)
{
    return DoubleToString(value, Decimals, true);
}

double Read(const AxisForm& form, AxisField field)
{
    return StringToDouble(form.text[field]);
}

// The outside modes of "Home Switch at" put the switch on a travel limit.
constexpr int HomeSwitchNone = 0;
// These numbers are positions in HomeSwitchEntries, so reordering that list means changing them
// too; entries 3 and 4 are the inside modes.
constexpr int OutsideMin = 1;
constexpr int OutsideMax = 2;
constexpr double InsideOffsetMinimum = -1000.0;

// Stays untranslated here and goes through Translate at each use, so the title follows a language
// switched while the program runs.
const std::string Caption = "Axis Configuration";

} // namespace

// Only the upper limits of the velocity and jerk fields scale with the factor: per minute (60) the
// maximum velocity may reach 100000 * 60 = 6000000, while its lower limit stays 0.001.
// Accelerations and positions have the same range in both units.
FieldRange ConfigAxesValues::Range(AxisField field, double factor)
{
    switch (field) {
    case FieldResolution: return {1, 10000000};
    case FieldMaxVelocity: return {0.001, 100000 * factor};
    case FieldRefVelocity:
    case FieldInching: return {0.001, 1000 * factor};
    case FieldStopAcceler:
    case FieldWorkAcceler: return {1, 100000};
    case FieldMaxJerk: return {0, 100 * factor};
    case FieldMinPosition:
    case FieldMaxPosition: return {-10000000, 10000000};
    case FieldHomePosition: return {-1000000, 1000000};
    case FieldRefOffset:
    case FieldSlaveOffset: return {0, 1000};
    case FieldRefTolerance: return {AxisParams::MinRefTolerance, AxisParams::MaxRefTolerance};
    case FieldBacklash: return {0, 1};
    case NumAxisFields: break;
    }
    return {0, 0};
}

AxisUnitTexts ConfigAxesValues::Units(bool rotary, bool perMinute)
{
    const std::string unit = rotary ? "^0" : "mm";
    AxisUnitTexts texts;
    texts.resolution = "steps/" + unit;
    texts.length = unit;
    texts.unitEntries = {unit + "/s", unit + "/min"};
    texts.velocity = texts.unitEntries[perMinute ? 1 : 0];
    texts.acceleration = unit + "/s^2";
    return texts;
}

void ConfigAxesValues::Attach(MachineConfig& machine, const ConfigAssignValues& assign)
{
    machine_ = &machine;
    assign_ = &assign;
    // Forgets the axis shown before, so a form still filled from the earlier configuration cannot
    // be taken back into the new one until Show has run.
    shown_ = -1;
}

std::uint32_t ConfigAxesValues::GetSelectorMask() const
{
    return assign_ ? assign_->GetAxisSelectorMask() : 0;
}

bool ConfigAxesValues::IsRotaryRow(int row) const
{
    // Rows count from 0 and set bits from 1, hence row + 1: with the ids 1, 2, 3 and 5 listed, row
    // 3 asks for the fourth set bit and gets id 5. A row of -1, nothing selected, is not rotary.
    return row >= 0 && IsRotaryAxisId(FindNthBit(GetSelectorMask(), row + 1));
}

// Gives null before the first Show or without a configuration, which the callers test. The pointer
// leads into the working configuration itself, so writing through it changes that copy directly.
AxisParams* ConfigAxesValues::Record() const
{
    if (!machine_ || shown_ < 0 || shown_ >= NumAxes) return nullptr;
    return &machine_->Axes[static_cast<size_t>(shown_)];
}

int ConfigAxesValues::Show(int row, AxisForm& form)
{
    const std::uint32_t mask = GetSelectorMask();
    if (row < 0 || row >= std::popcount(mask)) row = 0;
    selectedAxisRow = row;
    if (!assign_ || !machine_) return row;
    const AxisAssignment& axes = assign_->GetAssignment();
    const int axis = axes.GetAxisOfId(FindNthBit(mask, row + 1));
    if (axis < 0 || axis >= NumAxes) return row;
    // Has to be set before Record, ShowInching and ShowHomeSwitch are used below, as they all find
    // the axis through it. The early returns above leave it and the form on the previous axis.
    shown_ = axis;
    const AxisParams& a = *Record();
    const double f = Factor();
    form.enabled.fill(true);
    form.text[FieldResolution] = Shown(a.Resolution);
    form.text[FieldMaxVelocity] = Shown(a.MaxVelocity * f);
    form.text[FieldRefVelocity] = Shown(a.RefVelocity * f);
    ShowInching(form, a.RefInching > 0);
    form.text[FieldStopAcceler] = Shown(a.StopAcceler);
    form.text[FieldWorkAcceler] = Shown(a.WorkAcceler);
    form.text[FieldMaxJerk] = Shown(a.MaxJumpVel * f);
    form.text[FieldMinPosition] = Shown(a.MinPosition);
    form.text[FieldMaxPosition] = Shown(a.MaxPosition);
    form.text[FieldRefOffset] = Shown(a.RefOffset);
    form.text[FieldSlaveOffset] = Shown(a.SlaveOffset);
    // A second motor drives the axis.
    form.slaveEnabled = axes.GetMasterMotor(axis) >= 0;
    form.enabled[FieldSlaveOffset] = form.slaveEnabled;
    form.text[FieldRefTolerance] = Shown(a.RefTolerance);
    form.text[FieldBacklash] = Shown(a.Backlash);
    // Follows the choice on the Assign Axes page as it stands now, so a change there counts here
    // before anything is saved.
    form.enabled[FieldBacklash] = assign_->backlash.Store() != 0;
    form.displayAxis = a.DisplayAxis;
    form.handwheelAxis = a.HandwheelAxis;
    form.dirInverted = a.DirInverted;
    // The disabled box mirrors the master's direction.
    form.slaveInverted = form.slaveEnabled ? a.SlaveInverted : a.DirInverted;
    ChoiceValue mode;
    mode.Load(a.HomeSwitchMode, static_cast<int>(HomeSwitchEntries.size()));
    form.homeSwitchMode = mode.GetSelection();
    form.homeExclude = a.HomeExclude;
    form.excludeG28 = a.ExcludeG28;
    // Runs after the mode and both offset texts are filled, because it reads them from the form:
    // an outside mode replaces negative offsets just written.
    ShowHomeSwitch(form);
    ChoiceValue type;
    type.Load(a.SignalType, static_cast<int>(OutputTypeEntries.size()));
    form.signalType = type.GetSelection();
    return row;
}

void ConfigAxesValues::ShowInching(AxisForm& form, bool enabled) const
{
    const AxisParams* a = Record();
    if (!a) return;
    // While the box is off the field shows a derived value: a homing velocity of 10 mm/s gives 1
    // mm/s, or 60 in per-minute units. TakeBack does not store it.
    const double inching = enabled ? a->RefInching.Get() : a->GetRefVelocityTenth();
    form.text[FieldInching] = Shown(inching * Factor());
    form.enabled[FieldInching] = enabled;
    form.inching = enabled;
}

void ConfigAxesValues::InchingClicked(AxisForm& form, bool checked)
{
    if (AxisParams* a = Record()) a->RefVelocity = Read(form, FieldRefVelocity) / Factor();
    ShowInching(form, checked);
}

void ConfigAxesValues::ShowHomeSwitch(AxisForm& form) const
{
    const AxisParams* a = Record();
    if (!a) return;
    const int mode = form.homeSwitchMode;
    if (mode == HomeSwitchNone) {
        form.text[FieldHomePosition].clear();
        form.enabled[FieldHomePosition] = false;
        return;
    }
    const bool outside = mode == OutsideMin || mode == OutsideMax;
    double position = mode == OutsideMin ? a->MinPosition.Get() : a->MaxPosition.Get();
    // For the inside modes the record's own home position counts, pulled into the travel range:
    // with limits 0 and 300, a home position of -20 shows as 0. The outside modes take the limit
    // itself, and their field is locked.
    if (!outside) position = std::max(std::min(a->HomePosition.Get(), a->MaxPosition.Get()), a->MinPosition.Get());
    form.enabled[FieldHomePosition] = !outside;
    form.text[FieldHomePosition] = Shown(position);
    form.offsetMinimum = outside ? 0.0 : InsideOffsetMinimum;
    if (!outside) return;
    for (AxisField offset : {FieldRefOffset, FieldSlaveOffset})
        if (Read(form, offset) < 0) form.text[offset] = "0.0";
}

void ConfigAxesValues::TakeBack(const AxisForm& form, ConfigPrompter& prompter)
{
    AxisParams* record = Record();
    if (!record) return;
    AxisParams& a = *record;
    const double f = Factor();
    // A resolution or work acceleration of 0 or less keeps the record's value.
    const auto positive = [&](SharedValue<double>& value, AxisField field, const char* caption) {
        const double read = Read(form, field);
        if (read > 0) {
            value = read;
            return;
        }
        // A record that holds 0 itself (an empty configuration) shows it unchanged.
        if (read == value) return;
        prompter.Tell(Translate(Caption),
                      FillText(Translate("\"%s\" must be greater than 0 (the field reads %s).\nThe previous "
                                         "value %s is kept."),
                               {Translate(caption), form.text[field], Shown(value)}));
    };
    positive(a.Resolution, FieldResolution, "Resolution");
    a.MaxVelocity = Read(form, FieldMaxVelocity) / f;
    a.RefVelocity = Read(form, FieldRefVelocity) / f;
    // Both sides are already per second here, so the comparison does not depend on the unit shown.
    // Answering no keeps the values as typed.
    if (a.RefVelocity > a.MaxVelocity &&
        prompter.Ask(Translate(Caption), Translate("The homing velocity of the axis has to be smaller than the max.\n"
                                                   "velocity. Do you like to limit the homing velocity accordingly?")))
        a.RefVelocity = a.MaxVelocity.Get();
    // 0 is the stored mark for "off", which Show tests with RefInching > 0 to set the box again.
    a.RefInching = form.inching ? Read(form, FieldInching) / f : 0.0;
    // Comes after the homing velocity may have been lowered: if that went from 50 to 40, an
    // inching velocity of 45 is now asked about as well.
    if (a.RefInching > a.RefVelocity &&
        prompter.Ask(Translate(Caption), Translate("The inching velocity of the axis has to be smaller than the "
                                                   "homing\nvelocity. Do you like to limit the inching velocity "
                                                   "accordingly?")))
        a.RefInching = a.RefVelocity.Get();
    a.StopAcceler = Read(form, FieldStopAcceler);
    positive(a.WorkAcceler, FieldWorkAcceler, "work Acceleration");
    a.MaxJumpVel = Read(form, FieldMaxJerk) / f;
    a.MinPosition = Read(form, FieldMinPosition);
    a.MaxPosition = Read(form, FieldMaxPosition);
    if (a.MinPosition > a.MaxPosition &&
        prompter.Ask(Translate(Caption), Translate("Max. position has to be greater than min. position of the\naxis. "
                                                   "Do you like to swap the two values to correct this?"))) {
        // The old maximum is copied out before it is overwritten: limits of 100 and -50 end as -50
        // and 100.
        const double lower = a.MaxPosition;
        a.MaxPosition = a.MinPosition.Get();
        a.MinPosition = lower;
    }
    // Needs the final limits, so it follows the swap. The min/max pair stays defined even when the
    // operator declined the swap and the minimum is still above the maximum; the minimum then
    // wins. std::clamp would not allow such limits.
    a.HomePosition = std::max(std::min(Read(form, FieldHomePosition), a.MaxPosition.Get()), a.MinPosition.Get());
    a.RefOffset = Read(form, FieldRefOffset);
    a.SlaveOffset = Read(form, FieldSlaveOffset);
    a.RefTolerance = Read(form, FieldRefTolerance);
    a.Backlash = Read(form, FieldBacklash);
    a.DisplayAxis = form.displayAxis;
    a.HandwheelAxis = form.handwheelAxis;
    a.DirInverted = form.dirInverted;
    // Without a second motor the box only mirrors the master's direction, so the record keeps its
    // own slave setting for when a slave is assigned again.
    if (form.slaveEnabled) a.SlaveInverted = form.slaveInverted;
    // -1 means no entry is selected; the record then keeps its mode, and the output type below is
    // treated alike.
    if (form.homeSwitchMode >= 0) a.HomeSwitchMode = form.homeSwitchMode;
    a.HomeExclude = form.homeExclude;
    a.ExcludeG28 = form.excludeG28;
    if (form.signalType >= 0) a.SignalType = form.signalType;

    // The test for a positive resolution also guards the division below. Example: 1000 steps/mm at
    // 2000 mm/s would need 2 MHz, so the velocity drops to 1600000 / 1000 = 1600 mm/s.
    if (a.Resolution > 0 && a.Resolution * a.MaxVelocity > MaxStepFrequency) {
        prompter.Tell(Translate(Caption),
                      FillText(Translate("Resolution and max. velocity settings would result in an\noutput frequency "
                                         "greater than %s. Since hardware limitations\ndo not allow this, velocity "
                                         "will be limited to %s divided\nby the resolution."),
                               {"1.6MHz", "1.6MHz"}));
        a.MaxVelocity = MaxStepFrequency / a.Resolution;
    }
    // A work acceleration of 0 read from a file gives no ramp to limit by (and no maximum
    // velocity of 0).
    if (a.WorkAcceler > 0 && a.MaxVelocity / a.WorkAcceler > MaxRampSeconds) {
        const std::string ramp = Translate("1.5 seconds");
        prompter.Tell(Translate(Caption),
                      FillText(Translate("Max. Velocity and work acceleration settings would result in an\n"
                                         "acceleration ramp time greater than %s. Since hardware\nlimitations do not "
                                         "allow this, velocity will be limited to\nacceleration times %s."),
                               {ramp, ramp}));
        // Works on the velocity the frequency limit may just have lowered, and can only lower it
        // further, so both limits hold afterwards: 1600 mm/s at 800 mm/s^2 takes 2 s and becomes
        // 800 * 1.5 = 1200 mm/s.
        a.MaxVelocity = a.WorkAcceler * MaxRampSeconds;
    }
}
