// BatchPipe: items arrive in order, Settle waits for all of them (giving the producer its
// turns meanwhile when asked), a full queue holds the producer back, and a consumer's
// exception comes back to the producer. Run under
// ThreadSanitizer by the tsan preset.
#include "core/BatchPipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(BatchPipeConcurrencyTest, ItemsArriveInOrderAndSettleWaitsForThem)
{
    BatchPipe<long> pipe(7, 2, 3); // spent batches rest three turns
    std::vector<long> seen; // the worker's, read after Settle
    pipe.Start([&seen](std::vector<long>& batch) {
        ASSERT_LE(batch.size(), 7u);
        seen.insert(seen.end(), batch.begin(), batch.end());
    });
    for (long i = 0; i < 1000; ++i) {
        pipe.Put(i);
        if (i % 250 == 3) {
            pipe.Settle();
            ASSERT_EQ(seen.size(), static_cast<size_t>(i + 1));
        }
    }
    pipe.Next() = 1000;
    pipe.Stop();
    EXPECT_FALSE(pipe.IsRunning());
    ASSERT_EQ(seen.size(), 1001u);
    for (long i = 0; i <= 1000; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);

    // Started again, with an empty run.
    pipe.Start([&seen](std::vector<long>&) { seen.clear(); });
    pipe.Settle();
    pipe.Stop();
    EXPECT_EQ(seen.size(), 1001u) << "nothing was put: the consumer never ran";
}

TEST(BatchPipeConcurrencyTest, AConsumerFailureReachesTheProducerAndLaterBatchesAreDropped)
{
    BatchPipe<int> pipe(4, 1);
    int consumed = 0;
    pipe.Start([&consumed](std::vector<int>& batch) {
        for (int item : batch) {
            if (item == 10) throw std::runtime_error("bad item");
            ++consumed;
        }
    });
    for (int i = 0; i < 40; ++i) pipe.Put(i);
    EXPECT_THROW(pipe.Settle(), std::runtime_error);
    EXPECT_EQ(consumed, 10);
    pipe.Put(99);
    EXPECT_NO_THROW(pipe.Stop()) << "the failure was reported once";
    EXPECT_EQ(consumed, 10) << "nothing after the failure is consumed";
}

TEST(BatchPipeConcurrencyTest, AProducerWaitingForTheWorkerKeepsItsOwnDuties)
{
    // The consumer holds its batch until the producer's third turn of waiting (or, were
    // there no turns, gives up after a while).
    BatchPipe<int> pipe(1, 4);
    std::atomic<int> turns{0};
    std::atomic<int> consumed{0};
    pipe.Start([&](std::vector<int>& batch) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (turns < 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        consumed += static_cast<int>(batch.size());
    });
    pipe.Put(1);
    pipe.Put(2);
    pipe.Settle([&] { ++turns; }, std::chrono::milliseconds(1));
    EXPECT_GE(turns, 3);
    EXPECT_EQ(consumed, 2) << "it returns once everything is consumed";
    const int before = turns;
    pipe.Settle([&] { ++turns; });
    EXPECT_EQ(turns, before) << "nothing to wait for: no turn";
    pipe.Stop();
}

} // namespace
