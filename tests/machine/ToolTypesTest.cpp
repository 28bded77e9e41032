// Tool types, their pictures and rules, and the captions of the ten tool values.
#include "machine/ToolTypes.h"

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

TEST(ToolTypesTest, PictureIndexOfEachType)
{
    EXPECT_EQ(ToolTypeImageIndex(ToolTypeCustom), 20) << "the question mark";
    for (int type = 1; type < NumToolTypes; ++type) EXPECT_EQ(ToolTypeImageIndex(type), type);
    for (int type : {-1, 20, 21, 1000})
        EXPECT_EQ(ToolTypeImageIndex(type), 0) << type << ": a damaged type gets the blank picture";
}

TEST(ToolTypesTest, TypeDependentRules)
{
    const std::set<int> noRetract = {0, 5, 7, 9, 11};
    for (int type = -2; type <= NumToolTypes + 1; ++type)
        EXPECT_EQ(IsNoRetractToolType(type), noRetract.count(type) == 1) << type;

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

    const std::vector<std::tuple<int, int>> kinds = {
        {MachineTypeMilling, 0}, {MachineTypeLaser, 0}, {MachineTypeKnifeCutter, 0},
        {MachineTypeFoamCutter, 0}, {MachineTypePlasma, 1}, {MachineTypeWaterjet, 2}, {42, 0},
    };
    for (const auto& [machine, kind] : kinds) EXPECT_EQ(GetToolCaptionKind(machine), kind) << machine;
}

namespace {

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
    Captions c{"?", "?", "?"};
    GetToolParamName(c.name, kind, index);
    GetToolParamShortName(c.shortName, kind, index);
    GetToolParamUnit(c.unit, kind, index);
    return c;
}

// English active before and after; a German catalog of the test's own.
class ToolCaptionTest : public WxBaseTest {
protected:
    void SetUp() override { LoadLanguageCatalog(""); }
    void TearDown() override { LoadLanguageCatalog(""); }

    TempDir resources;
    ScopedEnv env{"CORVANTO_RESOURCES", resources.Path().string()};
};

} // namespace

TEST_F(ToolCaptionTest, EnglishCaptionsPerMachineKind)
{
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
    for (const auto& [kind, index] : {std::pair{3, 0}, {-1, 0}, {0, 10}, {0, -1}}) {
        AssertCapture capture;
        EXPECT_EQ(CaptionsOf(kind, index), (Captions{"", "", ""})) << kind << "/" << index;
        EXPECT_EQ(capture.Count(), 3u);
    }
}
