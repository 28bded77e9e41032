// The SmartWOP rules on the post-processor alone: layer names (name mode) and texts (text
// mode) turned into settings, layer values and tool definitions, checked against a tool
// table of the test's own, and the tool assignment after reading.
#include "import/PostProcessor.h"

#include "ScopedLogFile.h"
#include "SmartWopToolTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A post-processor in name mode or text mode, layers registered as the filter's callbacks
// register them.
class SmartWopRulesTest : public ::testing::Test {
protected:
    SmartWopRulesTest() : tools_({{1, 6.0}, {3, 8.0}, {5, 6.35}, {7, 4.0}}) {}

    PPLayer& NameLayer(const std::string& name)
    {
        pp_.SetSmartWop(true);
        pp_.PP_SmartWOP(PPLayerData(name, 0), 7, "");
        return pp_.Layers[static_cast<std::size_t>(pp_.GetLayer(name))];
    }
    PPLayer& TextLayer(const std::string& layer, const std::string& text)
    {
        pp_.SetSmartWopMultiTool(true);
        pp_.AddLayerText(text, layer);
        for (PPLayer& l : pp_.Layers)
            if (l.Name == layer) return l;
        static PPLayer none;
        return none;
    }
    // The single tool of a name-mode drawing: feeds, tool and workpiece defined.
    void SingleToolDefinitions()
    {
        NameLayer("W_FM12000FZ3000S18000ZW15");
        NameLayer("W_D6ZP4ZF5AB10");
        NameLayer("WERKSTK_19_5");
    }

    ScopedSmartWopTools tools_;
    PostProcessor pp_;
    TempDir dir_;
};

} // namespace

