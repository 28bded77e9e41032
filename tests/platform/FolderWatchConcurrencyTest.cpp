// The folder watch's thread against the thread that moves the watch: while a writer
// keeps finishing files in two folders, the watch switches between them and is cleared,
// over and over. Once Clear has returned, the sink is not called again until the next
// Watch, and every file reported lies in the folder watched at that time.
#include "platform/FolderWatch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <fstream>
#include <string>
#include <thread>

TEST(FolderWatchConcurrencyTest, ClearEndsTheReportsAndSwitchesKeepThemInTheirFolder)
{
    TempDir a, b;
    std::atomic<bool> cleared{false};
    std::atomic<int> lateCalls{0};
    std::atomic<int> reports{0};
    std::mutex folderMutex;
    std::string watched; // the folder Watch made current last (under folderMutex)
    std::atomic<int> strays{0};
    FolderWatch watch([&](std::vector<FolderWatch::Event>&& batch) {
        if (cleared) ++lateCalls;
        std::lock_guard lock(folderMutex);
        for (const auto& e : batch) {
            ++reports;
            if (e.path.rfind(watched + "/", 0) != 0) ++strays;
        }
    });
    ASSERT_TRUE(watch.IsOpen());

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int n = 0; !stop; ++n) {
            std::ofstream((n % 2 ? a : b).Path() / ("f" + std::to_string(n % 50) + ".nc")) << n;
        }
    });
    for (int round = 0; round < 200; ++round) {
        {
            std::lock_guard lock(folderMutex);
            watched = (round % 2 ? a : b).Path().string();
        }
        cleared = false;
        ASSERT_TRUE(watch.Watch(watched));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        watch.Clear();
        cleared = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    writer.join();
    EXPECT_EQ(lateCalls, 0) << "the sink was called after Clear returned";
    EXPECT_EQ(strays, 0) << "a file of a folder not watched at the time";
    EXPECT_GT(reports, 0) << "the watch reported nothing at all";
}
