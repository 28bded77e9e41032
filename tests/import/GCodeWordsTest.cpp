#include "import/PostProcessor.h"

#include "core/GeneralConfig.h"
#include "core/MachineConfig.h"

#include "GoldenFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A post-processor at the start of a program, without line numbers unless a case wants them.
class GCodeWordsTest : public ::testing::Test {
protected:
    GCodeWordsTest()
    {
        pp_.LineNumbers = false;
        pp_.AbsoluteArcCentre = false;
        pp_.ResetWriterState();
    }
    PostProcessor pp_;
};

TEST_F(GCodeWordsTest, FirstWordOfEachKindIsWrittenThenLeftOutOnlyOnExactEquality)
{
    EXPECT_EQ(pp_.XWord(0), " X0.0000");
    EXPECT_EQ(pp_.YWord(0), " Y0.0000");
    EXPECT_EQ(pp_.ZWord(0, true), " Z0.0000");
    EXPECT_EQ(pp_.IWord(0), " I0.0000");
    EXPECT_EQ(pp_.KWord(0), " K0.0000");
    EXPECT_EQ(pp_.FWord(0), " F0");
    EXPECT_EQ(pp_.PenUpWords(0), "M15 R0.0000");
    EXPECT_EQ(pp_.PenDownWords(0, 0), "M14 P0.0000 Q0.0000");

    EXPECT_EQ(pp_.XWord(0), "");
    EXPECT_EQ(pp_.YWord(0), "");
    EXPECT_EQ(pp_.ZWord(0, true), "");
    EXPECT_EQ(pp_.ZWord(0, false), " Z0.0000") << "asked to write it anyway";
    EXPECT_EQ(pp_.IWord(0), "");
    EXPECT_EQ(pp_.KWord(0), "");
    EXPECT_EQ(pp_.FWord(0), "");
    EXPECT_EQ(pp_.PenUpWords(0), "M15");
    EXPECT_EQ(pp_.PenDownWords(0, 1), "M14 Q1.0000");

    // Beyond the fourth decimal: not equal, so written again, with the same text.
    EXPECT_EQ(pp_.XWord(12.50001), " X12.5000");
    EXPECT_EQ(pp_.XWord(12.50002), " X12.5000");
}

TEST_F(GCodeWordsTest, PositionsGetTheOriginOffsetButRememberTheCallersValue)
{
    pp_.OffsetX = 10;
    pp_.OffsetY = -5;
    pp_.OffsetZ = 2;
    EXPECT_EQ(pp_.XWord(1), " X11.0000");
    EXPECT_EQ(pp_.LastX, 1);
    EXPECT_EQ(pp_.YWord(1), " Y-4.0000");
    EXPECT_EQ(pp_.RWord(1), " R3.0000");
    EXPECT_EQ(pp_.LastZ, 1);
    EXPECT_EQ(pp_.IWord(1), " I1.0000") << "centre offsets stay as they are";
    EXPECT_EQ(pp_.XYZWords(0, 0, 0), " X10.0000 Y-5.0000 Z2.0000");
    EXPECT_EQ(pp_.XYZWords(0, 0, 0), " X10.0000 Y-5.0000 Z2.0000") << "always all three";
    // The angle of a rotation takes no offset and leaves the last Z alone.
    EXPECT_EQ(pp_.RotateWords(1, 2, 30), "G68 X11.0000 Y-3.0000 R30.0000");
    EXPECT_EQ(pp_.LastZ, 1);
    EXPECT_EQ(pp_.RotateOffWord(), "G69");
}

TEST_F(GCodeWordsTest, FeedWordsHaveSixDigitsAndNeverAnExponent)
{
    const struct {
        double feed;
        const char* word;
    } cases[] = {
        {300, " F300"},         {0.5, " F0.5"},         {12.3456789, " F12.3457"},   {2000000, " F2000000"},
        {1234567, " F1234570"}, {0.00001, " F0.00001"}, {0.000123456, " F0.000123456"}, {-2e6, " F-2000000"},
    };
    for (const auto& c : cases) {
        pp_.ResetWriterState();
        EXPECT_EQ(pp_.FWord(c.feed), c.word) << c.feed;
    }
}

