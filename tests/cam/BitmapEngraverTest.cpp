// The bitmap engraving writer on tiny synthetic pictures: the program text of a 4 x 2
// picture one way and both ways, the line changes, the merging of runs, the origin and
// the delay shift, the refused workpieces; and every scan mode drawn back from its G1
// moves onto the workpiece grid and compared with the picture, pixel by pixel.
#include "cam/BitmapEngraver.h"

#include "core/NumberFormat.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Rows from the top of the picture, as it is seen; the engraver takes row 0 at the bottom.
GreyImage EngraverPicture(std::vector<std::vector<unsigned char>> rowsFromTop)
{
    GreyImage g;
    g.height = static_cast<int>(rowsFromTop.size());
    g.width = static_cast<int>(rowsFromTop[0].size());
    for (int y = g.height - 1; y >= 0; --y)
        g.pixels.insert(g.pixels.end(), rowsFromTop[y].begin(), rowsFromTop[y].end());
    return g;
}

// Nearest pixel; the tests choose sizes at which it is the picture itself.
GreyScaler EngraverScaler(const GreyImage& g)
{
    return [g](int w, int h) {
        GreyImage out;
        out.width = w;
        out.height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.pixels.push_back(g.At(x * g.width / w, y * g.height / h));
        return out;
    };
}

// Workpiece of one millimetre per pixel, lines 1 mm apart, run-out 1 mm, no delay.
BitmapWriterInput EngraverInput(const GreyImage& g)
{
    BitmapWriterInput in;
    in.settings.workpieceX = g.width;
    in.settings.workpieceY = g.height;
    in.settings.lineDist = 1.0;
    in.settings.calibOffs = 0.0;
    in.maxS = 1000;
    in.turningLoop = 1.0;
    in.effectiveResolution = 1.0;
    in.imageWidth = g.width;
    in.imageHeight = g.height;
    in.appName = "Corvanto2";
    in.imagePath = "/tmp/logo.png";
    return in;
}

// The same with the scan, the workpiece, the line distance and the resolution step given.
BitmapWriterInput ScanInput(const GreyImage& g, int scan, double x, double y, double lineDist, double resolution)
{
    BitmapWriterInput in = EngraverInput(g);
    in.settings.scanDir = scan;
    in.settings.workpieceX = x;
    in.settings.workpieceY = y;
    in.settings.lineDist = lineDist;
    in.effectiveResolution = resolution;
    return in;
}

std::string Engrave(const BitmapWriterInput& in, const GreyImage& g)
{
    BitmapEngraver e(in);
    std::string error;
    EXPECT_TRUE(e.Check(error)) << error;
    return e.Write(EngraverScaler(g));
}

// The move lines between the header and the closing lines.
std::string Moves(const std::string& program)
{
    const std::string head = "M3 S0.0\n";
    const size_t from = program.find(head);
    const size_t to = program.rfind("M5\nG28\nM30\n");
    EXPECT_NE(std::string::npos, from);
    EXPECT_NE(std::string::npos, to);
    return program.substr(from + head.size(), to - from - head.size());
}

const GreyImage& FourByTwo()
{
    // Bottom row: black, grey 128, white, black; top row: white, white, black, black.
    static const GreyImage g = EngraverPicture({{255, 255, 0, 0}, {0, 128, 255, 0}});
    return g;
}

TEST(BitmapEngraver, OneWayProgram)
{
    BitmapWriterInput in = EngraverInput(FourByTwo());
    in.settings.bidirectional = false;
    const std::string program = Engrave(in, FourByTwo());
    EXPECT_EQ("(Corvanto2 Bitmap Import Filter)\n(converted from: /tmp/logo.png)\n%\nG61 G21 G90 G49\nM3 S0.0\n"
              "G0 X-1.0 Y0.5 F2500.0\n"  // the run-in start of the first burnt pixel
              "G1 X0.0\n"                // the run-in
              "G1 X1.0 S1000.0\n"        // black
              "G1 X2.0 S748.0\n"         // grey 128
              "G1 X3.0 S0.0\n"           // white crossed at power 0
              "G1 X4.0 S1000.0\n"
              "G1 X5.0 S0.0\n"           // the run-out
              "G0 X1.0 Y1.5\n"           // back to the next line's run-in
              "G1 X2.0\n"
              "G1 X4.0 S1000.0\n"        // two black pixels, one move
              "G1 X5.0 S0.0\n"
              "M5\nG28\nM30\n",
              program);
}

