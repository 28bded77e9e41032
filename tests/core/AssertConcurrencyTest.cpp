/*
 * Four threads each fail the same check 100 times; after the joins, the one shared capture must
 * hold 4 * 100 = 400 reports.
 */
#include "core/Assert.h"

#include "AssertCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(AssertConcurrency, ReportsFromManyThreadsAreAllDelivered)
{
    AssertCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) CORVA_ASSERT_MSG(i < 0, "from a worker");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(capture.Count(), 400u);
}
