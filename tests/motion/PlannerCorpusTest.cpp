// The interpreter driving the planner directly, over the corpus of interpreter programs:
// each program runs through nc-dryrun (the programmed path) and through the interpreter
// into a PlannerStage with a recording machine, in continuous-path and in exact-stop mode,
// and the recorded stream must obey every law of PlannerInvariants.h against that path.
// The same corpus runs on a router whose corner acceleration is its slowest axis's, at
// the feed overrides of 100 % and 150 %, through a model of the module (ModuleModel.h):
// the machine's every 5 ms position lies within the path tolerance and no axis goes above
// its acceleration by more than 1 %.
// A few programs also keep a golden trace of what the planner sent (tests/data/motion/
// *.trace); CORVANTO_UPDATE_TRACES=1 rewrites them from the run.

#include "DryRunReference.h"
#include "ModuleModel.h"
#include "PlannerFixture.h"
#include "PlannerInvariants.h"

#include "interpreter/GCodeParser.h"
#include "interpreter/InterpreterErrors.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The path tolerance of the corpus machine.
constexpr double PathTolerance = 0.02;

// Where a failing run leaves its trace and the programmed path for a look.
std::filesystem::path ArtefactsDir()
{
    const char* env = std::getenv("CORVANTO_ARTEFACTS");
    std::filesystem::path dir = env && *env ? env : std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    return dir;
}

struct CorpusProgram {
    std::string file; // below tests/data
    bool continuous;
};

void PrintTo(const CorpusProgram& p, std::ostream* os)
{
    *os << p.file << (p.continuous ? " (continuous path)" : " (exact stop)");
}

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> all;
    for (const char* folder : {"interpreter/dryrun", "interpreter/rs274", "motion"}) {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder(folder), ec)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".nc" || ext == ".ngc") files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        all.insert(all.end(), files.begin(), files.end());
    }
    return all;
}

std::vector<CorpusProgram> Corpus()
{
    std::vector<CorpusProgram> programs;
    for (const std::string& file : CorpusFiles())
        for (bool continuous : {true, false}) programs.push_back({file, continuous});
    return programs;
}

// A corpus program at a feed override (percent), in continuous-path or exact-stop mode.
struct OverrideCase {
    std::string file;
    double override;
    bool continuous;
};

void PrintTo(const OverrideCase& c, std::ostream* os)
{
    *os << c.file << " at " << c.override << " %" << (c.continuous ? " (continuous path)" : " (exact stop)");
}

std::vector<OverrideCase> OverrideCorpus()
{
    std::vector<OverrideCase> cases;
    for (const std::string& file : CorpusFiles())
        for (double override : {100.0, 150.0})
            for (bool continuous : {true, false}) cases.push_back({file, override, continuous});
    return cases;
}

// Why a program of the corpus runs another path on the real machine than nc-dryrun
// prints; null for the others.
const char* OtherPathOnTheRealMachine(const std::string& file)
{
    if (file != "interpreter/dryrun/call-error.nc") return nullptr;
    return "its subprogram starts at the label \"Simulation\", which only the simulated machine takes: on the "
           "real machine it runs another path than nc-dryrun prints";
}

std::string Identifier(std::string name)
{
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::string TestName(const testing::TestParamInfo<CorpusProgram>& info)
{
    return Identifier(info.param.file + (info.param.continuous ? "_cv" : "_stop"));
}

std::string OverrideTestName(const testing::TestParamInfo<OverrideCase>& info)
{
    return Identifier(info.param.file + "_" + std::to_string(static_cast<int>(info.param.override)) +
                      (info.param.continuous ? "_cv" : "_stop"));
}

} // namespace

// The machine of nc-dryrun (nine axes, 1000 steps per unit, 1000 units/s, travel without
// limits, centre tolerance 0.01) with the accelerations and tolerances a planner needs.
class PlannerCorpusTest : public PlannerTest {
protected:
    void SetUp() override
    {
        PlannerTest::SetUp();
        SetAxes(1000.0, 2000.0);
        for (AxisParams& axis : TheMachineConfig.Axes) {
            axis.MinPosition = -1e9;
            axis.MaxPosition = 1e9;
            axis.MaxJumpVel = 50.0;
        }
        TheGeneralConfig.TrajectTol = PathTolerance;
        TheGeneralConfig.CvAcceler = 1000.0;
        MakeStage();
    }

    // Runs the program through the interpreter into the planner; the interpreter's error
    // code as nc-dryrun reports it (0 for a clean run).
    int RunPlanner(const std::filesystem::path& program, bool continuous)
    {
        SetContinuous(continuous);
        GCodeParser parser;
        parser.NewMainText(program.string());
        parser.AttachMachine(stage.get(), RealState);
        parser.Rewind();
        parser.ExecuteProgram("%");
        if (parser.IsErrorFree()) return 0;
        const auto& cause = parser.GetFileFailure();
        if (parser.GetErrorCode() == InterpreterError::SubprogramFailed && cause.code != 0) return cause.code;
        return parser.GetErrorCode();
    }
};

class PlannerCorpusLawTest : public PlannerCorpusTest, public testing::WithParamInterface<CorpusProgram> {};

