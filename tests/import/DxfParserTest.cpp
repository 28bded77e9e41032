#include "import/DXF_Parser.h"

#include "import/DxfImportDialogs.h"

#include "DxfTestSettings.h"
#include "GoldenFile.h"
#include "ScopedLogFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The import dialogs answered by a script: confirmed with the settings above, or cancelled.
class DxfParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = SetDxfImportDialogs([this](wxWindow*, PostProcessor& pp, const std::string& path) {
            ++dialogRuns_;
            if (!confirm_) return false;
            // The part drawing has its lower left corner moved to the zero point.
            ApplyDxfTestSettings(pp, fs::path(path).filename() == "part.dxf" ? 1 : 0);
            return true;
        });
    }
    void TearDown() override { SetDxfImportDialogs(previous_); }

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

// Ellipse, spline, text, multi-line text, block reference, hatch and dimension leave
// nothing: the one line of the drawing is all it holds.
TEST_F(DxfParserTest, EntitiesTheFilterDoesNotTakeLeaveNoTrace)
{
    DXF_Parser parser(Fixture("ignored.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    const PostProcessor& pp = parser.GetPostProcessor();
    int elements = 0;
    for (const PPLayer& layer : pp.Layers) {
        EXPECT_TRUE(layer.Points.empty()) << layer.Name;
        for (const PPSegment& seg : layer.Segments) elements += static_cast<int>(seg.Elements.size());
    }
    EXPECT_EQ(elements, 1);
}

// The extrusion direction is not applied: an arc of (0, 0, -1) keeps its own centre and
// angles, as seen from +Z.
TEST_F(DxfParserTest, AnArcWithNegativeExtrusionIsTakenAsSeenFromPlusZ)
{
    DXF_Parser parser(Fixture("extrusion.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    const PPLayer& layer = parser.GetPostProcessor().Layers.at(0);
    ASSERT_EQ(layer.Segments.size(), 1u);
    const PPElement& arc = layer.Segments[0].Elements.front();
    EXPECT_EQ(arc.Type, PPElementType::Arc);
    EXPECT_DOUBLE_EQ(arc.Center.X, 30);
    EXPECT_DOUBLE_EQ(arc.Center.Y, 20);
    EXPECT_DOUBLE_EQ(arc.Radius, 10);
    EXPECT_DOUBLE_EQ(arc.StartAngle, 0);
    EXPECT_DOUBLE_EQ(arc.EndAngle, 90);
    EXPECT_FALSE(arc.Clockwise);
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
