/*
 * Shows a gauge in step with the interpreter's line reports and turns Cancel into an exception
 * thrown out of the hook.
 */
#include "app/PreviewProgress.h"

#include "core/Error_t.h"
#include "machine/BackEnd.h"

#include "guidlg/ProgressDialog.h"

PreviewProgress::PreviewProgress(int total, wxWindow* parent) : total_(total)
{
    dialog_ = std::make_unique<ProgressDialog>(parent);
    dialog_->SetRange(total);
    dialog_->Show();
    dialog_->Update(0);
}

// Defined here because the unique_ptr needs the complete ProgressDialog type to delete it.
PreviewProgress::~PreviewProgress() = default;

std::int32_t PreviewProgress::Poll(std::int32_t line)
{
    if (line > total_) return 0;
    // The update lets the toolkit repaint; false once the operator aborted.
    const bool goOn = dialog_->Update(line);
    current_ = line;
    if (!goOn) throw Error_t(UserBreakError);
    return 0;
}
