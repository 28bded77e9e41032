// Tool types, their pictures and rules, the captions of the ten tool values, and the
// description that names a tool automatically.
#include "machine/ToolTypes.h"

#include "machine/ToolDescription.h"

#include "core/Language.h"
#include "core/MachineTypes.h"

#include "AssertCapture.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TestCatalog.h"
#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

// Checks the rules tied to a tool's type, the captions of its values and the description built
// from them. The machine type is first turned into a kind, 0 for milling and others, 1 for plasma,
// 2 for water-jet, and this kind selects the captions and the form of the description. Captions,
// type names and description forms go through the language catalog at each call, so the fixture
// sets English before and after each test. The tests in German first write a small catalog into a
// temporary resource folder and then load it.
TEST(ToolTypesTest, PictureIndexOfEachType)
{
    // Type and picture numbers differ only here: the custom type uses picture 20, yet 20 as a type
    // is out of range and gets picture 0 below.
    EXPECT_EQ(ToolTypeImageIndex(ToolTypeCustom), 20) << "the question mark";
    for (int type = 1; type < NumToolTypes; ++type) EXPECT_EQ(ToolTypeImageIndex(type), type);
    for (int type : {-1, 20, 21, 1000})
        EXPECT_EQ(ToolTypeImageIndex(type), 0) << type << ": a damaged type gets the blank picture";
}

TEST(ToolTypesTest, TypeDependentRules)
{
    const std::set<int> noRetract = {0, 5, 7, 9, 11};
    // Runs past both ends of the valid types, where the answer has to be false.
    for (int type = -2; type <= NumToolTypes + 1; ++type)
        EXPECT_EQ(IsNoRetractToolType(type), noRetract.count(type) == 1) << type;

    // Both sides must fit: a knife or roller counts only on a knife cutter, and a knife cutter
    // only with one of these two tools.
    const std::vector<std::tuple<int, int, bool>> tangential = {
        {MachineTypeKnifeCutter, ToolTypeKnife, true},
        {MachineTypeKnifeCutter, ToolTypeRoller, true},
        {MachineTypeKnifeCutter, ToolTypeEndMill, false},
        {MachineTypeKnifeCutter, ToolTypeBeamJet, false},
        {MachineTypeMilling, ToolTypeKnife, false},
        {MachineTypePlasma, ToolTypeRoller, false},
    };
    for (const auto& [machine, tool, expected] : tangential)
        EXPECT_EQ(IsTangentialTool(machine, tool), expected) << machine << "/" << tool;

    // A machine type that is not known, such as 42, falls back to kind 0.
    const std::vector<std::tuple<int, int>> kinds = {
        {MachineTypeMilling, 0}, {MachineTypeLaser, 0}, {MachineTypeKnifeCutter, 0},
        {MachineTypeFoamCutter, 0}, {MachineTypePlasma, 1}, {MachineTypeWaterjet, 2}, {42, 0},
    };
    for (const auto& [machine, kind] : kinds) EXPECT_EQ(GetToolCaptionKind(machine), kind) << machine;
}

namespace {

// The three texts of one tool value, compared together so that a failure shows them all.
struct Captions {
    std::string name;
    std::string shortName;
    std::string unit;
    bool operator==(const Captions&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Captions& c)
{
    return out << '"' << c.name << "\" \"" << c.shortName << "\" \"" << c.unit << '"';
}

Captions CaptionsOf(int kind, int index)
{
    // Filled with "?" so that a getter which leaves its output alone differs from one that sets an
    // empty text.
    Captions c{"?", "?", "?"};
    GetToolParamName(c.name, kind, index);
    GetToolParamShortName(c.shortName, kind, index);
    GetToolParamUnit(c.unit, kind, index);
    return c;
}

// English active before and after; a German catalog of the test's own.
class ToolCaptionTest : public WxBaseTest {
protected:
    // The empty name selects the built-in English texts.
    void SetUp() override { LoadLanguageCatalog(""); }
    // The active language belongs to the program and not to the fixture, so a German catalog would
    // otherwise carry over into later tests.
    void TearDown() override { LoadLanguageCatalog(""); }

