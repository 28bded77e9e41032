// Lines that worker threads log reach the log file while the program runs: the toolkit
// queues them, and the GUI thread's event loop writes them out when it goes idle.
#include "core/Logging.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <thread>

TEST(LogFileConcurrency, RunningEventLoopWritesWorkerLinesBeforeClose)
{
    TempDir data;
    ASSERT_TRUE(OpenLogFile(data.Path()));
    std::thread worker([] { LogMessage(0x8001, "from worker %d", 7); });

    // Yield() holds the log back, so this runs a real loop, as the application does,
    // and watches the file from a timer.
    wxEventLoop loop;
    wxTimer watch;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string running;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        running = data.Read("log.txt");
        if (running.find("from worker 7\n") != std::string::npos || std::chrono::steady_clock::now() > end)
            loop.Exit();
    });
    watch.Start(10);
    loop.Run();
    watch.Stop();
    worker.join();
    CloseLogFile();

    EXPECT_NE(running.find("from worker 7\n"), std::string::npos) << running;
    EXPECT_EQ(running.find("end of log"), std::string::npos);
}
