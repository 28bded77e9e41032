#pragma once

// "PWM Output Calibration": the operator finds the line on which a programmed spindle
// speed becomes a duty of the PWM output (output 5) and the converter's full-scale
// voltage. A coarse and a fine slider pick a point of the line, whose speed, duty and
// voltage are shown and whose duty is sent at once; "M3 Output" switches the spindle's
// forward output (output 3). The limits are kept ordered as they are entered; "Save"
// (Apply) stores them with "PWM inverted" in the general configuration and its file.
//
// Leaving: Cancel, Escape and the close box end the modal loop with Cancel and put a
// toggled "PWM inverted" back; the close box also switches output 3 off and clears the
// spindle-on flag. On engraver machines the laser bias is off while the dialog is open
// and set again from LaserBias whichever way it is left. The opener sends duty 0 after
// the dialog. GUI thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/PwmCalibration.h"

class wxBitmapButton;
class wxCheckBox;
class wxSlider;
class wxTextCtrl;

class CalibPwmDialog : public DialogBase {
public:
    explicit CalibPwmDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize);
    ~CalibPwmDialog() override;

    // Stores the working values and the inversion and writes "ParameterTable.txt".
    void Apply();

    enum Field { FieldMinS, FieldMinDuty, FieldMaxS, FieldMaxDuty, FieldMaxVolt, NumFields };
    // The controls, for the tests.
    wxSlider* GetCoarse() const { return coarse_; }
    wxSlider* GetFine() const { return fine_; }
    wxBitmapButton* GetArrow(bool fine, bool forward) const { return arrows_[(fine ? 2 : 0) + (forward ? 1 : 0)]; }
    wxTextCtrl* GetField(Field field) const { return fields_[field]; }
    wxBitmapButton* GetInsertButton(bool maximum) const { return insert_[maximum ? 1 : 0]; }
    wxTextCtrl* GetSpeedDisplay() const { return speed_; }
    wxTextCtrl* GetDutyDisplay() const { return duty_; }
    wxTextCtrl* GetVoltageDisplay() const { return voltage_; }
    wxCheckBox* GetM3Output() const { return m3_; }
    wxCheckBox* GetInverted() const { return inverted_; }
    const PwmLimits& GetLimits() const { return limits_; }

private:
    void ReadLimits();
    void ShowLimits();
    void UpdateOutput();
    void CheckMinLimits();
    void CheckMaxLimits();

    void OnSlider(wxCommandEvent& event);
    void OnArrow(int slider, int step);
    void OnM3(wxCommandEvent& event);
    void OnInverted(wxCommandEvent& event);
    void OnInsert(bool maximum);
    void OnClose(wxCloseEvent& event);

    wxSlider* coarse_ = nullptr;
    wxSlider* fine_ = nullptr;
    wxBitmapButton* arrows_[4] = {};
    wxBitmapButton* insert_[2] = {};
    wxTextCtrl* fields_[NumFields] = {};
    wxTextCtrl* speed_ = nullptr;
    wxTextCtrl* duty_ = nullptr;
    wxTextCtrl* voltage_ = nullptr;
    wxCheckBox* m3_ = nullptr;
    wxCheckBox* inverted_ = nullptr;

    PwmLimits limits_;
    bool engraver_ = false;
    bool invertedBefore_ = false;
    bool applied_ = false;
};
