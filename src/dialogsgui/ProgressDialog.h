#pragma once

// A small modeless window that shows how far a long operation on the GUI thread has come
// (a gauge), estimates the remaining time and offers "Abort". It does no work of its
// own: its owner (run control's progress hook: the preview rebuild of a long program, the
// run-from pass, the notice while the hardware reconnects) creates it, sets the range,
// shows it, feeds it each position through Update and ends the operation when Update
// returns false, then destroys it. While it is shown its parent (the main window) is
// disabled, so the operator can only watch or abort, unless the owner keeps the parent
// enabled and looks after its input itself.
//
// Esc and the close box count as "Abort"; the dialog stays until its owner destroys it.
// GUI thread only; events reach it during the yield inside Update.

#include "coregui/DialogBase.h"
#include "runctl/ProgressEstimate.h"

class wxGauge;
class wxStaticText;

class ProgressDialog : public DialogBase {
public:
    // The position and size are not used. The clock is for tests; the start is now.
    ProgressDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize,
                   ProgressEstimate::Clock clock = ProgressEstimate::SteadySeconds);
    // Enables the parent again.
    ~ProgressDialog() override;

    // Disables the parent (whatever `show` is; unless kept enabled), then shows or hides
    // the dialog.
    bool Show(bool show = true) override;
    // Before Show: the parent stays enabled, its owner deciding what of its input to take.
    void KeepParentEnabled() { keepParentEnabled_ = true; }

    // Replaces the message ("Building toolpath..." at first).
    void SetText(const wxString& text);
    // The total the positions count towards: the gauge's range.
    void SetRange(int total);
    // Moves the gauge to the position, shows a new remaining time at most once per
    // elapsed second, lets the application process pending events and returns false once
    // the operator has aborted.
    bool Update(int position);

    bool IsAborted() const { return aborted_; }
    wxGauge* GetGauge() const { return gauge_; }
    wxString GetText() const;
    wxString GetRemainingTimeText() const;

private:
    void OnAbort(wxCommandEvent& event);

    wxWindow* parent_;
    wxStaticText* message_ = nullptr;
    wxGauge* gauge_ = nullptr;
    wxStaticText* remaining_ = nullptr;
    ProgressEstimate estimate_;
    bool aborted_ = false;
    bool keepParentEnabled_ = false;
};
