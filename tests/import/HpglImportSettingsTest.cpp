// The HPGL import dialog's work on the pens, headless: completing them for the conversion,
// the pen list's texts, the stored per-pen values and the extents.
#include "import/HpglImportSettings.h"

#include "core/ParaFile.h"
#include "import/HPGL_Parser.h"

#include "ParaFileFixture.h"
#include "ScopedLogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

HPGL_Pen ListedPen(int number, double width = 0.5, double velocity = 1200.0)
{
    HPGL_Pen p;
    p.number = number;
    p.width = width;
    p.penVelocity = velocity;
    p.selected = true;
    p.feed = 800.0;
    p.zFeed = 300.0;
    p.tool = 2;
    p.spindleSpeed = 12000.0;
    p.depth = -0.5;
    return p;
}

class HpglSettingsFileTest : public ParameterFolderTest {
protected:
    ParaFile& OpenGuiSettings(const std::string& bytes)
    {
        WriteParameterFile("GuiSettings.txt", bytes);
        file_.Close();
        EXPECT_TRUE(file_.Open("GuiSettings.txt"));
        return file_;
    }
    ParaFile file_{ParaFile::KeyFile};
};

} // namespace

TEST(HpglCheckPensTest, VelocityZeroInVsModeTakesTheGlobalFeedForBothFeeds)
{
    HpglImportSettings s;
    s.feedSel = 0;
    s.feed = "700.0";
    s.zFeed = "200.0";
    std::vector<HPGL_Pen> pens = {ListedPen(4, 0.5, 0.0)};
    std::string report;
    EXPECT_FALSE(CheckPens(pens, s, report));
    EXPECT_EQ(pens[0].feed, 700.0);
    EXPECT_EQ(pens[0].zFeed, 700.0);
    EXPECT_EQ(report, "Pen velocity is 0, changed to global value. Pen= 4\n");
}

TEST(HpglCheckPensTest, ModesFillThePensAndReplacementsAreReportedInStepOrder)
{
    HpglImportSettings s;
    s.zSel = 0;   // pen width
    s.feedSel = 2; // per pen
    s.toolSel = 0; // per pen
    s.zDepth = "-3.0";
    s.feed = "900.0";
    s.zFeed = "250.0";
    s.tool = "5";
    s.spindleSpeed = "8000";

    HPGL_Pen first = ListedPen(1, 0.35);
    HPGL_Pen inactive = ListedPen(2);
    inactive.active = false;
    inactive.feed = 0.0;
    HPGL_Pen needy = ListedPen(3, 0.7);
    needy.zFeed = 0.0;
    needy.tool = 0;
    HPGL_Pen unlisted = ListedPen(6);
    unlisted.selected = false;
    unlisted.feed = 0.0;
    std::vector<HPGL_Pen> pens = {first, inactive, needy, unlisted};
    std::string report;
    EXPECT_FALSE(CheckPens(pens, s, report));
    EXPECT_EQ(pens[0].depth, 0.35);
    EXPECT_EQ(pens[0].feed, 800.0);
    EXPECT_EQ(pens[1].feed, 0.0) << "an inactive pen is skipped";
    EXPECT_EQ(pens[2].depth, 0.7);
    EXPECT_EQ(pens[2].zFeed, 250.0);
    EXPECT_EQ(pens[2].tool, 5);
    EXPECT_EQ(pens[3].feed, 0.0) << "an unlisted pen is not checked";
    EXPECT_EQ(report, "ZFeedrate is 0, changed to global value. Pen= 3\n"
                      "Tool is not assigned, changed to global value. Pen= 3\n");

    // Global modes: every value from the fields, a tool below 1 still replaced.
    HpglImportSettings global;
    global.tool = "0";
    std::vector<HPGL_Pen> more = {ListedPen(1)};
    report.clear();
    EXPECT_FALSE(CheckPens(more, global, report));
    EXPECT_FALSE(global.UsesPenValues()) << "no Import Error box when all modes are global";
    EXPECT_EQ(more[0].depth, -1.0);
    EXPECT_EQ(more[0].feed, 500.0);
    EXPECT_EQ(more[0].zFeed, 500.0);
    EXPECT_EQ(more[0].spindleSpeed, 10000.0);
    EXPECT_EQ(report, "Tool is not assigned, changed to global value. Pen= 1\n");

    std::vector<HPGL_Pen> none;
    report.clear();
    EXPECT_TRUE(CheckPens(none, s, report));
    EXPECT_TRUE(report.empty());
}