TEST_F(SmartWopRulesTest, TheValueGrammarFindsAKeyWhereverItFirstOccurs)
{
    const struct {
        const char* text;
        const char* key;
        bool found;
        double value;
    } cases[] = {
        {"Z12_5W3", "Z", true, 12.5},   {"Z5FZ50F100", "F", true, 0.0},  {"Z5FZ50F100", "FZ", true, 50.0},
        {"Z-3W1", "Z", true, -3.0},     {"Z5", "W", false, 0.0},         {"ZABC", "Z", true, 0.0},
        {"W_FM120X", "FM", true, 120.0}, {"z12", "Z", false, 0.0},       {"Z", "Z", true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.key);
        double value = 99.0;
        EXPECT_EQ(PostProcessor::ParseLayerValue(c.text, c.key, value), c.found);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

// The machining layers of a name-mode drawing, in a tool-changer file (no W_FM or W_D) or a
// single-tool one.
TEST_F(SmartWopRulesTest, NameModeMachiningLayers)
{
    {
        const ScopedLogFile log(dir_.Path(), 9, -1);
        ASSERT_TRUE(log.IsOpen());
        const PPLayer& l = NameLayer("z12_5w3f2000");
        EXPECT_DOUBLE_EQ(l.ZDepth, 12.5);
        EXPECT_EQ(l.Tool, 3);
        EXPECT_DOUBLE_EQ(l.FeedXY, 2000);
        EXPECT_DOUBLE_EQ(l.FeedZ, 2000);
        EXPECT_TRUE(l.Active);
        EXPECT_EQ(l.Color, 7);
    }
    const std::string log = dir_.Read("log.txt");
    EXPECT_NE(log.find("PP_SmartWOP: ZFeed false 2000.000000, XYFeed applied"), std::string::npos) << log;

    EXPECT_DOUBLE_EQ(NameLayer("Z-3W1F100FZ50").ZDepth, 0.0);
    // A tool-changer file needs the tool on the layer.
    EXPECT_FALSE(NameLayer("Z5F100").Active);
    // An unknown layer is switched off.
    EXPECT_FALSE(NameLayer("Kontur").Active);

    // Single-tool file: F is found inside FZ50 and reads 0, without an error.
    PostProcessor& single = pp_;
    SingleToolDefinitions();
    EXPECT_FALSE(single.ToolChanger);
    const PPLayer& z = NameLayer("Z5FZ50F100");
    EXPECT_DOUBLE_EQ(z.FeedXY, 0.0);
    EXPECT_DOUBLE_EQ(z.FeedZ, 50.0);
    EXPECT_TRUE(z.Active);
}

TEST_F(SmartWopRulesTest, NameModeDefinitionLayers)
{
    EXPECT_FALSE(NameLayer("W_FM12000FZ3000S18000ZW95").Active);
    EXPECT_DOUBLE_EQ(pp_.RampAngle, 30.0);
    EXPECT_TRUE(pp_.SmartWopFeedsOk);
    EXPECT_DOUBLE_EQ(pp_.FeedXY, 12000);
    EXPECT_DOUBLE_EQ(pp_.FeedZ, 3000);
    EXPECT_DOUBLE_EQ(pp_.SpindleRpm, 18000);
    EXPECT_FALSE(pp_.ToolChanger);

    EXPECT_FALSE(NameLayer("W_D6ZP4").Active);
    EXPECT_DOUBLE_EQ(pp_.ToolDiameter, 6);
    EXPECT_DOUBLE_EQ(pp_.MaxPassDepth, 4) << "without ZF: the drill infeed";
    EXPECT_DOUBLE_EQ(pp_.SafeZ, 40) << "without AB";
    EXPECT_TRUE(pp_.SmartWopToolOk);

    const PPLayer& workpiece = NameLayer("WERKSTK_19_5");
    EXPECT_DOUBLE_EQ(pp_.TopMaterial, 19.5);
    EXPECT_TRUE(pp_.SmartWopWorkpiece);
    EXPECT_FALSE(workpiece.Active);
    EXPECT_FALSE(pp_.SmartWopApplied);

    // The next layer starts the single tool: the thickness raises the safe height once.
    const PPLayer& z = NameLayer("Z10F2000");
    EXPECT_TRUE(pp_.SmartWopApplied);
    EXPECT_DOUBLE_EQ(pp_.SafeZ, 59.5);
    EXPECT_EQ(z.Tool, 1);
    EXPECT_DOUBLE_EQ(z.SafeZ, 59.5);
    EXPECT_DOUBLE_EQ(z.DrillRetract, 21.5);
    EXPECT_EQ(z.DrillCycle, 83);
    EXPECT_DOUBLE_EQ(z.DrillPeck, 4);
    NameLayer("Z11F2000");
    EXPECT_DOUBLE_EQ(pp_.SafeZ, 59.5);

    // Faulty feeds: the definition stays incomplete.
    PostProcessor faulty;
    faulty.SetSmartWop(true);
    faulty.PP_SmartWOP(PPLayerData("W_FMFZ3000S18000", 0), 0, "");
    EXPECT_FALSE(faulty.SmartWopFeedsOk);
    faulty.PP_SmartWOP(PPLayerData("W_D30ZP4", 0), 0, "");
    EXPECT_FALSE(faulty.SmartWopToolOk);
}

// The single-tool values also reach the machining layers read before the definitions were
// complete, once the drawing is read.
TEST_F(SmartWopRulesTest, LayersReadBeforeTheSingleToolReceiveItsValues)
{
    // Before W_FM a file counts as a tool changer: the early layer names its tool.
    NameLayer("Z8W4F1500");
    SingleToolDefinitions();
    std::string message;
    ASSERT_TRUE(pp_.AssignLayerTools(message));
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(pp_.SmartWopApplied);
    const PPLayer& l = pp_.Layers[0];
    EXPECT_TRUE(l.Active);
    EXPECT_EQ(l.Tool, 1);
    EXPECT_DOUBLE_EQ(l.SpindleSpeed, 18000);
    EXPECT_DOUBLE_EQ(l.SafeZ, 10 + 19.5);
    EXPECT_DOUBLE_EQ(l.TopMaterial, 19.5);
    EXPECT_DOUBLE_EQ(l.DrillRetract, 21.5);
    EXPECT_DOUBLE_EQ(l.DrillDepth, 8);
    EXPECT_DOUBLE_EQ(l.DrillFeed, 1500);
    EXPECT_EQ(l.DrillTool, 1);
    // The definition layers stay off.
    EXPECT_FALSE(pp_.Layers[1].Active);
}

TEST_F(SmartWopRulesTest, ClamexLayers)
{
    const PPLayer& changer = NameLayer("CLAMEX_8_5W7");
    EXPECT_TRUE(changer.Clamex);
    EXPECT_DOUBLE_EQ(changer.ClamexValue, 8.5);
    EXPECT_EQ(changer.Tool, 7);
    EXPECT_DOUBLE_EQ(changer.SpindleSpeed, 5000);
    EXPECT_DOUBLE_EQ(changer.FeedXY, 1000);
    EXPECT_TRUE(changer.Active);
    EXPECT_TRUE(pp_.Messages.empty());

    EXPECT_FALSE(NameLayer("CLAMEX_8_5").Active);
    EXPECT_EQ(pp_.Messages, "CLAMEX Tool nicht definiert.\n");

    SingleToolDefinitions();
    const PPLayer& single = NameLayer("CLAMEX_8_5W7_B");
    EXPECT_EQ(single.Tool, 2);
    EXPECT_DOUBLE_EQ(single.ClamexValue, 8.5);
}

// Tool definitions against the machine's table: tool 5 has 6.35 mm there.
TEST_F(SmartWopRulesTest, ToolDefinitionsAreCheckedAgainstTheMachine)
{
    const struct {
        const char* name;
        bool nameMode;
        int number;
        bool faulty;
        const char* message;
    } cases[] = {
        {"W5D6", true, 5, true, "Tool 5: erwartet 6.000 mm - vorhanden: 6.350 mm\n"},
        {"W5D6", false, 5, true, "Tool 5: erwartet 6.000 mm Durchmesser\nin Wechsler: 6.350 mm vorhanden.\n"},
        {"W5", true, 5, true, "Tool 5: erwartet 0.000 mm - vorhanden: 6.350 mm\n"},
        {"W5D6_35", true, 5, false, ""},
        {"W0D6", true, 0, true, "Werkzeug-Definitionslayer in DXF fehlerhaft!\n"},
        {"W0D6", false, 0, true, ""},
        {"WKONTUR", true, 0, true, "Werkzeug-Definitionslayer in DXF fehlerhaft!\n"},
        {"W9D6", true, 9, true, "Tool 9 nicht in Maschine vorhanden.\n"},
        {"W9D6", false, 9, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.nameMode ? " name mode" : " text mode"));
        PostProcessor pp;
        if (c.nameMode) {
            pp.SetSmartWop(true);
            pp.PP_SmartWOP(PPLayerData(c.name, 0), 0, "");
            EXPECT_FALSE(pp.Layers.back().Active);
        } else {
            pp.SetSmartWopMultiTool(true);
            pp.AddLayerText(c.name, "Werkzeuge");
        }
        ASSERT_EQ(pp.SmartWopTools.size(), 1U);
        EXPECT_EQ(pp.SmartWopTools[0].Number, c.number);
        EXPECT_EQ(pp.SmartWopTools[0].Faulty, c.faulty);
        EXPECT_EQ(pp.Messages, c.message);
    }

    // Missing values come from the machine's record; given ones are kept.
    PostProcessor pp;
    pp.SetSmartWop(true);
    pp.PP_SmartWOP(PPLayerData("w1d6fm2500ab0", 0), 0, "");
    ASSERT_EQ(pp.SmartWopTools.size(), 1U);
    const SmartWopTool& t = pp.SmartWopTools[0];
    EXPECT_FALSE(t.Faulty);
    EXPECT_DOUBLE_EQ(t.FeedXY, 2500);
    EXPECT_DOUBLE_EQ(t.Clearance, 20);
    EXPECT_DOUBLE_EQ(t.FeedZ, 1500);
    EXPECT_DOUBLE_EQ(t.SpindleSpeed, 18000);
    EXPECT_DOUBLE_EQ(t.MillInfeed, 5);
    EXPECT_DOUBLE_EQ(t.DrillInfeed, 4);
    EXPECT_DOUBLE_EQ(t.RampAngle, 10);
    EXPECT_DOUBLE_EQ(t.Engagement, 3);
}

TEST_F(SmartWopRulesTest, TextMode)
{
    // The LAYER table's layers: unknown and off until their text defines them.
    pp_.SetSmartWopMultiTool(true);
    {
        const ScopedLogFile log(dir_.Path(), 9, -1);
        pp_.PP_SmartWOP(PPLayerData("Bohrungen", 0), 3, "");
        pp_.PP_SmartWOP(PPLayerData("Kontur", 0), 3, "");
    }
    const std::string log = dir_.Read("log.txt");
    EXPECT_NE(log.find("PP: Layer: Bohrungen unknown. Disabled."), std::string::npos) << log;
    EXPECT_NE(log.find("PP: Layer: Kontur unknown. Disabled."), std::string::npos) << log;
    EXPECT_FALSE(pp_.Layers[0].Active);
    EXPECT_FALSE(pp_.Layers[1].Active);

    const PPLayer& drill = TextLayer("Bohrungen", "Z12W1F800BOHR");
    EXPECT_TRUE(drill.Active);
    EXPECT_TRUE(drill.DrillLayer);
    EXPECT_DOUBLE_EQ(drill.ZDepth, 12);
    const PPLayer& contour = TextLayer("Kontur", "z19_5w3");
    EXPECT_TRUE(contour.Active);
    EXPECT_FALSE(contour.DrillLayer);
    EXPECT_EQ(contour.Tool, 3);
    EXPECT_DOUBLE_EQ(contour.FeedXY, 0.0);
    EXPECT_FALSE(TextLayer("Falsch", "Z5").Active) << "text mode needs the tool";
    EXPECT_FALSE(TextLayer("Clamex", "CLAMEX_8_5").Active) << "text mode needs W";
    EXPECT_EQ(pp_.Messages, "CLAMEX Tool nicht definiert.\n");

    TextLayer("Info", "WERKSTK_18");
    EXPECT_DOUBLE_EQ(pp_.TopMaterial, 18);

    // Texts on "TEXT", and texts in name mode, are ignored.
    const std::size_t layers = pp_.Layers.size();
    pp_.AddLayerText("Z5W1", "TEXT");
    EXPECT_EQ(pp_.Layers.size(), layers);
    PostProcessor name;
    name.SetSmartWop(true);
    name.AddLayerText("Z5W1", "Kontur");
    EXPECT_TRUE(name.IsEmpty());
}

TEST_F(SmartWopRulesTest, ToolAssignment)
{
    // Refused assignments: the layers in their order, and the text.
    struct Refused {
        const char* name;
        std::vector<const char*> layers;
        const char* message;
    };
    const Refused cases[] = {
        // Tools 1 and 9 in use, only 1 defined: 9 is reported whichever layer comes first.
        {"tool 1 first", {"WERKSTK_19", "W1D6", "Z5W1", "Z6W9"}, "Werkzeug: 9 nicht in Maschine gefunden."},
        {"tool 9 first", {"WERKSTK_19", "W1D6", "Z5W9", "Z6W1"}, "Werkzeug: 9 nicht in Maschine gefunden."},
        // A faulty definition fails the layer that uses it.
        {"faulty definition", {"WERKSTK_19", "W5D6", "Z5W5"}, "Werkzeug: 5 Fehler bei der Zuweisung."},
        // No workpiece: false without a text.
        {"no workpiece", {"W1D6", "Z5W1"}, ""},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcessor pp;
        pp.SetSmartWop(true);
        for (const char* layer : c.layers) pp.PP_SmartWOP(PPLayerData(layer, 0), 0, "");
        std::string message;
        EXPECT_FALSE(pp.AssignLayerTools(message));
        EXPECT_EQ(message, c.message);
    }

    // Assigned: the tool's values reach the layer.
    PostProcessor pp;
    pp.SetSmartWop(true);
    pp.PP_SmartWOP(PPLayerData("WERKSTK_19", 0), 0, "");
    pp.PP_SmartWOP(PPLayerData("W3D8FM2400FZ900S16000ZP6", 0), 0, "");
    pp.PP_SmartWOP(PPLayerData("Z7W3", 0), 0, "");
    std::string message;
    ASSERT_TRUE(pp.AssignLayerTools(message)) << message;
    const PPLayer& l = pp.Layers.back();
    EXPECT_DOUBLE_EQ(l.SpindleSpeed, 16000);
    EXPECT_DOUBLE_EQ(l.SafeZ, 39);
    EXPECT_DOUBLE_EQ(l.TopMaterial, 19);
    EXPECT_DOUBLE_EQ(l.DrillRetract, 21);
    EXPECT_DOUBLE_EQ(l.DrillDepth, 7);
    EXPECT_DOUBLE_EQ(l.DrillPeck, 6);
    EXPECT_DOUBLE_EQ(l.DrillFeed, 900);
    EXPECT_DOUBLE_EQ(l.FeedXY, 2400);
    EXPECT_DOUBLE_EQ(l.FeedZ, 900);
    EXPECT_EQ(l.DrillCycle, 83);
}

// An ordinary drawing: tool 0 and the global values; Active is left as it was.
TEST_F(SmartWopRulesTest, AnOrdinaryDrawingsLayerTakesTheGlobalValues)
{
    pp_.SpindleRpm = 12000;
    pp_.FeedXY = 1800;
    pp_.FeedZ = 600;
    pp_.PP_SmartWOP(PPLayerData("Kontur", 0), 5, "");
    const PPLayer& l = pp_.Layers[0];
    EXPECT_EQ(l.Tool, 0);
    EXPECT_DOUBLE_EQ(l.SpindleSpeed, 12000);
    EXPECT_DOUBLE_EQ(l.FeedXY, 1800);
    EXPECT_DOUBLE_EQ(l.FeedZ, 600);
    EXPECT_TRUE(l.Active);
    EXPECT_EQ(l.Color, 5);
}
