#include "app/PreviewProgress.h"

#include "core/Error_t.h"
#include "machine/BackEnd.h"

#include <wx/intl.h>
#include <wx/progdlg.h>

PreviewProgress::PreviewProgress(int total, wxWindow* parent) : total_(total)
{
    dialog_ = std::make_unique<wxProgressDialog>(_("Preview"), _("Building the tool path..."), total, parent,
                                                 wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_REMAINING_TIME);
    dialog_->Update(0);
}

PreviewProgress::~PreviewProgress() = default;

std::int32_t PreviewProgress::Poll(std::int32_t line)
{
    if (line > total_) return 0;
    // The update lets the toolkit repaint; false when Cancel was pressed.
    const bool goOn = dialog_->Update(line);
    current_ = line;
    if (!goOn) throw Error_t(UserBreakError);
    return 0;
}
