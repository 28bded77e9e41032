// The filter steps of a program load with both pre-filters: which file is loaded and which
// is watched, what a failed conversion leaves, and a link planted at the temporary
// folder's name.
#include "PreFilterFixture.h"

#include "import/ImportDinIso.h"
#include "import/ImportFilterLoad.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// The ConstruCAM filter with something happening between Detect and Convert.
class DinIsoAfterDetect : public ImportDinIso {
public:
    DinIsoAfterDetect(const std::string& path, std::function<void()> between)
        : ImportDinIso(path), between_(std::move(between))
    {
    }
    int Detect() override
    {
        const int score = ImportDinIso::Detect();
        between_();
        return score;
    }

private:
    std::function<void()> between_;
};

// While it lives, no file of the process may grow beyond `bytes` (a write beyond fails as
// on a full disk, without the signal that would end the process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

std::string ManyLines(int count)
{
    std::string body;
    for (int i = 0; i < count; ++i) body += "G1 X" + std::to_string(i) + " Y1 F25\n";
    return body;
}

} // namespace

TEST_F(PreFilterTest, LoadingAPlainProgramLoadsItself)
{
    const std::string path = Write("work/part.nc", "%\nG1 X10 F600\nM30\n");
    const PreparedProgram p = PrepareProgramFile(path, "/drawings/part.dxf");
    EXPECT_EQ(p.loadFile, path);
    EXPECT_EQ(p.watchFile, "/drawings/part.dxf") << "the drawing is watched beside it";
    EXPECT_EQ(Files(Work()), std::vector<std::string>{"part.nc"});
    EXPECT_EQ(dialogShown_, 0);
}

TEST_F(PreFilterTest, AnNcpProgramIsLoadedAndItsCheckFileWrittenBeside)
{
    const std::string path = Write("work/part.ncp", "IMF_PBL_V1.0\nMOVEABS X1000 Y2000\nFASTVEL 20000\n");
    const PreparedProgram p = PrepareProgramFile(path, "");
    EXPECT_EQ(p.loadFile, path) << "the NCP program itself";
    EXPECT_EQ(p.watchFile, "");
    EXPECT_EQ(Read("work/part.converted"), "%\nError");
}

TEST_F(PreFilterTest, AConstruCamProgramLoadsTheConvertedCopy)
{
    const std::string path = Write("work/part.txt", ConstruCamProgram("G1 X10 F25\n"));
    const PreparedProgram p = PrepareProgramFile(path, "");
    const std::string converted = (Work() / "part.converted").string();
    EXPECT_EQ(p.loadFile, converted);
    EXPECT_EQ(p.watchFile, converted);
    EXPECT_EQ(dialogShown_, 1);
    EXPECT_NE(Read("work/part.converted").find("G1 X10 F1500.0\n"), std::string::npos);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PreFilterTest, AFailedConversionIsReportedAndTheInputLoaded)
{
    // Each way a conversion can fail, after Detect chose the copy beside the program.
    struct Case {
        const char* name;
        std::function<void()> between; // after Detect
        rlim_t sizeLimit;              // 0: none
    };
    std::optional<RunAsOrdinaryUser> user;
    const Case cases[] = {
        {"the folder became read-only", [&] {
             user.reset();
             chmod(Work().c_str(), 0555);
             user.emplace();
         }, 0},
        {"a write fails part-way", [] {}, 64 * 1024},
    };
    for (const Case& c : cases) {
        chmod(Work().c_str(), 0777);
        Messages().clear();
        const std::string path = Write("work/big.txt", ConstruCamProgram(ManyLines(20000)));
        user.emplace();
        ProgramFilterFactories filters = DefaultProgramFilters();
        filters.dinIso = [&](const std::string& p) { return std::make_unique<DinIsoAfterDetect>(p, c.between); };
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit) limit.emplace(c.sizeLimit);
        const PreparedProgram p = PrepareProgramFile(path, "/drawings/big.dxf", filters);
        limit.reset();
        user.reset();
        EXPECT_EQ(p.loadFile, path) << c.name;
        EXPECT_EQ(p.watchFile, "/drawings/big.dxf") << c.name;
        ASSERT_EQ(Messages().size(), 1u) << c.name;
        EXPECT_EQ(Messages()[0].caption, "ConstruCam Import Filter") << c.name;
        EXPECT_EQ(Files(Work()), std::vector<std::string>{"big.txt"}) << c.name << ": no partial copy";
    }
    chmod(Work().c_str(), 0777);
}

TEST_F(PreFilterTest, ALinkAtTheTemporaryNameLeavesItsTargetAlone)
{
    const std::string mine = Write("mine.txt", "the user's own file\n");
    chmod(Locked().c_str(), 0755);
    const std::string path = Write("locked/part.txt", ConstruCamProgram("G1 X10 F25\n"));
    chmod(Locked().c_str(), 0555);
    fs::create_symlink(mine, Tmp() / "part.converted");
    // The file the link points at is the operator's, who may write it.
    if (geteuid() == 0) chown(mine.c_str(), RunAsOrdinaryUser::Nobody, RunAsOrdinaryUser::Nobody);
    PreparedProgram p;
    {
        RunAsOrdinaryUser user;
        p = PrepareProgramFile(path, "");
    }
    EXPECT_EQ(Read("mine.txt"), "the user's own file\n");
    const fs::path converted = Tmp() / "part.converted";
    if (p.loadFile == path) {
        // Another user's link in the shared folder cannot be replaced: reported, and the
        // program loaded as it is.
        EXPECT_EQ(Messages().size(), 1u);
        EXPECT_TRUE(fs::is_symlink(converted));
    } else {
        // Our own link was replaced by the copy itself.
        EXPECT_EQ(p.loadFile, converted.string());
        EXPECT_FALSE(fs::is_symlink(converted));
        EXPECT_NE(Read("tmp/part.converted").find("F1500.0"), std::string::npos);
    }
    EXPECT_EQ(Files(Tmp()), std::vector<std::string>{"part.converted"}) << "nothing else left behind";
}

TEST_F(PreFilterTest, TheCheckFileNeverReplacesTheLoadedProgram)
{
    // An NCP program under the check file's own name, and a ConstruCAM program that holds
    // the NCP signature: its converted copy is the check file's name too.
    const std::string ncp = "IMF_PBL_V1.0\nMOVEABS X1 Y1\n";
    const std::string named = Write("work/prog.converted", ncp);
    const PreparedProgram p = PrepareProgramFile(named, "");
    EXPECT_EQ(p.loadFile, named);
    EXPECT_EQ(Read("work/prog.converted"), ncp);

    const std::string both = Write("other/part.txt", ConstruCamProgram("(IMF_PBL_V1.0)\nG1 X10 F25\n"));
    const PreparedProgram q = PrepareProgramFile(both, "");
    EXPECT_EQ(q.loadFile, (dir_.Path() / "other/part.converted").string());
    EXPECT_NE(Read("other/part.converted").find("G1 X10 F1500.0"), std::string::npos) << "the copy, not a check file";
}