TEST(BitmapEngraver, BothWaysTurnsInAHalfCircle)
{
    const BitmapWriterInput in = EngraverInput(FourByTwo());
    EXPECT_EQ("G0 X-1.0 Y0.5 F2500.0\nG1 X0.0\nG1 X1.0 S1000.0\nG1 X2.0 S748.0\nG1 X3.0 S0.0\nG1 X4.0 S1000.0\n"
              "G1 X5.0 S0.0\n"
              "G3 Y1.5 I0.0 J0.5\n"  // after a +X line: counter-clockwise, J half the line distance
              "G1 X4.0\n"
              "G1 X2.0 S1000.0\n"
              "G1 X1.0 S0.0\n",
              Moves(Engrave(in, FourByTwo())));

    // Centre origin: X and Y shifted by half the workpiece, I and J not.
    BitmapWriterInput centred = in;
    centred.settings.origin = 1;
    EXPECT_EQ("G0 X-3.0 Y-0.5 F2500.0\nG1 X-2.0\nG1 X-1.0 S1000.0\nG1 X0.0 S748.0\nG1 X1.0 S0.0\nG1 X2.0 S1000.0\n"
              "G1 X3.0 S0.0\nG3 Y0.5 I0.0 J0.5\nG1 X2.0\nG1 X0.0 S1000.0\nG1 X-1.0 S0.0\n",
              Moves(Engrave(centred, FourByTwo())));
}

TEST(BitmapEngraver, AfterABackwardLineTheTurnIsClockwise)
{
    // Three black lines, both ways: +X, -X, +X.
    const GreyImage g = EngraverPicture({{0, 0}, {0, 0}, {0, 0}});
    BitmapWriterInput in = EngraverInput(g);
    EXPECT_EQ("G0 X-1.0 Y0.5 F2500.0\nG1 X0.0\nG1 X2.0 S1000.0\nG1 X3.0 S0.0\nG3 Y1.5 I0.0 J0.5\nG1 X2.0\n"
              "G1 X0.0 S1000.0\nG1 X-1.0 S0.0\nG2 Y2.5 I0.0 J0.5\nG1 X0.0\nG1 X2.0 S1000.0\nG1 X3.0 S0.0\n",
              Moves(Engrave(in, g)));
}

TEST(BitmapEngraver, EmptyLineBetweenGivesARapidApproach)
{
    const GreyImage g = EngraverPicture({{0, 0}, {255, 255}, {0, 0}});
    const std::string moves = Moves(Engrave(EngraverInput(g), g));
    EXPECT_EQ("G0 X-1.0 Y0.5 F2500.0\nG1 X0.0\nG1 X2.0 S1000.0\nG1 X3.0 S0.0\n"
              "G0 X-1.0 Y2.5\n"  // the third line runs forwards again, entered from the left
              "G1 X0.0\nG1 X2.0 S1000.0\nG1 X3.0 S0.0\n",
              moves);
    EXPECT_EQ(std::string::npos, moves.find("G3"));
}

TEST(BitmapEngraver, SkipThresholdAndMerging)
{
    // Gamma 1 and white at 20 %: a white pixel is exactly at a skip level of 20 % (S200).
    const GreyImage g = EngraverPicture({{0, 2, 4, 255}});
    BitmapWriterInput in = EngraverInput(g);
    in.settings.pwrSkip = 20;
    in.settings.pwrWhite = 20;
    in.settings.gamma = 1;
    in.settings.noiseReduction = 1; // 10 in S
    // 1000, 993.7, 987.5: the second joins the first pixel's run and takes its power; the
    // third is within 10 of its neighbour but not of the run's first pixel.
    EXPECT_EQ("G0 X-1.0 Y0.5 F2500.0\nG1 X0.0\nG1 X2.0 S1000.0\nG1 X3.0 S987.5\nG1 X4.0 S0.0\n",
              Moves(Engrave(in, g)));

    // Noise reduction above the skip level: pixels not burnt join a run near 0.
    const GreyImage faint = EngraverPicture({{0, 240, 255, 255}});
    in = EngraverInput(faint);
    in.settings.gamma = 1;
    in.settings.pwrSkip = 2;
    in.settings.noiseReduction = 10; // 100 in S; grey 240 gives 58.8, white 0
    EXPECT_EQ("G0 X-1.0 Y0.5 F2500.0\nG1 X0.0\nG1 X1.0 S1000.0\nG1 X4.0 S58.8\nG1 X5.0 S0.0\n",
              Moves(Engrave(in, faint)));
}

