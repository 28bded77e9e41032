// Main of the GUI tests: brings the toolkit up with a plain application object on the
// test's X server, runs the tests on the GUI thread and shuts the toolkit down. Listing the
// tests (--gtest_list_tests, which CTest's discovery runs) needs no toolkit and no display,
// so it starts neither. Log lines (the program's, which it hands to the toolkit's log, and
// the toolkit's own) go to stderr, into the test's output: the toolkit's default target
// would gather them and, when some arrived after its last flush, show them in a modal box
// at shut-down that nobody closes. Setting stderr as the target is not enough: the
// toolkit's clean-up drops the target and makes a new one on demand for any line logged
// while it deletes what is left (windows, the application object), then flushes that one
// at its very end. The application's traits therefore make every target stderr. A failed
// assertion of the toolkit fails the running test
// and ends the process: the toolkit's own handler would show a modal box that nobody closes,
// and the test would hang until CTest's time limit. GTK's warning that a vertical spin
// button's entry measures smaller than its minimum (its own theme's sizes, printed for every
// window that holds one) is dropped: repeated in every test it would bury a failure's lines.
#include "CrashReport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void FailOnToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message)
{
    const wxString what = wxString::Format("toolkit assertion failed in %s: %s%s%s%s", function, condition,
                                           message.empty() ? "" : " (", message, message.empty() ? "" : ")");
    std::fprintf(stderr, "%s:%d: %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(what.utf8_str()));
    ADD_FAILURE_AT(file.utf8_str().data(), line) << what.utf8_str().data();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

GLogWriterOutput DropSpinButtonSizeWarning(GLogLevelFlags level, const GLogField* fields, gsize count,
                                           gpointer data)
{
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "MESSAGE") != 0 || fields[i].length != -1) continue;
        const auto* message = static_cast<const char*>(fields[i].value);
        if (message && std::strstr(message, "for_size smaller than min-size") &&
            std::strstr(message, "GtkSpinButton"))
            return G_LOG_WRITER_HANDLED;
    }
    return g_log_writer_default(level, fields, count, data);
}

// Any log target the toolkit makes on demand writes to stderr.
class StderrLogTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override { return new wxLogStderr; }
};

class TestApp : public wxApp {
protected:
    wxAppTraits* CreateTraits() override { return new StderrLogTraits; }
};

// A test that hangs, or the toolkit's clean-up after the tests, would hold the whole
// executable until CTest's time limit and say nothing of where. A test that runs longer than
// 300 s, or a clean-up longer than 60 s, ends the process with a failure, after the stacks
// of its threads are printed (through gdb, where it is installed).
// It lives to the process's end: its thread waits on it.
class Watchdog {
public:
    Watchdog()
    {
        std::thread([this] { Watch(); }).detach();
    }
    void Disarm()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        what_.clear();
    }
    void Arm(std::string what, std::chrono::seconds limit)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        what_ = std::move(what);
        limit_ = limit;
        deadline_ = std::chrono::steady_clock::now() + limit;
        changed_.notify_one();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (what_.empty()) {
                changed_.wait(lock);
                continue;
            }
            changed_.wait_until(lock, deadline_);
            if (what_.empty() || std::chrono::steady_clock::now() < deadline_) continue;
            std::fprintf(stderr, "%s did not end within %lld s; the threads:\n", what_.c_str(),
                         static_cast<long long>(limit_.count()));
            std::fflush(stderr);
            char command[160];
            std::snprintf(command, sizeof command,
                          "gdb -p %d -batch -nx -ex 'thread apply all bt' </dev/null 1>&2 2>/dev/null",
                          static_cast<int>(getpid()));
            (void)!std::system(command);
            std::_Exit(EXIT_FAILURE);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string what_;
    std::chrono::seconds limit_{0};
    std::chrono::steady_clock::time_point deadline_;
};

class WatchEachTest : public testing::EmptyTestEventListener {
public:
    explicit WatchEachTest(Watchdog& watchdog) : watchdog_(watchdog) {}
    void OnTestStart(const testing::TestInfo& test) override
    {
        watchdog_.Arm(std::string("the test ") + test.test_suite_name() + "." + test.name(), std::chrono::seconds(300));
    }
    void OnTestEnd(const testing::TestInfo&) override { watchdog_.Disarm(); }

private:
    Watchdog& watchdog_;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    InstallCrashReport();
    g_log_set_writer_func(DropSpinButtonSizeWarning, nullptr, nullptr);
    wxSetAssertHandler(FailOnToolkitAssert);
    wxApp::SetInstance(new TestApp);
    // The arguments GoogleTest left are the program's own (a benchmark's --rounds N): the
    // toolkit, which would refuse them, gets the program's name alone.
    int toolkitArgc = argc > 0 ? 1 : 0;
    if (!wxEntryStart(toolkitArgc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot initialise the toolkit (is DISPLAY set?)\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    auto* watchdog = new Watchdog;
    testing::UnitTest::GetInstance()->listeners().Append(new WatchEachTest(*watchdog));
    const int rc = RUN_ALL_TESTS();
    watchdog->Arm("the toolkit's clean-up after the tests", std::chrono::seconds(60));
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
