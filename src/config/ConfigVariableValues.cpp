/*
 * Holds working copies of the numbered variables, their names and the tool changer's keep-out box
 * between Load and Store. Variable n sits at index n - FirstVariable in the values and the edit
 * flags; names use the same offset but end earlier, so the accessors check the number before they
 * index. The keep-out limits travel as entry points, field texts and tick flags: ShowKeepout moves
 * values between entry and text, CheckKeepout judges the texts, and Store builds the saved corner
 * points and mask from the fields.
 */
#include "config/ConfigVariableValues.h"

#include "config/ConfigPrompter.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/MachineConfig.h"
#include "core/NumberFormat.h"
#include "core/Parameters.h"

namespace {

std::string Shown(double value)
{
    return DoubleToString(value, 9, true);
}

constexpr int NumKeepoutAxes = 3;

// The name's line breaks (CR LF, CR, LF) each become one space.
std::string OnOneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The CR of a CR LF pair is dropped and the LF supplies the space, so the pair yields one
        // space rather than two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    return line;
}

} // namespace

// Entry i describes variable 951 + i, so the order is fixed: "Z axis lower limit" is entry 26 and
// belongs to #977. A missing entry at the end would still compile and leave a null pointer.
const std::array<const char*, ConfigVariableValues::EndMachineVariable - ConfigVariableValues::FirstMachineVariable>
    ConfigVariableValues::MachineDescriptions = {
        "tool length probe lower Z-limit",
        "tool length probe approach feed",
        "tool length probe height for Z0 finder",
        "3D probe approach feed",
        "3D probe tip ball diameter",
        "drill hole finder max. diameter",
        "edge finder corner distance",
        "edge finder max. edge distance",
        "edge finder 2nd point distance",
        "tool length probe X position",
        "tool length probe Y position",
        "tool length probe Z offset",
        "tool length probe X safety position",
        "tool length probe Y safety position",
        "tool changer X position of T1",
        "tool changer Y position of T1",
        "tool changer Z position of T1",
        "tool changer X offset T2 to T1",
        "tool changer Y offset T2 to T1",
        "tool changer X aproach distance",
        "tool changer Y aproach distance",
        "tool changer Z aproach distance",
        "tool changer number of slots",
        "tool changer X safety position",
        "tool changer Y safety position",
        "tool changer Z safety position",
        "Z axis lower limit",
        "camera 1 offset X",
        "camera 1 offset Y",
        "camera 1 offset Z",
        "plasma cut THC nominal voltage",
        "3D probe Z offset",
};

void ConfigVariableValues::Load(const GeneralConfig& general, Parameters& view)
{
    keepoutActive = general.AtcHasKeepout;
    keepoutMinEntry = general.AtcKeepoutMin;
    keepoutMaxEntry = general.AtcKeepoutMax;
    const int mask = general.AtcKeepoutMask;
    // The bit number equals the Limit value: a mask of 5 ticks LowerX (bit 0) and LowerY (bit 2).
    // Starting with enabled false makes ShowKeepout treat ticked limits as newly ticked and fill
    // their text from the entry points, which therefore must be loaded first.
    for (int limit = 0; limit < NumLimits; ++limit) keepout[static_cast<size_t>(limit)] = {(mask >> limit & 1) != 0, false, {}};
    ShowKeepout();
    startupEachRelease = general.StartupOnEsRel;
    for (int n = FirstVariable; n < EndVariable; ++n) values[static_cast<size_t>(n - FirstVariable)] = view.GetVar(n);
    for (int n = FirstVariable; n < EndNamed; ++n) names[static_cast<size_t>(n - FirstVariable)] = GetVarName(n);
    edited_.reset();
}

void ConfigVariableValues::Store(GeneralConfig& general, Parameters& view, ConfigPrompter& prompter)
{
    // The check comes before anything is written, because a failure unticks limits, replaces their
    // texts and clears keepoutActive, all of which are stored below.
    if (keepoutActive && !Activate()) TellInvertedKeepout(prompter);
    general.AtcHasKeepout = keepoutActive;
    Point3D lower, upper;
    int mask = 0;
    for (int axis = 0; axis < NumKeepoutAxes; ++axis) {
        lower[axis] = StringToDouble(keepout[static_cast<size_t>(2 * axis)].text);
        upper[axis] = StringToDouble(keepout[static_cast<size_t>(2 * axis + 1)].text);
    }
    for (int limit = 0; limit < NumLimits; ++limit)
        if (keepout[static_cast<size_t>(limit)].ticked) mask |= 1 << limit;
    general.AtcKeepoutMin = lower;
    general.AtcKeepoutMax = upper;
    general.AtcKeepoutMask = mask;
    general.StartupOnEsRel = startupEachRelease;
    // With showAll off the loop covers #951 to #982, so it reaches neither the two computed
    // variables nor a name.
    for (int n = FirstListed(); n < EndListed(); ++n) {
        // The run time and the clock are computed: written only when typed.
        if ((n == RunTimeVariable || n == ClockVariable) && !IsEdited(n)) continue;
        view.SetVar(n, values[static_cast<size_t>(n - FirstVariable)]);
        if (n < EndNamed) SetVarName(n, names[static_cast<size_t>(n - FirstVariable)]);
    }
}