TEST(BitmapEngraver, BothWaysLinesAreShiftedByTwiceTheDelay)
{
    const GreyImage g = EngraverPicture({{0, 0}, {0, 0}});
    BitmapWriterInput in = EngraverInput(g);
    in.settings.calibOffs = 6; // 6 ms at 2500 mm/min: 0.25 mm
    const std::string moves = Moves(Engrave(in, g));
    // Forward pixels end 0.25 further, backward ones 0.25 earlier.
    EXPECT_NE(std::string::npos, moves.find("G1 X2.25 S1000.0\n")) << moves;
    EXPECT_NE(std::string::npos, moves.find("G1 X-0.25 S1000.0\n")) << moves;
    // One way: no shift.
    in.settings.bidirectional = false;
    EXPECT_NE(std::string::npos, Moves(Engrave(in, g)).find("G1 X2.0 S1000.0\n"));
}

TEST(BitmapEngraver, NothingBurntGivesHeaderAndEnd)
{
    const GreyImage g = EngraverPicture({{255, 255}, {255, 255}});
    EXPECT_EQ("", Moves(Engrave(EngraverInput(g), g)));
}

TEST(BitmapEngraver, WorkpieceWithoutAPixelIsRefused)
{
    const GreyImage g = EngraverPicture({{0, 0}, {0, 0}});
    struct Case {
        int scan;
        double x, y, lineDist, resolution;
    };
    for (const Case c : {Case{0, 0.5, 2, 1, 1},   // shorter than one step along the lines
                         Case{0, 2, 0.5, 1, 1},   // narrower than one line distance
                         Case{1, 2, 0.5, 1, 1}, Case{1, 0.5, 2, 1, 1},
                         Case{2, 1, 2, 1, 1},     // shorter than one diagonal pitch
                         Case{0, 2, 2, 1, 0},     // no resolution step
                         Case{0, 2, 2, 0, 1}, Case{2, 2, 2, 0, 1}}) { // no line distance
        const BitmapWriterInput in = ScanInput(g, c.scan, c.x, c.y, c.lineDist, c.resolution);
        std::string error;
        EXPECT_FALSE(BitmapEngraver(in).Check(error)) << c.scan << " " << c.x << " " << c.y;
        EXPECT_FALSE(error.empty());
    }
}

