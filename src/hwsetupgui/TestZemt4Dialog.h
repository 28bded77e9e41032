#pragma once

// "Zemt4 test": the hardware dialog's test of a handset module. Every 50 ms it flushes the
// module's link, shows the fifteen button inputs on lamps and three knob counters on dials,
// and lights each of the five LEDs while a button of its group is held. Closing it, by
// "Done" or the close box, switches the module's outputs off. The poll's logic is
// HandsetTestStep's. Made, run once with RunTest and destroyed by the hardware dialog; the
// module must be open in the driver. GUI thread only.

#include "coregui/DialogBase.h"
#include "driver/src/LinkFrame.h"

#include <wx/timer.h>

#include <array>
#include <map>

class DialGauge;
class wxLed;

class TestZemt4Dialog : public DialogBase {
public:
    static constexpr int PollMs = 50;

    TestZemt4Dialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
    ~TestZemt4Dialog() override;

    // Runs the test of the module modally; the modal result.
    int RunTest(ModuleId module);

    // The lamp of an input bit (null for a bit without one), and dial 0 (A), 1 (B) or 2 (C).
    const wxLed* GetLamp(int bit) const;
    const DialGauge* GetDial(int dial) const { return dials_[static_cast<size_t>(dial)]; }

private:
    void OnPollTimer(wxTimerEvent& event);

    ModuleId module_ = 0;
    wxTimer timer_;
    std::array<DialGauge*, 3> dials_{};
    std::map<int, wxLed*> lamps_; // by input bit
};
