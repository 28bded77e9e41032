#include "import/DXF_Parser.h"

#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "import/DxfImportDialogs.h"
#include "import/DxfImportParams.h"

#include "CapturedMessages.h"
#include "ChildRun.h"
#include "DxfTestSettings.h"
#include "GoldenFile.h"
#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The import dialogs answered by a script: confirmed with the settings above, or cancelled.
class DxfParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arc tolerances of the machine the goldens run on (the shipped 3-axis mill).
        centreTolerance_ = TheGeneralConfig.CenterTolerance;
        positionTolerance_ = TheMachineConfig.PositionTolerance;
        TheGeneralConfig.CenterTolerance = 0.02;
        TheMachineConfig.PositionTolerance = 0.5 / 400;
        previous_ = SetDxfImportDialogs([this](wxWindow*, PostProcessor& pp, const std::string& path) {
            ++dialogRuns_;
            if (!confirm_) return false;
            // The part drawing and the one bulging left of its vertices have their lower
            // left corner moved to the zero point.
            const fs::path file = fs::path(path).filename();
            ApplyDxfTestSettings(pp, file == "part.dxf" || file == "bulge.dxf" ? 1 : 0);
            return true;
        });
    }
    void TearDown() override
    {
        SetDxfImportDialogs(previous_);
        TheGeneralConfig.CenterTolerance = centreTolerance_;
        TheMachineConfig.PositionTolerance = positionTolerance_;
    }

    // A copy of the fixture in the test's folder.
    std::string Fixture(const std::string& name) const
    {
        const fs::path target = dir_.Path() / name;
        fs::copy_file(TestDataPath("import/dxf/" + name), target, fs::copy_options::overwrite_existing);
        return target.string();
    }

    // The program written for the drawing, the test's folder named "<dir>" in it.
    std::string Program(const std::string& name) const
    {
        return ReadWithDirNamed(dir_, name + ".nc");
    }

    std::vector<std::string> LayerNames(const DXF_Parser& parser) const
    {
        std::vector<std::string> names;
        for (const PPLayer& l : parser.GetPostProcessor().Layers) names.push_back(l.Name);
        return names;
    }

    TempDir dir_;
    DxfImportDialogs previous_;
    double centreTolerance_ = 0.0;
    double positionTolerance_ = 0.0;
    bool confirm_ = true;
    int dialogRuns_ = 0;
};


int Moves(const std::string& program)
{
    int moves = 0;
    std::istringstream in(program);
    for (std::string line; std::getline(in, line);)
        for (const char* word : {" G1 ", " G2 ", " G3 ", " G0 X", " G0 Y"})
            if ((line + " ").find(word) != std::string::npos) {
                ++moves;
                break;
            }
    return moves;
}

// The plunges to the depth of the test settings: one a contour.
int Plunges(const std::string& program)
{
    int plunges = 0;
    for (std::size_t at = program.find("G1 Z-1.0000"); at != std::string::npos; at = program.find("G1 Z-1.0000", at + 1))
        ++plunges;
    return plunges;
}

// A drawing of the unit `insunits` holding `entities` (and the LAYER table `layers`).
std::string Drawing(int insunits, const std::string& entities, const std::string& layers = std::string())
{
    std::string dxf = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n" + std::to_string(insunits) + "\n0\nENDSEC\n";
    if (!layers.empty()) dxf += "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n" + layers + "0\nENDTAB\n0\nENDSEC\n";
    return dxf + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& layer = "0")
{
    std::ostringstream s;
    s.precision(17);
    s << "0\nLINE\n8\n" << layer << "\n10\n" << x1 << "\n20\n" << y1 << "\n30\n0\n11\n" << x2 << "\n21\n" << y2
      << "\n31\n0\n";
    return s.str();
}

} // namespace