TEST(BitmapEngraver, AScanOverThePixelBoundIsRefusedNamingTheSettingToChange)
{
    const GreyImage g = EngraverPicture({{0, 0}, {0, 0}});
    struct Case {
        const char* what;
        int scan;
        double x, y, lineDist, resolution;
        const char* setting; // empty: taken
    };
    const Case cases[] = {
        // A large workpiece at a line distance of 0.01 and a feed of 1 (resolution 0.000125).
        {"feed 1", 0, 1000, 1000, 0.01, 0.000125, "Work feedrate"},
        {"vertical, feed 1", 1, 1000, 1000, 0.01, 0.000125, "Work feedrate"},
        {"many lines", 0, 100, 1000, 0.01, 0.1, "Line distance"},
        {"diagonal", 2, 1000, 1000, 0.01, 1, "Line distance"},
        {"at the bound", 0, 8192, 8192, 1, 1, ""},
        {"one line more", 0, 8192, 8193, 1, 1, "Line distance"},
    };
    for (const Case& c : cases) {
        const BitmapWriterInput in = ScanInput(g, c.scan, c.x, c.y, c.lineDist, c.resolution);
        std::string error;
        const bool taken = BitmapEngraver(in).Check(error);
        EXPECT_EQ(taken, *c.setting == 0) << c.what << ": " << error;
        if (taken) continue;
        EXPECT_NE(error.find(std::string("\"") + c.setting + "\""), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("67108864"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(BitmapEngraver, PixelCountFollowsTheImage)
{
    BitmapWriterInput in;
    in.settings.workpieceX = 10;
    in.effectiveResolution = 1; // 10 steps
    struct Case {
        int imageWidth, pixels;
    };
    for (const Case c : {Case{5, 10}, Case{10, 10}, Case{15, 15}, Case{20, 20}, Case{21, 20}, Case{400, 20}}) {
        in.imageWidth = c.imageWidth;
        EXPECT_EQ(c.pixels, BitmapEngraver(in).PixelsPerLine()) << c.imageWidth;
    }
}

TEST(BitmapEngraver, ScanMoveAdvance)
{
    const double d = std::sqrt(2.0);
    struct Case {
        int direction;
        double x, y;
    };
    for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{2, 0, 1}, Case{3, -1, 1}, Case{4, -1, 0},
                         Case{5, -1, -1}, Case{6, 0, -1}, Case{7, 1, -1}, Case{-1, 0, 0}, Case{8, 0, 0}}) {
        ScanMove m;
        m.direction = c.direction;
        m.Advance(c.direction % 2 ? d : 1.0);
        EXPECT_NEAR(c.x, m.x, 1e-12) << c.direction;
        EXPECT_NEAR(c.y, m.y, 1e-12) << c.direction;
    }
}

// --- Drawn back -----------------------------------------------------------------------

// A file under tests/data/cam/bitmap compared with the text (written from it with
// CORVANTO_WRITE_GOLDEN set). The programs and their pixel lists are what the outside
// check (CheckBitmapGoldens.py) runs through nc-dryrun and rs274 and draws back.
void ExpectBitmapGolden(const std::string& name, const std::string& text)
{
    const auto path = TestDataPath("cam/bitmap/" + name);
    if (std::getenv("CORVANTO_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    std::ifstream file(path, std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_EQ(text, stored.str()) << name;
}

// The pixel list of a program: "x y S" per pixel, its centre on the workpiece and the
// power the writer gives it (0 when not burnt).
std::string PixelList(const BitmapEngraver& e, const BitmapWriterInput& in, const GreyImage& g, double pitch)
{
    std::string out;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            double s = e.PixelPower(g, x, y);
            if (s <= in.settings.pwrSkip * in.maxS / 100) s = 0;
            out += DoubleToString((x + 0.5) * pitch, 4, true) + " " + DoubleToString((y + 0.5) * pitch, 4, true) + " " +
                   DoubleToString(s, 1, true) + "\n";
        }
    return out;
}

struct EngraverStroke {
    double x0, y0, x1, y1, s;
};

// The G1 moves of the program with their S.
std::vector<EngraverStroke> EngraverStrokes(const std::string& program)
{
    std::vector<EngraverStroke> out;
    std::istringstream in(program);
    std::string line;
    double x = 0, y = 0, s = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != 'G') continue;
        std::istringstream words(line);
        std::string w;
        words >> w;
        const int g = std::stoi(w.substr(1));
        double nx = x, ny = y;
        while (words >> w) {
            const double v = StringToDouble(w.substr(1));
            if (w[0] == 'X') nx = v;
            if (w[0] == 'Y') ny = v;
            if (w[0] == 'S') s = v;
        }
        if (g == 1) out.push_back({x, y, nx, ny, s});
        x = nx;
        y = ny;
    }
    return out;
}

// The S of the stroke passing through the point, 0 when none does.
double EngraverPowerAt(const std::vector<EngraverStroke>& strokes, double px, double py)
{
    for (const EngraverStroke& k : strokes) {
        const double dx = k.x1 - k.x0, dy = k.y1 - k.y0;
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0) continue;
        const double t = ((px - k.x0) * dx + (py - k.y0) * dy) / len2;
        const double cx = k.x0 + t * dx - px, cy = k.y0 + t * dy - py;
        if (t > 0 && t < 1 && cx * cx + cy * cy < 1e-12) return k.s;
    }
    return 0;
}

