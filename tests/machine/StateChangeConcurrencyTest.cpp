#include "machine/StateChange.h"

#include "machine/CallBackHook.h"
#include "machine/StateChangeList.h"

#include "MachineStateFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class StateChangeThreadsTest : public MachineStateTest {
protected:
    void SetUp() override
    {
        MachineStateTest::SetUp();
        StateChange::Init();
    }
    void TearDown() override
    {
        StateChange::Init();
        MachineStateTest::TearDown();
    }
};

class IdleHook : public CallBackHook {
public:
    std::int32_t Poll(std::int32_t) override { return 0; }
};

} // namespace

// Two threads take and give back records in bursts that together exceed the pool; no
// record is ever handed to both, and the free count comes back to the whole pool.
TEST_F(StateChangeThreadsTest, TwoThreadsTakingAndDisposingKeepTheFreeCount)
{
    constexpr int Rounds = 40;
    constexpr int Burst = 3000;
    std::atomic<int> doubleHanded{0};
    auto worker = [&](int id) {
        IdleHook hook;
        std::vector<StateChange*> held;
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < Burst; ++i) {
                StateChange* record = StateChange::TakeNew(&hook, 0);
                record->word.number = id;
                held.push_back(record);
            }
            for (StateChange* record : held) {
                if (record->word.number != id) ++doubleHanded;
                record->Dispose();
            }
            held.clear();
        }
    };
    std::thread a(worker, 1);
    std::thread b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(doubleHanded, 0);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);
}

// A producer queues three pools' worth of changes while a consumer executes them on its
// view: with the pool empty the producer waits for the consumer instead of failing, and
// every change arrives, in order.
TEST_F(StateChangeThreadsTest, AProducerWaitsForTheConsumerToFreeRecords)
{
    constexpr int Changes = 3 * StateChange::PoolSize;
    StateChangeList queue;
    std::atomic<bool> produced{false};
    std::atomic<int> outOfOrder{0};

    std::thread consumer([&] {
        // Only once the producer has taken the whole pool and has to wait.
        while (StateChange::GetFreeCount() > 0) std::this_thread::yield();
        double last = -1;
        for (;;) {
            const bool done = produced;
            queue.ExecuteAll(*SimState);
            const double s = SimState->GetLetterVar('S');
            if (s < last) ++outOfOrder;
            last = s;
            if (done && queue.IsEmpty()) break;
            std::this_thread::yield();
        }
    });
    std::thread producer([&] {
        IdleHook hook;
        for (int i = 0; i < Changes; ++i) queue.Add(StateChange::NewCode('S', i, &hook, i));
        produced = true;
    });
    producer.join();
    consumer.join();

    EXPECT_EQ(SimState->GetLetterVar('S'), Changes - 1);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(StateChange::GetFreeCount(), StateChange::PoolSize);
}
