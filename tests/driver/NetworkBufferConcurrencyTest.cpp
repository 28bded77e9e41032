// The transport with every thread at work at once: several callers append records while the
// module acknowledges from its own thread, the timer thread bundles and repeats, and readers
// poll the status (run under ThreadSanitizer).

#include "TransportHarness.h"

#include "driver/src/LinkCommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace {

// Acknowledges every frame it receives, like a module with a perfect wire, and records the
// records of each new frame once.
class AcknowledgingModule {
public:
    explicit AcknowledgingModule(std::shared_ptr<MemoryWire> wire) : module_(std::move(wire))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~AcknowledgingModule()
    {
        stop_ = true;
        thread_.join();
    }
    // Display-text records received, by selector, in order of arrival.
    std::map<uint16_t, std::vector<uint8_t>> Texts()
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    void Run()
    {
        uint16_t lastSn = 0;
        while (!stop_) {
            auto frame = module_.NextFrame(std::chrono::milliseconds(5));
            if (!frame) continue;
            const uint16_t sn = frame->header.sn;
            if (static_cast<int16_t>(sn - lastSn) == 1) {
                lastSn = sn;
                CommandReader reader(frame->payload.data(), frame->payload.size());
                CommandView view;
                std::lock_guard lock(mutex_);
                while (reader.Next(view))
                    if (view.code == static_cast<uint8_t>(LinkCmd::DisplayText) && view.length == 3)
                        texts_[GetLe16(view.data)].push_back(view.data[2]);
            }
            module_.Acknowledge(static_cast<uint8_t>(lastSn), 0xFF);
        }
    }

    ScriptedModule module_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::map<uint16_t, std::vector<uint8_t>> texts_;
    std::thread thread_;
};

TEST(NetworkBufferConcurrencyTest, CallersOnSeveralThreadsKeepTheirOrder)
{
    TransportHarness harness;
    harness.Connect();
    AcknowledgingModule module(harness.Wire());
    constexpr int Threads = 3;
    constexpr int Records = 300;
    std::atomic<bool> done{false};
    std::thread clockPump([&] {
        while (!done) {
            harness.Advance(1000);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::thread reader([&] {
        while (!done) {
            int32_t fill = 0;
            harness.Module().GetStatus(&fill, nullptr);
            harness.Module().TimeSinceReceive();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < Threads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < Records; ++i) {
                CommandRecord record;
                const uint8_t text = static_cast<uint8_t>(i);
                ASSERT_TRUE(EncodeDisplayText(record, static_cast<uint16_t>(t), &text, 1));
                if (i % 7 == 0) {
                    ASSERT_TRUE(harness.Module().SendImmediate(record));
                }
                else ASSERT_TRUE(harness.Module().SendBundled(record));
            }
            harness.Module().WaitAllAcked();
        });
    }
    for (std::thread& caller : callers) caller.join();
    done = true;
    clockPump.join();
    reader.join();

    const auto texts = module.Texts();
    for (int t = 0; t < Threads; ++t) {
        ASSERT_EQ(texts.count(static_cast<uint16_t>(t)), 1u);
        const std::vector<uint8_t>& got = texts.at(static_cast<uint16_t>(t));
        ASSERT_EQ(got.size(), static_cast<size_t>(Records)) << "thread " << t;
        for (int i = 0; i < Records; ++i) ASSERT_EQ(got[i], static_cast<uint8_t>(i)) << "thread " << t;
    }
    EXPECT_EQ(harness.Module().GetWindowView().freeBuffers, NetworkBuffer::BufferCount);
}

// The registry drops module records while their frames arrive: the receive thread holds its
// own reference to the module it hands a frame to, so none is freed under it.
TEST(NetworkBufferConcurrencyTest, AModuleDroppedFromTheRegistryIsNotFreedUnderTheReceiveThread)
{
    TransportHarness harness;
    ScriptedModule module(harness.Wire());
    std::atomic<bool> done{false};
    std::thread chatter([&] {
        while (!done) module.Acknowledge(0, 0xFF, ModuleStatusData{.bufGauge = 1});
    });
    // At least 300 records, and on until frames reached some of them (or 5 s passed).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int i = 0; i < 300 || (harness.Statistics().Get(StatCounter::FramesOffered) < 100 &&
                                std::chrono::steady_clock::now() < deadline);
         ++i) {
        std::shared_ptr<NetworkBuffer> record = harness.MakeModule();
        record->SetModStat(NetworkBuffer::StatRescom); // takes module frames
        harness.Owner().Register(HarnessModuleMac, record);
        record.reset();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        harness.Owner().Unregister(HarnessModuleMac); // the last reference but the receive thread's
    }
    done = true;
    chatter.join();
    EXPECT_GT(harness.Statistics().Get(StatCounter::FramesOffered), 0u);
}

} // namespace
