/*
 * Holds the jog speeds and steps, the hotkeys and the handwheel settings between loading and
 * saving, and builds the texts their lists show. The tables keep positive entries at the front and
 * zeros behind, so a list row and its table index are the same number, with "rapid" as the row
 * after the last speed. Hotkeys and handwheel boxes refer to those rows by index, so adding or
 * removing an entry can change what an index means. ClampHotkeys brings the hotkeys back into
 * range, while ShowWheel falls back to a box's free value.
 */
#include "config/ConfigJogValues.h"

#include "core/Coordinates.h"
#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"

#include <algorithm>

namespace {

std::string Shown(double value)
{
    return DoubleToString(value, 9, true);
}

// The keys of each handwheel box, in the order of ConfigJogValues::WheelBox.
struct WheelKeys {
    // index is a row of the box's list; free is the number that counts when index names no row.
    SharedValue<int> MachineConfig::*index;
    SharedValue<double> MachineConfig::*free;
};
constexpr std::array<WheelKeys, ConfigJogValues::NumWheelBoxes> WheelFields{{
    {&MachineConfig::WheelLinSpeed1, &MachineConfig::WheelLinSpeed1v},
    {&MachineConfig::WheelLinStep1, &MachineConfig::WheelLinStep1v},
    {&MachineConfig::WheelLinSpeed2, &MachineConfig::WheelLinSpeed2v},
    {&MachineConfig::WheelLinStep2, &MachineConfig::WheelLinStep2v},
    {&MachineConfig::WheelRotSpeed1, &MachineConfig::WheelRotSpeed1v},
    {&MachineConfig::WheelRotStep1, &MachineConfig::WheelRotStep1v},
    {&MachineConfig::WheelRotSpeed2, &MachineConfig::WheelRotSpeed2v},
    {&MachineConfig::WheelRotStep2, &MachineConfig::WheelRotStep2v},
}};
// Load and Store index this by hotkey number, so it must keep the order of Hotkey: each fast one
// directly before its slow one.
constexpr std::array<SharedValue<int> MachineConfig::*, ConfigJogValues::NumHotkeys> HotkeyFields{
    &MachineConfig::JogFastLin, &MachineConfig::JogSlowLin, &MachineConfig::JogFastRot, &MachineConfig::JogSlowRot};

// The table with its positive entries at the front, in their order.
ConfigJogValues::Table Compact(const std::array<SharedValue<double>, ConfigJogValues::NumEntries>& stored)
{
    // The braces zero the table, so the slots behind the copied entries count as free. Stored 0,
    // 500, 0, 100 becomes 500, 100, 0, 0: gaps close, but nothing is sorted.
    ConfigJogValues::Table table{};
    size_t n = 0;
    for (const auto& entry : stored)
        if (entry > 0) table[n++] = entry;
    return table;
}

std::string UnitText(bool rotary)
{
    return TranslateUnit(rotary ? "^0" : "mm");
}

int Clamped(int index, int count)
{
    // The order matters for an empty list: with count 0 the inner min gives -1 and the outer max
    // lifts it to 0. std::clamp would be undefined there, its upper bound lying below its lower
    // one.
    return std::max(std::min(index, count - 1), 0);
}

} // namespace

void ConfigJogValues::Load(const GeneralConfig& general, const MachineConfig& machine)
{
    speeds = Compact(machine.JogSpeed);
    steps = Compact(machine.JogStep);
    rapid = machine.JogRapid;
    for (int h = 0; h < NumHotkeys; ++h) hotkeys[static_cast<size_t>(h)] = machine.*HotkeyFields[static_cast<size_t>(h)];
    for (size_t b = 0; b < wheel.size(); ++b) wheel[b] = {machine.*WheelFields[b].index, machine.*WheelFields[b].free};
    saveJogSettings = general.SaveJogSettings;
    pitch4Steps = machine.WheelPitch4Steps;
    fovrOnStart = machine.WheelFovrOnStart;
    enableAlways = machine.WheelEnaAlways;
    hideIo = machine.WheelHideIo;
    accSlider = AccSliderOf(machine.WheelAccFactor);
    filterSlider = FilterSliderOf(machine.WheelFilterTime);
    // Comes after speeds and rapid are set, since they decide how many rows a hotkey may name.
    ClampHotkeys();
}

