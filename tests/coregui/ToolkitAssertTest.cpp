// The GUI tests' main: a failed assertion of the toolkit fails the test and ends the
// process, and a line logged while the toolkit shuts down goes to stderr, where the
// toolkit's own handling would wait in a modal box until the time limit.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <unistd.h>

TEST(ToolkitAssertDeathTest, FailsTheTestAndEndsTheProcess)
{
    // The child starts afresh (the toolkit runs threads of its own).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(wxFAIL_MSG("probe of the test main"), testing::ExitedWithCode(EXIT_FAILURE),
                "toolkit assertion failed in .*probe of the test main");
}

namespace {

// A window that logs a warning when it is deleted.
class LoggingFrame : public wxFrame {
public:
    LoggingFrame() : wxFrame(nullptr, wxID_ANY, "logging") {}
    ~LoggingFrame() override { wxLogWarning("logged while the toolkit cleans up"); }
};

} // namespace

TEST(ToolkitShutDownDeathTest, ALineLoggedDuringTheCleanUpGoesToStderr)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The window is left for the toolkit's clean-up to delete, as the main shuts it down.
    // A modal box would hold the child until the alarm ends it.
    EXPECT_EXIT(
        {
            alarm(60);
            (new LoggingFrame)->Show();
            wxTheApp->OnExit();
            wxEntryCleanup();
            std::exit(EXIT_SUCCESS);
        },
        testing::ExitedWithCode(EXIT_SUCCESS), "Warning: logged while the toolkit cleans up");
}
