// The fixed answers of the five pendant drivers (class, active selector, step, display),
// and the shut-down warning they lead to.
#include "input/USB_HandWheel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A driver as the real ones answer the queries: through PendantQueries.
class QueryPendant : public USB_HandWheel {
public:
    // The kind is fixed at construction, so one class can stand in for all five drivers. The
    // device class, the wheel's activity and the step go to the queries object; the other
    // overrides return constants that no test here examines.
    explicit QueryPendant(PendantQueries::Kind kind) : queries(kind) {}
    int AddEventHandler(wxEvtHandler*) override { return 0; }
    bool RemoveEventHandlerAt(int) override { return false; }
    bool RemoveEventHandler(wxEvtHandler*) override { return false; }
    void EnableEventHandler(bool, wxEvtHandler*) override {}
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return false; }
    bool IsWheelActive() const override { return queries.IsWheelActive(); }
    bool IsConnected() const override { return true; }
    int Init() override { return 1; }
    int GetDeviceClass() const override { return queries.GetDeviceClass(); }
    void SetStepSize(double step) override { queries.SetStepSize(step); }

    // Public so that a test can set the selector code and the jog flag directly, without any
    // device input.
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
    // The same selector code means different things per kind: 0 is off for XHC but an axis for
    // XHC04B, whose off code is 6. For Vazirevur the jog flag decides: code 0 with a jog announced
    // warns, code 9 without one does not. The two remote controls have a nonzero selector and the
    // flag set, yet must never warn.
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
        // Both values are set for every kind, before anything is asked, so a row can also show
        // that a kind ignores the one it does not use.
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
        // An exact comparison works because XHC must return the very value it was given; the other
        // kinds stay at 0.0 after the same call.
        EXPECT_EQ(q.GetShownStep(), kind == K::XHC ? 0.1 : 0.0) << kind;
        // Having an update does not imply having a clear: the two remote controls have the first
        // and lack the second.
        EXPECT_EQ(q.HasDisplayUpdate(), kind != K::Vazirevur) << kind;
        EXPECT_EQ(q.HasDisplayClear(), kind == K::XHC || kind == K::XHC04B) << kind;
    }
}
