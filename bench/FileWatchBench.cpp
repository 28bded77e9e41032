// The watched folder, in the real window on an X server (run it with
// cmake/run-under-xvfb.sh build/release/bench/FileWatchBench):
//
// 1. A program of 10,000 lines, loaded and watched in mode 3 ("always without asking"),
//    saved again by a writer: from the writer's close to the new text shown in the code
//    list, in turns with loading the same file through File/Open's LoadNcFile (the floor);
//    medians of `--rounds N` (7 by default). Target: at most 50 ms above the floor.
// 2. One large copy into the watched folder, written in 10,000 chunks (10,000 writes the
//    kernel reports to the watch's thread): the GUI thread's processor time in the batches
//    the watch hands it (median of the rounds). Target: under 10 ms in all.
#include "app/Corvanto2Frame.h"
#include "core/GeneralConfig.h"
#include "runctl/FileWatch.h"
#include "runctlgui/TextDisplay.h"

#include "FrameFixture.h"
#include "TempDir.h"

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Rounds()
{
    static int rounds = 7;
    static bool read = false;
    if (!read) {
        read = true;
        const std::vector<std::string>& args = ::testing::internal::GetArgvs();
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--rounds") rounds = std::max(1, std::atoi(args[i + 1].c_str()));
    }
    return rounds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string Program(int lines)
{
    std::string text = "%\n";
    for (int i = 0; i < lines; ++i) text += "G1 X" + std::to_string(i % 100) + " Y" + std::to_string(i % 37) + " F3000\n";
    return text + "M2\n";
}

// Writes the text as an editor saving in place does, and closes the file.
void WriteAndClose(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    close(fd);
}

// Runs an event loop of the window's (as the application's own loop delivers the watch's
// batches: a load started from it processes events meanwhile as File/Open's does) until
// the condition holds, looked at every millisecond.
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = Clock::now() + limit;
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || Clock::now() > end) loop.Exit();
    });
    check.Start(1);
    loop.Run();
    check.Stop();
    return done();
}

// Processes the frame's calls posted from other threads (the watch's batches) itself and
// sums the GUI thread's processor time in them.
class AsyncCallTimer : public wxEventFilter {
public:
    explicit AsyncCallTimer(Corvanto2Frame* frame) : frame_(frame) { wxEvtHandler::AddFilter(this); }
    ~AsyncCallTimer() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (inside_ || event.GetEventType() != wxEVT_ASYNC_METHOD_CALL || event.GetEventObject() != frame_)
            return Event_Skip;
        inside_ = true;
        const double start = ThreadCpuMs();
        frame_->GetEventHandler()->ProcessEvent(event);
        cpuMs += ThreadCpuMs() - start;
        ++calls;
        inside_ = false;
        return Event_Processed;
    }
    void Reset()
    {
        cpuMs = 0;
        calls = 0;
    }
    double cpuMs = 0;
    int calls = 0;

private:
    Corvanto2Frame* frame_;
    bool inside_ = false;
};

class FileWatchBench : public Corvanto2FrameTest {};

} // namespace

TEST_F(FileWatchBench, FromCloseToTheListBesideFileOpen)
{
    TempDir folder;
    const std::string path = (folder.Path() / "part.nc").string();
    constexpr int Lines = 10000;
    const std::string texts[2] = {Program(Lines - 2), Program(Lines - 1)};
    WriteAndClose(path, texts[0]);
    TheGeneralConfig.WatchFileMode = FileWatch::ModeAlways;
    TheGeneralConfig.WatchFileDir = folder.Path().string() + "/";
    frame->StartFileWatcher();
    frame->LoadNcFile(path, "");
    ASSERT_EQ(frame->GetCodeList()->GetLineCount(), Lines);

    std::vector<double> watched, opened;
    int shown = 0; // which text the list shows
    for (int round = 0; round < Rounds(); ++round) {
        // A save in the watched folder: from the writer's close to the list.
        shown = 1 - shown;
        const int expected = Lines + shown;
        WriteAndClose(path, texts[shown]);
        const auto closed = Clock::now();
        ASSERT_TRUE(RunLoopUntil([&] { return frame->GetCodeList()->GetLineCount() == expected; }));
        watched.push_back(Ms(Clock::now() - closed));
        // The same file through File/Open's load (the text as it stands).
        const auto start = Clock::now();
        frame->LoadNcFile(path, "");
        opened.push_back(Ms(Clock::now() - start));
        ASSERT_EQ(frame->GetCodeList()->GetLineCount(), expected);
        // Nothing of this round is left for the next.
        PumpPending();
    }
    const double above = Median(watched) - Median(opened);
    std::printf("10,000 lines: close to list shown %.1f ms, File/Open %.1f ms (medians of %d); %.1f ms above the "
                "floor, target at most 50 ms: %s\n",
                Median(watched), Median(opened), Rounds(), above, above <= 50.0 ? "met" : "NOT MET");
}

TEST_F(FileWatchBench, OneLargeCopyCostsTheGuiThread)
{
    TempDir watchedFolder;
    // Mode 1: a new file is no save of the loaded program; its event is handled and
    // dropped, so what is timed is the handling alone.
    TheGeneralConfig.WatchFileMode = FileWatch::ModeAskSame;
    TheGeneralConfig.WatchFileDir = watchedFolder.Path().string() + "/";
    frame->StartFileWatcher();
    ASSERT_EQ(frame->GetFileWatch()->GetWatchDir(), watchedFolder.Path().string());

    constexpr int Chunks = 10000;
    const std::string chunk(4096, 'x');
    AsyncCallTimer timer(frame);
    std::vector<double> costs;
    std::vector<int> calls;
    for (int round = 0; round < Rounds(); ++round) {
        const std::string path = (watchedFolder.Path() / ("copy" + std::to_string(round) + ".nc")).string();
        timer.Reset();
        // The copy runs in a thread of its own, as another program writes; the GUI
        // thread goes on with its events meanwhile, until the copy's batch was handled.
        std::atomic<bool> done{false};
        std::thread writer([&] {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (int i = 0; i < Chunks && fd >= 0; ++i)
                if (write(fd, chunk.data(), chunk.size()) < 0) break;
            if (fd >= 0) close(fd);
            done = true;
        });
        while (!done || timer.calls == 0) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writer.join();
        PumpPending();
        costs.push_back(timer.cpuMs);
        calls.push_back(timer.calls);
        std::filesystem::remove(path);
    }
    const double cost = Median(costs);
    std::printf("one copy of %d writes (%.0f MB): the GUI thread handled %d batch(es) of the watch in %.3f ms of "
                "processor time (median of %d, max %.3f); target under 10 ms: %s\n",
                Chunks, Chunks * 4096 / 1e6, *std::max_element(calls.begin(), calls.end()), cost, Rounds(),
                *std::max_element(costs.begin(), costs.end()), cost < 10.0 ? "met" : "NOT MET");
}
