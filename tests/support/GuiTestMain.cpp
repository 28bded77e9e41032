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
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The toolkit's clean-up after the tests must end: a process hanging there would wait for
// CTest's time limit with every test passed and say nothing of where. After a minute the
// stacks of its threads are printed (through gdb, where it is installed) and the process
// ends with a failure.
void WatchCleanUp()
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fprintf(stderr, "the toolkit's clean-up after the tests did not end within 60 s; its threads:\n");
        std::fflush(stderr);
        char command[160];
        std::snprintf(command, sizeof command,
                      "gdb -p %d -batch -nx -ex 'thread apply all bt' </dev/null 1>&2 2>/dev/null",
                      static_cast<int>(getpid()));
        (void)!std::system(command);
        std::_Exit(EXIT_FAILURE);
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    InstallCrashReport();
    g_log_set_writer_func(DropSpinButtonSizeWarning, nullptr, nullptr);
    wxSetAssertHandler(FailOnToolkitAssert);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot initialise the toolkit (is DISPLAY set?)\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int rc = RUN_ALL_TESTS();
    WatchCleanUp();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