void ConfigJogValues::Store(GeneralConfig& general, MachineConfig& machine) const
{
    for (int n = 0; n < NumEntries; ++n) {
        machine.JogSpeed[static_cast<size_t>(n)] = speeds[static_cast<size_t>(n)];
        machine.JogStep[static_cast<size_t>(n)] = steps[static_cast<size_t>(n)];
    }
    machine.JogRapid = rapid;
    // Goes through HotkeySelection, so a hotkey without a valid row is saved as -1; the next Load
    // turns that into 0.
    for (int h = 0; h < NumHotkeys; ++h)
        machine.*HotkeyFields[static_cast<size_t>(h)] = HotkeySelection(static_cast<Hotkey>(h));
    general.SaveJogSettings = saveJogSettings;
    for (size_t b = 0; b < wheel.size(); ++b) {
        machine.*WheelFields[b].index = wheel[b].index;
        machine.*WheelFields[b].free = wheel[b].free;
    }
    // Load does not read this key; each Store sets it to false.
    machine.WheelVelMode = false;
    machine.WheelPitch4Steps = pitch4Steps;
    machine.WheelFovrOnStart = fovrOnStart;
    machine.WheelEnaAlways = enableAlways;
    machine.WheelHideIo = hideIo;
    // Saves the slider's position, not the number loaded: a stored value between two steps or
    // outside the slider's range comes back as the nearest position's value.
    machine.WheelAccFactor = static_cast<double>(accSlider * AccStep);
    machine.WheelFilterTime = filterSlider * FilterStep;
}

int ConfigJogValues::Count(const Table& table)
{
    return static_cast<int>(std::count_if(table.begin(), table.end(), [](double v) { return v > 0; }));
}

// Adds a positive value in ascending order and returns false for a full table or a duplicate. It
// relies on the entries being ascending already: 300 into 100, 500, 0 stops at 500 and gives 100,
// 300, 500.
bool ConfigJogValues::Insert(Table& table, double value)
{
    if (Count(table) >= NumEntries) return false;
    size_t at = 0;
    // The last slot is not tested: the table is not full and its zeros are at the end, so that
    // slot is free.
    for (; at + 1 < table.size(); ++at) {
        if (table[at] == value) return false;
        if (table[at] == 0 || table[at] > value) break;
    }
    // Runs from the back so that each entry is copied before its slot is overwritten.
    for (size_t k = table.size() - 1; k > at; --k) table[k] = table[k - 1];
    table[at] = value;
    return true;
}

void ConfigJogValues::Remove(Table& table, int n)
{
    if (n < 0 || n >= NumEntries) return;
    for (size_t k = static_cast<size_t>(n); k + 1 < table.size(); ++k) table[k] = table[k + 1];
    // Clears the slot that the shift left doubled, which keeps the zeros at the end; removing row
    // 1 of 100, 300, 500 leaves 100, 500, 0.
    table.back() = 0;
}

bool ConfigJogValues::ParseEntry(const std::string& text, double& value)
{
    double parsed = 0;
    // Written as a negation so that NaN is refused too. On failure the caller's value stays
    // untouched.
    if (!ParseDouble(text, parsed) || !(parsed > 0)) return false;
    value = parsed;
    return true;
}

std::vector<std::string> ConfigJogValues::SpeedRows() const
{
    std::vector<std::string> rows;
    for (double v : speeds)
        if (v > 0) rows.push_back(FillText(Translate("%s mm/min"), {Shown(v)}));
    // Must stay last, as in SpeedEntries: the hotkey code counts "rapid" as the row behind the
    // speeds.
    if (rapid) rows.push_back(Translate("rapid"));
    return rows;
}

std::vector<std::string> ConfigJogValues::StepRows() const
{
    std::vector<std::string> rows;
    for (double v : steps)
        if (v > 0) rows.push_back(FillText(Translate("%s mm"), {Shown(v)}));
    rows.push_back(Translate("continuous"));
    return rows;
}

std::vector<std::string> ConfigJogValues::SpeedEntries(bool rotary) const
{
    std::vector<std::string> entries;
    for (double v : speeds)
        if (v > 0) entries.push_back(FillText("%s %s/min", {Shown(v), UnitText(rotary)}));
    if (rapid) entries.push_back(Translate("rapid"));
    return entries;
}

std::vector<std::string> ConfigJogValues::StepEntries(bool rotary) const
{
    std::vector<std::string> entries;
    for (double v : steps)
        if (v > 0) entries.push_back(FillText("%s %s", {Shown(v), UnitText(rotary)}));
    return entries;
}

