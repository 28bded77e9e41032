#pragma once

// "Simple Step Calculator": corrects an axis resolution from a test move. The caller puts
// the current resolution's text into the current and the recalculated field; each change
// of the commanded or the measured distance shows commanded / measured x current in the
// recalculated field, which the caller takes over on "Save new value". It opens where it
// was left last time. GUI thread only.

#include "coregui/DialogBase.h"

class wxTextCtrl;

class StepCalcDlg : public DialogBase {
public:
    explicit StepCalcDlg(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);

    wxTextCtrl* GetCurrent() const { return current_; }
    wxTextCtrl* GetCommanded() const { return commanded_; }
    wxTextCtrl* GetMeasured() const { return measured_; }
    wxTextCtrl* GetRecalculated() const { return recalculated_; }

private:
    void OnDistanceChanged(wxCommandEvent& event);

    wxTextCtrl* current_ = nullptr;
    wxTextCtrl* commanded_ = nullptr;
    wxTextCtrl* measured_ = nullptr;
    wxTextCtrl* recalculated_ = nullptr;
};
