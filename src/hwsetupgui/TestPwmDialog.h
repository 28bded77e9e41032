#pragma once

// "Test PWM output": a slider whose value (0..100) is sent as the duty of the PWM output
// (output 5), without the calibration's line. The output goes to 0 when the dialog opens
// and again when it is destroyed; on engraver machines the laser bias is off meanwhile and
// set again from LaserBias afterwards. GUI thread only.

#include "coregui/DialogBase.h"

class wxSlider;

class TestPwmDialog : public DialogBase {
public:
    explicit TestPwmDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize);
    ~TestPwmDialog() override;

    wxSlider* GetSlider() const { return slider_; }

private:
    void OnSliderChanged(wxCommandEvent& event);

    wxSlider* slider_ = nullptr;
    bool engraver_ = false;
};
