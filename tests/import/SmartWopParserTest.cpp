// The SmartWOP filter on the fixture drawings (tests/import/MakeDxfFixtures.py): the marker
// scan, the conversion into the golden programs, and what the operator is shown when a
// tool definition does not match the machine.
#include "import/SmartWOP_Parser.h"

#include "core/OperatorMessage.h"

#include "GoldenFile.h"
#include "SmartWopToolTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> smartWopShown;

void RecordSmartWopMessage(const OperatorMessage& message) { smartWopShown.push_back(message.text); }

// The machine's tools 1 (5 mm) and 3 (8 mm); the message boxes recorded.
class SmartWopParserTest : public ::testing::Test {
protected:
    SmartWopParserTest() : tools_({{1, 5.0}, {3, 8.0}}) {}
    void SetUp() override
    {
        smartWopShown.clear();
        previousBox_ = SetOperatorMessageBox(&RecordSmartWopMessage);
    }
    void TearDown() override { SetOperatorMessageBox(previousBox_); }

    std::string Fixture(const std::string& name) const
    {
        const fs::path target = dir_.Path() / name;
        fs::copy_file(TestDataPath("import/smartwop/" + name), target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    // The program written for the drawing, the test's folder named "<dir>" in it.
    std::string Program(const std::string& name) const
    {
        return ReadWithDirNamed(dir_, name + ".nc");
    }

    ScopedSmartWopTools tools_;
    TempDir dir_;
    OperatorMessageBox previousBox_ = nullptr;
};

int SmartWopMoves(const std::string& program)
{
    int moves = 0;
    std::istringstream in(program);
    for (std::string line; std::getline(in, line);)
        if ((line + " ").find(" G1 ") != std::string::npos || (line + " ").find(" G2 ") != std::string::npos ||
            (line + " ").find(" G3 ") != std::string::npos)
            ++moves;
    return moves;
}

} // namespace

TEST_F(SmartWopParserTest, EachDrawingIsConvertedIntoItsGoldenProgram)
{
    const struct {
        const char* file;
        bool textMode;
    } cases[] = {{"single.dxf", false}, {"changer.dxf", false}, {"text.dxf", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        SmartWOP_Parser parser(path);
        ASSERT_EQ(parser.Detect(), 100);
        EXPECT_EQ(parser.HasProductMarker(), c.textMode);
        EXPECT_EQ(parser.HasPlainMarker(), !c.textMode);
        ASSERT_TRUE(parser.Convert(nullptr));
        EXPECT_EQ(parser.GetOutputFile(), path + ".nc");
        EXPECT_TRUE(smartWopShown.empty()) << smartWopShown.front();
        ExpectGolden(std::string("smartwop/") + c.file + ".nc", Program(c.file));
    }
}

// The last entity of the single-tool drawing is a light-weight polyline: it is cut.
TEST_F(SmartWopParserTest, TheLastPolylineOfTheDrawingIsKept)
{
    SmartWOP_Parser parser(Fixture("single.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    ASSERT_TRUE(parser.Convert(nullptr));
    const PostProcessor& pp = parser.GetPostProcessor();
    int pieces = 0;
    for (const PPLayer& layer : pp.Layers)
        if (layer.Name == "Z6F3000FZ1000")
            for (const PPSegment& seg : layer.Segments) pieces += static_cast<int>(seg.Elements.size());
    EXPECT_EQ(pieces, 1 + 4) << "the circle and the four sides of the rectangle";
    EXPECT_NE(Program("single.dxf").find("X100"), std::string::npos);
}

// Tool 3 is defined with 6 mm, the machine's has 8: the collected message first, then the
// failed assignment; nothing is written.
TEST_F(SmartWopParserTest, AWrongDiameterIsShownAndNothingIsWritten)
{
    const std::string path = Fixture("wrong-diameter.dxf");
    SmartWOP_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(smartWopShown, (std::vector<std::string>{"Tool 3: erwartet 6.000 mm - vorhanden: 8.000 mm\n",
                                                        "Werkzeug: 3 Fehler bei der Zuweisung."}));
    EXPECT_FALSE(fs::exists(path + ".nc"));
    EXPECT_EQ(parser.GetOutputFile(), path);
}

// Only definition layers: a program without moves, and no message.
TEST_F(SmartWopParserTest, ADrawingOfDefinitionLayersGivesAProgramWithoutMoves)
{
    SmartWOP_Parser parser(Fixture("definitions.dxf"));
    ASSERT_EQ(parser.Detect(), 100);
    ASSERT_TRUE(parser.Convert(nullptr));
    EXPECT_TRUE(smartWopShown.empty());
    const std::string program = Program("definitions.dxf");
    EXPECT_FALSE(program.empty());
    EXPECT_EQ(SmartWopMoves(program), 0) << program;
}

TEST_F(SmartWopParserTest, TheMarkerScan)
{
    const std::string tail = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    const struct {
        const char* name;
        std::string text;
        int score;
        bool product;
    } cases[] = {
        {"plain", "999\nSMARTWOP\n" + tail, 100, false},
        {"in a layer name", "0\nLAYER\n2\nZ5_SMARTWOP\n" + tail, 100, false},
        {"lower case", "999\nsmartwop\n" + tail, 0, false},
        {"split over two lines", "999\nSMART\nWOP\n" + tail, 0, false},
        {"both markers", "999\nSMARTWOP\n999\nCORVANTO-SMARTWOP\n" + tail, 100, true},
        {"product marker alone", "999\nCORVANTO-SMARTWOP\n" + tail, 100, true},
        {"last line without newline", tail + "999\nSMARTWOP", 100, false},
        {"empty", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Write("scan.dxf", c.text).string();
        SmartWOP_Parser parser(path);
        EXPECT_EQ(parser.Detect(), c.score);
        EXPECT_EQ(parser.HasProductMarker(), c.product);
        EXPECT_EQ(parser.HasPlainMarker(), c.score > 0 && !c.product);
        // Again on the same object: the same marker.
        EXPECT_EQ(parser.Detect(), c.score);
        EXPECT_EQ(parser.HasProductMarker(), c.product);
    }
    SmartWOP_Parser missing((dir_.Path() / "none.dxf").string());
    EXPECT_EQ(missing.Detect(), 0);
    // Convert without a marker does nothing and shows nothing.
    EXPECT_FALSE(missing.Convert(nullptr));
    EXPECT_TRUE(smartWopShown.empty());
}

TEST_F(SmartWopParserTest, AnUnreadableDrawingIsReported)
{
    // Marked, but cut short: no drawing to read.
    const std::string path = dir_.Write("short.dxf", "999\nSMARTWOP\n0\nSECTION\n2\nENTITIES\n").string();
    SmartWOP_Parser parser(path);
    ASSERT_EQ(parser.Detect(), 100);
    EXPECT_FALSE(parser.Convert(nullptr));
    EXPECT_EQ(smartWopShown, std::vector<std::string>{"Fehler beim Öffnen des DXF-Files."});
    EXPECT_FALSE(fs::exists(path + ".nc"));
}

// A SmartWOP drawing is cut as it is drawn, whatever unit its header declares: its ends
// meet within 0.01 of its own numbers (two lines 0.005 apart are one contour even where
// the header says metres).
TEST_F(SmartWopParserTest, ADeclaredUnitDoesNotChangeTheJoining)
{
    std::istringstream drawing("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n6\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                               "0\nLINE\n8\nA\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n"
                               "0\nLINE\n8\nA\n10\n10.005\n20\n0\n30\n0\n11\n20\n21\n0\n31\n0\n0\nENDSEC\n0\nEOF\n");
    SmartWOP_Parser parser((dir_.Path() / "unit.dxf").string());
    ASSERT_TRUE(parser.ReadStream(drawing, true, false));
    std::size_t segments = 0;
    for (const PPLayer& layer : parser.GetPostProcessor().Layers)
        if (layer.Name == "A") segments += layer.Segments.size();
    EXPECT_EQ(segments, 1u);
}