TEST(GCodeWordsTrimTest, CommaNumbersAreTrimmedAndPointNumbersKept)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" X12,5000", " X12.5"}, {" X10,0000", " X10"}, {" X-0,0000", " X-0"},
        {" X12.5000", " X12.5000"}, {" F2,5", " F2.5"}, {" S300", " S300"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        PostProcessor::TrimDecimals(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST_F(GCodeWordsTest, LinesTakeNumbersAndBlanksAsTheSettingSays)
{
    // A rapid without line numbers keeps its blanks: one in front, two after G0.
    EXPECT_EQ(pp_.FormatLine(pp_.RapidXY(10, 20)), " G0  X10.0000 Y20.0000\n");
    EXPECT_EQ(pp_.RapidXY(10, 20), "") << "already there";
    EXPECT_EQ(pp_.FormatLine(""), "");
    EXPECT_EQ(pp_.RapidZ(5, true), " G0  Z5.0000");
    EXPECT_EQ(pp_.RapidZ(5, true), "");

    pp_.LineNumbers = true;
    pp_.LineCounter = 0;
    EXPECT_EQ(pp_.FormatLine(" G0  X1.0000"), "N10 G0 X1.0000\n");
    EXPECT_EQ(pp_.FormatLine(""), "") << "no number used";
    EXPECT_EQ(pp_.FormatLine(" M3   S1"), "N20 M3  S1\n") << "three blanks become two";
    EXPECT_EQ(pp_.FormatLine("M5"), "N30 M5\n");
    EXPECT_EQ(pp_.LineCounter, 30);
}

TEST_F(GCodeWordsTest, ArcCentresAreRelativeToTheStartOrAbsolute)
{
    std::string text;
    pp_.AppendLine(text, pp_.RapidXY(10, 0));
    EXPECT_EQ(pp_.ArcWords(0, 10, 0, 0, false, 100), " G3 X0.0000 Y10.0000 I-10.0000 J0.0000 F100");
    EXPECT_EQ(pp_.ArcWords(-10, 0, 0, 0, false, 100), " G3 X-10.0000 Y0.0000 I0.0000 J-10.0000")
        << "the arc's start is the last position written";

    pp_.AbsoluteArcCentre = true;
    pp_.OffsetX = 1;
    pp_.OffsetY = 2;
    EXPECT_EQ(pp_.ArcWords(0, -10, 0, 0, true, 100), " G2 X1.0000 Y-8.0000 I1.0000 J2.0000");
    EXPECT_EQ(pp_.HelixWords(10, 0, 0, 0, true, 50, -3), " G2 X11.0000 Y2.0000 I1.0000 J2.0000 Z-3.0000 F50");
}

// The output values of a contour: cut at depth -2, plunge at 100, cut at 500, safe height 5.
void SetContour(PostProcessor& pp)
{
    pp.SafeZ = 5;
    pp.FinalZ = -2;
    pp.StartZ = 0;
    pp.PlungeFeed = 100;
    pp.CutFeed = 500;
}

TEST_F(GCodeWordsTest, ElementsWriteTheirApproachAndTheirMove)
{
    SetContour(pp_);
    std::string text;
    bool first = true;
    PPElement circle;
    circle.Type = PPElementType::Circle;
    circle.Center = PPVertex(10, 10, 0);
    circle.Radius = 5;
    pp_.WriteElement(circle, first, text, false, 0, false);
    EXPECT_FALSE(first);
    EXPECT_EQ(text, " G0  Z5.0000\n"
                    " G0  X10.0000 Y15.0000\n"
                    " G1 Z-2.0000 F100\n"
                    " G2 X10.0000 Y15.0000 I0.0000 J-5.0000 F500\n");

    // A line that ends where the tool stands, at the same feed: the G1 word alone.
    pp_.LineNumbers = true;
    pp_.LineCounter = 40;
    text.clear();
    PPElement line;
    line.Type = PPElementType::Line;
    line.End = PPVertex(10, 15, 0);
    pp_.WriteElement(line, first, text, false, 0, false);
    EXPECT_EQ(text, "N50 G1\n");

    // An element of no known type: the error comment, no motion, no number.
    text.clear();
    PPElement unknown;
    unknown.Type = 5;
    pp_.WriteElement(unknown, first, text, false, 0, false);
    EXPECT_EQ(text, "(Error: not supported element in file)\n");
    EXPECT_EQ(pp_.LineCounter, 50);
}

// An arc the machine cuts as a straight move, or cannot cut as the drawing's arc, is written
// as a line to its end: one whose radius is below the circle centre tolerance and half a
// step (the interpreter would refuse it), one that strays from its chord by no more than
// half a step (a polyline's small bulge: written as an arc, it is cut as a whole circle
// where a program's short arcs are), and a short one whose ends are written alike (the
// interpreter would cut a whole circle). A small arc the machine cuts and a whole circle
// given as an arc stay arcs.
TEST_F(GCodeWordsTest, ArcsTooSmallToCutAreWrittenAsLines)
{
    // The tolerances of the shipped 3-axis mill: 0.02 mm, and half its finest step.
    const double centreTolerance = TheGeneralConfig.CenterTolerance;
    const double positionTolerance = TheMachineConfig.PositionTolerance;
    TheGeneralConfig.CenterTolerance = 0.02;
    TheMachineConfig.PositionTolerance = 0.5 / 400;
    SetContour(pp_);
    const auto arc = [](int type, PPVertex start, PPVertex end, PPVertex centre, bool clockwise, double sweep) {
        PPElement e;
        e.Type = type;
        e.Start = start;
        e.End = end;
        e.Center = centre;
        e.Clockwise = clockwise;
        e.Sweep = sweep;
        e.Radius = std::hypot(start.X - centre.X, start.Y - centre.Y);
        return e;
    };
    const double tiny = 100 * std::sin(1e-7);
    const struct {
        const char* name;
        PPElement element;
        const char* move;
    } cases[] = {
        {"a bulge 0.002 long", arc(PPElementType::PolyArc, {10, 0, 0}, {10, 0.002, 0}, {10, 0.001, 0}, false, 180),
         " G1 Y0.0020 F500\n"},
        {"an arc of radius 0.015", arc(PPElementType::Arc, {10, 0, 0}, {10.015, 0.015, 0}, {10.015, 0, 0}, true, 90),
         " G1 X10.0150 Y0.0150 F500\n"},
        {"ends written alike", arc(PPElementType::Arc, {10, 0, 0}, {10 - 100 + 100 * std::cos(1e-7), tiny, 0},
                                   {-90, 0, 0}, false, 1e-7 * 180 / M_PI),
         " G1 X10.0000 Y0.0000 F500\n"},
        {"a bulge step of 0.005 on r 7.9", arc(PPElementType::PolyArc, {10, 0, 0}, {10.0051, 0, 0},
                                                {10.00255, 7.869, 0}, false, 0.0371),
         " G1 X10.0051 F500\n"},
        {"1.5 degrees of r 10, 0.0009 from its chord",
         arc(PPElementType::Arc, {10, 0, 0}, {10 * std::cos(1.5 * M_PI / 180), 10 * std::sin(1.5 * M_PI / 180), 0},
             {0, 0, 0}, false, 1.5),
         " G1 X9.9966 Y0.2618 F500\n"},
        {"2 degrees of r 10, 0.0015 from its chord",
         arc(PPElementType::Arc, {10, 0, 0}, {10 * std::cos(2 * M_PI / 180), 10 * std::sin(2 * M_PI / 180), 0},
             {0, 0, 0}, false, 2),
         " G3 X9.9939 Y0.3490 I-10.0000 J0.0000 F500\n"},
        {"an arc the machine cuts", arc(PPElementType::PolyArc, {10, 0, 0}, {10, 0.05, 0}, {10, 0.025, 0}, false, 180),
         " G3 X10.0000 Y0.0500 I0.0000 J0.0250 F500\n"},
        {"a whole circle as an arc", arc(PPElementType::Arc, {10, 0, 0}, {10, 0, 0}, {5, 0, 0}, false, 360),
         " G3 X10.0000 Y0.0000 I-5.0000 J0.0000 F500\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pp_.ResetWriterState();
        std::string text;
        bool first = true;
        pp_.WriteElement(c.element, first, text, false, 0, false);
        const std::string approach = " G0  Z5.0000\n G0  X10.0000 Y0.0000\n G1 Z-2.0000 F100\n";
        ASSERT_EQ(text.substr(0, approach.size()), approach) << text;
        EXPECT_EQ(text.substr(approach.size()), c.move);
    }
    TheGeneralConfig.CenterTolerance = centreTolerance;
    TheMachineConfig.PositionTolerance = positionTolerance;
}

TEST_F(GCodeWordsTest, ElementHeightsCutTheElementsOwnZ)
{
    SetContour(pp_);
    std::string text;
    bool first = true;
    PPElement line;
    line.Type = PPElementType::Line;
    line.Start = PPVertex(0, 0, -1);
    line.End = PPVertex(10, 0, -3);
    pp_.WriteElement(line, first, text, true, 0.5, true);
    EXPECT_EQ(text, " G0  X0.0000 Y0.0000\n"
                    " G1 Z-0.5000 F100\n"
                    " G1 X10.0000 Z-2.5000 F500\n")
        << "no safe height asked for; Y unchanged is left out";
}

TEST_F(GCodeWordsTest, LaserAndKnifeApproachTheirOwnWay)
{
    SetContour(pp_);
    pp_.LaserMode = true;
    pp_.SpindleSpeed = 1000.9;
    std::string text;
    bool first = true;
    PPElement line;
    line.Type = PPElementType::PolyLine;
    line.End = PPVertex(1, 0, 0);
    pp_.WriteElement(line, first, text, false, 0, false);
    EXPECT_EQ(text, " G0  Z5.0000\n G0  X0.0000 Y0.0000\n M3 S1000\n G1 X1.0000 F500\n");

    PostProcessor knife;
    knife.LineNumbers = false;
    SetContour(knife);
    knife.SetRounding(true);
    knife.ResetWriterState();
    text.clear();
    first = true;
    knife.WriteElement(line, first, text, false, 0, false);
    EXPECT_EQ(text, " G0  X0.0000 Y0.0000\n G0  Z2.0000\nM14 P100.0000 Q-2.0000\n G1 X1.0000 F500\n");
}

// A contour in the plain dialect (lines, arcs with relative centres, a circle) between the
// words a program starts and ends with; the reference interpreter runs it too.
TEST(GCodeWordsPlainBlockTest, ContourInThePlainDialect)
{
    PostProcessor pp;
    pp.AbsoluteArcCentre = false;
    pp.ResetWriterState();
    pp.SafeZ = 5;
    pp.FinalZ = -1.5;
    pp.PlungeFeed = 200;
    pp.CutFeed = 800;
    pp.AddLine(PPLineData(0, 0, 0, 40, 0, 0), "0");
    pp.AddArc(PPArcData(40, 10, 0, 10, 270, 90), "0", false); // (40,0) round to (40,20)
    pp.AddLine(PPLineData(40, 20, 0, 10, 20, 0), "0");
    pp.GCaddPolyline(PPPolylineData{}, "0", false, 0);
    pp.AddVertex(PPVertexData{10, 20, 0, -0.5});
    pp.AddVertex(PPVertexData{0, 0, 0, 0});
    pp.AddCircle(PPCircleData{70, 10, 0, 8}, "0");
    pp.CloseAndJoin();

    std::string text = "%\n";
    pp.AppendLine(text, pp.GWord("G21") + pp.GWord("G90") + pp.GWord("G64"));
    pp.AppendLine(text, "M3" + pp.SWord(12000));
    for (const PPSegment& seg : pp.Layers[0].Segments) {
        if (!seg.Valid) continue;
        bool first = true;
        for (const PPElement& e : seg.Elements) pp.WriteElement(e, first, text, false, 0, false);
    }
    pp.AppendLine(text, pp.RapidZ(pp.SafeZ, true));
    pp.AppendLine(text, "M5");
    pp.AppendLine(text, "M2");
    ExpectGolden("plain-block.ngc", text);
}

} // namespace