// Returns the hotkey's row, or -1 when it names none. Two speeds plus "rapid" make three rows, so
// 2 means "rapid" and 3 gives -1.
int ConfigJogValues::HotkeySelection(Hotkey hotkey) const
{
    const int count = Count(speeds) + (rapid ? 1 : 0);
    const int index = hotkeys[static_cast<size_t>(hotkey)];
    return count > 0 && index >= 0 && index < count ? index : -1;
}

void ConfigJogValues::ClampHotkeys()
{
    const int count = Count(speeds) + (rapid ? 1 : 0);
    for (int& index : hotkeys) index = Clamped(index, count);
}

void ConfigJogValues::CheckHotkeySpeeds()
{
    // Rows are compared instead of speeds, which works because a later row is meant to be the
    // faster one. A fast hotkey below its slow one is raised to it.
    for (const auto& [fast, slow] : {std::pair{FastLin, SlowLin}, std::pair{FastRot, SlowRot}}) {
        int& f = hotkeys[static_cast<size_t>(fast)];
        const int s = hotkeys[static_cast<size_t>(slow)];
        if (f < s) f = s;
    }
    ClampHotkeys();
}

void ConfigJogValues::ChooseHotkey(Hotkey hotkey, int entry)
{
    if (entry < 0) return;
    // The pair's other member: fast ones are even, their slow one follows.
    const bool fast = hotkey % 2 == 0;
    const size_t other = static_cast<size_t>(fast ? hotkey + 1 : hotkey - 1);
    hotkeys[static_cast<size_t>(hotkey)] = entry;
    // Moves the partner first, so that the choice just made wins. With fast 3 and slow 2, choosing
    // fast 1 pulls slow down to 1; otherwise CheckHotkeySpeeds would raise fast to 2 again.
    if (fast ? hotkeys[other] > entry : hotkeys[other] < entry) hotkeys[other] = entry;
    CheckHotkeySpeeds();
}

ConfigJogValues::WheelBoxView ConfigJogValues::ShowWheel(WheelBox box) const
{
    WheelBoxView view;
    view.entries = IsSpeedBox(box) ? SpeedEntries(IsRotaryBox(box)) : StepEntries(IsRotaryBox(box));
    const WheelSetting& setting = wheel[static_cast<size_t>(box)];
    // Covers -1 as well as a row that no longer exists, such as "rapid" after it was switched off.
    if (setting.index < 0 || setting.index >= static_cast<int>(view.entries.size()))
        view.text = Shown(setting.free);
    else
        view.selection = setting.index;
    return view;
}

ConfigJogValues::WheelSetting ConfigJogValues::ReadWheelBox(int selection, const std::string& text,
                                                            WheelSetting stored)
{
    // Keeps the earlier free value beside the chosen row, so it is still there if the row later
    // disappears.
    if (selection >= 0) return {selection, stored.free};
    // Cuts off the unit: "250 mm/min" is read as "250". A text made only of number characters is
    // taken whole.
    const std::string number = text.substr(0, text.find_first_not_of("0123456789-+.,"));
    double value = 0;
    // Text that does not parse counts as 1.0, not as the stored value.
    if (!ParseDouble(number, value)) return {-1, 1.0};
    return {-1, value};
}

int ConfigJogValues::AccSliderOf(double percent)
{
    return std::clamp(RoundToInt(percent / AccStep), AccSliderMin, AccSliderMax);
}

int ConfigJogValues::FilterSliderOf(int milliseconds)
{
    // The cast makes this a floating-point division; an integer one would drop the fraction before
    // RoundToInt sees it.
    return std::clamp(RoundToInt(milliseconds / static_cast<double>(FilterStep)), FilterSliderMin, FilterSliderMax);
}

std::string ConfigJogValues::AccLabel(int position)
{
    // "%d %%": the number, then a percent sign.
    const std::string text = FillFirst(Translate("%d %%"), "%d", IntToString(position * AccStep));
    const size_t at = text.find("%%");
    // Only "%d" has been filled in, so the doubled sign is reduced by hand: "50 %%" becomes "50
    // %". A translation without "%%" is returned as it is.
    return at == std::string::npos ? text : text.substr(0, at + 1) + text.substr(at + 2);
}

std::string ConfigJogValues::FilterLabel(int position)
{
    // Uses the same product that Store writes, so the label shows the value to be saved.
    return FillFirst(Translate("%d ms"), "%d", IntToString(position * FilterStep));
}