TEST(HpglPenListTextTest, RowTextsAndOrder)
{
    HPGL_Pen p = ListedPen(7, 0.35);
    p.feed = 1234.9;
    p.depth = -1.0;
    HpglPenRow row = HpglPenRowTexts(p);
    EXPECT_EQ(row[PenNumberCol], "7");
    EXPECT_EQ(row[PenWidthCol], "0.35");
    EXPECT_EQ(row[PenVelocityCol], "1200.0");
    EXPECT_EQ(row[PenDepthCol], "-1.0");
    EXPECT_EQ(row[PenToolCol], "2");
    EXPECT_EQ(row[PenFeedCol], "1234");
    EXPECT_EQ(row[PenActiveCol], "1");
    p.feed = -0.5;
    EXPECT_EQ(HpglPenRowTexts(p)[PenFeedCol], "0");

    HPGL_Parser parser;
    parser.ParseText("IN;SP3;PD0,0,100,100;SP1;PD200,0;SP2;PD0,200;");
    std::vector<int> numbers;
    for (size_t i : HpglListedPens(parser.pens)) numbers.push_back(parser.pens[i].number);
    EXPECT_EQ(numbers, (std::vector<int>{3, 1, 2}));
}

TEST_F(HpglSettingsFileTest, PenValuesFallBackToTheGlobalsAndTheFilesVelocity)
{
    HPGL_Parser parser;
    parser.ParseText("IN;VS20,1;VS5,2;SP1;PD0,0,100,100;SP2;PD0,200;");
    ParaFile& file = OpenGuiSettings("HPGL_Speed_02=333.0\nHPGL_PenActive_02=0\nHPGL_VS_02=42.0\nHPGL_ZFeed=150.0\n");
    HpglImportSettings s;
    s.LoadGlobals(file);
    EXPECT_EQ(s.zFeed, "150.0");
    EXPECT_EQ(s.feed, "500.0") << "an absent key keeps its default";
    LoadHpglPenValues(file, parser.pens, s);
    const HPGL_Pen& one = parser.pens[static_cast<size_t>(parser.FindPen(1))];
    const HPGL_Pen& two = parser.pens[static_cast<size_t>(parser.FindPen(2))];
    EXPECT_TRUE(one.active);
    EXPECT_EQ(one.feed, 500.0);
    EXPECT_EQ(one.zFeed, 150.0);
    EXPECT_EQ(one.depth, -1.0);
    EXPECT_EQ(one.tool, 1);
    EXPECT_EQ(one.penVelocity, 12000.0) << "VS 20 cm/s";
    EXPECT_FALSE(two.active);
    EXPECT_EQ(two.feed, 333.0);
    EXPECT_EQ(two.penVelocity, 42.0) << "a stored velocity wins over the file's";

    // In velocity mode the file's VS is the feed.
    HpglImportSettings vs = s;
    vs.feedSel = 0;
    std::string report;
    EXPECT_TRUE(CheckPens(parser.pens, vs, report)) << report;
    EXPECT_EQ(parser.pens[static_cast<size_t>(parser.FindPen(1))].feed, 12000.0);
}

