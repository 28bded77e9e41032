#include "MCodeFixture.h"

#include "TestBackEnd.h"

#include "core/GuiThread.h"
#include "machine/RunTimeCounter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every read of the run-time counter is a minute later: each tool change on the real
// machine has a use time to store for the tool that leaves.
std::atomic<int64_t> toolLifeSeconds{0};
int64_t MinuteByMinute()
{
    return toolLifeSeconds += 60;
}

// The window's event queue: what the machine's worker hands over to the window's thread
// waits here until that thread takes it.
class WindowQueue {
public:
    WindowQueue()
    {
        SetGuiThreadPoster([this](std::function<void()> work) {
            const std::lock_guard guard(lock_);
            queued_.push_back(std::move(work));
        });
    }
    ~WindowQueue() { SetGuiThreadPoster({}); }
    WindowQueue(const WindowQueue&) = delete;
    WindowQueue& operator=(const WindowQueue&) = delete;

    // Runs what has come, on the calling thread; how much that was.
    int Drain()
    {
        std::vector<std::function<void()>> work;
        {
            const std::lock_guard guard(lock_);
            work.swap(queued_);
        }
        for (auto& job : work) job();
        return static_cast<int>(work.size());
    }

private:
    std::mutex lock_;
    std::vector<std::function<void()>> queued_;
};

class ToolTableThreads : public MCodeTest {
protected:
    void SetUp() override
    {
        MCodeTest::SetUp();
        TheGeneralConfig.ToolChangeMode = 1;
        previousClock_ = SetRunTimeClock(&MinuteByMinute);
    }
    void TearDown() override
    {
        StopRunTimer();
        SetRunTimeBase(0.0);
        SetRunTimeClock(previousClock_);
        MCodeTest::TearDown();
    }

    // A tool whose length is always twice its diameter, as the program below keeps it.
    static ToolRecord LimitedTool(int number)
    {
        ToolRecord tool = Tool(number, number);
        tool.dia1 = 1.0;
        tool.len1 = 2.0;
        tool.maxLife = 1000.0;
        return tool;
    }

    // How a run on the machine's worker ended; `finished` goes true last.
    struct RunEnd {
        std::atomic<bool> finished{false};
        std::atomic<int32_t> endState{-1};
        std::atomic<int32_t> code{0};
    };
    // Starts the program file on the machine's worker, as the window's start does.
    void StartRun(TestBackEnd& machine, const std::string& path, RunEnd& end)
    {
        machine.SetMachineState(SimState);
        machine.SetRunBody([&end, path](TestBackEnd& m, const std::string*) {
            GCodeParser parser;
            parser.NewMainText(path);
            parser.AttachMachine(&m, SimState);
            parser.Rewind();
            end.endState = parser.ExecuteProgram("%");
            end.code = parser.IsErrorFree() ? 0 : parser.GetErrorCode();
            end.finished = true;
        });
        ASSERT_TRUE(machine.Start());
        machine.RunProgram();
    }

private:
    RunTimeClock previousClock_ = nullptr;
};