TEST_P(PlannerCorpusLawTest, ObeysEveryLaw)
{
    if (const char* why = OtherPathOnTheRealMachine(GetParam().file)) GTEST_SKIP() << why;
    const std::filesystem::path program = std::filesystem::absolute(TestDataPath(GetParam().file));
    const std::string dryRun = RunDryRun(program, root_.Path() / "dryrun.txt");
    const ReferencePath path = ParseDryRun(dryRun);
    const int code = RunPlanner(program, GetParam().continuous);
    EXPECT_EQ(code, path.errorCode);
    EXPECT_EQ(sink.velocity, 0.0) << "the machine does not stand at the end";
    PlannerLaws laws(sink, path, PathTolerance);
    for (const std::string& failure : laws.Check()) ADD_FAILURE() << failure;
    if (HasFailure()) {
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::filesystem::path base = ArtefactsDir() / name.substr(name.find('/') + 1);
        std::ofstream(base.string() + ".trace") << sink.Trace();
        std::ofstream(base.string() + ".dryrun") << dryRun;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PlannerCorpusLawTest, testing::ValuesIn(Corpus()), TestName);

// A router: X and Y at 1500 mm/s², Z (and the axes after it) at 500, which is also the
// corner acceleration; a path tolerance of 0.01 mm (a filter time of 12.6 ms), speed
// jumps at exact-stop corners that the shortest filter turns into the axis's acceleration.
class PlannerModuleTest : public PlannerCorpusTest, public testing::WithParamInterface<OverrideCase> {
protected:
    static constexpr double RouterTolerance = 0.01;

    void SetUp() override
    {
        PlannerCorpusTest::SetUp();
        for (int axis = 0; axis < NumAxes; ++axis) {
            AxisParams& a = TheMachineConfig.Axes[static_cast<size_t>(axis)];
            a.MaxVelocity = axis < 2 ? 250.0 : 100.0;
            a.WorkAcceler = axis < 2 ? 1500.0 : 500.0;
            a.StopAcceler = 2.0 * a.WorkAcceler;
            // An exact-stop corner passes a speed jump: the module's shortest filter (10 ms)
            // turns it into no more than the axis's acceleration.
            a.MaxJumpVel = a.WorkAcceler * 0.01;
        }
        TheMachineConfig.CheckLimits();
        TheGeneralConfig.TrajectTol = RouterTolerance;
        TheGeneralConfig.CvAcceler = 500.0;
        MakeStage();
        sink.recordEvents = false;
    }
};

TEST_P(PlannerModuleTest, TheMachineStaysWithinTheToleranceAndItsAccelerations)
{
    if (const char* why = OtherPathOnTheRealMachine(GetParam().file)) GTEST_SKIP() << why;
    const std::filesystem::path program = std::filesystem::absolute(TestDataPath(GetParam().file));
    const std::string dryRun = RunDryRun(program, root_.Path() / "dryrun.txt");
    const ReferencePath path = ParseDryRun(dryRun);
    State().feedOvr = GetParam().override;
    EXPECT_EQ(RunPlanner(program, GetParam().continuous), path.errorCode);

    const ModuleModel module(sink, AxisVector());
    RecordingSink unused;
    PlannerLaws laws(unused, path, RouterTolerance);
    // A corner is rounded within the tolerance of both its lines: at the sharpest corner
    // passed in motion (MaxBendAngle, 120 degrees) up to twice that from the corner point.
    for (const std::string& failure : laws.CheckExecutedPath(module.Cycles(), sink.LastSteps(), 2.0 * RouterTolerance))
        ADD_FAILURE() << failure;
    const std::vector<ModuleModel::Peak> peaks = module.AxisPeaks();
    for (int axis = 0; axis < NumAxes; ++axis) {
        const ModuleModel::Peak& peak = peaks[static_cast<size_t>(axis)];
        const AxisVector& at = module.Cycles()[peak.cycle].position;
        EXPECT_LE(peak.ratio, 1.01) << "axis " << axis << " accelerates at " << peak.acceleration << " near X" << at[0]
                                    << " Y" << at[1] << " Z" << at[2];
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PlannerModuleTest, testing::ValuesIn(OverrideCorpus()), OverrideTestName);

// What the planner sends for a few programs, line by line: the module settings, each
// segment as it is generated, every stop point and trace entry.
class PlannerGoldenTraceTest : public PlannerCorpusTest, public testing::WithParamInterface<const char*> {};

TEST_P(PlannerGoldenTraceTest, MatchesItsTrace)
{
    const std::string name = GetParam();
    const std::filesystem::path program = std::filesystem::absolute(TestDataPath(name));
    RunPlanner(program, true);
    const std::string actual = sink.Trace();
    const std::filesystem::path expectedFile =
        TestDataPath("motion/traces/" + std::filesystem::path(name).stem().string() + ".trace");
    if (const char* update = std::getenv("CORVANTO_UPDATE_TRACES"); update && std::string(update) == "1") {
        std::filesystem::create_directories(expectedFile.parent_path());
        std::ofstream(expectedFile, std::ios::binary) << actual;
        GTEST_SKIP() << "trace rewritten: " << expectedFile;
    }
    const std::string expected = ReadFile(expectedFile);
    ASSERT_FALSE(expected.empty()) << "no trace " << expectedFile << " (CORVANTO_UPDATE_TRACES=1 writes it)";
    if (actual == expected) return;
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string lineA;
    std::string lineE;
    for (int n = 1;; ++n) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        if (!moreA && !moreE) break;
        if (!moreA || !moreE || lineA != lineE) {
            ADD_FAILURE() << expectedFile << " line " << n << "\n  expected: " << (moreE ? lineE : "(end)")
                          << "\n  actual:   " << (moreA ? lineA : "(end)");
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, PlannerGoldenTraceTest,
                         testing::Values("interpreter/dryrun/moves.nc", "interpreter/dryrun/arcs.nc",
                                         "interpreter/rs274/helix.ngc", "interpreter/rs274/comp-pocket.ngc",
                                         "motion/corners.nc"));
