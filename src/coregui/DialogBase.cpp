#include "coregui/DialogBase.h"

#include "core/Assert.h"
#include "coregui/WindowPlacement.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/thread.h>

namespace {

void CheckGuiThread()
{
    CORVA_ASSERT_MSG(wxIsMainThread(), "dialogs are made and shown on the GUI thread only");
}

} // namespace

DialogBase::DialogBase(wxWindow* parent, const wxString& title, long style, wxWindowID id)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, style)
{
    CheckGuiThread();
    SetEscapeId(wxID_CANCEL);
    SetAffirmativeId(wxID_OK);
    Bind(wxEVT_SHOW, &DialogBase::OnShow, this);
}

int DialogBase::ShowModal()
{
    CheckGuiThread();
    valuesRead_ = false;
    const int result = wxDialog::ShowModal();
    if (result == GetAffirmativeId()) {
        if (!valuesRead_) ReadValues();
        ApplyChange();
    }
    return result;
}

bool DialogBase::TransferDataToWindow()
{
    if (!wxDialog::TransferDataToWindow()) return false;
    ShowValues();
    return true;
}

bool DialogBase::TransferDataFromWindow()
{
    if (!wxDialog::TransferDataFromWindow()) return false;
    ReadValues();
    valuesRead_ = true;
    return true;
}

void DialogBase::FinishLayout(wxSizer* sizer, Placement placement)
{
    SetSizerAndFit(sizer);
    SetMinSize(GetSize());
    if (auto* ok = wxDynamicCast(FindWindow(GetAffirmativeId()), wxButton)) ok->SetDefault();
    if (placementId_ >= 0)
        LoadWindowPosAndSize(this, placementId_);
    else if (placement == Placement::OnScreen)
        CentreOnScreen();
    else
        CentreOnParent();
}

void DialogBase::RememberPlacement(int windowSizeId)
{
    placementId_ = windowSizeId;
}

void DialogBase::ConfirmNow()
{
    EndDialog(GetAffirmativeId());
}

void DialogBase::OnShow(wxShowEvent& event)
{
    event.Skip();
    if (!event.IsShown() && placementId_ >= 0) SaveWindowPosAndSize(this, placementId_);
}
