#pragma once

// The interpreter's progress hook for long passes on the GUI thread (the preview rebuild
// of a long program, the run-from preparation): a progress dialog over the main window
// whose gauge follows the line the interpreter reports; its Abort ends the pass as a user
// break. Made by the main window for one pass and destroyed after it, which closes the
// dialog and enables the window again (a window kept enabled looks after its input
// itself). GUI thread only.

#include "dialogsgui/ProgressDialog.h"
#include "machine/CallBackHook.h"

#include <cstdint>

class wxWindow;

class ProgressUpdate : public CallBackHook, public ProgressDialog {
public:
    // Shows the dialog over `frame` at once, with a gauge of `total` lines; the frame is
    // disabled meanwhile unless `frameEnabled`.
    ProgressUpdate(int total, wxWindow* frame, bool frameEnabled = false);

    // Moves the gauge to `line` (lines beyond the total are ignored) and lets the toolkit
    // process events; after Abort throws the user break -100, which unwinds the pass.
    std::int32_t Poll(std::int32_t line) override;
    std::int32_t Progress(std::int32_t line) { return Poll(line); }
    int GetCurrent() const { return current_; }

private:
    int total_;
    wxWindow* frame_;
    int current_ = 0;
};
