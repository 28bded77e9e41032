// The ISEL NCP pre-filter: the signature, the word rules each line is checked against, and
// the check file it writes beside the program (or into the temporary folder).
#include "PreFilterFixture.h"

#include "GoldenFile.h"
#include "ScopedLogFile.h"

#include "import/NCP_Filter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// The check file of a program: Detect and Convert on it.
std::string CheckFileOf(const std::string& path)
{
    NCP_Filter filter(path);
    EXPECT_EQ(filter.Detect(), 100) << path;
    EXPECT_TRUE(filter.Convert(nullptr)) << path;
    std::ifstream in(filter.GetOutputFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(PreFilterTest, NcpDetectFindsTheSignatureOnAnyLine)
{
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        int score;
    };
    const Case cases[] = {
        {"on the third line", "work/a.ncp", "; made by hand\n; second\nIMF_PBL_V1.0\nMOVEABS X1 Y1\n", 100},
        {"inside a line, any extension", "work/b.txt", "x IMF_PBL_V1.0 y", 100},
        {"far into a long file", "work/c.ncp", std::string(600000, ' ') + "\nIMF_PBL_V1.0\n", 100},
        // The file is read in blocks of 256 KiB.
        {"across a block's end", "work/g.ncp", std::string(262139, ' ') + "IMF_PBL_V1.0", 100},
        {"its start only, at a block's end", "work/h.ncp", std::string(262139, ' ') + "IMF_PBL_V1.", 0},
        {"none", "work/d.ncp", "MOVEABS X1 Y1\nIMF_PBL_V1.1\n", 0},
        {"split by a line end", "work/e.ncp", "IMF_PBL_\nV1.0\n", 0},
        {"empty", "work/f.ncp", "", 0},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.file, c.text);
        NCP_Filter filter(path);
        EXPECT_EQ(filter.Detect(), c.score) << c.name;
        EXPECT_EQ(filter.GetOutputFile(), c.score ? fs::path(path).replace_extension("converted").string() : path)
            << c.name;
    }
    NCP_Filter missing((Work() / "missing.ncp").string());
    EXPECT_EQ(missing.Detect(), 0);
    EXPECT_TRUE(missing.Convert(nullptr)) << "nothing to check";
    EXPECT_EQ(Files(Work()).size(), std::size(cases)) << "no check file for a file without the signature";
}

TEST_F(PreFilterTest, NcpLinesAreCheckedAgainstTheWordRules)
{
    struct Case {
        const char* line;
        bool error;
    };
    const Case cases[] = {
        {"MOVEABS X1000 Y2000", false},
        {"FASTVEL 20000", true},   // the V word
        {"VEL 2000", true},        // F 0, then a number where a word belongs
        {"COOLANT ON", true},      // M 0
        {"CWABS I0 J500 X1000 Y0", false},
        {"CCWABS I0 J500 X1000 Y0", false},
        {"FASTABS X0 Y0 Z10", false},
        {"IMF_PBL_V1.0", true},    // a second start marker
        {"S1000 S2000", true},
        {"T1 T2", true},
        {"M3 M5", true},
        {"M10", true},
        {"M9.5", false},
        {"N10 G1 X5", false},
        {"G1 N10", true},
        {"G17 G90 G1 X1", false},
        {"G17 G18", true},
        {"G90 G91", true},
        {"MOVEABS X1 G0", true},   // two motion words
        {"G5", true},
        {"G1.5", true},
        {"CWHLXABS X1", true},     // G 22 is none of the interpreter's
        {"D1 P2 Q3 R4 H5 K6 U7 W8 A1 B2 C3", false},
        {"E1", true},
        {"L1", true},
        {"O1", true},
        {"#1", true},
        {"(comment) X1 (another)", false},
        {"", false},
        {"x1", true},              // lower case is no word
        {"X1.2.3", true},
        {"GETTOOL 2", true},       // M 6, then a number
    };
    std::string program = "IMF_PBL_V1.0\n";
    std::string expected = "%\n";
    for (const Case& c : cases) {
        program += std::string(c.line) + "\n";
        if (c.error) expected += "Error";
    }
    EXPECT_EQ(CheckFileOf(Write("work/rules.ncp", program)), expected);
    // Each case alone, so that a wrong verdict names its line.
    for (const Case& c : cases) {
        const std::string path = Write("work/one.ncp", "IMF_PBL_V1.0\n" + std::string(c.line) + "\n");
        EXPECT_EQ(CheckFileOf(path), c.error ? "%\nError" : "%\n") << c.line;
    }
}

TEST_F(PreFilterTest, NcpCheckLogsTheInterpretersError)
{
    {
        const ScopedLogFile log(dir_.Path(), 9, -1);
        ASSERT_TRUE(log.IsOpen());
        CheckFileOf(Write("work/vel.ncp", "IMF_PBL_V1.0\nVEL 2000\n"));
    }
    EXPECT_NE(Read("log.txt").find("ThrowError: -1003"), std::string::npos);
    EXPECT_NE(Read("log.txt").find("Isel NCP file detected, output=" + (Work() / "vel.converted").string()),
              std::string::npos);
}

TEST_F(PreFilterTest, NcpCheckFileOfASmallProgram)
{
    const std::string program = "; program header\n"
                                "IMF_PBL_V1.0\n"
                                "PLANE XY\n"
                                "VEL 2000\n"
                                "GETTOOL 1\n"
                                "SPINDLE CW RPM12000\n"
                                "MOVEABS X1000 Y2000\n"
                                "FASTABS Z10000\n"
                                "CWABS I0 J500 X1000 Y0\n"
                                "COOLANT ON\n"
                                "(done) M5\n"
                                "PROGEND\n";
    ExpectGolden("prefilter/small.check", CheckFileOf(Write("work/small.ncp", program)));
}

TEST_F(PreFilterTest, NcpCheckFileGoesToTheTemporaryFolderWhenTheProgramsFolderIsReadOnly)
{
    chmod(Locked().c_str(), 0755);
    const std::string path = Write("locked/prog.ncp", "IMF_PBL_V1.0\nMOVEABS X1 Y1\n");
    chmod(Locked().c_str(), 0555);
    RunAsOrdinaryUser user;
    NCP_Filter filter(path);
    ASSERT_EQ(filter.Detect(), 100);
    EXPECT_EQ(filter.GetOutputFile(), (Tmp() / "prog.converted").string());
    EXPECT_TRUE(filter.Convert(nullptr));
    EXPECT_EQ(Read("tmp/prog.converted"), "%\n");
}

TEST_F(PreFilterTest, NcpCommentsThatNeverCloseFailTheirLines)
{
    // The first comment runs to the end unclosed; every later one can close nowhere either,
    // and a program of many such lines is checked in one pass.
    std::string program = "IMF_PBL_V1.0\nX1 (open\nY2\nIMF_PBL_V1.0 (marker first\n";
    std::string expected = "%\nErrorError";
    for (int i = 0; i < 20000; ++i) {
        program += "X1 (\nY2\n";
        expected += "Error";
    }
    EXPECT_EQ(CheckFileOf(Write("work/open.ncp", program)), expected);
}
