// The horseshoe import: a whole job against its golden program, recognising a job without
// touching an older program or the view, the hole geometry and the parameters. The 3D
// view is a recording fake with fixed model bounds.
#include "import/Horseshoe_Import.h"

#include "GoldenFile.h"
#include "ScopedLogFile.h"
#include "TempDir.h"

#include "core/GeneralConfig.h"
#include "core/ParaFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Records what the import asks of the view; its model spans (-5, -10, 0) to (60, 70, 8).
class HorseshoeFakeView : public HorseshoeModelView {
public:
    bool LoadModel(const std::string& path) override
    {
        loaded.push_back(path);
        return std::ifstream(path).good();
    }
    void GetModelBounds(double min[3], double max[3]) override
    {
        const double low[3] = {-5, -10, 0};
        const double high[3] = {60, 70, 8};
        for (int i = 0; i < 3; ++i) {
            min[i] = low[i];
            max[i] = high[i];
        }
    }
    void SetModelOffset(double x, double y, double z) override { offsets.push_back({x, y, z}); }
    void MarkTool(int tool) override { marked.push_back(tool); }

    std::vector<std::string> loaded;
    std::vector<std::vector<double>> offsets;
    std::vector<int> marked;
};

std::string HorseshoeReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HorseshoeImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        GuiSettingsFile.Open("GuiSettings.txt");
        Horseshoe_Import::ResetSettings();
        previous_ = SetHorseshoeModelView(&view_);
        centerAbs_ = TheGeneralConfig.CenterAbs.Get();
        TheGeneralConfig.CenterAbs.Set(false);
    }
    void TearDown() override
    {
        SetHorseshoeModelView(previous_);
        TheGeneralConfig.CenterAbs.Set(centerAbs_);
        Horseshoe_Import::ResetSettings();
        GuiSettingsFile.Close();
    }

    // The fixture job "shoe" copied into the folder; `holes` replaces its hole list.
    std::string Job(const char* holes = nullptr, bool model = true, bool contour = true)
    {
        for (const char* ext : {"txt", "stl", "din"}) {
            if ((!model && std::string(ext) == "stl") || (!contour && std::string(ext) == "din")) continue;
            fs::copy_file(TestDataPath(std::string("import/horseshoe/shoe.") + ext),
                          dir_.Path() / ("shoe." + std::string(ext)), fs::copy_options::overwrite_existing);
        }
        if (holes) dir_.Write("shoe.txt", holes);
        return (dir_.Path() / "shoe.txt").string();
    }

    // The elements of a layer of the filter's post-processor.
    static std::vector<PPElement> Elements(Horseshoe_Import& filter, const char* layer)
    {
        std::vector<PPElement> out;
        for (const PPLayer& l : filter.GetPostProcessor().Layers)
            if (l.Name == layer)
                for (const PPSegment& s : l.Segments)
                    for (const PPElement& e : s.Elements) out.push_back(e);
        return out;
    }

    TempDataRoot root_; // a fresh "GuiSettings.txt" for every test
    TempDir dir_;
    HorseshoeFakeView view_;
    HorseshoeModelView* previous_ = nullptr;
    bool centerAbs_ = false;
};

} // namespace

// The golden job: the contour copied with its edits, then the holes' program; the view
// gets the model, the tool and the offset; every parameter lands in the settings.
TEST_F(HorseshoeImportTest, GoldenJobGivesOneProgram)
{
    const std::string path = Job();
    Horseshoe_Import filter(path);
    EXPECT_TRUE(view_.loaded.empty()) << "the constructor leaves the view alone";
    ASSERT_EQ(filter.Detect(), 100);
    ASSERT_EQ(view_.loaded, std::vector<std::string>{(dir_.Path() / "shoe.stl").string()});
    ASSERT_TRUE(filter.Convert(nullptr));
    EXPECT_FALSE(filter.Convert(nullptr)) << "one conversion per filter";
    EXPECT_EQ(filter.GetFileName(), (dir_.Path() / "shoe.nc").string());
    EXPECT_EQ(view_.marked, std::vector<int>{1});
    // The model's minimum corner to 0, plus the second rapid move from the end (12.5, 7.5).
    ASSERT_EQ(view_.offsets.size(), 1u);
    EXPECT_EQ(view_.offsets[0], (std::vector<double>{17.5, 17.5, 0}));

    std::string program = HorseshoeReadFile(filter.GetFileName());
    EXPECT_EQ(program.rfind("%\nG64 T1 M6\nG54\nG90 G21\nG00 W5\nG00 X0 Y0\nG01 W-2 F500\nG01 X5 W-2\n", 0), 0u)
        << program;
    EXPECT_NE(program.find("G00 W5\nG53 G0 W0\n("), std::string::npos) << "M05 left out, M30 replaced";
    EXPECT_EQ(program.find("M05"), std::string::npos);
    // The folder of the test changes from run to run.
    for (size_t at; (at = program.find(dir_.Path().string())) != std::string::npos;)
        program.replace(at, dir_.Path().string().size(), "<folder>");
    ExpectGolden("horseshoe/shoe.nc", program);

    ASSERT_TRUE(GuiSettingsFile.Write());
    const std::string settings = HorseshoeReadFile(GuiSettingsFile.GetName());
    for (int i = 0; i < Horseshoe_Import::SettingCount(); ++i)
        EXPECT_NE(settings.find(Horseshoe_Import::SettingKey(i)), std::string::npos) << Horseshoe_Import::SettingKey(i);
    EXPECT_EQ(Horseshoe_Import::SettingCount(), 56);
}

