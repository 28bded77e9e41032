/*
 * Checks how NC program text is prepared and how program files are created, saved and taken over,
 * using real files in a temporary directory. Saving first gives the text a single kind of line end
 * and then replaces the file, and a failed save must leave the old content in place. Taking over a
 * teach file removes the source only after the copy has succeeded.
 */
#include "runctl/ProgramEditing.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <csignal>
#include <sys/resource.h>

namespace {

std::tm SampleTime()
{
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March. The one-digit values show that
    // the header pads with zeros.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
}

} // namespace

TEST(ProgramEditing, NewProgramHasThreeLinesEndedByLineFeeds)
{
    // The percent sign in the name must come out as typed and not act as a format directive.
    EXPECT_EQ(NewProgramHeader("Mill 100%", SampleTime(), false),
              "(NC-Program created by Mill 100%)\n(created 09:05:03 on 2026-03-07)\n%\n");

    TempDir dir;
    const std::string path = (dir.Path() / "new.nc").string();
    ASSERT_TRUE(CreateProgramFile(path, "App", SampleTime()));
    EXPECT_EQ(dir.Read("new.nc"), "(NC-Program created by App)\n(created 09:05:03 on 2026-03-07)\n%\n");
}

TEST(ProgramEditing, ASavedProgramHasOneLineEndThroughout)
{
    struct Case {
        const char* name;
        std::string text;
        std::string saved;
    };
    // The line end at the top of the text is used throughout. Text without one gets a line feed,
    // and empty text stays empty.
    const Case cases[] = {
        {"line feeds stay", "%\nG0 X1\n", "%\nG0 X1\n"},
        {"typed lines after a header of carriage returns", "(a)\r%\rG0 X1\nG1 X2\n", "(a)\r%\rG0 X1\rG1 X2\r"},
        {"a file of CR LF keeps them", "%\r\nG0 X1\nG1 X2\r\n", "%\r\nG0 X1\r\nG1 X2\r\n"},
        {"the last line gets its line end", "%\nG0 X1\nM30", "%\nG0 X1\nM30\n"},
        {"one line without an end", "M30", "M30\n"},
        {"empty", "", ""},
    };
    TempDir dir;
    const std::string path = (dir.Path() / "part.nc").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnifyLineEnds(c.text), c.saved);
        // All rows save to the same path, so each also shows that nothing of the longer text
        // before it remains.
        ASSERT_TRUE(SaveProgramText(path, c.text));
        EXPECT_EQ(dir.Read("part.nc"), c.saved);
    }
}

TEST(ProgramEditing, SavedTextIsAsciiWithUnderscores)
{
    // One character gives one underscore however many UTF-8 bytes it has: the euro sign takes
    // three. Line feeds are kept.
    EXPECT_EQ(ToProgramAscii("G1 X1\n(Maß für Öl €)\n"), "G1 X1\n(Ma_ f_r _l _)\n");
    // Bytes that are no UTF-8 still count one character each.
    EXPECT_EQ(ToProgramAscii(std::string("(\xE4)")), "(_)");
}

TEST(ProgramEditing, AFailedSaveLeavesTheProgramAsItWas)
{
    TempDir dir;
    dir.Write("prog/part.nc", "%\rG0 X1\r");
    const std::string path = (dir.Path() / "prog/part.nc").string();
    ASSERT_TRUE(SaveProgramText(path, "%\nG1 X2\n"));
    EXPECT_EQ(dir.Read("prog/part.nc"), "%\nG1 X2\n");

    // The disk takes no more than a few bytes (a file-size limit holds for root as well).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. When ignored,
    // the write fails with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The text has
    // 14 bytes and cannot fit into 4.
    tiny.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    std::string error;
    const bool saved2 = SaveProgramText(path, "%\nG1 X3 Y4 Z5\n", &error);
    // The limit and the signal apply to the whole process, so both are put back before any check
    // can end the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved2);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dir.Read("prog/part.nc"), "%\nG1 X2\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "prog"), {}), 1) << "no temporary file left";
}

TEST(ProgramEditing, TeachFileIsMovedOnlyWhenTheCopySucceeds)
{
    TempDir dir;
    const auto teach = dir.Write("TeachLog.txt", "%\rG0 X1 Y2\r");
    dir.Write("target.nc", "old");
    ASSERT_TRUE(TakeOverTeachFile(teach.string(), (dir.Path() / "target.nc").string()));
    // The existing target is overwritten, and the carriage returns arrive unchanged.
    EXPECT_EQ(dir.Read("target.nc"), "%\rG0 X1 Y2\r");
    EXPECT_FALSE(std::filesystem::exists(teach));

    const auto again = dir.Write("TeachLog.txt", "teach");
    EXPECT_FALSE(TakeOverTeachFile(again.string(), (dir.Path() / "no/such/folder/x.nc").string()));
    EXPECT_TRUE(std::filesystem::exists(again));
    EXPECT_FALSE(TakeOverTeachFile((dir.Path() / "missing.txt").string(), (dir.Path() / "y.nc").string()));
}
