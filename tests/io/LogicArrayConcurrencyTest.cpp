// The logic array read again on one thread while another evaluates it and a third reads
// its nets, as the GUI, the machine's worker and program conditions do. Run under
// ThreadSanitizer with the other concurrency tests.

#include "io/LogicArray.h"

#include "machine/BackEnd.h"

#include "ParameterFileTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using LogicArrayConcurrency = ParameterFileTest;

// Inputs all off; the outputs written are counted.
class CountingBackEnd : public BackEnd {
public:
    CountingBackEnd() : previous_(ActiveBackEnd.exchange(this)) {}
    ~CountingBackEnd() override { ActiveBackEnd.store(previous_); }
    bool GetInput(int) override { return false; }
    bool GetOutput(int) override { return false; }
    void InternalSetOutput(int, bool, bool) override { ++writes; }

    std::atomic<long> writes{0};

private:
    BackEnd* previous_;
};

TEST_F(LogicArrayConcurrency, ReadingTheFileWhileThePollEvaluates)
{
    CountingBackEnd backEnd;
    LogicArray array;
    const std::string files[] = {"OR,#N3,!#I4\r\nAND,#O6,#N3\r\nDEL,#O7,#I8,3\r\n",
                                 "AND,#N9,#I1,#I2,#I3\r\nDFF,#O9,#N9,!#N3\r\n;note\r\n"};
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread poll([&] {
        while (!stop) {
            array.Execute();
            ++passes;
        }
    });
    std::thread condition([&] {
        while (!stop)
            for (int net = array.NextNetNumber(-1); net >= 0; net = array.NextNetNumber(net)) array.GetNet(net);
    });
    for (int i = 0; i < 200; ++i) array.ReadFile(OpenFile("LogicArray.txt", files[i % 2]));
    while (passes < 100) std::this_thread::yield();
    stop = true;
    poll.join();
    condition.join();
    EXPECT_EQ(array.GetGates().size(), 3u);
    EXPECT_EQ(array.NextNetNumber(8), 9);
    EXPECT_GT(backEnd.writes.load(), 0);
}

} // namespace