// A new installation reads plotter units of 0.025 mm, HPGL's own; a stored setting of the
// other factor keeps it: a line of 4000 units is 100 mm, or 101.6 mm as stored.
TEST_F(HpglSettingsFileTest, PlotterUnitIsHpglsUnlessAStoredSettingSaysOtherwise)
{
    HPGL_Parser parser;
    parser.ParseText("IN;SP1;PU0,0;PD0,0,4000,0;");
    const struct {
        const char* file;
        bool metric;
        double sizeMm;
    } cases[] = {
        {"", true, 100.0},
        {"HPGL_ZFeed=150.0\n", true, 100.0},
        {"HPGL_metric=0\n", false, 101.6},
        {"HPGL_metric=1\n", true, 100.0},
    };
    for (const auto& c : cases) {
        HpglImportSettings s;
        s.LoadGlobals(OpenGuiSettings(c.file));
        EXPECT_EQ(s.metric, c.metric) << c.file;
        EXPECT_NEAR(UpdateExtents(parser, s.corel, s.metric).sizeX, c.sizeMm, 1e-9) << c.file;
    }
}

TEST_F(HpglSettingsFileTest, SaveWritesTheRowsAndLogsOnlyAWrittenFile)
{
    HPGL_Pen p = ListedPen(3);
    p.feed = 500.7;
    ParaFile& file = OpenGuiSettings("Other=1\n");
    HpglImportSettings s;
    s.feedSel = 2;
    {
        ScopedLogFile log(GetParameterDir(), 6, 0x10);
        EXPECT_TRUE(SaveHpglConfig(file, s, {HpglPenRowTexts(p)}));
    }
    const std::string text = ReadParameterFile("GuiSettings.txt");
    EXPECT_NE(text.find("HPGL_FeedSel=2"), std::string::npos) << text;
    EXPECT_NE(text.find("HPGL_Speed_03=500.0"), std::string::npos) << text;
    EXPECT_NE(text.find("HPGL_PenActive_03=1"), std::string::npos) << text;
    EXPECT_NE(ReadParameterFile("log.txt").find("HPGL_Import::Config saved"), std::string::npos);

    // A folder in the file's place: the write fails and nothing claims it saved.
    const std::filesystem::path path = file.GetName();
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    std::filesystem::remove(GetParameterDir() + std::string("/log.txt"));
    {
        ScopedLogFile log(GetParameterDir(), 6, 0x10);
        EXPECT_FALSE(SaveHpglConfig(file, s, {HpglPenRowTexts(p)}));
    }
    EXPECT_EQ(ReadParameterFile("log.txt").find("HPGL_Import::Config saved"), std::string::npos);
    std::filesystem::remove(path);
}

TEST(HpglExtentsTest, MetricAndCorelChooseTheScale)
{
    // User units of 20 plotter units (0.5 mm) each.
    HPGL_Parser parser;
    parser.ParseText("IN;SC0,20,0,20,2;SP1;PU0,-400;PD4000,-400,4000,400;PU;");
    const HpglExtents metric = UpdateExtents(parser, true, true);
    EXPECT_DOUBLE_EQ(metric.maxX, 100.0);
    EXPECT_DOUBLE_EQ(metric.minY, -10.0);
    EXPECT_DOUBLE_EQ(metric.sizeY, 20.0);
    const HpglExtents imperial = UpdateExtents(parser, true, false);
    EXPECT_DOUBLE_EQ(imperial.sizeX, 101.6);
    EXPECT_DOUBLE_EQ(imperial.maxY, 10.16);
    const HpglExtents scaled = UpdateExtents(parser, false, true);
    EXPECT_DOUBLE_EQ(scaled.maxX, 2000.0) << "without Corel the file's type-2 scale";
}

