#pragma once

// The progress of a long preview build: the progress dialog, its gauge following the line
// the interpreter reports, so the window keeps repainting while the build runs on the
// GUI thread. Cancel ends the build as a user break (the interpreter's hook may throw).
//
// Made by the main window for the build and destroyed after it (which closes the
// dialog); GUI thread only.

#include "machine/CallBackHook.h"

#include <cstdint>
#include <memory>

class ProgressDialog;
class wxWindow;

class PreviewProgress : public CallBackHook {
public:
    // Shows the dialog over `parent` at once, with a gauge of `total` lines.
    PreviewProgress(int total, wxWindow* parent);
    ~PreviewProgress() override;
    PreviewProgress(const PreviewProgress&) = delete;
    PreviewProgress& operator=(const PreviewProgress&) = delete;

    // Moves the gauge to `line` (lines beyond the total are ignored); throws the user
    // break -100 when the operator pressed Cancel.
    std::int32_t Poll(std::int32_t line) override;
    // The last line reported.
    int GetCurrent() const { return current_; }

private:
    std::unique_ptr<ProgressDialog> dialog_;
    int total_;
    int current_ = 0;
};
