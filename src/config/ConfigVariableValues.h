#pragma once

// The "Variables" page of the machine configuration: the persistent variables #100..#999
// and the names of #100..#899, the tool changer's keep-out box and when the start-up macro
// runs.
//
// The list shows the 32 machine parameters #951..#982 with their fixed descriptions, or
// with "Show all Variables" (a flag of the program's run, kept over dialogs) every
// variable #100..#999. Edits go into working values and names; Store writes the listed
// range back into the active machine state. The computed variables #929 (run time) and
// #999 (the millisecond clock) are written back only when the operator edited them: a
// save never sets the clock back to the value it had at opening. A name is kept on one
// line (its line breaks become spaces).
//
// Keep-out box: six limits (lower and upper X, Y, Z). A ticked limit is the value the
// operator entered; an unticked one follows the axis's soft limit of the saved
// configuration, which its field shows, while the entered value waits for the box to be
// ticked again. An active box whose lower limit lies above its upper limit on some axis is
// refused, when activated and again at Save: that axis's limits fall back to the soft
// limits, the box is switched off, and the operator is told.
//
// A plain value type; GUI thread only.

#include "config/ChoiceValue.h"
#include "core/Coordinates.h"

#include <array>
#include <bitset>
#include <string>

class ConfigPrompter;
class GeneralConfig;
class MachineConfig;
class Parameters;

class ConfigVariableValues {
public:
    static constexpr int FirstVariable = 100;
    static constexpr int EndVariable = 1000;
    static constexpr int EndNamed = 900;
    static constexpr int FirstMachineVariable = 951;
    static constexpr int EndMachineVariable = 983;
    static constexpr int RunTimeVariable = 929;
    static constexpr int ClockVariable = 999;
    static constexpr FieldRange ValueRange{-9999.999, 9999.999};

    // The keep-out limits, in the page's order.
    enum Limit : int { LowerX, UpperX, LowerY, UpperY, LowerZ, UpperZ, NumLimits };
    struct KeepoutField {
        bool ticked = false;
        bool enabled = false;
        std::string text;
    };

    // "Show all Variables", for the rest of the program's run.
    static inline bool showAll = false;
    // The fixed descriptions of #951..#982 (English, shown translated).
    static const std::array<const char*, EndMachineVariable - FirstMachineVariable> MachineDescriptions;

    std::array<double, EndVariable - FirstVariable> values{};
    std::array<std::string, EndNamed - FirstVariable> names{};
    bool keepoutActive = false;
    std::array<KeepoutField, NumLimits> keepout{};
    Point3D keepoutMinEntry;
    Point3D keepoutMaxEntry;
    bool startupEachRelease = false; // "StartupOnEsRel"

    // Takes the values of the view (#929 and #999 as they read now) and the names.
    void Load(const GeneralConfig& general, Parameters& view);
    // Writes the listed variables into the view and their names; the keep-out box and the
    // start-up option into the record. An active box is checked first (above).
    void Store(GeneralConfig& general, Parameters& view, ConfigPrompter& prompter);

    // The listed range: #951..#982, or #100..#999 with showAll.
    int FirstListed() const { return showAll ? FirstVariable : FirstMachineVariable; }
    int EndListed() const { return showAll ? EndVariable : EndMachineVariable; }
    // The list's columns of variable n: "#951", its description ("-" without), its value.
    static std::string ParameterText(int n);
    std::string DescriptionText(int n) const;
    std::string ValueText(int n) const;
    // Whether the name of variable n can be edited (shown in all variables, #100..#899).
    bool IsNameEditable(int n) const;
    // The text the name field shows for variable n.
    std::string NameText(int n) const;

    // The value field's text into variable n (a text that is no number is 0), and the name
    // field's; each marks the variable edited.
    void StoreValue(int n, const std::string& text);
    void StoreName(int n, const std::string& text);
    bool IsEdited(int n) const;

    // ShowKeepoutArea: each field enabled by its box, an unticked one showing its soft
    // limit (the entered value kept), a newly ticked one the entered value.
    void ShowKeepout();
    // CheckKeepoutArea over the fields' texts: false when some axis's lower limit is above
    // its upper one; that axis's boxes are then unticked and the fields shown again.
    bool CheckKeepout();
    // "activate Keepout Area" ticked: false, with the box off, when the check fails; the
    // caller then shows the fields again and tells the operator (TellInvertedKeepout).
    bool Activate();
    static void TellInvertedKeepout(ConfigPrompter& prompter);
    // The soft limit an unticked limit follows (of TheMachineConfig, the saved one).
    static double SoftLimit(Limit limit);

private:
    bool Listed(int n) const { return n >= FirstListed() && n < EndListed(); }

    std::bitset<EndVariable - FirstVariable> edited_;
};
