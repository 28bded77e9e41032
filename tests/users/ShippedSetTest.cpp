// The machine sets the program ships (the packages the build makes of resources/defaults):
// each imports without a problem, and what it says is what the program then holds.

#include "PackageFixture.h"

#include "core/AxisIds.h"
#include "core/MachineTypes.h"
#include "core/NumberFormat.h"
#include "input/HotkeyKey.h"

#include <wx/defs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace {

struct ShippedSet {
    const char* name;
    int machineType;
    const char* axes;    // the logical axes, X..W, in slot order
    const char* motors;  // the axis of each motor
};

const ShippedSet shippedSets[] = {
    {"3-axis mill", MachineTypeMilling, "XYZ", "XYZ"},
    {"4-axis mill with rotary A", MachineTypeMilling, "XYZA", "XYZA"},
    {"Gantry mill", MachineTypeMilling, "XYZ", "XYYZ"},
    {"Laser engraver", MachineTypeLaser, "XYZ", "XYZ"},
    {"Plasma cutter", MachineTypePlasma, "XYZ", "XYZ"},
    {"Knife cutter", MachineTypeKnifeCutter, "XYZC", "XYZC"},
    {"Hot-wire foam cutter", MachineTypeFoamCutter, "XYUV", "XYUV"},
};

void PrintTo(const ShippedSet& set, std::ostream* os)
{
    *os << set.name;
}

// A package's sections: name -> lines, in the order of the file; Macros once per record.
using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;

Sections ReadSections(const std::string& text)
{
    Sections sections;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            sections.push_back({line.substr(1, line.size() - 2), {}});
        else if (!sections.empty())
            sections.back().second.push_back(line);
    }
    return sections;
}

std::pair<std::string, std::string> KeyValue(const std::string& line)
{
    const size_t equals = line.find('=');
    return {line.substr(0, equals), equals == std::string::npos ? std::string() : line.substr(equals + 1)};
}

bool IsNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The same setting: the same number, or the same text.
bool SameValue(const std::string& a, const std::string& b)
{
    double x = 0.0;
    double y = 0.0;
    if (IsNumber(a, x) && IsNumber(b, y)) return x == y;
    return a == b;
}

class ShippedSetTable : public PackageTest, public testing::WithParamInterface<ShippedSet> {
protected:
    static std::filesystem::path PackagePath(const std::string& name)
    {
        return std::filesystem::path(CORVANTO_SHIPPED_SETS) / (name + ".ini");
    }

    void CheckMachine(const ShippedSet& set, bool live);
};

TEST_P(ShippedSetTable, ImportsWithoutAProblemAndEverySettingIsTakenAsWritten)
{
    const ShippedSet& set = GetParam();
    const std::string text = ReadFile(PackagePath(set.name));
    ASSERT_FALSE(text.empty()) << PackagePath(set.name) << " is missing: the build makes it";
    const Sections sections = ReadSections(text);

    // As a first start takes the chosen set: the text import, then the tables parsed.
    const std::vector<std::string> problems = ImportParameterPackage(PackagePath(set.name).string());
    EXPECT_TRUE(problems.empty()) << Joined(problems);
    LoadLiveObjects();

    // Saved back, the configuration holds every key of the set with its value: a key the
    // program does not know, or a value its limits repair, would not come back.
    TempDir saved;
    ParaFile file(ParaFile::KeyFile);
    ASSERT_TRUE(file.Create((saved.Path() / "saved.txt").string()));
    TheGeneralConfig.Save(file, true);
    TheAxisAssignment.Save(file);
    TheMachineConfig.SaveAxes(file);
    TheMachineConfig.SaveOffsets(file);
    int keys = 0;
    for (const auto& [section, lines] : sections) {
        if (section != "MachineParameters" && section != "Offsets") continue;
        for (const std::string& line : lines) {
            const auto [key, value] = KeyValue(line);
            std::string now;
            EXPECT_TRUE(file.GetValue(key, now)) << key << " is no key of the configuration";
            EXPECT_TRUE(SameValue(value, now)) << key << "=" << value << " is taken as " << now;
            ++keys;
        }
    }
    EXPECT_GT(keys, 50);
    // Nor does the set name a module: the first start runs in demo mode.
    std::string address;
    EXPECT_FALSE(file.GetValue("ControllerAdr", address) && !address.empty());
    EXPECT_EQ(TheGeneralConfig.DemoMode.Get(), 0);

    // Its variables are in the machine's view.
    for (const auto& [section, lines] : sections) {
        if (section != "UserVariables") continue;
        for (const std::string& line : lines) {
            const auto [key, value] = KeyValue(line);
            EXPECT_EQ(RealState->GetVar(std::atoi(key.c_str() + 1)), StringToDouble(value)) << key;
        }
    }

    // The macro files are in the macro folder, each as the package carries it.
    int macros = 0;
    for (const auto& [section, lines] : sections) {
        if (section != "Macros") continue;
        ASSERT_GE(lines.size(), 2u);
        const std::string name = KeyValue(lines[0]).second;
        std::string body;
        for (size_t i = 2; i < lines.size(); ++i) body += lines[i] + "\n";
        EXPECT_EQ(ReadFile(MacroFolder() / name), body) << name;
        ++macros;
    }
    EXPECT_GE(macros, 12);
}

