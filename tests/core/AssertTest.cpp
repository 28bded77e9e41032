/*
 * A failed check hands its condition text, message and function name to the capture and then
 * returns; the passing check after it adds no report.
 */
#include "core/Assert.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

TEST(Assert, FailedCheckReachesInstalledHandlerAndExecutionGoesOn)
{
    AssertCapture capture;
    int after = 0;
    CORVA_ASSERT_MSG(1 + 1 == 3, "arithmetic");
    after = 1;
    CORVA_ASSERT(after == 1);
    ASSERT_EQ(capture.Count(), 1u);
    const auto r = capture.Reports().front();
    EXPECT_EQ(r.condition, "1 + 1 == 3");
    EXPECT_EQ(r.message, "arithmetic");
    EXPECT_EQ(r.function, "TestBody");
    EXPECT_EQ(after, 1);
}