// Detect takes a job by one marker anywhere; a file that is no job, or a job missing a
// companion file, leaves an older program byte for byte and the view's model as it was.
TEST_F(HorseshoeImportTest, DetectRecognisesOnlyWholeJobs)
{
    struct Case {
        const char* name;
        const char* holes;
        bool model;
        bool contour;
        int score;
    };
    const Case cases[] = {
        {"marker on the last line", "first\nsecond\n*** SliderHole *** Type: 0, X: 1, Y: 2, Height: 3", true, true,
         100},
        {"no marker", "*** StudHole\nStudHole ***\n", true, true, 0},
        {"no model", "*** StudHole *** Type: 0, X: 1, Y: 2, Height: 3\n", false, true, 0},
        {"no contour program", "*** StudHole *** Type: 0, X: 1, Y: 2, Height: 3\n", true, false, 0},
        {"empty list", "", true, true, 0},
    };
    const std::string older = "(an older program)\r\nG0 X1\n";
    for (const Case& c : cases) {
        fs::remove_all(dir_.Path());
        fs::create_directories(dir_.Path());
        dir_.Write("shoe.nc", older);
        view_.loaded.clear();
        const std::string path = Job(c.holes, c.model, c.contour);
        Horseshoe_Import filter(path);
        EXPECT_EQ(filter.Detect(), c.score) << c.name;
        EXPECT_EQ(HorseshoeReadFile(dir_.Path() / "shoe.nc"), older) << c.name;
        EXPECT_EQ(view_.loaded.size(), c.score > 0 ? 1u : 0u) << c.name;
        if (c.score == 0) {
            EXPECT_FALSE(filter.Convert(nullptr)) << c.name;
        }
    }
    // Without a view installed no job is taken.
    SetHorseshoeModelView(nullptr);
    Horseshoe_Import blind(Job());
    EXPECT_EQ(blind.Detect(), 0);
}

// The stud's spiral with the defaults, a stud type that does not exist, the nail ramp's
// five sides at the final depth, and the rotation a nail takes from the trotter before it.
TEST_F(HorseshoeImportTest, HoleGeometry)
{
    Horseshoe_Import filter((dir_.Path() / "none.txt").string());
    filter.ModelHeight = 8;
    filter.SetUpPostProcessor();

    filter.MillStudHole(0, 0, 0);
    filter.MillStudHole(2, 50, 50);
    std::vector<double> radii;
    const std::vector<PPElement> stud = Elements(filter, "studs");
    for (const PPElement& e : stud) {
        EXPECT_LT(e.Start.X, 20) << "type 2 gives nothing";
        if (e.Type == PPElementType::Arc && e.Center.X == 0 && e.Center.Y == 0 && e.StartAngle != 0)
            radii.push_back(e.Radius);
    }
    EXPECT_EQ(radii, (std::vector<double>{0.5, 2, 3.5, 4}));
    ASSERT_FALSE(stud.empty());
    EXPECT_EQ(stud.front().Type, PPElementType::Arc);
    EXPECT_EQ(stud.front().StartAngle, 45);
    EXPECT_EQ(stud.front().Radius, 0.5);

    filter.MillNailHole(0, 100, 100, 2, 0);
    int atFinal = 0;
    for (const PPElement& e : Elements(filter, "nails")) atFinal += e.End.Z == -1 ? 1 : 0;
    EXPECT_EQ(atFinal, 5);

    // A trotter at 30 degrees, then a nail without an angle: it turns by -30 degrees.
    Horseshoe_Import turned((dir_.Path() / "none.txt").string());
    turned.SetUpPostProcessor();
    turned.GenerateHoles({"*** TrotterHole *** Type: 0, X: 0, Y: 0, Height: 6, Angle: 30",
                          "*** Nailhole *** Type: 0, X: 20, Y: 0, Height: 7"});
    const std::vector<PPElement> nail = Elements(turned, "nails");
    ASSERT_FALSE(nail.empty());
    // The ramp starts at the corner (w, v) = (0.25, 0.8) turned by -30 degrees.
    const double a = -30 * M_PI / 180;
    EXPECT_NEAR(nail.front().Start.X, 20 + 0.25 * std::cos(a) - 0.8 * std::sin(a), 1e-9);
    EXPECT_NEAR(nail.front().Start.Y, 0.25 * std::sin(a) + 0.8 * std::cos(a), 1e-9);
    EXPECT_EQ(nail.front().Start.Z, 8);
    EXPECT_FALSE(Elements(turned, "trotter").empty());

    // A nail of type 1 without any angle before it stays unturned.
    Horseshoe_Import plain((dir_.Path() / "none.txt").string());
    plain.SetUpPostProcessor();
    plain.GenerateHoles({"*** Nailhole *** Type: 1, X: 10, Y: 20, Height: 12"});
    const std::vector<PPElement> nail1 = Elements(plain, "nails");
    ASSERT_FALSE(nail1.empty());
    EXPECT_NEAR(nail1.front().Start.X, 10 + 0.4, 1e-9);
    EXPECT_NEAR(nail1.front().Start.Y, 20 + 1.0, 1e-9);
}

