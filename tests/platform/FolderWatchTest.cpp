// The folder watch on a real temporary folder through inotify: files are reported once,
// when complete, and nothing is reported for reading them. Inotify keeps the order of
// events, so a marker file's event, once seen, shows that everything before it was seen.
#include "platform/FolderWatch.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Collects events on the watch's thread for the test's thread to query; the mutex guards the list
// on both sides.
class FolderWatchRecorder {
public:
    // The returned function keeps a pointer to this recorder, so the recorder must outlive the
    // watch that calls it.
    FolderWatch::Sink Sink()
    {
        return [this](std::vector<FolderWatch::Event>&& batch) {
            std::lock_guard lock(mutex_);
            for (auto& e : batch) events_.push_back(std::move(e));
            changed_.notify_all();
        };
    }
    // Waits for the event of the file (at most a generous limit, for a loaded machine).
    bool WaitFor(const std::string& path)
    {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so an event that came earlier is found at
        // once. On a timeout the result is that of a last test, normally false.
        return changed_.wait_for(lock, 30s, [&] {
            for (const auto& e : events_)
                if (e.path == path) return true;
            return false;
        });
    }
    // Gives copies in order of arrival, so a test can inspect them while further events come in.
    std::vector<FolderWatch::Event> Of(const std::string& path)
    {
        std::lock_guard lock(mutex_);
        std::vector<FolderWatch::Event> found;
        for (const auto& e : events_)
            if (e.path == path) found.push_back(e);
        return found;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FolderWatch::Event> events_;
};

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(watch_.IsOpen());
        std::string error;
        ASSERT_TRUE(watch_.Watch(dir_.Path().string(), &error)) << error;
    }
    std::string P(const std::string& name) const { return (dir_.Path() / name).string(); }
    // Writes a marker file and waits for its event: everything before it was reported.
    void Settle()
    {
        // A new number each time: WaitFor searches all events so far, and a reused name would be
        // satisfied by the old marker.
        const std::string marker = P("marker" + std::to_string(++markers_));
        // Write takes a name relative to the TempDir, so the folder and its slash are cut off
        // again.
        dir_.Write(marker.substr(dir_.Path().string().size() + 1), "m");
        ASSERT_TRUE(recorder_.WaitFor(marker));
    }

    // The order of the members matters. They are destroyed from the last to the first, so the
    // watch goes before the recorder its sink points to, and before the folder.
    TempDir dir_;
    FolderWatchRecorder recorder_;
    FolderWatch watch_{recorder_.Sink()};
    int markers_ = 0;
};

} // namespace

TEST_F(FolderWatchTest, AFileWrittenInChunksIsReportedOnceAfterItsClose)
{
    const std::string path = P("part.nc");
    // Plain open and write put each chunk in the file at once and leave the moment of closing to
    // the test.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (int chunk = 0; chunk < 3; ++chunk) {
        const std::string text = "G1 X" + std::to_string(chunk) + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        std::this_thread::sleep_for(50ms); // the writer pauses
        // The marker is closed after the chunk was written, so its event proves that the chunk
        // itself caused no report.
        Settle();
        EXPECT_TRUE(recorder_.Of(path).empty()) << "reported while half-written, after chunk " << chunk;
    }
    close(fd);
    Settle();
    const auto events = recorder_.Of(path);
    ASSERT_EQ(events.size(), 1u);
    // The file did not exist before, so its first close counts as Created; the append below finds
    // it there and counts as Written.
    EXPECT_EQ(events[0].change, FolderWatch::Change::Created);

    // Written again in place it is a rewritten file, reported once more.
    { std::ofstream(path, std::ios::app) << "M30\n"; }
    Settle();
    ASSERT_EQ(recorder_.Of(path).size(), 2u);
    EXPECT_EQ(recorder_.Of(path)[1].change, FolderWatch::Change::Written);
}

TEST_F(FolderWatchTest, AFileRenamedInIsReportedOnceAndItsTemporaryNotAtAll)
{
    // A second folder outside the watch, so that only the arrival of the file can be seen.
    TempDir elsewhere;
    const auto outside = elsewhere.Write("part.nc", "G0 X0\n");
    const std::string path = P("part.nc");
    std::filesystem::rename(outside, path);
    Settle();
    auto events = recorder_.Of(path);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].change, FolderWatch::Change::MovedIn);

    // A save through a temporary file of the same folder renamed over the program.
    const std::string temp = P(".part.nc.tmp");
    { std::ofstream(temp) << "G0 X1\n"; }
    // Renaming over an existing file is again MovedIn, not Written: the program's name now stands
    // for another file.
    std::filesystem::rename(temp, path);
    Settle();
    events = recorder_.Of(path);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].change, FolderWatch::Change::MovedIn);
}

TEST_F(FolderWatchTest, ReadingAndListingReportNothing)
{
    const std::string path = P("part.nc");
    { std::ofstream(path) << "G0 X0\n"; }
    Settle();
    ASSERT_EQ(recorder_.Of(path).size(), 1u);
    { std::ifstream in(path); std::string line; std::getline(in, line); }
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) (void)entry;
    // A change of permissions alters no content and must stay silent, like the reading and listing
    // above.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read, std::filesystem::perm_options::remove);
    Settle();
    EXPECT_EQ(recorder_.Of(path).size(), 1u);

    // Opened for writing and closed unwritten: closed, not written.
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    close(fd);
    Settle();
    const auto events = recorder_.Of(path);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].change, FolderWatch::Change::Closed);
}

TEST_F(FolderWatchTest, AFileItsWriterHeldOpenSinceBeforeTheWatchIsReportedClosed)
{
    TempDir other;
    const std::string path = (other.Path() / "late.nc").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // The write happens before the folder is watched, so the watch sees nothing but the close and
    // cannot call the file Written.
    ASSERT_EQ(write(fd, "G0 X1\n", 6), 6);
    ASSERT_TRUE(watch_.Watch(other.Path().string()));
    close(fd);
    // Settle would not do here: it puts its marker in the first folder, which is no longer
    // watched.
    const std::string marker = other.Write("marker", "m").string();
    ASSERT_TRUE(recorder_.WaitFor(marker));
    const auto events = recorder_.Of(path);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].change, FolderWatch::Change::Closed);
}

TEST_F(FolderWatchTest, AnotherFolderReplacesTheWatchAndAMissingOneKeepsIt)
{
    TempDir other;
    std::string error;
    EXPECT_FALSE(watch_.Watch((dir_.Path() / "missing").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(watch_.Watch(dir_.Write("file.nc", "x").string())) << "a file is no folder";
    EXPECT_EQ(watch_.GetFolder(), dir_.Path().string());
    // The folder name alone would not show that the old watch still works; a marker arriving does.
    Settle();

    // The slash at the end is dropped from the folder's name, as the next check shows.
    ASSERT_TRUE(watch_.Watch(other.Path().string() + "/"));
    EXPECT_EQ(watch_.GetFolder(), other.Path().string());
    // Written before the file in the new folder, so a report of it would have had its chance by
    // the time the wait below ends.
    dir_.Write("old.nc", "x");
    const auto fresh = other.Write("new.nc", "x");
    ASSERT_TRUE(recorder_.WaitFor(fresh.string()));
    EXPECT_TRUE(recorder_.Of(P("old.nc")).empty()) << "the old folder is not watched any more";

    watch_.Clear();
    EXPECT_TRUE(watch_.GetFolder().empty());
}
