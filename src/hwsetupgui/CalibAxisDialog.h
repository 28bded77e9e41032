#pragma once

// The form of an axis calibration dialog: the axis and the operation ("Pitch
// calibration", "Backlash calibration", "Servo tuning"), velocity, acceleration and
// distance fields with sliders, "Start", and a large display between a minus and a plus
// arrow. It has no behaviour beyond its controls and nothing opens it yet. GUI thread
// only.

#include "coregui/DialogBase.h"

class wxBitmapButton;
class wxChoice;
class wxSlider;
class wxTextCtrl;

class CalibAxisDialog : public DialogBase {
public:
    explicit CalibAxisDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                             const wxSize& size = wxDefaultSize);

    wxChoice* GetAxisChoice() const { return axis_; }
    wxChoice* GetOperationChoice() const { return operation_; }
    wxTextCtrl* GetDisplay() const { return display_; }

private:
    wxChoice* axis_ = nullptr;
    wxChoice* operation_ = nullptr;
    wxTextCtrl* display_ = nullptr;
};