std::string ConfigVariableValues::ParameterText(int n)
{
    return "#" + IntToString(n);
}

std::string ConfigVariableValues::DescriptionText(int n) const
{
    if (n >= FirstMachineVariable && n < EndMachineVariable)
        return Translate(MachineDescriptions[static_cast<size_t>(n - FirstMachineVariable)]);
    if (n >= FirstVariable && n < EndNamed) return names[static_cast<size_t>(n - FirstVariable)];
    return "-";
}

std::string ConfigVariableValues::ValueText(int n) const
{
    if (n < FirstVariable || n >= EndVariable) return {};
    return Shown(values[static_cast<size_t>(n - FirstVariable)]);
}

bool ConfigVariableValues::IsNameEditable(int n) const
{
    return showAll && n >= FirstVariable && n < EndNamed;
}

std::string ConfigVariableValues::NameText(int n) const
{
    // Unlike DescriptionText, this hides a name while showAll is off: #150 then gives the dash.
    if ((n >= FirstMachineVariable && n < EndMachineVariable) || IsNameEditable(n)) return DescriptionText(n);
    return "-";
}

void ConfigVariableValues::StoreValue(int n, const std::string& text)
{
    if (n < FirstVariable || n >= EndVariable) return;
    values[static_cast<size_t>(n - FirstVariable)] = StringToDouble(text);
    edited_.set(static_cast<size_t>(n - FirstVariable));
}

void ConfigVariableValues::StoreName(int n, const std::string& text)
{
    // An editable number is below EndNamed, which also keeps the index inside names.
    if (!IsNameEditable(n)) return;
    names[static_cast<size_t>(n - FirstVariable)] = OnOneLine(text);
    edited_.set(static_cast<size_t>(n - FirstVariable));
}

bool ConfigVariableValues::IsEdited(int n) const
{
    return n >= FirstVariable && n < EndVariable && edited_.test(static_cast<size_t>(n - FirstVariable));
}

// Limits come in lower/upper pairs, so limit / 2 is the axis and an even value the lower side:
// LowerZ is 4, giving axis 2 and MinPosition.
double ConfigVariableValues::SoftLimit(Limit limit)
{
    const AxisParams& axis = TheMachineConfig.Axes[static_cast<size_t>(limit / 2)];
    return limit % 2 == 0 ? axis.MinPosition : axis.MaxPosition;
}

void ConfigVariableValues::ShowKeepout()
{
    for (int limit = 0; limit < NumLimits; ++limit) {
        KeepoutField& field = keepout[static_cast<size_t>(limit)];
        double& entry = (limit % 2 == 0 ? keepoutMinEntry : keepoutMaxEntry)[limit / 2];
        const bool wasEnabled = field.enabled;
        field.enabled = field.ticked;
        // The typed text must be saved before the next step overwrites it with the soft limit. A
        // field that was enabled and is still ticked is left alone, so its text survives a
        // refresh.
        if (wasEnabled && !field.ticked) entry = StringToDouble(field.text);
        if (!field.ticked)
            field.text = Shown(SoftLimit(static_cast<Limit>(limit)));
        else if (!wasEnabled)
            field.text = Shown(entry);
    }
}

bool ConfigVariableValues::CheckKeepout()
{
    bool valid = true;
    for (int axis = 0; axis < NumKeepoutAxes; ++axis) {
        KeepoutField& lower = keepout[static_cast<size_t>(2 * axis)];
        KeepoutField& upper = keepout[static_cast<size_t>(2 * axis + 1)];
        // Equal limits pass. A lower text of 50 with an upper text of 20 unticks both sides of
        // that axis, and the loop goes on so that one call handles all three axes. An unticked
        // side takes part with the text it shows.
        if (StringToDouble(lower.text) <= StringToDouble(upper.text)) continue;
        lower.ticked = false;
        upper.ticked = false;
        valid = false;
    }
    if (!valid) ShowKeepout();
    return valid;
}

bool ConfigVariableValues::Activate()
{
    keepoutActive = CheckKeepout();
    return keepoutActive;
}

void ConfigVariableValues::TellInvertedKeepout(ConfigPrompter& prompter)
{
    prompter.Tell(Translate("ATC Keepout Area"), Translate("Keepout area minimum must be less than maximum\n"
                                                           "values. Please enter valid limits and try again."));
}
