/*
 * Follows the interpreter's line reports as PreviewProgress does, but is itself the dialog instead
 * of owning one.
 */
#include "app/ProgressUpdate.h"

#include "core/Error_t.h"
#include "machine/BackEnd.h"

ProgressUpdate::ProgressUpdate(int total, wxWindow* frame, bool frameEnabled)
    : ProgressDialog(frame), total_(total), frame_(frame)
{
    if (frameEnabled) KeepParentEnabled();
    SetRange(total);
    Show(true);
    Refresh();
    // Paints at once, before the pass occupies the GUI thread. The qualification is needed because
    // the dialog's own Update takes a line.
    wxWindow::Update();
}

std::int32_t ProgressUpdate::Poll(std::int32_t line)
{
    if (line > total_) return 0;
    const bool goOn = ProgressDialog::Update(line);
    current_ = line;
    if (!goOn && frame_) throw Error_t(UserBreakError);
    return 0;
}
