// The DXF import dialog's engine side on a post-processor filled by entity calls: the
// record handed over and the layers assigned in both modes, the layer memory, the rules
// between the options, the field ranges, and the texts of the list and the extremas.
#include "import/DxfImportLayers.h"

#include "import/PostProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three layers: "Remembered" and "Unknown" with one contour each, "Drills" with two drill
// points only.
void FillThreeLayers(PostProcessor& pp)
{
    pp.AddLine(PPLineData(0, 0, 0, 100, 0, 0), "Remembered");
    pp.AddLine(PPLineData(0, 10, -2, 50, 40, -2), "Unknown");
    pp.AddPoint(PPPointData{5, 5, 0}, "Drills", 1);
    pp.AddPoint(PPPointData{95, 45, 3}, "Drills", 1);
    pp.CloseAndJoin();
}

class DxfImportLayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p_.SetDefaults();
        FillThreeLayers(pp_);
        ASSERT_EQ(pp_.Layers.size(), 3u);
    }
    PPLayer& Layer(const char* name) { return pp_.Layers[static_cast<size_t>(pp_.GetLayer(name))]; }

    int now_ = 1'000;
    DxfImportParams p_{[this] { return now_; }};
    PostProcessor pp_;
};

} // namespace

TEST_F(DxfImportLayersTest, IndividualModeTakesTheRememberedEntryAndWarnsOnceForAnUnknownLayer)
{
    DxfLayerEntry& e = p_.Layers[6];
    e.Name = "Remembered";
    e.Used = false;
    e.XYFeed = 2400;
    e.ZValue = -3;
    e.Tool = 4;
    e.Cycle = 83;
    e.DrillTool = 9;
    p_.Layers[6].TimeStamp = 10;
    p_.Individual = 1;
    Layer("Unknown").FeedXY = 777;
    Layer("Drills").FeedXY = 555;
    Layer("Remembered").DrillOption = true;
    now_ = 2'000;

    int refused = 0;
    for (int i = 0; i < 3; ++i) refused += DxfImportLayers::AssignLayerParams(p_, pp_, i, false) ? 0 : 1;
    EXPECT_EQ(refused, 1) << "only the layer with contours and no entry";
    EXPECT_FALSE(DxfImportLayers::TransferToPostProcessor(p_, pp_));

    const PPLayer& r = Layer("Remembered");
    EXPECT_FALSE(r.Active) << "the entry's used flag";
    EXPECT_EQ(r.FeedXY, 2400);
    EXPECT_EQ(r.ZDepth, -3);
    EXPECT_EQ(r.Tool, 4);
    EXPECT_EQ(r.DrillCycle, 83);
    EXPECT_EQ(r.DrillTool, 9);
    EXPECT_FALSE(r.DrillOption);
    EXPECT_EQ(p_.Layers[6].TimeStamp, 2'000) << "found, so not the next to be replaced";
    EXPECT_EQ(Layer("Unknown").FeedXY, 777) << "no entry: the layer keeps its values";
    EXPECT_EQ(Layer("Drills").FeedXY, 555) << "drill points alone are never assigned individually";
    EXPECT_FALSE(DxfImportLayers::AssignLayerParams(p_, pp_, 3, false));
    EXPECT_FALSE(DxfImportLayers::AssignLayerParams(p_, pp_, -1, true));

    // Global mode: every layer takes the globals; the active flag and the name stay.
    p_.Individual = 0;
    p_.Feedrate = 1500;
    p_.DrillCycle = 82;
    EXPECT_TRUE(DxfImportLayers::TransferToPostProcessor(p_, pp_));
    for (const PPLayer& l : pp_.Layers) {
        EXPECT_EQ(l.FeedXY, 1500) << l.Name;
        EXPECT_EQ(l.DrillCycle, 82) << l.Name;
        EXPECT_EQ(l.SafeZ, p_.ZG0) << l.Name;
    }
    EXPECT_FALSE(Layer("Remembered").Active);
    EXPECT_EQ(pp_.Layers[0].Name, "Remembered");
}

TEST_F(DxfImportLayersTest, StoringALayerFillsItsEntryOrReplacesTheOldest)
{
    PPLayer& l = Layer("Unknown");
    l.FeedXY = 3200;
    l.DrillPeck = 0.5;
    l.Active = false;
    for (int i = 0; i < DxfImportParams::NumLayerEntries; ++i) {
        p_.Layers[static_cast<size_t>(i)].Name = "L" + std::to_string(i);
        p_.Layers[static_cast<size_t>(i)].TimeStamp = 500 + (i == 13 ? -100 : i);
    }
    now_ = 3'000;
    // The 21st name takes the entry with the oldest stamp.
    DxfImportLayers::StoreLayerParams(p_, pp_, pp_.GetLayer("Unknown"));
    const DxfLayerEntry& e = p_.Layers[13];
    EXPECT_EQ(e.Name, "Unknown");
    EXPECT_FALSE(e.Used);
    EXPECT_EQ(e.XYFeed, 3200);
    EXPECT_EQ(e.DrillQ, 0.5);
    EXPECT_EQ(e.TimeStamp, 3'000);
    EXPECT_EQ(p_.FindOldestLayerEntry(), 0);

    // Stored again, the same entry is updated.
    l.FeedXY = 100;
    DxfImportLayers::StoreLayerParams(p_, pp_, pp_.GetLayer("Unknown"));
    EXPECT_EQ(p_.Layers[13].XYFeed, 100);
    EXPECT_EQ(p_.Layers[0].Name, "L0");
}

TEST_F(DxfImportLayersTest, OptionRulesReachThePostProcessor)
{
    p_.ScaleValue = 3.0;
    p_.Scale = 1;
    DxfImportLayers::SetInch(p_, true);
    EXPECT_EQ(p_.ScaleValue, 25.4);
    EXPECT_EQ(p_.Scale, 0) << "inch unticks Scale";
    DxfImportLayers::TransferGlobals(p_, pp_);
    EXPECT_EQ(pp_.Scale, 25.4);
    DxfImportLayers::SetScale(p_, true);
    EXPECT_EQ(p_.Inch, 0) << "Scale unticks inch";
    DxfImportLayers::SetInch(p_, false);
    EXPECT_EQ(p_.ScaleValue, 1.0);

    DxfImportLayers::SetLaser(p_, true);
    DxfImportLayers::SetKnife(p_, true);
    EXPECT_EQ(p_.Laser, 0);
    DxfImportLayers::TransferGlobals(p_, pp_);
    EXPECT_TRUE(pp_.GetRounding());
    DxfImportLayers::SetLaser(p_, true);
    EXPECT_EQ(p_.TangKnife, 0);
    p_.LaserPower = 62.9;
    DxfImportLayers::TransferGlobals(p_, pp_);
    EXPECT_TRUE(pp_.GetRounding()) << "once the knife set it, rounding stays on";
    EXPECT_TRUE(pp_.LaserMode);
    EXPECT_EQ(pp_.LaserPower, 62);

    const struct {
        int choice, cycle;
    } cycles[] = {{0, 81}, {1, 82}, {2, 83}, {3, 0}};
    for (const auto& c : cycles) {
        EXPECT_EQ(DxfImportLayers::CycleOfChoice(c.choice), c.cycle);
        EXPECT_EQ(DxfImportLayers::ChoiceOfCycle(c.cycle), c.choice);
    }
    EXPECT_EQ(DxfImportLayers::ChoiceOfCycle(84), -1) << "no choice shows it";
}

// The unit a drawing declares is the conversion's, whatever the stored settings say; the
// dialog shows it and the operator may set another there. A drawing that declares none
// takes the stored unit settings, and converting a drawing that declares one stores them
// unchanged, so "File in in inch" keeps its meaning for the drawings that declare none.
TEST_F(DxfImportLayersTest, TheDeclaredUnitIsTheConversionsAndTheStoredUnitKeepsItsMeaning)
{
    const struct {
        const char* name;
        double unitMm;
        int inch, scale;
        double factor;
        const char* shown;
    } cases[] = {
        {"none declared", 0.0, 1, 0, 25.4, "Drawing unit: not declared in the drawing"},
        {"inch", 25.4, 1, 0, 25.4, "Drawing unit: inch (declared in the drawing)"},
        {"foot", 304.8, 0, 1, 304.8, "Drawing unit: foot (declared in the drawing)"},
        {"mm", 1.0, 0, 0, 1.0, "Drawing unit: mm (declared in the drawing)"},
        {"cm", 10.0, 0, 1, 10.0, "Drawing unit: cm (declared in the drawing)"},
        {"m", 1000.0, 0, 1, 1000.0, "Drawing unit: m (declared in the drawing)"},
        {"mil", 0.0254, 0, 1, 0.0254, "Drawing unit: mil (declared in the drawing)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored: "File in in inch", for the drawings that declare no unit.
        DxfImportParams stored{[] { return 7; }};
        stored.SetDefaults();
        DxfImportLayers::SetInch(stored, true);
        DxfImportParams p = stored;
        pp_.DrawingUnit = c.unitMm;
        DxfImportLayers::ApplyDrawingUnit(p, pp_);
        EXPECT_EQ(p.Inch, c.inch);
        EXPECT_EQ(p.Scale, c.scale);
        EXPECT_EQ(p.ScaleValue, c.factor);
        DxfImportLayers::TransferGlobals(p, pp_);
        EXPECT_EQ(pp_.Scale, c.factor);
        EXPECT_EQ(DxfImportLayers::DrawingUnitText(pp_), c.shown);

        // The operator sets a scale of 2 for this drawing; what is stored afterwards.
        DxfImportLayers::SetScale(p, true);
        p.ScaleValue = 2.0;
        const DxfImportParams kept = DxfImportLayers::SettingsToStore(p, stored, pp_);
        EXPECT_EQ(kept.Inch, c.unitMm > 0 ? 1 : 0);
        EXPECT_EQ(kept.Scale, c.unitMm > 0 ? 0 : 1);
        EXPECT_EQ(kept.ScaleValue, c.unitMm > 0 ? 25.4 : 2.0);
    }
    // A stored scale of its own is the operator's for unitless drawings only.
    DxfImportParams scaled{[] { return 7; }};
    scaled.SetDefaults();
    DxfImportLayers::SetScale(scaled, true);
    scaled.ScaleValue = 3.0;
    pp_.DrawingUnit = 0.0;
    DxfImportLayers::ApplyDrawingUnit(scaled, pp_);
    EXPECT_EQ(scaled.ScaleValue, 3.0);
    pp_.DrawingUnit = 10.0;
    DxfImportLayers::ApplyDrawingUnit(scaled, pp_);
    EXPECT_EQ(scaled.ScaleValue, 10.0);
    EXPECT_EQ(scaled.Scale, 1) << "the cm's factor 10 is in force";
}

// The first dialog's line for a drawing whose unit is not taken from it names the unit the
// stored settings take it in.
TEST_F(DxfImportLayersTest, TheUnitTakenIsNamedWhereTheDrawingGivesNone)
{
    DxfImportParams p{[] { return 7; }};
    p.SetDefaults();
    pp_.DrawingUnit = 0.0;
    pp_.DeclaredUnit = 0;
    DxfImportLayers::SetInch(p, true);
    EXPECT_EQ(DxfImportLayers::TakenUnitText(p, pp_), "Drawing unit: not declared in the drawing; taken in inch as set");
    DxfImportLayers::SetInch(p, false);
    EXPECT_EQ(DxfImportLayers::TakenUnitText(p, pp_), "Drawing unit: not declared in the drawing; taken in mm as set");
    p.ScaleValue = 2.5;
    pp_.DeclaredUnit = 42;
    EXPECT_EQ(DxfImportLayers::TakenUnitText(p, pp_),
              "Drawing unit: code 42 (declared in the drawing, not taken: the unit set here is used); taken at the "
              "scale set: 2.5");
    pp_.DrawingUnit = 10.0;
    pp_.DeclaredUnit = 5;
    EXPECT_EQ(DxfImportLayers::TakenUnitText(p, pp_), "Drawing unit: cm (declared in the drawing)");
}

TEST_F(DxfImportLayersTest, RangesBringTypedValuesInAsLeavingTheFieldDoes)
{
    const auto ranges = DxfImportLayers::FieldRanges::From(100.0, 100.0, 24000.0);
    EXPECT_EQ(ranges.feedMax, 6000.0);
    p_.Feedrate = 0.0;
    p_.ZFeed = 9000.0;
    p_.SpindelSpeed = 30000.0;
    p_.LaserPower = 0.0;
    p_.ZTiefe = -200000.0;
    EXPECT_TRUE(DxfImportLayers::ApplyRanges(p_, ranges));
    EXPECT_EQ(p_.Feedrate, 1.0) << "a feed typed as 0 is no F0";
    EXPECT_EQ(p_.ZFeed, 6000.0);
    EXPECT_EQ(p_.SpindelSpeed, 24000.0);
    EXPECT_EQ(p_.LaserPower, 0.000001);
    EXPECT_EQ(p_.ZTiefe, -99999.9);
    EXPECT_FALSE(DxfImportLayers::ApplyRanges(p_, ranges)) << "nothing left to change";
    p_.SpindelSpeed = 5000.0;
    EXPECT_FALSE(DxfImportLayers::ApplyRanges(p_, DxfImportLayers::FieldRanges::From(100.0, 0.0, 0.0)));
    EXPECT_EQ(p_.SpindelSpeed, 5000.0) << "no spindle limits configured: no range";
}

TEST_F(DxfImportLayersTest, ListAndExtremaTexts)
{
    EXPECT_EQ(DxfImportLayers::ListHeadings().size(), 16u);
    EXPECT_STREQ(DxfImportLayers::ListHeadings()[8], "XY-Feed (mm/min)");
    EXPECT_EQ(DxfImportLayers::ListedLayers(pp_), (std::vector<int>{0, 1})) << "drill points alone get no row";

    PPLayer& l = Layer("Unknown");
    l.Active = false;
    l.SpindleSpeed = 5000;
    l.ZDepth = -1.5;
    l.DrillCycle = 0;
    const struct {
        int column;
        const char* text;
    } cells[] = {{0, "0"}, {1, "Unknown"}, {2, "5000.0"}, {6, "-1.5"}, {9, "0"}};
    for (const auto& c : cells) EXPECT_EQ(DxfImportLayers::CellText(l, c.column), c.text) << c.column;

    // Only active layers count; the scale applies, the zero offset does not.
    pp_.Scale = 2.0;
    pp_.OriginMode = 1;
    const auto texts = DxfImportLayers::ExtentTexts(pp_);
    EXPECT_EQ(texts, (std::array<std::string, 9>{"0.0", "200.0", "0.0", "90.0", "0.0", "0.0", "200.0", "90.0", "0.0"}));
    for (PPLayer& layer : pp_.Layers) layer.Active = false;
    EXPECT_EQ(DxfImportLayers::ExtentTexts(pp_)[0], "");
    EXPECT_EQ(DxfImportLayers::RelativeSafeZText(20.0, 10.0), "10.000");

    PostProcessor drillsOnly;
    drillsOnly.AddPoint(PPPointData{1, 1, 0}, "Holes", 1);
    EXPECT_TRUE(DxfImportLayers::ListedLayers(drillsOnly).empty());
}
