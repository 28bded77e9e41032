// The ConstruCAM pre-filter: which files it recognises and where it puts the copy, how it
// rewrites F and S words, and the copy it writes.
#include "PreFilterFixture.h"

#include "GoldenFile.h"

#include "import/ImportDinIso.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Every case goes through the same three checks: the score from Detect, the ConstruCAM flag and
// the output path. The header outranks the extension, so a marked .txt or .nc scores 100. Without
// the full header a file gets 20 for a known extension and a second line, otherwise 0.
TEST_F(PreFilterTest, ConstruCamDetectRecognisesByHeaderAndExtension)
{
    const std::string header = ConstruCamProgram("G1 X1 F10\n");
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        int score;
    };
    // Some rows differ by one detail. "G1 X10\n" is one line and scores 0, while "G1 X10\nM30"
    // scores 20 although its last line has no line end. A ConstruCAM mark in the first column does
    // not count, so start.din falls back to the 20 of its extension.
    const Case cases[] = {
        {"a DIN program of another source", "work/prog.din", "%\nG1 X10 F600\nM30\n", 20},
        {"a ConstruCAM file of any name", "work/prog.txt", header, 100},
        {"the second export mark", "work/snnnn.nc", "(ConstruCAM-3D)\n(x)\n(Export \"WinPC-NC Spec.Snnnn=Z\")\n", 100},
        {"our own output", "work/prog.converted", header, 0},
        {"our own output, in another case", "work/prog.CONVERTED", header, 0},
        {"the mark at the line's very start", "work/start.din", "ConstruCAM-3D\n(x)\n(Export \"WinPC-NC / PC-NC\")\n", 20},
        {"no export mark on the third line", "work/noexport.txt", "(ConstruCAM-3D)\n(Export \"WinPC-NC / PC-NC\")\nG1\n", 0},
        {"a one-line file", "work/one.din", "G1 X10\n", 0},
        {"a two-line file", "work/two.din", "G1 X10\nM30", 20},
        {"a two-line ConstruCAM start", "work/two.txt", "(ConstruCAM-3D)\n(x)\n", 0},
        {"an empty file", "work/empty.tap", "", 0},
        {"upper-case extension", "work/prog.ISO", "G1\nG1\n", 20},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.file, c.text);
        ImportDinIso filter(path);
        EXPECT_EQ(filter.Detect(), c.score) << c.name;
        // A score of 100 goes with the flag in every row, so the table needs no column for it.
        const bool construCam = c.score == 100;
        EXPECT_EQ(filter.IsConstruCam(), construCam) << c.name;
        // Only a ConstruCAM file gets a new name, for example work/snnnn.nc becomes
        // work/snnnn.converted. In all other rows, those scoring 0 included, the output is the
        // input path itself.
        EXPECT_EQ(filter.GetOutputFile(), construCam ? fs::path(path).replace_extension("converted").string() : path)
            << c.name;
    }
    // The .din extension alone earns nothing, because the file has to be opened and read before it
    // can score.
    ImportDinIso missing((Work() / "missing.din").string());
    EXPECT_EQ(missing.Detect(), 0) << "a file that cannot be opened";
    ImportDinIso folder(Work().string() + "/");
    EXPECT_EQ(folder.Detect(), 0) << "a folder";
}

TEST_F(PreFilterTest, AProgramOfAnotherSourcePassesWithoutTheDialog)
{
    // F25 would turn into F1500.0 if this program were taken for a ConstruCAM one, so the value
    // shows up a wrong conversion.
    const std::string path = Write("work/prog.din", "%\nG1 X10 F25\nM30\n");
    ImportDinIso filter(path);
    ASSERT_EQ(filter.Detect(), 20);
    // True here means that loading may go on, not that a copy exists; the caller learns the file
    // to load from GetOutputFile.
    EXPECT_TRUE(filter.Convert(nullptr));
    EXPECT_EQ(dialogShown_, 0);
    EXPECT_EQ(filter.GetOutputFile(), path);
    EXPECT_EQ(Files(Work()), std::vector<std::string>{"prog.din"}) << "nothing written";
}

TEST_F(PreFilterTest, AConstruCamFileInAReadOnlyFolderIsConvertedIntoTheTemporaryFolder)
{
    // Written while the folder may still be written.
    chmod(Locked().c_str(), 0755);
    const std::string path = Write("locked/prog.txt", ConstruCamProgram("G1 X10 F25\n"));
    // The folder must be locked before Detect runs, because Detect already settles where the copy
    // goes.
    chmod(Locked().c_str(), 0555);
    // Permission bits do not stop root, so the folder is really read-only only for an ordinary
    // user.
    RunAsOrdinaryUser user;
    ImportDinIso filter(path);
    ASSERT_EQ(filter.Detect(), 100);
    // Asked before Convert, so this checks the choice made by Detect and not a fallback after a
    // failed write.
    EXPECT_EQ(filter.GetOutputFile(), (Tmp() / "prog.converted").string());
    EXPECT_TRUE(filter.Convert(nullptr));
    // The text from the last G1 onwards is the program line behind the header, and 25 mm/s times
    // 60 gives 1500.0. Without a G1 in the copy rfind returns npos and substr throws, which also
    // fails the test.
    EXPECT_EQ(Read("tmp/prog.converted").substr(Read("tmp/prog.converted").rfind("G1")), "G1 X10 F1500.0\n");
}