// Lines that describe no hole are skipped; a spike narrower than the tool and a tapered
// pocket without depth are left out with a log line.
TEST_F(HorseshoeImportTest, BadLinesAndDegenerateHoles)
{
    Horseshoe_Import filter((dir_.Path() / "none.txt").string());
    filter.SetUpPostProcessor();
    {
        const ScopedLogFile log(dir_.Path(), 9, -1);
        ASSERT_TRUE(log.IsOpen());
        filter.GenerateHoles({"*** StudHole *** Type: x, X: 1, Y: 2, Height: 3",
                              "*** StudHole *** Type: 0, X: 1, Height: 3",
                              "*** StudHole *** Type: 0, X: a, Y: 2, Height: 3",
                              "*** NailHole *** Type: 0, X: 1, Y: 2, Height: 3",
                              "*** Nailhole *** Type: 0, X: 1, Y: 2, Height: 3, Angle: b",
                              "*** SliderHole *** Type: 0, X: 1, Y: 2, Height: 0"});
        SetParaDouble(GuiSettingsFile, "horse_spike0_dia", 1.5);
        Horseshoe_Import::ReadSettings(GuiSettingsFile);
        filter.MillSpikeHole(0, 1, 2, 3);
    }
    for (const PPLayer& layer : filter.GetPostProcessor().Layers) EXPECT_TRUE(layer.Segments.empty()) << layer.Name;
    const std::string log = dir_.Read("log.txt");
    EXPECT_NE(log.find("tapered pocket of depth 0"), std::string::npos) << log;
    EXPECT_NE(log.find("spike at 1, 2 is narrower than the tool"), std::string::npos) << log;
}

// Steps of 0 or less refuse the holes that need them, with a log line, and the
// conversion still ends with a program.
TEST_F(HorseshoeImportTest, StepsOfZeroOrLessRefuseTheirHoles)
{
    for (const double step : {0.0, -1.0}) {
        Horseshoe_Import::ResetSettings();
        SetParaDouble(GuiSettingsFile, "horse_step_Z", step);
        SetParaDouble(GuiSettingsFile, "horse_step_R", step);
        Horseshoe_Import filter(Job());
        ASSERT_EQ(filter.Detect(), 100);
        {
            const ScopedLogFile log(dir_.Path(), 9, -1);
            ASSERT_TRUE(filter.Convert(nullptr)) << step;
        }
        EXPECT_TRUE(Elements(filter, "studs").empty());
        EXPECT_TRUE(Elements(filter, "nails").empty());
        EXPECT_TRUE(Elements(filter, "trotter").empty());
        EXPECT_FALSE(Elements(filter, "spikes").empty()) << "spikes need no step";
        const std::string log = dir_.Read("log.txt");
        EXPECT_NE(log.find("horse_step_Z"), std::string::npos) << log;
        EXPECT_NE(log.find("horse_step_R"), std::string::npos) << log;
        EXPECT_EQ(Horseshoe_Import::GetSetting("horse_step_Z"), step);
    }
}
