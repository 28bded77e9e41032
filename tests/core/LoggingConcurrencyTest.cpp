/*
 * Checks that log lines written from several threads reach the file complete and in order. Lines
 * splits the file's text, and the tests compare counts, stamps and positions in it. The filter and
 * the open log are shared by the whole process, so the threads that log are joined before the file
 * is closed, and the fixture puts the filter back after each test.
 */
#include "core/Logging.h"

#include "TempDir.h"
#include "WxBaseTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

class LoggingConcurrencyTest : public WxBaseTest {
protected:
    void TearDown() override
    {
        LogLevel = 7;
        LogCategoryMask = 0x10;
    }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

// Worker threads log while the GUI side changes the filter; every admitted line reaches
// the file, stamped, in its thread's order, before "end of log".
TEST_F(LoggingConcurrencyTest, WorkerLinesReachTheFileBeforeItsEnd)
{
    constexpr int workers = 4;
    constexpr int perWorker = 50;
    TempDir data;
    ASSERT_TRUE(OpenLogFile(data.Path()));

    std::atomic<bool> done{false};
    std::thread settings([&] {
        for (int i = 0; !done; ++i) {
            // Neither mask shares a category with 0x4001, so those lines stay refused at whichever
            // setting a worker meets, while 0x8013 has bit 15 set and passes at each of them.
            SetLogCategoryMask(i % 2 ? 0x10 : 0x90);
            SetLogPriority(i % 8);
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < perWorker; ++i) {
                LogMessage(0x8013, "worker %d line %d", t, i);
                LogMessage(0x4001, "never %d", t);
            }
        });
    for (auto& t : threads) t.join();
    // Set after the workers are joined, so the filter keeps changing for as long as they log.
    done = true;
    settings.join();
    LogMessage(0x8001, "main done");
    CloseLogFile();

    const auto lines = Lines(data.Read("log.txt"));
    // "start of log" and "main done" make 2, the workers 4 * 50 = 200 and "end of log" 1, so 203
    // lines.
    ASSERT_EQ(lines.size(), 2u + workers * perWorker + 1u);
    EXPECT_EQ(lines.front(), "start of log");
    EXPECT_EQ(lines.back(), "end of log");
    const std::regex form(R"(\d\d:\d\d:\d\d\.\d{3} (worker (\d) line (\d+)|main done))");
    std::vector<int> next(workers, 0);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i];
        // The "main done" line matches the form without a worker group.
        if (!m[2].matched) continue;
        const int t = std::stoi(m[2]);
        // Lines of different workers may mix freely, but within one worker the numbers must run 0,
        // 1, 2 and on without a gap.
        EXPECT_EQ(std::stoi(m[3]), next[t]++) << lines[i];
    }
    EXPECT_EQ(next, std::vector<int>(workers, perWorker));
}

// A worker's line stands in the file in the order of its stamp among the main thread's,
// with no event loop in between to write out a queue.
TEST_F(LoggingConcurrencyTest, WorkerLinesStandInTimeOrderAmongTheMainThreadsLines)
{
    TempDir data;
    ASSERT_TRUE(OpenLogFile(data.Path()));
    LogMessage(0x8001, "first, main thread");
    std::thread worker([] { LogMessage(0x8001, "second, worker"); });
    worker.join();
    LogMessage(0x8001, "third, main thread");
    // Read while the log is still open, so the lines must be there without the help of closing.
    const std::string running = data.Read("log.txt");
    CloseLogFile();

    const size_t first = running.find("first, main thread");
    const size_t second = running.find("second, worker");
    const size_t third = running.find("third, main thread");
    ASSERT_NE(first, std::string::npos) << running;
    ASSERT_NE(second, std::string::npos) << running;
    ASSERT_NE(third, std::string::npos) << running;
    EXPECT_LT(first, second) << running;
    EXPECT_LT(second, third) << running;
}
