#include "runctl/ProgramEditing.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <csignal>
#include <sys/resource.h>

namespace {

std::tm SampleTime()
{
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

TEST(ProgramEditing, NewProgramHasThreeLinesEndedByCarriageReturns)
{
    EXPECT_EQ(NewProgramHeader("Mill 100%", SampleTime(), false),
              "(NC-Program created by Mill 100%)\r(created 09:05:03 on 2026-03-07)\r%\r");

    TempDir dir;
    const std::string path = (dir.Path() / "new.nc").string();
    ASSERT_TRUE(CreateProgramFile(path, "App", SampleTime()));
    EXPECT_EQ(dir.Read("new.nc"), "(NC-Program created by App)\r(created 09:05:03 on 2026-03-07)\r%\r");
}

TEST(ProgramEditing, SavedTextIsAsciiWithUnderscores)
{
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
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    std::string error;
    const bool saved2 = SaveProgramText(path, "%\nG1 X3 Y4 Z5\n", &error);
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
    EXPECT_EQ(dir.Read("target.nc"), "%\rG0 X1 Y2\r");
    EXPECT_FALSE(std::filesystem::exists(teach));

    const auto again = dir.Write("TeachLog.txt", "teach");
    EXPECT_FALSE(TakeOverTeachFile(again.string(), (dir.Path() / "no/such/folder/x.nc").string()));
    EXPECT_TRUE(std::filesystem::exists(again));
    EXPECT_FALSE(TakeOverTeachFile((dir.Path() / "missing.txt").string(), (dir.Path() / "y.nc").string()));
}
