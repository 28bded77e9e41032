#include "interpreter/ProgramLogFile.h"

#include "core/GeneralConfig.h"
#include "platform/HeldFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The window takes and leaves the spool's folder (SetWatchedFolder, the watch mode) while
// a job's run on the machine's thread opens its log and the preview on another checks it,
// both in the job's folder held since its load and shared by the two: each sees the folder
// as a spool's or as none, whole, and the log is taken or refused for that alone.
TEST(ProgramLogFileConcurrencyTest, TheSpoolsFolderChangesWhileRunsAndPreviewsJudgeTheirLogs)
{
    const TempDir data;
    const TempDir spool;
    ProgramLogFile::Places places;
    places.programFolder = std::make_shared<const HeldFolder>(spool.Path().string());
    places.dataFolder = data.Path().string();
    const FileIdentity spoolFolder = places.programFolder->Identity();
    ASSERT_TRUE(spoolFolder.valid);
    const std::string refusal =
        "in the spool folder only a name ending in \".log\" is a program's log: any other file there is a job";

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> refused{0};
    std::atomic<int> taken{0};
    const auto judge = [&](bool open) {
        while (!stop) {
            const std::string why = open ? ProgramLogFile::Open("result.txt", false, places)
                                         : ProgramLogFile::Check("result.txt", places);
            if (open && why.empty()) ProgramLogFile::Close();
            if (why.empty())
                ++taken;
            else if (why == refusal)
                ++refused;
            else if (why != "a log file is open already")
                ++wrong;
        }
    };
    std::vector<std::thread> judges;
    judges.emplace_back(judge, true);
    judges.emplace_back(judge, false);
    // Until both have met each state, however the threads are scheduled.
    for (long i = 0; (i < 4000 || taken == 0 || refused == 0) && i < 100'000'000; ++i) {
        TheGeneralConfig.WatchFileMode = i % 3 == 0 ? 3 : 4;
        ProgramLogFile::SetWatchedFolder(i % 2 ? spoolFolder : FileIdentity());
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& t : judges) t.join();
    ProgramLogFile::SetWatchedFolder(FileIdentity());
    TheGeneralConfig.WatchFileMode = 0;

    EXPECT_EQ(wrong, 0);
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
    EXPECT_FALSE(ProgramLogFile::IsOpen());
}