// The extents are those of what is cut: the pen-down strokes of the active pens from where
// each pen went down, arcs and circles with their bellies; not the pen's travel with the
// pen up.
TEST(HpglExtentsTest, TheExtentsAreThoseOfTheCut)
{
    const struct {
        const char* name;
        const char* plot;
        double minX, maxX, minY, maxY; // mm, 0.025 mm a unit
    } cases[] = {
        {"a line, an arc of AA and a circle", "IN;SP1;PU0,0;PD4000,0;AA4000,2000,180;PU2000,2000;CI1000;PU;", 0, 150,
         0, 100},
        {"a clockwise arc of AR", "IN;SP1;PU1000,1000;PD;AR0,-1000,-270;PU;", 0, 50, -25, 25},
        {"pen-up travel outside", "IN;SP1;PU2000,2000;PD3000,2000,3000,3000,2000,3000,2000,2000;PU1000,0;PU2500,2500;"
                                  "PD2600,2600;PU;SP0;",
         50, 75, 50, 75},
        {"a pen left out", "IN;SP1;PU0,0;PD400,0,400,200;PU;SP2;PU4000,4000;PD8000,8000;PU;", 0, 10, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HPGL_Parser parser;
        parser.ParseText(c.plot);
        if (const int two = parser.FindPen(2); two >= 0) parser.pens[static_cast<std::size_t>(two)].active = false;
        const HpglExtents e = UpdateExtents(parser, true, true);
        EXPECT_NEAR(e.minX, c.minX, 1e-9);
        EXPECT_NEAR(e.maxX, c.maxX, 1e-9);
        EXPECT_NEAR(e.minY, c.minY, 1e-9);
        EXPECT_NEAR(e.maxY, c.maxY, 1e-9);
        EXPECT_NEAR(e.sizeX, c.maxX - c.minX, 1e-9);
        EXPECT_NEAR(e.sizeY, c.maxY - c.minY, 1e-9);
    }
}

// A scaling that flips an axis: the extents are the least and the largest of the mapped
// corners, the size positive.
TEST(HpglExtentsTest, AFlippedAxisGivesTheLeastAndTheLargestCorner)
{
    HPGL_Parser parser;
    parser.ParseText("IN;IP0,0,4000,4000;SC0,100,100,0;SP1;PU0,0;PD100,0,100,20,0,20,0,0;PU;");
    const HpglExtents e = UpdateExtents(parser, false, true);
    EXPECT_DOUBLE_EQ(e.minX, 0.0);
    EXPECT_DOUBLE_EQ(e.maxX, 100.0);
    EXPECT_DOUBLE_EQ(e.minY, 80.0);
    EXPECT_DOUBLE_EQ(e.maxY, 100.0);
    EXPECT_DOUBLE_EQ(e.sizeX, 100.0);
    EXPECT_DOUBLE_EQ(e.sizeY, 20.0);
}

// A scaling (SC) the plot puts in force and "Import from Corel Draw" leaves out is named,
// with the size cut and the size at the plot's own scale; unticked, or without a scaling
// in force, nothing is said.
TEST(HpglExtentsTest, CorelNamesTheScalingItLeavesOut)
{
    HPGL_Parser scaled;
    scaled.ParseText("IN;IP1016,1016,9144,7112;SC0,80,0,60;SP1;PU0,0;PD80,0,80,60,0,60,0,0;PU;");
    const std::string text = CorelScaleText(scaled, true, true);
    EXPECT_NE(text.find("The plot's scaling (SC) is left out: \"Import from Corel Draw\" is ticked."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("2.0 x 1.5 mm / 203.2 x 152.4 mm"), std::string::npos) << text;
    EXPECT_NE(text.find("Untick the box"), std::string::npos) << text;
    EXPECT_EQ(CorelScaleText(scaled, false, true), "");
    // Both sizes are those of the cut, the arc's belly and the first stroke's start in.
    HPGL_Parser arc;
    arc.ParseText("IN;IP0,0,4000,4000;SC0,100,0,100;SP1;PU0,0;PD100,0;AA100,50,180;PU;");
    const std::string arcText = CorelScaleText(arc, true, true);
    EXPECT_NE(arcText.find("3.8 x 2.5 mm / 150.0 x 100.0 mm"), std::string::npos) << arcText;
    HPGL_Parser plain;
    plain.ParseText("IN;SP1;PU0,0;PD80,0,80,60;PU;");
    EXPECT_EQ(CorelScaleText(plain, true, true), "");
}
