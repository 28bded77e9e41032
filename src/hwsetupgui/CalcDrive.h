#pragma once

// "Calculation of axis parameters": the drive calculator. The operator describes one
// axis's drive train (motor type and model, an optional gear stage, screw or belt,
// bearings, moving mass, supply voltage) and reads rule-of-thumb results with hints.
// Choosing a catalogue model fills the motor or screw fields; "custom values" opens them
// for typing. Every choice, check box, Enter in the length, steps, weight or voltage
// field and "Calculate" run the calculation; refused fields turn light red and are listed
// in the hints. Nothing is stored. GUI thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/DriveCalculation.h"

#include <array>

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CalcDrive : public DialogBase {
public:
    explicit CalcDrive(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

    // Runs the whole calculation from the fields and the state.
    void Calculate();

    // The controls, for the tests.
    wxChoice* GetMotorType() const { return motorType_; }
    wxChoice* GetMotor() const { return motor_; }
    wxChoice* GetDriveType() const { return driveType_; }
    wxChoice* GetBearing() const { return bearing_; }
    wxChoice* GetSpindle() const { return spindle_; }
    wxChoice* GetTransmission() const { return transmission_; }
    wxCheckBox* GetGear() const { return gear_; }
    wxCheckBox* GetBraking() const { return braking_; }
    wxTextCtrl* GetField(DriveField field) const { return fields_[field]; }
    wxStaticText* GetMotorLabel(int index) const { return motorLabels_[static_cast<size_t>(index)]; }
    wxTextCtrl* GetResult(DriveResultField field) const { return results_[field]; }
    wxTextCtrl* GetHints() const { return hints_; }
    wxButton* GetCalculateButton() const { return calculate_; }
    const DriveInput& GetState() const { return state_; }

private:
    void ResetFieldColours();
    void MarkInvalid(wxTextCtrl* field);

    void OnMotorTypeSelect(wxCommandEvent& event);
    void OnMotorSelect(wxCommandEvent& event);
    void OnDriveTypeSelect(wxCommandEvent& event);
    void OnSpindleSelect(wxCommandEvent& event);
    void OnBearingSelect(wxCommandEvent& event);
    void OnTransmissionSelect(wxCommandEvent& event);
    void OnGearCheck(wxCommandEvent& event);
    void OnBrakingCheck(wxCommandEvent& event);

    wxChoice* motorType_ = nullptr;
    wxCheckBox* gear_ = nullptr;
    wxChoice* transmission_ = nullptr;
    wxChoice* motor_ = nullptr;
    std::array<wxStaticText*, 6> motorLabels_{};
    wxStaticText* stepsLabel_ = nullptr;
    wxChoice* driveType_ = nullptr;
    wxChoice* bearing_ = nullptr;
    wxChoice* spindle_ = nullptr;
    wxCheckBox* braking_ = nullptr;
    std::array<wxTextCtrl*, NumDriveFields> fields_{};
    std::array<wxTextCtrl*, NumDriveResults> results_{};
    wxTextCtrl* hints_ = nullptr;
    wxButton* calculate_ = nullptr;

    // The calculation state the handlers set.
    DriveInput state_;
};
