#pragma once

// The maintenance button's request: entering needs the user's right (checked aloud, so a
// refused user hears why) and the operator's confirmation; leaving asks nothing. The
// machine is told only when the resulting state differs from the one it was last told.
// GUI thread only.

#include <functional>

class MaintenanceRequest {
public:
    // The state a press of the button leads to: `enter` with the right granted and the
    // dialog confirmed (neither is asked when leaving, the dialog not without the right).
    static bool Decide(bool enter, const std::function<bool()>& checkRight, const std::function<bool()>& confirm);

    // Takes the resulting state; true when it differs from the last one, and the machine
    // must be told.
    bool Apply(bool on);
    bool IsActive() const { return active_; }

private:
    bool active_ = false;
};
