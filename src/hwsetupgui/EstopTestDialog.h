#pragma once

// "Safety Test": proves that the module chosen as primary module is the machine's
// controller and that its emergency-stop circuit works. The operator presses the e-stop
// button at the machine and then releases it; every 50 ms the dialog flushes the primary
// module's link and reads its e-stop input, and a phase passes after four reads in a row
// of the asked state. A machine with a redundant safety circuit may pass a phase with the
// override word (typed into a password field, only with its box ticked).
//
// One object serves both phases (Test with press, then with release); its timer runs from
// construction until it is destroyed. GUI thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/EstopPhases.h"

#include <wx/bitmap.h>
#include <wx/timer.h>

class wxCheckBox;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

class EstopTestDialog : public DialogBase {
public:
    static constexpr int TickMs = 50;

    explicit EstopTestDialog(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~EstopTestDialog() override;

    // Runs one phase modally: true when it passed, false when it was cancelled.
    bool Test(bool pressed);

    const EstopPhases& Phases() const { return phases_; }

private:
    void OnTimer(wxTimerEvent& event);
    void OnRedundantCheck(wxCommandEvent& event);
    void OnOverrideEnter(wxCommandEvent& event);

    EstopPhases phases_;
    wxTimer timer_;
    wxBitmap phaseImages_[2];
    wxStaticBitmap* phasePicture_ = nullptr;
    wxStaticText* prompt_ = nullptr;
    wxCheckBox* redundant_ = nullptr;
    wxTextCtrl* override_ = nullptr;
};