    TempDir resources;
    // Needs the path of the folder above, so the order of the two members matters. On the way out
    // the variable is restored before the folder is removed.
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
};

// The tool values that a description can use, with the material apart from the record, as
// GetToolDescription takes it as an argument of its own.
struct DescriptionCase {
    const char* name;
    int kind;
    int type;
    double dia1;
    double dia2;
    double len1;
    double defaultS;
    double pressure;
    std::string material;
    std::string expected;
};

// The material is left out of the record, so a description can show it only if it came in through
// the argument.
ToolRecord RecordOf(const DescriptionCase& c)
{
    ToolRecord tool;
    tool.type = c.type;
    tool.dia1 = c.dia1;
    tool.dia2 = c.dia2;
    tool.len1 = c.len1;
    tool.defaultS = c.defaultS;
    tool.pressure = c.pressure;
    return tool;
}

} // namespace

TEST_F(ToolCaptionTest, EnglishCaptionsPerMachineKind)
{
    // The first number is the kind, the second the index of the tool value. One index can mean
    // different things: 4 is the spindle speed of a mill, the current of a plasma machine and the
    // sand flow of a water-jet.
    const std::vector<std::tuple<int, int, Captions>> cases = {
        {0, 0, {"Diameter 1", "Dia1", "mm"}},
        {0, 4, {"Default S", "Def.S", "/min"}},
        {0, 7, {"Max. RPM", "Max.S", "/min"}},
        {0, 9, {"Time used", "Used", "min"}},
        {1, 2, {"Pierce height", "P.ht.", "mm"}},
        {1, 3, {"Pierce delay", "Pdel.", "s"}},
        {1, 4, {"Current", "Curr", "A"}},
        {1, 7, {"Material", "Mat.", ""}},
        {1, 8, {"Nozzle life", "Life", "min"}},
        {2, 2, {"Pierce strategy", "P.st.", "mm"}},
        {2, 4, {"Sand flow", "Sand", "g/min"}},
        {2, 7, {"Material", "Mat.", ""}},
        {2, 9, {"Time used", "Used", "min"}},
    };
    for (const auto& [kind, index, expected] : cases)
        EXPECT_EQ(CaptionsOf(kind, index), expected) << kind << "/" << index;

    EXPECT_EQ(GetToolTypeName(ToolTypeCustom), "custom");
    EXPECT_EQ(GetToolTypeName(ToolTypeBeamJet), "beam / jet");
    EXPECT_EQ(GetToolTypeName(ToolTypeHorizGrinder), "horiz. grinder");
    EXPECT_EQ(GetToolTypeName(20), "");
    EXPECT_EQ(GetToolTypeName(-1), "");
}

TEST_F(ToolCaptionTest, CaptionsAndNamesFollowTheLanguageButUnitsDoNot)
{
    // "A" is in the catalog on purpose: the unit of the current must stay "A" and not turn into
    // "Ampere".
    BuildTestCatalog(resources.Path() / "lang" / "Deutsch.mo",
                     {{"Current", "Strom"}, {"Curr", "Str."}, {"A", "Ampere"}, {"knife", "Messer"}});
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));

    EXPECT_EQ(CaptionsOf(1, 4), (Captions{"Strom", "Str.", "A"}));
    EXPECT_EQ(CaptionsOf(2, 4), (Captions{"Sand flow", "Sand", "g/min"})) << "not in the catalog";
    EXPECT_EQ(GetToolTypeName(ToolTypeKnife), "Messer");

    ASSERT_TRUE(LoadLanguageCatalog(""));
    EXPECT_EQ(CaptionsOf(1, 4), (Captions{"Current", "Curr", "A"})) << "translated at each call";
}

TEST_F(ToolCaptionTest, LookupsOutsideTheTablesAreReportedAndGiveEmptyTexts)
{
    // Kinds 3 and -1 and indices 10 and -1 each lie just outside the tables.
    for (const auto& [kind, index] : {std::pair{3, 0}, {-1, 0}, {0, 10}, {0, -1}}) {
        // A new capture for each pair, so the count starts at zero; the three getters called by
        // CaptionsOf each report once.
        AssertCapture capture;
        EXPECT_EQ(CaptionsOf(kind, index), (Captions{"", "", ""})) << kind << "/" << index;
        EXPECT_EQ(capture.Count(), 3u);
    }
}


