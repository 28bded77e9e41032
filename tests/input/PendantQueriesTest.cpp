// The fixed answers of the five pendant drivers (class, active selector, step, display),
// the shut-down warning they lead to, and the HID reader unit's ready flag and callbacks.
#include "input/HID_API.h"
#include "input/USB_HandWheel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A driver as the real ones answer the queries: through PendantQueries.
class QueryPendant : public USB_HandWheel {
public:
    explicit QueryPendant(PendantQueries::Kind kind) : queries(kind) {}
    int AddEventHandler(wxEvtHandler*) override { return 0; }
    void RemoveEventHandlerAt(int) override {}
    void RemoveEventHandler(wxEvtHandler*) override {}
    void EnableEventHandler(int, bool) override {}
    void UpdateDisplay() override {}
    void ClearDisplay() override {}
    bool IsWheelActive() const override { return queries.IsWheelActive(); }
    bool IsConnected() const override { return true; }
    bool Init() override { return true; }
    int GetDeviceClass() const override { return queries.GetDeviceClass(); }
    void SetStepSize(double step) override { queries.SetStepSize(step); }

    PendantQueries queries;
};

} // namespace

TEST(PendantQueriesTest, OnlyAHandwheelWhoseSelectorIsNotOffAsksForTheSwitchAtShutDown)
{
    using K = PendantQueries;
    struct Row {
        const char* name;
        K::Kind kind;
        int selector;
        bool jogAnnounced;
        int deviceClass;
        bool warns;
    };
    const Row rows[] = {
        {"analogue remote, any selector", K::AnalogeRC, 3, true, PendantRemoteControl, false},
        {"remote control, any selector", K::RemoteControl, 5, true, PendantRemoteControl, false},
        {"XHC off", K::XHC, 0, false, PendantHandwheel, false},
        {"XHC on an axis", K::XHC, 0x11, false, PendantHandwheel, true},
        {"XHC on feed", K::XHC, 0x15, false, PendantHandwheel, true},
        {"XHC on spindle", K::XHC, 0x16, false, PendantHandwheel, true},
        {"XHC04B off", K::XHC04B, 6, false, PendantHandwheel, false},
        {"XHC04B code 0 is an axis", K::XHC04B, 0, false, PendantHandwheel, true},
        {"VAZIREVUR jog announced", K::Vazirevur, 0, true, PendantHandwheel, true},
        {"VAZIREVUR jog ended", K::Vazirevur, 9, false, PendantHandwheel, false},
    };
    for (const Row& row : rows) {
        QueryPendant pendant(row.kind);
        pendant.queries.SetSelectorCode(row.selector);
        pendant.queries.SetJogAnnounced(row.jogAnnounced);
        EXPECT_EQ(pendant.GetDeviceClass(), row.deviceClass) << row.name;
        EXPECT_EQ(NeedsRotarySwitchWarning(pendant), row.warns) << row.name;
    }
}

TEST(PendantQueriesTest, OnlyTheXhcKeepsTheStepAndOnlyDisplaysAreUpdated)
{
    using K = PendantQueries;
    for (K::Kind kind : {K::AnalogeRC, K::RemoteControl, K::XHC, K::XHC04B, K::Vazirevur}) {
        PendantQueries q(kind);
        q.SetStepSize(0.1);
        EXPECT_EQ(q.GetShownStep(), kind == K::XHC ? 0.1 : 0.0) << kind;
        EXPECT_EQ(q.HasDisplayUpdate(), kind != K::Vazirevur) << kind;
        EXPECT_EQ(q.HasDisplayClear(), kind == K::XHC || kind == K::XHC04B) << kind;
    }
}

// A reader that never becomes ready does not hold Init for ever.
TEST(HidApiTest, WaitingForTheReaderEndsAtItsLimit)
{
    HID_API::SetReady(false);
    std::vector<long long> sleeps;
    auto sleep = [&](std::chrono::milliseconds ms) { sleeps.push_back(ms.count()); };
    EXPECT_FALSE(HID_API::WaitUntilReady(std::chrono::milliseconds(50), sleep));
    EXPECT_EQ(sleeps, (std::vector<long long>{10, 10, 10, 10, 10}));

    sleeps.clear();
    auto readyOnThird = [&](std::chrono::milliseconds ms) {
        sleeps.push_back(ms.count());
        if (sleeps.size() == 3) HID_API::SetReady(true);
    };
    EXPECT_TRUE(HID_API::WaitUntilReady(std::chrono::milliseconds(5000), readyOnThird));
    EXPECT_EQ(sleeps.size(), 3u);
    sleeps.clear();
    EXPECT_TRUE(HID_API::WaitUntilReady(std::chrono::milliseconds(0), sleep)) << "ready: no wait";
    EXPECT_TRUE(sleeps.empty());
    HID_API::SetReady(false);
}

TEST(HidApiTest, ClearedCallbacksReceiveNothing)
{
    int reports = 0;
    int connections = 0;
    HID_API::SetCallbacks([&](const std::uint8_t*, std::size_t size) { reports += static_cast<int>(size); },
                          [&](bool connected) { connections += connected ? 1 : 10; });
    const std::uint8_t bytes[3] = {1, 2, 3};
    HID_API::DeliverReport(bytes, sizeof bytes);
    HID_API::DeliverConnection(true);
    HID_API::ClearCallbacks();
    HID_API::DeliverReport(bytes, sizeof bytes);
    HID_API::DeliverConnection(false);
    EXPECT_EQ(reports, 3);
    EXPECT_EQ(connections, 1);
}
