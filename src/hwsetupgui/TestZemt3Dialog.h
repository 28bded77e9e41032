#pragma once

// "Handwheel test": the hardware dialog's test of a handwheel module. Every 50 ms it
// flushes the module's link, shows the twelve button inputs on lamps and the wheel counter
// on a dial, lights the LED of the last button pressed (the axis button steps through the
// six axis LEDs) and writes the state and the counter to the module's display. Closing it,
// by "Done" or the close box, switches the module's outputs off and clears its display.
// The poll's logic is HandwheelTestStep's. Made, run once with RunTest and destroyed by the
// hardware dialog; the module must be open in the driver. GUI thread only.

#include "coregui/DialogBase.h"
#include "driver/src/LinkFrame.h"
#include "hwsetup/ModuleTestSteps.h"

#include <wx/timer.h>

#include <map>

class DialGauge;
class wxLed;

class TestZemt3Dialog : public DialogBase {
public:
    static constexpr int PollMs = 50;

    TestZemt3Dialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
    ~TestZemt3Dialog() override;

    // Runs the test of the module modally; the modal result (OK for "Done", Cancel for the
    // close box).
    int RunTest(ModuleId module);

    // The lamp of an input bit (null for a bit without one), and the dial.
    const wxLed* GetLamp(int bit) const;
    const DialGauge* GetDial() const { return dial_; }

private:
    void OnPollTimer(wxTimerEvent& event);

    ModuleId module_ = 0;
    HandwheelTestStep step_;
    wxTimer timer_;
    DialGauge* dial_ = nullptr;
    std::map<int, wxLed*> lamps_; // by input bit
};