// Every fixture is recognised, converted into part.dxf.nc beside it and matches its
// golden program; the layers are those of its table and its entities.
TEST_F(DxfParserTest, EachFixtureIsRecognisedAndWritesItsGoldenProgram)
{
    const struct {
        const char* file;
        std::vector<std::string> layers;
        bool rounding;
    } cases[] = {
        {"layer0.dxf", {"0"}, false},
        {"layertable.dxf", {"0", "Kontur", "Bohren"}, false},
        {"rohmaterial0.dxf", {"0", "0_Rohmaterial"}, true},
        {"rohmaterial.dxf", {"0", "Rohmaterial"}, false},
        {"axes.dxf", {"0", "Achsen"}, false},
        {"ignored.dxf", {"0"}, false},
        {"extrusion.dxf", {"0"}, false},
        {"polylines.dxf", {"0", "Nut", "Zug"}, false},
        {"part.dxf", {"0", "Kontur", "Bohren"}, false},
        {"blocks.dxf", {"0", "Teil", "Platz", "Frei"}, false},
        {"curves.dxf", {"0"}, false},
        {"inch.dxf", {"0"}, false},
        {"paperspace.dxf", {"0"}, false},
        {"bulge.dxf", {"0"}, false},
        {"smallarc.dxf", {"0"}, false},
        {"smallbulges.dxf", {"0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        DXF_Parser parser(path);
        EXPECT_EQ(parser.GetOutputFile(), path);
        ASSERT_EQ(parser.Detect(), 100);
        EXPECT_EQ(LayerNames(parser), c.layers);
        EXPECT_EQ(parser.GetPostProcessor().GetRounding(), c.rounding);
        ASSERT_TRUE(parser.Convert(nullptr));
        EXPECT_EQ(parser.GetOutputFile(), path + ".nc");
        ExpectGolden(std::string("dxf/") + c.file + ".nc", Program(c.file));
    }
}

TEST_F(DxfParserTest, ALayerTableAloneGivesAProgramWithoutMoves)
{
    DXF_Parser parser(Fixture("layertable.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    ASSERT_TRUE(parser.Convert(nullptr));
    const std::string program = Program("layertable.dxf");
    EXPECT_FALSE(program.empty());
    EXPECT_EQ(Moves(program), 0) << program;
}

// Line type "AXES" is a construction line: logged and dropped. "axes" and a BYLAYER line
// on a layer whose line type is AXES are cut.
TEST_F(DxfParserTest, OnlyTheEntitysOwnLineTypeAxesDropsALine)
{
    DXF_Parser parser(Fixture("axes.dxf"));
    {
        const ScopedLogFile log(dir_.Path(), 9, -1);
        ASSERT_TRUE(log.IsOpen());
        ASSERT_EQ(parser.Detect(), 100);
    }
    const std::string log = dir_.Read("log.txt");
    EXPECT_NE(log.find("Hilfslinie (0.000, 50.000) (100.000, 50.000) ignoriert"), std::string::npos) << log;
    std::vector<double> ys;
    for (const PPLayer& layer : parser.GetPostProcessor().Layers)
        for (const PPSegment& seg : layer.Segments)
            for (const PPElement& e : seg.Elements) ys.push_back(e.Start.Y);
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<double>{0, 10, 20}));
}

// Texts, multi-line texts, hatches, dimensions and a spline given by its fit points alone
// are not cut: the operator is told which and how many before the program is written (a
// block's text once for each insert that places it). The ellipse is cut.
TEST_F(DxfParserTest, EntitiesNotCutAreNamedBeforeTheProgramIsWritten)
{
    const CapturedMessages messages;
    std::size_t messagesAtDialog = 99;
    SetDxfImportDialogs([&](wxWindow*, PostProcessor& pp, const std::string&) {
        messagesAtDialog = shownMessages.size();
        ApplyDxfTestSettings(pp, 0);
        return true;
    });
    DXF_Parser parser(Fixture("ignored.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    ASSERT_TRUE(parser.Convert(nullptr));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(messagesAtDialog, 1u);
    const std::string& text = shownMessages[0].text;
    for (const char* line : {"\nSPLINE: 1", "\nTEXT: 2", "\nMTEXT: 1", "\nHATCH: 1", "\nDIMENSION: 1",
                             "\nMULTILEADER: 1", "\n3DSOLID: 1", "\nATTRIB: 1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The block's attribute definition is drawn only through the insert's attribute.
    for (const char* kind : {"ELLIPSE", "ATTDEF"}) EXPECT_EQ(text.find(kind), std::string::npos) << kind << "\n" << text;

    // A drawing of lines, arcs and polylines only: no message.
    shownMessages.clear();
    DXF_Parser part(Fixture("part.dxf"));
    ASSERT_EQ(part.Detect(), 100);
    ASSERT_TRUE(part.Convert(nullptr));
    EXPECT_TRUE(shownMessages.empty());
}

// Block definitions are cut only where inserts place them: the block of two inserts twice,
// the one inside another block once, the one no insert places never. Entities of a block on
// layer "0" take the insert's layer. (The geometry itself is compared with ezdxf's placing
// by CheckDxfGoldens.py.)
TEST_F(DxfParserTest, BlocksAreCutWhereInsertsPlaceThem)
{
    DXF_Parser parser(Fixture("blocks.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    std::map<std::string, int> circles; // per layer: the block's circle of radius 2 (x1, x2, x1.5)
    int bigCircles = 0;
    std::map<std::string, int> arcs;
    for (const PPLayer& layer : parser.GetPostProcessor().Layers)
        for (const PPSegment& seg : layer.Segments)
            for (const PPElement& e : seg.Elements) {
                if (e.Type == PPElementType::Circle) {
                    ++circles[layer.Name];
                    if (e.Radius > 40) ++bigCircles;
                }
                if (e.Type == PPElementType::Arc) ++arcs[layer.Name];
            }
    EXPECT_EQ(bigCircles, 0) << "the block no insert places";
    EXPECT_EQ(circles, (std::map<std::string, int>{{"Teil", 3}}));
    EXPECT_EQ(arcs, (std::map<std::string, int>{{"0", 1}, {"Platz", 2}}));
}

// A complete drawing is read whatever trails its end marker that is no drawing data; a
// drawing cut short is not.
TEST_F(DxfParserTest, WhatTrailsTheEndMarkerIsNotDrawingData)
{
    std::ifstream in(TestDataPath("import/dxf/layer0.dxf"), std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    std::string part = whole.str();
    // Without its line end after "EOF".
    while (!part.empty() && (part.back() == '\n' || part.back() == '\r')) part.pop_back();
    ASSERT_EQ(part.substr(part.size() - 3), "EOF");
    std::string crlf;
    for (const char c : part) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const struct {
        const char* name;
        std::string bytes;
        bool read;
    } cases[] = {
        {"an end-of-file byte", part + "\n\x1a", true},
        {"an end-of-file byte right after EOF", part + "\x1a", true},
        {"CR LF line ends", crlf + "\r\n", true},
        {"CR LF and an end-of-file byte", crlf + "\r\n\x1a", true},
        {"blank lines", part + "\n\n  \n\t\n\n", true},
        {"no final line end", part, true},
        {"NULs of a padded block", part + "\n" + std::string(3000, '\0'), true},
        {"cut short", part.substr(0, part.size() / 2), false},
        {"cut inside the marker", part.substr(0, part.size() - 1), false},
        {"a marker without its group code", part.substr(0, part.rfind("\n0\n")) + "\nEOF\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Write("tail.dxf", c.bytes).string();
        DXF_Parser parser(path);
        ASSERT_EQ(parser.Detect(), c.read ? 100 : 0);
        if (!c.read) continue;
        ASSERT_TRUE(parser.Convert(nullptr));
        EXPECT_EQ(Program("tail.dxf"), [&] {
            std::ifstream golden(TestDataPath("import/dxf/layer0.dxf.nc"), std::ios::binary);
            std::stringstream text;
            text << golden.rdbuf();
            std::string g = text.str();
            const std::string from = "layer0.dxf";
            g.replace(g.find(from), from.size(), "tail.dxf");
            return g;
        }());
    }
}

// Inserts that cannot be placed, and values beyond what a machine reaches, refuse the
// drawing with a message naming each; the dialogs do not open and nothing is written.
TEST_F(DxfParserTest, DrawingsThatCannotBeCutAreRefusedNamingTheEntities)
{
    const CapturedMessages messages;
    const struct {
        const char* file;
        std::vector<const char*> named;
    } cases[] = {
        {"unplaceable.dxf",
         {"CIRCLE on layer \"0\": placed by an INSERT scaled unevenly", "INSERT \"FEHLT\" on layer \"0\" at (70, 50): "
          "the drawing defines no such block", "INSERT \"SELBST\" on layer \"0\" at (2, 0): blocks inserted within each "
          "other too deep"}},
        {"unreachable.dxf",
         {"LINE on layer \"0\": value 1e+300 beyond what a machine reaches", "CIRCLE on layer \"0\": radius 0",
          "CIRCLE on layer \"0\": radius -3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        shownMessages.clear();
        const std::string path = Fixture(c.file);
        DXF_Parser parser(path);
        ASSERT_EQ(parser.Detect(), 100);
        EXPECT_FALSE(parser.Convert(nullptr));
        ASSERT_EQ(shownMessages.size(), 1u);
        for (const char* named : c.named)
            EXPECT_NE(shownMessages[0].text.find(named), std::string::npos) << named << "\n" << shownMessages[0].text;
        EXPECT_FALSE(fs::exists(path + ".nc"));
    }
    EXPECT_EQ(dialogRuns_, 0);
}

// A program that cuts starts the spindle before its first cut, also when the settings name
// no tool (tool 0): the speed of the layer.
TEST_F(DxfParserTest, TheSpindleStartsBeforeTheFirstCut)
{
    SetDxfImportDialogs([](wxWindow*, PostProcessor& pp, const std::string&) {
        ApplyDxfTestSettings(pp, 0);
        for (PPLayer& layer : pp.Layers) layer.Tool = layer.DrillTool = 0;
        return true;
    });
    for (const char* file : {"layer0.dxf", "part.dxf"}) {
        SCOPED_TRACE(file);
        DXF_Parser parser(Fixture(file));
        ASSERT_EQ(parser.Detect(), 100);
        ASSERT_TRUE(parser.Convert(nullptr));
        const std::string program = Program(file);
        const std::size_t spindle = program.find(" M3 S18000\n");
        const std::size_t cut = program.find(" G1 ");
        ASSERT_NE(cut, std::string::npos) << program;
        EXPECT_LT(spindle, cut) << program;
        EXPECT_EQ(program.find("M6 T0"), std::string::npos) << program;
    }
    // The settings of a new installation name a tool and a speed.
    DxfImportParams defaults;
    defaults.SetDefaults();
    EXPECT_GT(defaults.Tool, 0);
    EXPECT_GT(defaults.DrillTool, 0);
    EXPECT_GT(defaults.SpindelSpeed, 0);
}

// Entities in their own coordinates with extrusion (0, 0, -1) are mirrored into the
// drawing plane, as CAD programs show them: the arc from 0 to 90 degrees about (-30, 20)
// runs from 90 to 180 degrees about (30, 20), the circle about (-80, 20) lies about
// (80, 20). Those in a tilted plane are named and left out. (The whole drawing is compared
// with ezdxf's placing by CheckDxfGoldens.py.)
TEST_F(DxfParserTest, EntitiesOfExtrusionMinusZAreMirroredAndTiltedOnesLeftOut)
{
    const CapturedMessages messages;
    DXF_Parser parser(Fixture("extrusion.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    const PPLayer& layer = parser.GetPostProcessor().Layers.at(0);
    const PPElement* arc = nullptr;
    const PPElement* circle = nullptr;
    for (const PPSegment& seg : layer.Segments)
        for (const PPElement& e : seg.Elements) {
            if (e.Type == PPElementType::Arc && e.Radius == 10) arc = &e;
            if (e.Type == PPElementType::Circle) circle = &e;
        }
    ASSERT_NE(arc, nullptr);
    EXPECT_DOUBLE_EQ(arc->Center.X, 30);
    EXPECT_DOUBLE_EQ(arc->Center.Y, 20);
    EXPECT_NEAR(arc->Start.X, 30, 1e-9);
    EXPECT_NEAR(arc->Start.Y, 30, 1e-9);
    EXPECT_NEAR(arc->End.X, 20, 1e-9);
    EXPECT_NEAR(arc->End.Y, 20, 1e-9);
    EXPECT_FALSE(arc->Clockwise);
    ASSERT_NE(circle, nullptr);
    EXPECT_DOUBLE_EQ(circle->Center.X, 80);
    EXPECT_DOUBLE_EQ(circle->Center.Y, 20);
    // Nothing near the tilted arc's centre (0, 0) or along the tilted polyline.
    for (const PPSegment& seg : layer.Segments)
        for (const PPElement& e : seg.Elements)
            for (const PPVertex& p : {e.Start, e.End})
                if (e.Type != PPElementType::Circle) {
                    EXPECT_FALSE(std::fabs(p.X) <= 20.0 && std::fabs(p.Y) <= 10.0) << p.X << ", " << p.Y;
                }

    ASSERT_TRUE(parser.Convert(nullptr));
    ASSERT_EQ(shownMessages.size(), 1u);
    for (const char* line : {"\nARC outside the drawing plane: 1", "\nPOLYLINE outside the drawing plane: 1"})
        EXPECT_NE(shownMessages[0].text.find(line), std::string::npos) << line << "\n" << shownMessages[0].text;
}

// Only the model space is cut: the entities of a paper-space layout (group 67 = 1 in the
// entities, and the paper-space blocks of the other layouts) are counted and named.
TEST_F(DxfParserTest, PaperSpaceIsLeftOutAndNamed)
{
    const CapturedMessages messages;
    DXF_Parser parser(Fixture("paperspace.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    std::vector<double> xs;
    for (const PPLayer& layer : parser.GetPostProcessor().Layers)
        for (const PPSegment& seg : layer.Segments)
            for (const PPElement& e : seg.Elements) xs.push_back(e.Start.X);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{10, 10, 60, 60})) << "the model's rectangle alone";
    ASSERT_TRUE(parser.Convert(nullptr));
    ASSERT_EQ(shownMessages.size(), 1u);
    const std::string& text = shownMessages[0].text;
    for (const char* line : {"\nPOLYLINE in paper space: 1", "\nLINE in paper space: 1", "\nTEXT in paper space: 1",
                             "\nCIRCLE in paper space: 1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The unit the drawing declares ($INSUNITS) is the conversion's: the post-processor's
// scale is its millimetres, for every unit of the table. A drawing that declares none keeps
// the scale as it is set; one that declares a unit no machine table has use for, or a code
// the table does not hold, keeps it too and the operator is told before the dialogs.
TEST_F(DxfParserTest, TheDeclaredDrawingUnitIsTheScale)
{
    std::ifstream in(TestDataPath("import/dxf/inch.dxf"), std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string inch = whole.str();
    const std::string declared = "$INSUNITS\n 70\n1\n";
    ASSERT_NE(inch.find(declared), std::string::npos);
    const struct {
        const char* code;
        double unitMm;        // 0: not taken
        const char* notice;   // what the operator is told, or nullptr
    } cases[] = {
        {"0", 0.0, nullptr},         {"1", 25.4, nullptr},      {"2", 304.8, nullptr},
        {"3", 1609344.0, nullptr},   {"4", 1.0, nullptr},       {"5", 10.0, nullptr},
        {"6", 1000.0, nullptr},      {"7", 1e6, nullptr},       {"8", 2.54e-5, nullptr},
        {"9", 0.0254, nullptr},      {"10", 914.4, nullptr},    {"11", 1e-7, nullptr},
        {"12", 1e-6, nullptr},       {"13", 0.001, nullptr},    {"14", 100.0, nullptr},
        {"15", 1e4, nullptr},        {"16", 1e5, nullptr},      {"21", 304.8006096012192, nullptr},
        {"22", 25.4000508001016, nullptr}, {"23", 914.4018288036576, nullptr},
        {"24", 1609347.2186944373, nullptr},
        {"17", 0.0, "gigametre ($INSUNITS 17)"},  {"18", 0.0, "astronomical unit ($INSUNITS 18)"},
        {"19", 0.0, "light year ($INSUNITS 19)"}, {"20", 0.0, "parsec ($INSUNITS 20)"},
        {"42", 0.0, "code 42 ($INSUNITS 42)"},    {"-3", 0.0, "code -3 ($INSUNITS -3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::string text = inch;
        text.replace(text.find(declared), declared.size(), std::string("$INSUNITS\n 70\n") + c.code + "\n");
        DXF_Parser parser(dir_.Write("units.dxf", text).string());
        ASSERT_EQ(parser.Detect(), 100);
        EXPECT_NEAR(parser.GetPostProcessor().DrawingUnit, c.unitMm, c.unitMm * 1e-12);
        EXPECT_NEAR(parser.GetPostProcessor().Scale, c.unitMm > 0 ? c.unitMm : 1.0, c.unitMm * 1e-12);
        if (!c.notice && c.unitMm != 0.0254) continue;
        const CapturedMessages messages;
        ASSERT_TRUE(parser.Convert(nullptr));
        if (!c.notice) {
            EXPECT_TRUE(shownMessages.empty());
            continue;
        }
        ASSERT_EQ(shownMessages.size(), 1u);
        EXPECT_NE(shownMessages[0].text.find(std::string("declares its unit as ") + c.notice), std::string::npos)
            << shownMessages[0].text;
        EXPECT_NE(shownMessages[0].text.find("converted in the unit set in the import settings"), std::string::npos);
    }
}

// Ends are joined within 0.01 mm at the cut's size also where the drawing declares no unit:
// at the unit the stored settings take it in ("File in in inch", a scale), and anew when
// the dialog takes it in another. Two lines 0.008 drawing units apart are one contour in
// millimetres only; in inch or at a scale of 10 the second is cut from its own start.
TEST_F(DxfParserTest, EndsAreJoinedWithinAHundredthAtTheCutsSize)
{
    const TempDataRoot root;
    const std::string drawing = "0\nSECTION\n2\nENTITIES\n" + Line(0, 0, 1, 0) + Line(1.008, 0, 2, 0) + "0\nENDSEC\n0\nEOF\n";
    const struct {
        const char* name;
        const char* stored; // GuiSettings.txt
        double dialogScale; // the scale the dialog ends with
        std::size_t segmentsRead;
        int contours;
        const char* secondStart; // the rapid to the second line's start, when it is cut apart
    } cases[] = {
        {"millimetres", "", 1.0, 1, 1, nullptr},
        {"stored in inch", "DXF_Inch=1\nDXF_ScaleValue=25.4\n", 25.4, 2, 2, "G0 X25.6032"},
        {"stored at a scale", "DXF_Scale=1\nDXF_ScaleValue=10\n", 10.0, 2, 2, "G0 X10.0800"},
        {"inch set in the dialog", "", 25.4, 1, 2, "G0 X25.6032"},
        {"millimetres set in the dialog", "DXF_Inch=1\nDXF_ScaleValue=25.4\n", 1.0, 2, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(GetParameterDir());
        std::ofstream(fs::path(GetParameterDir()) / "GuiSettings.txt", std::ios::trunc) << c.stored;
        ASSERT_TRUE(GuiSettingsFile.Open("GuiSettings.txt"));
        const std::string path = dir_.Write("unitless.dxf", drawing).string();
        DXF_Parser parser(path);
        ASSERT_EQ(parser.Detect(), 100);
        ASSERT_EQ(parser.GetPostProcessor().Layers.size(), 1u);
        EXPECT_EQ(parser.GetPostProcessor().Layers[0].Segments.size(), c.segmentsRead);
        const DxfImportDialogs scripted = SetDxfImportDialogs([&c](wxWindow*, PostProcessor& pp, const std::string&) {
            ApplyDxfTestSettings(pp, 0);
            pp.Scale = c.dialogScale;
            return true;
        });
        const bool converted = parser.Convert(nullptr);
        SetDxfImportDialogs(scripted);
        GuiSettingsFile.Close();
        ASSERT_TRUE(converted);
        const std::string program = Program("unitless.dxf");
        EXPECT_EQ(Plunges(program), c.contours) << program;
        if (c.secondStart) {
            EXPECT_NE(program.find(c.secondStart), std::string::npos) << program;
        }
    }
}

// A drawing all of whose entities are left out (a text, a circle in a tilted plane) has
// nothing to cut: the operator is told so, with what was left out, and no program is
// written; the dialogs do not run.
TEST_F(DxfParserTest, ADrawingWithNothingToCutWritesNoProgram)
{
    const struct {
        const char* name;
        std::string entities;
        const char* leftOut;
    } cases[] = {
        {"text", "0\nTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n5\n1\nPart 7\n", "\nTEXT: 1"},
        {"tilted circle", "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n30\n0\n40\n5\n210\n0\n220\n0.6\n230\n0.8\n",
         "\nCIRCLE outside the drawing plane: 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Write("nothing.dxf", Drawing(4, c.entities, "0\nLAYER\n2\n0\n70\n0\n62\n7\n")).string();
        DXF_Parser parser(path);
        ASSERT_EQ(parser.Detect(), 100);
        const CapturedMessages messages;
        dialogRuns_ = 0;
        EXPECT_FALSE(parser.Convert(nullptr));
        EXPECT_FALSE(fs::exists(path + ".nc"));
        EXPECT_EQ(dialogRuns_, 0);
        ASSERT_EQ(shownMessages.size(), 1u);
        const std::string& text = shownMessages[0].text;
        EXPECT_EQ(text.rfind("The drawing has nothing to cut: no program is written.", 0), 0u) << text;
        EXPECT_NE(text.find(c.leftOut), std::string::npos) << text;
    }
}

// What the drawing's own view leaves out is not cut: the entities of a frozen layer
// (flag 1) or of one switched off (negative colour), and an entity flagged invisible
// (group 60); the operator is told of them. Locked layers and layers not plotted are cut.
TEST_F(DxfParserTest, HiddenLayersAndInvisibleEntitiesAreLeftOutAndNamed)
{
    std::string layers;
    for (const char* layer : {"0\nLAYER\n2\nVISIBLE\n70\n0\n62\n7\n", "0\nLAYER\n2\nFROZEN\n70\n1\n62\n7\n",
                              "0\nLAYER\n2\nOFF\n70\n0\n62\n-7\n", "0\nLAYER\n2\nLOCKED\n70\n4\n62\n7\n",
                              "0\nLAYER\n2\nNOPLOT\n70\n0\n62\n7\n290\n0\n"})
        layers += layer;
    std::string entities;
    int x = 0;
    for (const char* layer : {"VISIBLE", "FROZEN", "OFF", "LOCKED", "NOPLOT"})
        entities += std::string("0\nCIRCLE\n8\n") + layer + "\n10\n" + std::to_string(x += 20) + "\n20\n0\n30\n0\n40\n5\n";
    // Invisible, and far to the lower left: it must not move the zero either.
    entities += "0\nLINE\n8\nVISIBLE\n60\n1\n10\n-100\n20\n-100\n30\n0\n11\n-50\n21\n-100\n31\n0\n";
    entities += "0\nLWPOLYLINE\n8\nFROZEN\n90\n2\n70\n0\n10\n0\n20\n50\n10\n10\n20\n50\n";
    entities += "0\nLINE\n8\nOFF\n10\n0\n20\n60\n30\n0\n11\n10\n21\n60\n31\n0\n";
    DXF_Parser parser(dir_.Write("hidden.dxf", Drawing(4, entities, layers)).string());
    ASSERT_EQ(parser.Detect(), 100);
    std::vector<std::string> cut;
    PostProcessor& pp = parser.GetPostProcessor();
    for (const PPLayer& layer : pp.Layers)
        for (const PPSegment& seg : layer.Segments)
            for (const PPElement& e : seg.Elements)
                cut.push_back(layer.Name + (e.Type == PPElementType::Circle ? " circle" : " other"));
    EXPECT_EQ(cut, (std::vector<std::string>{"VISIBLE circle", "LOCKED circle", "NOPLOT circle"}));
    pp.ComputeExtents();
    EXPECT_DOUBLE_EQ(pp.Extents.Min[0], 15);
    EXPECT_DOUBLE_EQ(pp.Extents.Min[1], -5);

    const CapturedMessages messages;
    ASSERT_TRUE(parser.Convert(nullptr));
    ASSERT_EQ(shownMessages.size(), 1u);
    const std::string& text = shownMessages[0].text;
    for (const char* line : {"\nCIRCLE on frozen or off layers: 2", "\nLINE flagged invisible: 1",
                             "\nPOLYLINE on frozen or off layers: 1", "\nLINE on frozen or off layers: 1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// Ends are joined within 0.01 mm at the cut's size, whatever the drawing's unit: in an inch
// drawing a gap of 0.008 inch (0.2 mm) is a gap, one of 0.0003 inch (0.0076 mm) is not; a
// 4 mm square drawn in metres is one closed chain of its four sides, and two lines 3.6 mm
// apart stay two.
TEST_F(DxfParserTest, EndsAreJoinedWithinALengthOfTheCut)
{
    const auto segments = [&](int insunits, const std::string& entities) {
        DXF_Parser parser(dir_.Write("join.dxf", Drawing(insunits, entities)).string());
        EXPECT_EQ(parser.Detect(), 100);
        return parser.GetPostProcessor().Layers.at(0).Segments;
    };
    EXPECT_EQ(segments(1, Line(0, 0, 2, 0) + Line(2.008, 0, 2.008, 1)).size(), 2u);
    EXPECT_EQ(segments(4, Line(0, 0, 50.8, 0) + Line(51.0032, 0, 51.0032, 25.4)).size(), 2u);
    EXPECT_EQ(segments(1, Line(0, 0, 2, 0) + Line(2.0003, 0, 2.0003, 1)).size(), 1u);
    EXPECT_EQ(segments(6, Line(0, 0, 0.01, 0) + Line(0.0136, 0, 0.02, 0)).size(), 2u);

    const auto square = segments(6, Line(0, 0, 0.004, 0) + Line(0.004, 0, 0.004, 0.004) +
                                         Line(0.004, 0.004, 0, 0.004) + Line(0, 0.004, 0, 0));
    ASSERT_EQ(square.size(), 1u);
    const std::vector<PPElement> sides(square[0].Elements.begin(), square[0].Elements.end());
    ASSERT_EQ(sides.size(), 4u);
    for (std::size_t i = 0; i < sides.size(); ++i) {
        const PPElement& next = sides[(i + 1) % sides.size()];
        EXPECT_EQ(sides[i].End.X, next.Start.X) << i;
        EXPECT_EQ(sides[i].End.Y, next.Start.Y) << i;
    }
}

// Ellipses become polylines within the same length at the cut's size: the same ellipse
// drawn in mm and in metres gives as many pieces.
TEST_F(DxfParserTest, CurvesAreFlattenedWithinALengthOfTheCut)
{
    const auto pieces = [&](int insunits, double major) {
        std::ostringstream e;
        e << "0\nELLIPSE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n" << major << "\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n"
          << 2 * std::numbers::pi << "\n";
        DXF_Parser parser(dir_.Write("ellipse.dxf", Drawing(insunits, e.str())).string());
        EXPECT_EQ(parser.Detect(), 100);
        std::size_t count = 0;
        for (const PPSegment& seg : parser.GetPostProcessor().Layers.at(0).Segments) count += seg.Elements.size();
        return count;
    };
    const std::size_t inMm = pieces(4, 100.0);
    EXPECT_GT(inMm, 100u);
    EXPECT_EQ(pieces(6, 0.1), inMm);
    EXPECT_EQ(pieces(1, 100.0 / 25.4), inMm);
}

// LWPOLYLINE with bulges and POLYLINE with its VERTEX entities and SEQEND both arrive as a
// polyline: the slot closed with its two half circles, the open one with three pieces.
TEST_F(DxfParserTest, BothPolylineKindsArrive)
{
    DXF_Parser parser(Fixture("polylines.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    const PostProcessor& pp = parser.GetPostProcessor();
    const PPLayer& slot = pp.Layers.at(static_cast<std::size_t>(1));
    const PPLayer& open = pp.Layers.at(static_cast<std::size_t>(2));
    ASSERT_EQ(slot.Segments.size(), 1u);
    EXPECT_TRUE(slot.Segments[0].Closed);
    int arcs = 0;
    for (const PPElement& e : slot.Segments[0].Elements) arcs += e.Type == PPElementType::PolyArc ? 1 : 0;
    EXPECT_EQ(slot.Segments[0].Elements.size(), 4u);
    EXPECT_EQ(arcs, 2);
    ASSERT_EQ(open.Segments.size(), 1u);
    EXPECT_FALSE(open.Segments[0].Closed);
    EXPECT_EQ(open.Segments[0].Elements.size(), 3u);
}

// Cancelled dialogs: false, nothing written, Detected cleared so that a second Convert
// returns false without the dialogs; without a recognising Detect no dialog runs.
TEST_F(DxfParserTest, ACancelledConversionWritesNothing)
{
    const std::string path = Fixture("part.dxf");
    DXF_Parser parser(path);
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(dialogRuns_, 0);
    ASSERT_EQ(parser.Detect(), 100);
    confirm_ = false;
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(dialogRuns_, 1);
    EXPECT_FALSE(parser.IsDetected());
    confirm_ = true;
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(dialogRuns_, 1);
    EXPECT_FALSE(fs::exists(path + ".nc"));
    EXPECT_EQ(parser.GetOutputFile(), path);
}

// A program that cannot be written: false, and the output path stays the drawing's.
TEST_F(DxfParserTest, AnUnwritableProgramFailsTheConversion)
{
    const std::string path = Fixture("layer0.dxf");
    fs::create_directory(path + ".nc"); // a folder where the program would go
    DXF_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(parser.GetOutputFile(), path);
}

// Input that is no drawing: not recognised, no dialog, nothing written, and no hang (a
// FIFO without a writer would block a reader that opened it).
TEST_F(DxfParserTest, InputThatIsNoDrawingIsNotRecognised)
{
    std::ifstream in(TestDataPath("import/dxf/part.dxf"), std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string part = whole.str();
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) & 0xff);
    ASSERT_EQ(::mkfifo((dir_.Path() / "fifo.dxf").c_str(), 0600), 0);
    fs::create_directory(dir_.Path() / "folder.dxf");
    const struct {
        const char* name;
        std::string bytes; // written unless empty-named below
        bool write;
    } cases[] = {
        {"empty.dxf", "", true},
        {"truncated.dxf", part.substr(0, part.size() / 2), true},
        {"tail-cut.dxf", part.substr(0, part.rfind("EOF")), true},
        {"binary.dxf", binary, true},
        {"fifo.dxf", "", false},
        {"folder.dxf", "", false},
        {"missing.dxf", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.write) dir_.Write(c.name, c.bytes);
        const std::string path = (dir_.Path() / c.name).string();
        DXF_Parser parser(path);
        EXPECT_EQ(parser.Detect(), 0);
        EXPECT_FALSE(parser.Convert(nullptr));
        EXPECT_FALSE(fs::exists(path + ".nc"));
    }
    EXPECT_EQ(dialogRuns_, 0);
}

// A few kilobytes of blocks that insert each other ten times over, seven deep, would
// place ten million lines: the inserts stop at a bound, and the drawing is refused with a
// message that names the insert and the bound. Memory and time stay small (in a child,
// whose address space is limited, so that the unbounded expansion fails at once).
TEST_F(DxfParserTest, NestedInsertsExpandToABoundedNumberOfEntities)
{
    constexpr int Depth = 7;
    std::string dxf = "0\nSECTION\n2\nBLOCKS\n";
    for (int level = 0; level <= Depth; ++level) {
        dxf += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(level) + "\n70\n0\n10\n0\n20\n0\n30\n0\n";
        for (int i = 0; i < 10 && level < Depth; ++i)
            dxf += "0\nINSERT\n8\n0\n2\nB" + std::to_string(level + 1) + "\n10\n" + std::to_string(i) +
                   "\n20\n0\n30\n0\n";
        if (level == Depth) dxf += "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n";
        dxf += "0\nENDBLK\n8\n0\n";
    }
    dxf += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB0\n10\n0\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n";
    ASSERT_LT(dxf.size(), 8000u);
    const std::string path = dir_.Write("nested.dxf", dxf).string();

    const ChildRunResult run = RunInChild(
        [&] {
            const CapturedMessages messages;
            DXF_Parser parser(path);
            if (parser.Detect() != 100) return 1;
            size_t elements = 0;
            for (const PPLayer& layer : parser.GetPostProcessor().Layers)
                for (const PPSegment& seg : layer.Segments) elements += seg.Elements.size();
            if (elements > static_cast<size_t>(DXF_Parser::MaxPlacedEntities)) return 2;
            if (parser.Convert(nullptr) || fs::exists(path + ".nc") || dialogRuns_ != 0) return 3;
            if (shownMessages.size() != 1) return 4;
            const std::string& text = shownMessages[0].text;
            const std::string named = "INSERT \"B0\" on layer \"0\" at (0, 0): inserts placing more than " +
                                      std::to_string(DXF_Parser::MaxPlacedEntities) + " entities";
            if (text.find(named) == std::string::npos) return 5;
            // Once: the bound stops the expansion, not each insert after it.
            if (text.find("inserts placing", text.find(named) + named.size()) != std::string::npos) return 6;
            return 0;
        },
        std::chrono::seconds(300), 1024);
    ASSERT_TRUE(run.finished) << "the import did not end";
    EXPECT_EQ(run.exitCode, 0);
    if (!SanitizedBuild()) {
        EXPECT_LT(run.peakGrowthKb, 300L * 1024);
    }
}

// An ARC whose start angle is its end angle (also one of 0 to 360 degrees) is cut as a whole
// circle, which other readers do not all do: the operator is told before the dialogs,
// with how many. An arc of 359.99 degrees is an ordinary arc and is not named.
TEST_F(DxfParserTest, AnArcWhoseStartAngleIsItsEndAngleIsNamedAsCutWhole)
{
    const auto arc = [](double cx, double angle1, double angle2) {
        std::ostringstream s;
        s << "0\nARC\n8\n0\n10\n" << cx << "\n20\n0\n30\n0\n40\n5\n50\n" << angle1 << "\n51\n" << angle2 << "\n";
        return s.str();
    };
    const CapturedMessages messages;
    const auto notice = [&](const std::string& entities) {
        shownMessages.clear();
        DXF_Parser parser(dir_.Write("arcs.dxf", Drawing(4, entities)).string());
        EXPECT_EQ(parser.Detect(), 100);
        EXPECT_TRUE(parser.Convert(nullptr));
        EXPECT_EQ(shownMessages.size(), parser.NoticeText().empty() ? 0u : 1u);
        return parser.NoticeText();
    };
    const std::string named = notice(arc(0, 30, 30) + arc(20, 0, 360) + arc(40, 10, 20));
    EXPECT_NE(named.find("ARC whose start angle is its end angle, cut as a whole circle: 2"), std::string::npos)
        << named;
    EXPECT_EQ(notice(arc(0, 0, 359.99) + arc(40, 10, 20)), "");
}

// Pieces that meet within the join tolerance are one contour, cut in one plunge, also when
// they meet only once later pieces have joined them: a rectangle drawn as five lines whose
// order leaves two chains meeting at both ends, and two chains meeting end to end (one
// taken reversed). Ends 0.02 mm apart stay apart.
TEST_F(DxfParserTest, PiecesThatMeetAreOneContourCutInOnePlunge)
{
    const struct {
        const char* name;
        std::string entities;
        int plunges;
    } cases[] = {
        {"a rectangle of five lines",
         Line(0, 0, 10, 0) + Line(10, 5, 0, 5) + Line(10, 0, 10, 5) + Line(0, 5, 0, 2.5) + Line(0, 2.5, 0, 0), 1},
        {"end to end", Line(0, 0, 10, 0) + Line(30, 0, 20, 0) + Line(10, 0, 20, 0), 1},
        {"end to end within the tolerance", Line(0, 0, 10, 0) + Line(30, 0, 20.008, 0) + Line(10, 0, 20, 0), 1},
        // What must stay apart.
        {"0.02 mm apart", Line(0, 0, 10, 0) + Line(30, 0, 20.02, 0) + Line(10, 0, 20, 0), 2},
        {"a third piece at a corner", Line(0, 0, 10, 0) + Line(10, 0, 10, 5) + Line(10, 0, 20, 0), 2},
        {"on two layers", Line(0, 0, 10, 0, "A") + Line(10, 0, 20, 0, "B"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Write("chains.dxf", Drawing(4, c.entities)).string();
        DXF_Parser parser(path);
        ASSERT_EQ(parser.Detect(), 100);
        ASSERT_TRUE(parser.Convert(nullptr));
        const std::string program = Program("chains.dxf");
        EXPECT_EQ(Plunges(program), c.plunges) << program;
        // Every contour the segment editor lists holds pieces.
        for (const PPSegment& segment : parser.GetPostProcessor().Layers.at(0).Segments)
            EXPECT_FALSE(segment.Elements.empty());
    }
}

// Joined anew at another size, a drawing gives the contours a read at that size gives,
// piece for piece: every fixture (blocks and inserts, polylines with bulges, ellipses and
// splines made polylines again at the new size, arcs rounded for the knife), and two lines
// whose ends meet at one size and not at the other.
TEST_F(DxfParserTest, JoiningAnewGivesTheContoursAReadAtThatSizeGives)
{
    const TempDataRoot root;
    fs::create_directories(GetParameterDir());
    const auto readAt = [](const std::string& path, double scale) {
        std::ofstream(fs::path(GetParameterDir()) / "GuiSettings.txt", std::ios::trunc)
            << "DXF_Scale=1\nDXF_ScaleValue=" << scale << "\n";
        EXPECT_TRUE(GuiSettingsFile.Open("GuiSettings.txt"));
        auto parser = std::make_unique<DXF_Parser>(path);
        parser->Detect();
        GuiSettingsFile.Close();
        return parser;
    };
    const auto expectSame = [](const PostProcessor& a, const PostProcessor& b) {
        ASSERT_EQ(a.Layers.size(), b.Layers.size());
        EXPECT_EQ(a.Tolerance, b.Tolerance);
        for (std::size_t l = 0; l < a.Layers.size(); ++l) {
            const std::vector<PPSegment>& sa = a.Layers[l].Segments;
            const std::vector<PPSegment>& sb = b.Layers[l].Segments;
            ASSERT_EQ(sa.size(), sb.size()) << a.Layers[l].Name;
            for (std::size_t s = 0; s < sa.size(); ++s) {
                EXPECT_EQ(sa[s].Closed, sb[s].Closed);
                ASSERT_EQ(sa[s].Elements.size(), sb[s].Elements.size()) << a.Layers[l].Name << " " << s;
                auto eb = sb[s].Elements.begin();
                for (const PPElement& ea : sa[s].Elements) {
                    EXPECT_EQ(ea.Type, eb->Type);
                    EXPECT_EQ(ea.Piece, eb->Piece);
                    EXPECT_TRUE(ea.Start == eb->Start && ea.End == eb->End && ea.Center == eb->Center)
                        << a.Layers[l].Name << " " << s << ": (" << ea.Start.X << ", " << ea.Start.Y << ") vs ("
                        << eb->Start.X << ", " << eb->Start.Y << ")";
                    ++eb;
                }
            }
        }
    };
    std::vector<std::string> drawings;
    for (const auto& entry : fs::directory_iterator(TestDataPath("import/dxf")))
        if (entry.path().extension() == ".dxf" && entry.path().filename() != "inch.dxf")
            drawings.push_back(Fixture(entry.path().filename().string()));
    drawings.push_back(dir_.Write("apart.dxf", Drawing(0, Line(0, 0, 1, 0) + Line(1.008, 0, 2, 0))).string());
    for (const std::string& path : drawings) {
        for (const double scale : {25.4, 0.5}) {
            SCOPED_TRACE(fs::path(path).filename().string() + " at " + std::to_string(scale));
            const auto direct = readAt(path, scale);
            const auto anew = readAt(path, 1.0);
            PostProcessor& pp = anew->GetPostProcessor();
            pp.Scale = scale;
            EXPECT_TRUE(anew->JoinAtCutScale());
            EXPECT_EQ(anew->JoinedAtScale(), scale);
            expectSame(direct->GetPostProcessor(), pp);
        }
    }
}

// The drawing judged whole is the drawing read: another file swapped under its name, over
// and over, between the check for its end and the read (a drawing cut short), is read whole
// or not at all, never in part.
TEST_F(DxfParserTest, TheDrawingFoundWholeIsTheDrawingRead)
{
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += Line(0, 10.0 * i, 5, 10.0 * i);
    const std::string whole = Drawing(4, lines);
    const std::string path = dir_.Write("swapped.dxf", whole).string();
    const std::string other = dir_.Write("other.dxf", whole.substr(0, whole.size() / 2)).string();
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread racer([&] {
        while (!stop)
            if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    });
    // Read by name after the check, one read in a few took part of the drawing.
    int wholeReads = 0, partReads = 0, runs = 0;
    for (; runs < 2000 && partReads == 0; ++runs) {
        DXF_Parser parser(path);
        if (parser.Detect() != 100) continue;
        ++(parser.GetPostProcessor().PieceCount == 400 ? wholeReads : partReads);
    }
    stop = true;
    racer.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(wholeReads, 0);
    EXPECT_EQ(partReads, 0) << "part of a drawing read after " << runs << " runs";
}
