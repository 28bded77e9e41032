// The maintenance button: the right and the confirmation decide entering, leaving asks
// nothing, and the machine is told once per real change.

#include "hwsetup/MaintenanceRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Press {
    bool enter;
    bool right;     // the user holds the right
    bool ok;        // the dialog ended with OK
    bool ticked;    // "I have read and understood this"
    bool result;    // the state afterwards
    bool told;      // the machine was told
    int rightChecks;
    int dialogs;
};

TEST(MaintenanceRequest, PressesOneAfterAnother)
{
    MaintenanceRequest request;
    const std::vector<Press> presses = {
        {true, false, true, true, false, false, 1, 0},  // no right: refused aloud, no dialog
        {true, true, false, true, false, false, 1, 1},  // Cancel with the tick
        {true, true, true, false, false, false, 1, 1},  // OK without the tick
        {true, true, true, true, true, true, 1, 1},     // confirmed: entered, told once
        {true, true, true, true, true, false, 1, 1},    // confirmed again: no change, not told
        {false, true, true, true, false, true, 0, 0},   // leaving: nothing asked, told once
        {false, true, true, true, false, false, 0, 0},  // leaving again: not told
    };
    int step = 0;
    for (const Press& p : presses) {
        int rightChecks = 0;
        int dialogs = 0;
        const bool on = MaintenanceRequest::Decide(
            p.enter,
            [&] {
                ++rightChecks;
                return p.right;
            },
            [&] {
                ++dialogs;
                return p.ok && p.ticked;
            });
        EXPECT_EQ(on, p.result) << "press " << step;
        EXPECT_EQ(request.Apply(on), p.told) << "press " << step;
        EXPECT_EQ(request.IsActive(), p.result) << "press " << step;
        EXPECT_EQ(rightChecks, p.rightChecks) << "press " << step;
        EXPECT_EQ(dialogs, p.dialogs) << "press " << step;
        ++step;
    }
}

} // namespace
