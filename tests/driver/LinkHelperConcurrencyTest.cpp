// The link helper's card under the driver's threads: several senders and the receive thread
// on one card of the window's port, the helper's two threads for the card and a station on
// the wire answering every frame, while the helper ends in the middle of it. Every sender
// and the receiver stop without waiting on the helper, and the operator is told once.

#include "ServedHelper.h"

#include "driver/src/CaptureRecords.h"
#include "driver/src/MemoryWire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const MacAddress WindowCardMac{{0x02, 0x00, 0x00, 0x00, 0x00, 0x41}};
const MacAddress AnsweringMac{{0x02, 0x00, 0x4D, 0x0A, 0x00, 0x42}};

std::vector<uint8_t> LinkFrameTo(const MacAddress& to, const MacAddress& from)
{
    std::vector<uint8_t> frame(60, 0);
    to.CopyTo(frame.data());
    from.CopyTo(frame.data() + 6);
    frame[12] = LinkEtherType >> 8;
    frame[13] = LinkEtherType & 0xFF;
    return frame;
}

TEST(LinkHelperConcurrency, SendersAndTheReceiverStopWhenTheHelperEndsUnderThem)
{
    auto wire = std::make_shared<MemoryWire>();
    MemoryPort cards;
    cards.AddAdapter({"eth0", "", WindowCardMac, true}, wire);
    MemoryPort stations;
    stations.AddAdapter({"st0", "", AnsweringMac, true}, wire);
    std::string error;
    const std::unique_ptr<PacketAdapter> station = stations.OpenAdapter("st0", error);
    ASSERT_NE(station, nullptr) << error;
    station->SetReadTimeout(5);

    ServedHelper helper(cards);
    EndedTexts ended(helper.Window());
    const std::unique_ptr<PacketAdapter> card = helper.Window().OpenAdapter("eth0", error);
    ASSERT_NE(card, nullptr) << error;
    card->SetReadTimeout(-1);

    // The station answers every frame it takes.
    std::atomic<bool> stationDone{false};
    std::thread answering([&] {
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        const std::vector<uint8_t> answer = LinkFrameTo(WindowCardMac, AnsweringMac);
        while (!stationDone) {
            const int bytes = station->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
            uint32_t position = 0;
            CaptureRecord record;
            while (bytes > 0 && ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
                position = record.next;
                station->Send(answer.data(), static_cast<uint32_t>(answer.size()));
            }
        }
    });
    std::atomic<int> received{0};
    std::atomic<int> lastReceive{0};
    std::thread receiver([&] {
        std::vector<uint8_t> buffer(ReceiveBufferBytes);
        for (;;) {
            const int bytes = card->Receive(buffer.data(), static_cast<uint32_t>(buffer.size()));
            lastReceive = bytes;
            if (bytes < 0) return;
            uint32_t position = 0;
            CaptureRecord record;
            while (ReadCaptureRecord(buffer.data(), static_cast<uint32_t>(bytes), position, record)) {
                position = record.next;
                ++received;
            }
        }
    });
    std::atomic<bool> sendersDone{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 3; ++i) {
        senders.emplace_back([&] {
            const std::vector<uint8_t> frame = LinkFrameTo(AnsweringMac, WindowCardMac);
            // Until the helper has gone and a send has failed since.
            while (!sendersDone) {
                if (card->Send(frame.data(), static_cast<uint32_t>(frame.size())))
                    ++sent;
                else
                    std::this_thread::yield();
            }
        });
    }
    ASSERT_TRUE(WaitUntilTrue([&] { return received.load() > 200; })) << "frames went both ways";
    helper.End();
    receiver.join();
    EXPECT_EQ(lastReceive.load(), -1);
    std::vector<AdapterEntry> listed;
    EXPECT_FALSE(helper.Window().ListAdapters(listed, error)) << "asked while the card finds its end";
    const std::vector<uint8_t> frame = LinkFrameTo(AnsweringMac, WindowCardMac);
    EXPECT_TRUE(WaitUntilTrue([&] { return !card->Send(frame.data(), static_cast<uint32_t>(frame.size())); }));
    sendersDone = true;
    for (std::thread& sender : senders) sender.join();
    stationDone = true;
    answering.join();
    const std::vector<std::string> told = ended.WaitTold();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("has ended"), std::string::npos) << told[0];
    EXPECT_GT(sent.load(), 0);
}

} // namespace