TEST(DinIsoRewriteTest, TheFirstFAndSOutsideCommentsChange)
{
    DinIsoRewrite mmPerSecond;
    mmPerSecond.convertFeed = true;
    // The copy keeps convertFeed set, so the constant feed case also proves that a fixed value
    // wins over the conversion: F25 gives 3000.0 and not 1500.0.
    DinIsoRewrite constantFeed = mmPerSecond;
    constantFeed.fixedFeed = true;
    constantFeed.feedValue = 3000;
    DinIsoRewrite constantSpeed;
    constantSpeed.fixedSpeed = true;
    constantSpeed.speedValue = 18000;
    DinIsoRewrite both = mmPerSecond;
    both.fixedSpeed = true;
    both.speedValue = 18000;
    struct Case {
        const char* name;
        const DinIsoRewrite& rewrite;
        const char* line;
        const char* expected;
    };
    // F and S are each replaced once, at their first place outside parentheses. In "(S9)F5 (F1) S2
    // S3" the S9 and F1 are skipped, F5 becomes 300.0, S2 becomes 18000.0 and S3 stays. A number
    // that is missing or malformed counts as 0.
    const Case cases[] = {
        {"mm/s to mm/min", mmPerSecond, "G1 X10 Y5 F25", "G1 X10 Y5 F1500.0"},
        {"a fraction", mmPerSecond, "F2.5", "F150.0"},
        {"an F in a comment is passed over", mmPerSecond, "G1 X10 (F=fast) F12", "G1 X10 (F=fast) F720.0"},
        {"only the first F", mmPerSecond, "G1 F10 X5 F20", "G1 F600.0 X5 F20"},
        {"a bare F", mmPerSecond, "G1 X5 F", "G1 X5 F0.0"},
        {"a malformed number", mmPerSecond, "G1 F1.2.3 X1", "G1 F0.0 X1"},
        {"no F", mmPerSecond, "G1 X5", "G1 X5"},
        {"an F only in an unclosed comment", mmPerSecond, "G1 (F5", "G1 (F5"},
        {"lower case stays", both, "g1 x5 f25 s100", "g1 x5 f25 s100"},
        {"S untouched when only F is converted", mmPerSecond, "M3 S12000 F2", "M3 S12000 F120.0"},
        {"constant feed", constantFeed, "G1 X1 F25", "G1 X1 F3000.0"},
        {"constant speed", constantSpeed, "M3 S12000", "M3 S18000.0"},
        {"constant speed leaves F", constantSpeed, "G1 F25 S1", "G1 F25 S18000.0"},
        {"both, behind comments", both, "(S9)F5 (F1) S2 S3", "(S9)F300.0 (F1) S18000.0 S3"},
        {"a value beyond the display range", mmPerSecond, "F100000000000", "F6000000000000.0"},
    };
    // One buffer is handed to all calls and not cleared between them, so text left by a longer
    // line must not leak into the next result.
    std::string scratch;
    for (const Case& c : cases) {
        std::string line = c.line;
        RewriteDinIsoLine(line, c.rewrite, scratch);
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

TEST_F(PreFilterTest, TheConvertedCopyCarriesTheChosenOptions)
{
    const std::string path = Write("work/prog.txt", ConstruCamProgram("G0 X0 Y0\n(F is mm/s) G1 X10 F25\nM3 S12000\nG1 X20 F2.5\nM30\n"));
    choice_.replaceFeed = true;
    choice_.constantSpeed = true;
    choice_.speedText = "18000";
    // Filled in although constantFeed is not chosen: 1234 must reach neither the copy nor the
    // default feed, which is why the default is set to a different number below.
    choice_.feedText = "1234";
    TheGeneralConfig.DefaultFeed = 900;
    ImportDinIso filter(path);
    ASSERT_EQ(filter.Detect(), 100);
    EXPECT_TRUE(filter.Convert(nullptr));
    EXPECT_EQ(dialogShown_, 1);
    EXPECT_EQ(filter.GetOutputFile(), (Work() / "prog.converted").string());
    ExpectGolden("prefilter/construcam.converted", Read("work/prog.converted"));
    EXPECT_EQ(TheGeneralConfig.DefaultRPM.Get(), 18000) << "the constant speed is offered next time";
    EXPECT_EQ(TheGeneralConfig.DefaultFeed.Get(), 900) << "no constant feed chosen";
    EXPECT_EQ(Files(Work()), (std::vector<std::string>{"prog.converted", "prog.txt"}));

    // A constant feed becomes the default feed.
    choice_ = ConstruCamChoice{};
    // The fresh choice still converts F by default, so F3000.0 in place of F1500.0 shows that the
    // constant feed takes precedence. The copy of the first run is still there and has to be
    // overwritten.
    choice_.constantFeed = true;
    choice_.feedText = "3000";
    ImportDinIso again(path);
    ASSERT_EQ(again.Detect(), 100);
    EXPECT_TRUE(again.Convert(nullptr));
    EXPECT_NE(Read("work/prog.converted").find("G1 X10 F3000.0\n"), std::string::npos);
    EXPECT_EQ(TheGeneralConfig.DefaultFeed.Get(), 3000);
}

TEST_F(PreFilterTest, CancelOrNothingToRewriteLoadsTheInput)
{
    const std::string path = Write("work/prog.txt", ConstruCamProgram("G1 X10 F25\n"));
    for (const bool cancel : {true, false}) {
        answer_ = !cancel;
        choice_ = ConstruCamChoice{};
        choice_.replaceFeed = false; // "Leave F unchanged", "Leave S unchanged"
        ImportDinIso filter(path);
        ASSERT_EQ(filter.Detect(), 100);
        EXPECT_TRUE(filter.Convert(nullptr));
        EXPECT_EQ(filter.GetOutputFile(), path) << (cancel ? "cancelled" : "nothing chosen");
        // Both rounds load the input, but only a cancel also makes the filter drop the ConstruCAM
        // flag.
        EXPECT_EQ(filter.IsConstruCam(), !cancel);
        EXPECT_EQ(Files(Work()), std::vector<std::string>{"prog.txt"});
    }
}

TEST_F(PreFilterTest, ALineOfAnyLengthIsRewrittenWhole)
{
    // With its parentheses the comment is 70002 characters long, more than 64 KiB, and the F word
    // stands behind it. Reading the line in pieces of that size or cutting it off would lose the F
    // word or the end of the comment.
    const std::string comment = "(" + std::string(70000, 'x') + ")";
    const std::string path = Write("work/long.txt", ConstruCamProgram("G1 X1 " + comment + " F25 Y2\n"));
    ImportDinIso filter(path);
    ASSERT_EQ(filter.Detect(), 100);
    ASSERT_TRUE(filter.Convert(nullptr));
    const std::string copy = Read("work/long.converted");
    // The leading line break ties the match to a whole line, so a line split in front of the
    // comment would not pass.
    EXPECT_NE(copy.find("\nG1 X1 " + comment + " F1500.0 Y2\n"), std::string::npos);
}

namespace {

// Records what the conversion shows of its progress; aborts at the update given.
struct RecordedProgress {
    std::string title;
    std::string message;
    int total = -1;
    std::vector<int> updates;
    // No update reports -1 lines, so by default nothing is aborted.
    int abortAt = -1;
};

// The conversion owns the progress object and may destroy it before the test looks, so the
// findings go into a record that the test owns and that must outlive this object.
class RecordingProgress : public ImportProgress {
public:
    explicit RecordingProgress(RecordedProgress& record) : record_(record) {}
    bool Update(int done) override
    {
        record_.updates.push_back(done);
        // Returning false asks the conversion to stop; the update is recorded first, so the
        // aborting one is listed too.
        return done != record_.abortAt;
    }

private:
    RecordedProgress& record_;
};

} // namespace

TEST_F(PreFilterTest, TheConversionShowsItsProgressAndAnAbortLoadsTheInput)
{
    RecordedProgress record;
    // The factory stays set beyond this test and its lambda refers to the local record, so the
    // previous one is kept and put back at the end.
    const ImportProgressFactory previous =
        SetImportProgressFactory([&](const std::string& title, const std::string& message, int total) {
            record.title = title;
            record.message = message;
            record.total = total;
            return std::make_unique<RecordingProgress>(record);
        });
    std::string body;
    for (int i = 0; i < 2497; ++i) body += "G1 X1 F2\n"; // 2500 lines with the header
    const std::string path = Write("work/prog.txt", ConstruCamProgram(body));
    {
        ImportDinIso filter(path);
        ASSERT_EQ(filter.Detect(), 100);
        EXPECT_TRUE(filter.Convert(nullptr));
    }
    EXPECT_EQ(record.title, "ConstruCam Import Filter");
    EXPECT_EQ(record.message, "converting file...");
    EXPECT_EQ(record.total, 2500);
    // Progress comes after every 1000 lines, so 2500 lines give two updates and none for the last
    // 500.
    EXPECT_EQ(record.updates, (std::vector<int>{1000, 2000}));

    record = RecordedProgress{};
    // By the first update 1000 lines have been handled, so the abort comes when part of the copy
    // may already be written.
    record.abortAt = 1000;
    // The copy of the first run has to go, or the listing below could not tell whether the aborted
    // run left one.
    std::filesystem::remove(Work() / "prog.converted");
    ImportDinIso aborted(path);
    ASSERT_EQ(aborted.Detect(), 100);
    EXPECT_TRUE(aborted.Convert(nullptr)) << "as after Cancel";
    EXPECT_EQ(aborted.GetOutputFile(), path);
    EXPECT_EQ(Files(Work()), std::vector<std::string>{"prog.txt"}) << "no partial copy";
    // An abort is the operator's own decision and is not reported as an error.
    EXPECT_TRUE(Messages().empty());
    SetImportProgressFactory(previous);
}
