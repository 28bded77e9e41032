#pragma once

// The MDI window: a small non-modal window that stays on top, in which the operator
// types single G-code lines. Enter hands the line (upper-cased outside double quotes) to
// the window's run callback and keeps it in a history of 20 lines (Up and Down walk it,
// Esc hides the window); "Stop MDI Command" calls the stop callback. It runs nothing
// itself: the main window runs or queues each line and, when the MDI run has ended,
// enables the input again and disables the stop button.
//
// The main window creates it on the first "Open MDI" and keeps it for its lifetime; the
// close box only hides it. Its place is remembered under MdiWindowSizeId. GUI thread only.

#include "coregui/DialogBase.h"
#include "runctl/MdiHistory.h"

#include <functional>
#include <string>

class myTextCtrl;
class wxButton;
class wxKeyEvent;

class MdiDialog : public DialogBase {
public:
    using RunCallback = std::function<void(const std::string& line)>;
    using StopCallback = std::function<void()>;

    MdiDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

    void SetCallbacks(RunCallback run, StopCallback stop);
    // Enables or disables the line field. Once it was disabled while it had the focus,
    // every enabling puts the focus back into it.
    void EnableInput(bool enable);
    void EnableStopButton(bool enable);
    // Shows the window and puts the focus into the line field.
    void ShowAndFocus();

    myTextCtrl* GetLineField() const { return field_; }
    wxButton* GetStopButton() const { return stop_; }
    const MdiHistory& GetHistory() const { return history_; }

private:
    void OnTextEnter(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnStopButton(wxCommandEvent& event);

    myTextCtrl* field_ = nullptr;
    wxButton* stop_ = nullptr;
    MdiHistory history_;
    bool refocus_ = false;
    RunCallback run_;
    StopCallback stopCallback_;
};