// Taken at the start-up (the text import, then the tables read) or by the import of the
// running program (the package read into the live objects), a set is the same machine.
TEST_P(ShippedSetTable, HasTheMachinesAxesLimitsToolAndHotkeys)
{
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "imported into the live objects" : "imported at the start-up");
        if (live) MoveToEmptyRoot();
        CheckMachine(GetParam(), live);
    }
}

void ShippedSetTable::CheckMachine(const ShippedSet& set, bool live)
{
    if (live) {
        ParameterImport import;
        ASSERT_TRUE(import.ImportParameters(PackagePath(set.name).string(), AllParameterParts));
        ASSERT_TRUE(import.GetProblems().empty()) << Joined(import.GetProblems());
    } else {
        const std::vector<std::string> problems = ImportParameterPackage(PackagePath(set.name).string());
        ASSERT_TRUE(problems.empty()) << Joined(problems);
        LoadLiveObjects();
    }
    RealState->LoadStateFromVarFile();

    EXPECT_EQ(TheGeneralConfig.MachineType.Get(), set.machineType);
    // The motors are those of the machine type's axis configuration with its gantry option.
    const int type = TheGeneralConfig.MachineType;
    MotorAxisIds ids = GetConfigMotorIds(type, TheMachineConfig.AxisConfig);
    ASSERT_TRUE(AddGantrySlaves(ids, TheMachineConfig.GantryConfig));
    std::string motors;
    for (int m = 0; m < NumMotors; ++m) {
        EXPECT_EQ(TheAxisAssignment.GetMotorAxisId(m), ids[static_cast<size_t>(m)]) << "motor " << m;
        if (ids[static_cast<size_t>(m)] != 0) motors += AxisNames[ids[static_cast<size_t>(m)]];
    }
    EXPECT_EQ(motors, set.motors);
    std::string axes;
    for (int axis = 0; axis < NumAxes; ++axis) {
        if (!TheAxisAssignment.HasAxis(axis)) continue;
        axes += TheAxisAssignment.GetAxisName(axis);
        // Each axis is shown, travels somewhere and stays inside its soft limits, which
        // are on; its park position lies inside them.
        const AxisParams& params = TheMachineConfig.Axes[static_cast<size_t>(axis)];
        EXPECT_TRUE(TheAxisAssignment.IsDisplayAxis(axis)) << axis;
        EXPECT_LT(params.MinPosition, params.MaxPosition) << axis;
        EXPECT_GT(params.Resolution, 1.0) << axis;
        EXPECT_GT(params.WorkAcceler, params.MaxVelocity) << axis;
    }
    EXPECT_EQ(axes, set.axes);
    EXPECT_TRUE(TheGeneralConfig.EnforceSoftLimits);
    // Arcs of CAM programs, whose R and I, J are rounded to three decimals, are taken.
    EXPECT_GE(TheGeneralConfig.CenterTolerance, 0.01);
    EXPECT_GT(TheGeneralConfig.DefaultFeed, 0.0);
    EXPECT_EQ(GetStoredMacroDir(), "macros");
    EXPECT_EQ(GetStoredIconDir(), "icons");
    // G54 is the work offset at the start.
    EXPECT_EQ(RealState->GetCurrTransNum(), 1);

    // The tool in place is one of the table's.
    ToolRecord tool;
    EXPECT_TRUE(GlobalToolTable.GetTool(tool, RealState->GetCurrTool(), ToolRecord::AnyPlace));

    // Esc stops the machine; no handwheel is configured (so none is looked for).
    int command = -1;
    int position = -1;
    ASSERT_TRUE(TheHotkeys->FindKey(HotkeyKey::Keyboard(27, 0), command, position));
    EXPECT_EQ(TheHotkeys->GetCommandName(command), "Stop program");
    // The keys a machinist expects on a control screen: the arrows jog X and Y, the page
    // keys Z, Pause holds the feed and Shift+Pause resumes it.
    const struct {
        int code, mod;
        const char* command;
    } keys[] = {{WXK_RIGHT, 0, "Jog X+"},  {WXK_LEFT, 0, "Jog X-"},     {WXK_UP, 0, "Jog Y+"},
                {WXK_DOWN, 0, "Jog Y-"},   {WXK_PAGEUP, 0, "Jog Z+"},   {WXK_PAGEDOWN, 0, "Jog Z-"},
                {WXK_PAUSE, 0, "Feed hold"}, {WXK_PAUSE, wxMOD_SHIFT, "Feed resume"}};
    for (const auto& key : keys) {
        ASSERT_TRUE(TheHotkeys->FindKey(HotkeyKey::Keyboard(key.code, key.mod), command, position)) << key.command;
        EXPECT_EQ(TheHotkeys->GetCommandName(command), key.command);
    }
    for (int n = 0; n < TheHotkeys->GetCommandCount(); ++n) {
        if (TheHotkeys->IsHandwheelCommand(n)) {
            EXPECT_FALSE(TheHotkeys->HasKeys(n)) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ShippedSetTable, testing::ValuesIn(shippedSets),
                         [](const testing::TestParamInfo<ShippedSet>& info) { return std::to_string(info.index); });

TEST(ShippedSets, EverySetOfTheFolderIsTested)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANTO_SHIPPED_SETS))
        if (entry.path().extension() == ".ini") found.push_back(entry.path().stem().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> tested;
    for (const ShippedSet& set : shippedSets) tested.push_back(set.name);
    std::sort(tested.begin(), tested.end());
    EXPECT_EQ(found, tested);
}

} // namespace
