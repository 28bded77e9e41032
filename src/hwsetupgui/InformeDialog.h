#pragma once

// The "Connection Problem" notice: a modeless window that stays on top while the link to
// the module is lost, telling the operator that the program keeps trying and that the
// notice goes by itself. Its one button, "Cancel", only records that the operator gives
// the connection up (IsAbortRequested); the main window's 40 ms poll creates, shows,
// reads and destroys it and acts on that request. GUI thread only.

#include "coregui/DialogBase.h"

class InformeDialog : public DialogBase {
public:
    // Built hidden, with no request recorded; the position and size are not used.
    explicit InformeDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize);

    // "Cancel" was pressed (never cleared).
    bool IsAbortRequested() const { return abortRequested_; }

    void OnCancel(wxCommandEvent& event);

private:
    bool abortRequested_ = false;
};