// A run on the real machine changes tools and stores their data with L52 over and over
// (each change stores the leaving tool's use time; each selection marks the tool used),
// while the window's thread shows the current tool as its poll does and runs what the
// worker hands over. Every record the window reads is whole, "ToolTable.txt" is saved by
// the window's thread, and in the end the table and the file hold what the run stored
// last.
TEST_F(ToolTableThreads, TheWindowReadsTheTableWhileARunChangesAndStoresTools)
{
    constexpr int Rounds = 20;
    WriteMacro("M6.txt", "%\n");
    GlobalToolTable.InsertOrReplace(LimitedTool(1));
    GlobalToolTable.InsertOrReplace(LimitedTool(2));
    std::string program = "%\n";
    for (int round = 1; round <= Rounds; ++round) {
        for (int tool = 1; tool <= 2; ++tool) {
            const int dia = round * 10 + tool;
            program += "M6 T" + std::to_string(tool) + "\n#923=" + std::to_string(dia) + "\n#925=" +
                       std::to_string(2 * dia) + "\nL52\n";
        }
    }
    const std::string path = WriteProgram(program);

    WindowQueue window;
    StartRunTimer();
    TestBackEnd machine(ExecLevelReal);
    RunEnd run;
    ASSERT_NO_FATAL_FAILURE(StartRun(machine, path, run));

    int reads = 0;
    int handedOver = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!run.finished && std::chrono::steady_clock::now() < limit) {
        // The poll's tool display, and the 3D view's path colour of that tool.
        const int shown = SimState->GetCurrTool();
        ToolRecord record;
        if (shown > 0 && GlobalToolTable.GetTool(record, shown, -1)) {
            EXPECT_EQ(record.numT, shown);
            EXPECT_EQ(record.len1, 2.0 * record.dia1) << "a record read half changed";
            (void)GlobalToolTable.GetPathColour(shown);
            (void)GlobalToolTable.IsUsed(shown);
            ++reads;
        }
        handedOver += window.Drain();
        std::this_thread::yield();
    }
    ASSERT_TRUE(run.finished.load()) << "the run did not end within two minutes";
    ASSERT_TRUE(machine.WaitUntilIdle());
    EXPECT_EQ(run.code.load(), 0);
    EXPECT_EQ(run.endState.load(), GCodeParser::EndOfFile);
    EXPECT_GT(reads, 0);
    handedOver += window.Drain();
    // One save per L52 and per stored use time at most, and the work offsets at the end.
    EXPECT_GT(handedOver, 1) << "the worker saved the tool table itself";

    for (int tool = 1; tool <= 2; ++tool) {
        ToolRecord record;
        ASSERT_TRUE(GlobalToolTable.GetTool(record, tool, tool));
        const double dia = Rounds * 10 + tool;
        EXPECT_EQ(record.dia1, dia);
        EXPECT_EQ(record.len1, 2.0 * dia);
        EXPECT_TRUE(record.used);
        EXPECT_GT(record.useTime, 0.0) << "tool " << tool;
        const std::string text = root_.Read("ToolTable.txt");
        const std::string index = "_0" + std::to_string(tool - 1) + "=";
        EXPECT_NE(text.find("dia1" + index + std::to_string(static_cast<int>(dia)) + ".0\r\n"), std::string::npos)
            << text;
    }
}

} // namespace

// The window's thread loads "ToolTable.txt" again (a dialog left without OK) while another
// thread reads the table: the reader sees the whole table before or after, never an empty
// or a half-read one.
TEST_F(ToolTableThreads, AReaderNeverSeesATableHalfLoaded)
{
    for (int number = 1; number <= 3; ++number) GlobalToolTable.InsertOrReplace(LimitedTool(number));
    ASSERT_TRUE(GlobalToolTable.Write(ToolTableFile));

    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        while (!done.load()) {
            ToolRecord record;
            if (GlobalToolTable.GetCount() != 3 || !GlobalToolTable.GetTool(record, 3, 3)) ++partial;
        }
    });
    for (int round = 0; round < 2000 && partial.load() == 0; ++round) GlobalToolTable.Read(ToolTableFile);
    done = true;
    reader.join();
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(GlobalToolTable.GetCount(), 3);
}

// L49 during a run on the real machine stores the surface map; "SpindleMapping.txt" is the
// window's, so the worker hands the save over, and the file holds the map once the window's
// thread has run it.
TEST_F(ToolTableThreads, TheSurfaceMapOfL49IsSavedByTheWindowsThread)
{
    const std::string path = WriteProgram("%\nP0=0 P1=0 P2=10 P3=10 P4=2 P5=2\nL47\nG0 Z0.25\nI1 J1\nL48\nL49\n");
    WindowQueue window;
    TestBackEnd machine(ExecLevelReal);
    RunEnd run;
    ASSERT_NO_FATAL_FAILURE(StartRun(machine, path, run));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!run.finished && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_TRUE(run.finished.load());
    ASSERT_TRUE(machine.WaitUntilIdle());
    EXPECT_EQ(run.code.load(), 0);

    EXPECT_EQ(root_.Read("SpindleMapping.txt").find("SurfaceDimX"), std::string::npos)
        << "the worker saved the file itself";
    EXPECT_GT(window.Drain(), 0);
    const std::string text = root_.Read("SpindleMapping.txt");
    EXPECT_NE(text.find("SurfaceDimX=2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SurfaceValueZ_03=0.25\r\n"), std::string::npos) << text;
}