TEST_F(ToolCaptionTest, DescriptionEachKindHasItsForm)
{
    // Plasma and water-jet put dia2 behind H and let a given material take the place of the type
    // name. Plasma prints defaultS as the current with six decimals; water-jet prints it behind S,
    // after the pressure. A pressure of 0.25 lies exactly between two decimals and comes out as
    // 0.2. The material "100%s %f" must be passed as an argument and never become part of the
    // format.
    const std::vector<DescriptionCase> cases = {
        {"end mill on a mill", 0, 1, 6, 0, 30, 0, 0, "", "end mill D=6.0 L=30.0"},
        {"ball nose keeps its decimals", 0, 3, 3.175, 0, 12.5, 0, 0, "", "ball nose D=3.175 L=12.5"},
        {"custom type", 0, 0, 0, 0, 0, 0, 0, "", "custom D=0.0 L=0.0"},
        {"a damaged type is named custom", 0, 42, 2, 0, 5, 0, 0, "", "custom D=2.0 L=5.0"},
        {"a mill ignores the material", 0, 2, 8, 0, 40, 0, 0, "Steel", "drill D=8.0 L=40.0"},
        {"plasma without material", 1, 15, 0, 1.5, 0, 45, 0, "", "beam / jet H=1.5 45.000000A"},
        {"plasma with material", 1, 15, 0, 3, 0, 65.25, 0, "Alu 3mm", "Alu 3mm H=3.0 65.250000A"},
        {"water-jet with material", 2, 15, 0, 10, 0, 350, 3500, "Steel", "Steel H=10.0 P=3500.0 S=350.0"},
        {"water-jet rounds to one decimal", 2, 15, 0, 1, 0, 12.34, 0.25, "", "beam / jet H=1.0 P=0.2 S=12.3"},
        {"a material that looks like a conversion stays as typed", 2, 15, 0, 1, 0, 1, 1, "100%s %f",
         "100%s %f H=1.0 P=1.0 S=1.0"},
        {"any other kind", 3, 1, 6, 0, 30, 0, 0, "", ""},
    };
    for (const DescriptionCase& c : cases)
        EXPECT_EQ(GetToolDescription(c.kind, RecordOf(c), c.material), c.expected) << c.name;
}

TEST_F(ToolCaptionTest, DescriptionKindFollowsTheMachineType)
{
    // Agrees with GetToolCaptionKind for these machines, so captions and description of a tool fit
    // together.
    EXPECT_EQ(GetToolKind(MachineTypeMilling), 0);
    EXPECT_EQ(GetToolKind(MachineTypeKnifeCutter), 0);
    EXPECT_EQ(GetToolKind(MachineTypePlasma), 1);
    EXPECT_EQ(GetToolKind(MachineTypeWaterjet), 2);
}

TEST_F(ToolCaptionTest, DescriptionTypeNamesAndFormsAreTranslated)
{
    // The English format strings are themselves the keys of the catalog, so changing one in the
    // code loses its translation. A translated form must keep the same conversions in the same
    // order, as the arguments are passed in that order.
    BuildTestCatalog(resources.Path() / "lang" / "Deutsch.mo",
                     {{"end mill", "Schaftfraeser"},
                      {"beam / jet", "Strahl"},
                      {"%s D=%s L=%s", "%s Durchm.=%s Laenge=%s"},
                      {"%s H=%s %fA", "%s Hoehe=%s Strom=%fA"},
                      {"%s H=%s P=%0.1f S=%0.1f", "%s Hoehe=%s Druck=%0.1f Sand=%0.1f"}});
    ASSERT_TRUE(LoadLanguageCatalog("Deutsch"));

    // The material "Stahl" is printed as given, while "end mill" and "beam / jet" are looked up in
    // the catalog.
    const std::vector<DescriptionCase> cases = {
        {"mill", 0, 1, 6, 0, 30, 0, 0, "", "Schaftfraeser Durchm.=6.0 Laenge=30.0"},
        {"plasma", 1, 15, 0, 1.5, 0, 45, 0, "", "Strahl Hoehe=1.5 Strom=45.000000A"},
        {"water-jet", 2, 15, 0, 10, 0, 350, 3500, "Stahl", "Stahl Hoehe=10.0 Druck=3500.0 Sand=350.0"},
    };
    for (const DescriptionCase& c : cases)
        EXPECT_EQ(GetToolDescription(c.kind, RecordOf(c), c.material), c.expected) << c.name;
}
