#pragma once

// The "Jogspeed" page of the machine configuration: the jog speed and jog step tables
// (five entries each, kept compact and ascending: positive entries first, then 0 for the
// free slots, no value twice), whether the speed lists end with "rapid", the speeds of the
// four jog hotkeys, the handwheel's eight speed and step settings, its acceleration and
// filter sliders and options, and "Save Jog settings on exit".
//
// A speed index counts the positive entries of the speed table in order and then "rapid"
// while it is included; -1 is none. A handwheel setting is an index with a free value:
// -1 means the operator typed a number, which the free value holds; a setting whose
// index lists no entry shows its free value and is saved as -1 with it.
//
// A plain value type over the working values of the page; GUI thread only.

#include <array>
#include <string>
#include <vector>

class GeneralConfig;
class MachineConfig;

class ConfigJogValues {
public:
    static constexpr int NumEntries = 5;
    using Table = std::array<double, NumEntries>;

    // The jog hotkeys, in the page's order.
    enum Hotkey : int { FastLin, SlowLin, FastRot, SlowRot, NumHotkeys };
    // The handwheel boxes, in the page's order.
    enum WheelBox : int {
        LinFastSpeed,
        LinFastStep,
        LinSlowSpeed,
        LinSlowStep,
        RotFastSpeed,
        RotFastStep,
        RotSlowSpeed,
        RotSlowStep,
        NumWheelBoxes
    };
    struct WheelSetting {
        int index = -1;
        double free = 0;

        bool operator==(const WheelSetting&) const = default;
    };
    // What a handwheel box shows: its entries, and the entry selected or (selection -1)
    // the text.
    struct WheelBoxView {
        std::vector<std::string> entries;
        int selection = -1;
        std::string text;
    };

    static constexpr int AccSliderMin = 1, AccSliderMax = 20, AccStep = 5;
    static constexpr int FilterSliderMin = 0, FilterSliderMax = 25, FilterStep = 10;

    Table speeds{}; // mm/min
    Table steps{};  // mm
    bool rapid = false;
    std::array<int, NumHotkeys> hotkeys{};
    std::array<WheelSetting, NumWheelBoxes> wheel{};
    bool saveJogSettings = false;
    bool pitch4Steps = false;
    bool fovrOnStart = false;
    bool enableAlways = false;
    bool hideIo = false;
    int accSlider = 10;
    int filterSlider = 0;

    // A table with a free slot between its entries (a file edited by hand) is taken with
    // its positive entries moved to the front, in their order.
    void Load(const GeneralConfig& general, const MachineConfig& machine);
    // The position mode is always stored ("WheelVelMode" false).
    void Store(GeneralConfig& general, MachineConfig& machine) const;

    static int Count(const Table& table);
    // Puts the value at its place in the table; false when the table holds it already or
    // is full, and then nothing changed.
    static bool Insert(Table& table, double value);
    // Takes entry n out; the later entries move down.
    static void Remove(Table& table, int n);
    // What "Add" puts into a table from the entry dialog's text: a number above 0.
    static bool ParseEntry(const std::string& text, double& value);

    // The rows of the two lists: "1000.0 mm/min" ... ("rapid" while included) and
    // "0.1 mm" ... "continuous".
    std::vector<std::string> SpeedRows() const;
    std::vector<std::string> StepRows() const;
    // The entries of a hotkey choice or handwheel speed box ("1000.0 mm/min", then
    // "rapid"), and of a handwheel step box ("0.1 mm"); "^0" for rotary axes.
    std::vector<std::string> SpeedEntries(bool rotary) const;
    std::vector<std::string> StepEntries(bool rotary) const;

    // The hotkey choices after the speeds changed: each index clamped into its choice.
    void ClampHotkeys();
    // Each fast speed at least its slow one, then clamped.
    void CheckHotkeySpeeds();
    // The operator chose an entry: the other of the pair follows when it would pass it.
    void ChooseHotkey(Hotkey hotkey, int entry);
    // The entry a hotkey choice shows; -1 for an empty choice.
    int HotkeySelection(Hotkey hotkey) const;

    static bool IsRotaryBox(WheelBox box) { return box >= RotFastSpeed; }
    static bool IsSpeedBox(WheelBox box) { return box % 2 == 0; }
    WheelBoxView ShowWheel(WheelBox box) const;
    // A handwheel box read back: the entry selected, or (none) the number at the start of
    // its text ("2500 mm/min" gives 2500); a text without one gives the free value 1.
    static WheelSetting ReadWheelBox(int selection, const std::string& text, WheelSetting stored);

    // The slider position of a stored value, and the labels beside the sliders.
    static int AccSliderOf(double percent);
    static int FilterSliderOf(int milliseconds);
    static std::string AccLabel(int position);
    static std::string FilterLabel(int position);
};