TEST(BitmapEngraver, EveryScanDrawsThePictureBack)
{
    const GreyImage pictures[] = {
        EngraverPicture({{0, 128, 255, 64}, {200, 0, 30, 255}}),
        EngraverPicture({{0, 255, 90}, {128, 10, 255}, {255, 0, 180}}),
    };
    for (const GreyImage& g : pictures)
        for (int scan = 0; scan < 3; ++scan)
            for (const bool both : {false, true}) {
                BitmapWriterInput in = EngraverInput(g);
                in.settings.scanDir = scan;
                in.settings.bidirectional = both;
                in.settings.noiseReduction = 0;
                if (scan == 2) {
                    // Pixels of one pitch: line distance pitch / sqrt 2 (the workpiece a
                    // little larger, so that a rounding of the pitch keeps the count).
                    in.settings.lineDist = 1 / std::sqrt(2.0);
                    in.settings.workpieceX += 0.5;
                    in.settings.workpieceY += 0.5;
                }
                const std::string program = Engrave(in, g);
                const auto strokes = EngraverStrokes(program);
                BitmapEngraver e(in);
                e.Write(EngraverScaler(g)); // sets the power scale
                for (int y = 0; y < g.height; ++y)
                    for (int x = 0; x < g.width; ++x) {
                        double expected = e.PixelPower(g, x, y);
                        if (expected <= in.settings.pwrSkip * 10) expected = 0;
                        const double drawn = EngraverPowerAt(strokes, x + 0.5, y + 0.5);
                        EXPECT_EQ(DoubleToString(expected, 1, true), DoubleToString(drawn, 1, true))
                            << "scan " << scan << (both ? " both ways" : " one way") << " pixel " << x << ","
                            << y << "\n"
                            << program;
                    }
                // The goldens for the outside checks (nc-dryrun, rs274, the drawing back).
                const std::string name = std::to_string(g.width) + "x" + std::to_string(g.height) + "-" +
                                         "hvd"[scan] + (both ? "-both" : "-one");
                ExpectBitmapGolden(name + ".nc", program);
                ExpectBitmapGolden(name + ".pixels", PixelList(e, in, g, 1.0));
            }
}

// A picture of 64 x 48 pixels with smooth shades and grain, engraved with the default noise
// reduction: the outside check draws it back and measures its PSNR.
TEST(BitmapEngraver, PhotoGolden)
{
    GreyImage g;
    g.width = 64;
    g.height = 48;
    unsigned seed = 12345;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const double grain = static_cast<double>((seed >> 16) % 41) - 20.0;
            const double v = 128 + 100 * std::sin(x / 7.0) * std::cos(y / 5.0) + grain;
            g.pixels.push_back(static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)));
        }
    const BitmapWriterInput in = EngraverInput(g);
    BitmapEngraver e(in);
    const std::string program = e.Write(EngraverScaler(g));
    ExpectBitmapGolden("photo.nc", program);
    ExpectBitmapGolden("photo.pixels", PixelList(e, in, g, 1.0));
}

TEST(BitmapEngraver, ProgramReplacesTheOldFileOnlyWhenComplete)
{
    TempDir dir;
    const auto path = dir.Write("logo.nc", "old program\n");
    std::string error;
    ASSERT_TRUE(WriteBitmapProgram(path.string(), "G0 X1.0\n", error)) << error;
    EXPECT_EQ("G0 X1.0\n", dir.Read("logo.nc"));
    // A folder that is not there: refused, nothing written.
    EXPECT_FALSE(WriteBitmapProgram((dir.Path() / "missing" / "logo.nc").string(), "G0\n", error));
    EXPECT_FALSE(error.empty());
}

TEST(BitmapEngraver, ImagePathCannotEndTheComment)
{
    const GreyImage g = EngraverPicture({{255}});
    BitmapWriterInput in = EngraverInput(g);
    in.imagePath = "/tmp/a (1)\n.png";
    const std::string program = Engrave(in, g);
    EXPECT_EQ(0u, program.find("(Corvanto2 Bitmap Import Filter)\n(converted from: /tmp/a [1] .png)\n%\n"))
        << program;
}

} // namespace
