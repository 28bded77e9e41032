// The GUI tests' main: a failed assertion of the toolkit fails the test and ends the
// process, where the toolkit's own handler would wait in a modal box until the time limit.
#include <gtest/gtest.h>

#include <wx/debug.h>

#include <cstdlib>

TEST(ToolkitAssertDeathTest, FailsTheTestAndEndsTheProcess)
{
    // The child starts afresh (the toolkit runs threads of its own).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(wxFAIL_MSG("probe of the test main"), testing::ExitedWithCode(EXIT_FAILURE),
                "toolkit assertion failed in .*probe of the test main");
}
