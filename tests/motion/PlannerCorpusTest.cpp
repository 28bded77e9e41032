// The interpreter driving the planner directly, over the corpus of interpreter programs:
// each program runs through nc-dryrun (the programmed path) and through the interpreter
// into a PlannerStage with a recording machine, in continuous-path and in exact-stop mode,
// and the recorded stream must obey every law of PlannerInvariants.h against that path.
// A few programs also keep a golden trace of what the planner sent (tests/data/motion/
// *.trace); CORVANTO_UPDATE_TRACES=1 rewrites them from the run.

#include "DryRunReference.h"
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

std::vector<CorpusProgram> Corpus()
{
    std::vector<CorpusProgram> programs;
    for (const char* folder : {"interpreter/dryrun", "interpreter/rs274", "motion"}) {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder(folder), ec)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".nc" || ext == ".ngc") files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
            for (bool continuous : {true, false}) programs.push_back({file, continuous});
    }
    return programs;
}

std::string TestName(const testing::TestParamInfo<CorpusProgram>& info)
{
    std::string name = info.param.file + (info.param.continuous ? "_cv" : "_stop");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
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
    if (GetParam().file == "interpreter/dryrun/call-error.nc")
        GTEST_SKIP() << "its subprogram starts at the label \"Simulation\", which only the simulated machine "
                        "takes: on the real machine it runs another path than nc-dryrun prints";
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
