/*
 * Builds a modal message box with a check box and ties it to a stored flag for each message id.
 * The flag is looked up before a box is made and written after the modal loop ends.
 */
#include "coregui/DontAnoyMsgBox.h"

#include "core/GuiParameters.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

DontAnoyMsgBox::DontAnoyMsgBox(wxWindow* parent, const wxString& message, const wxString& caption,
                               long flags)
    : wxDialog(parent, wxID_ANY, caption)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    row->Add(new wxStaticText(this, wxID_ANY, message), 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    top->Add(row, 1, wxEXPAND);
    dontShowAgain_ = new wxCheckBox(this, wxID_ANY, _("Don't display this message again"));
    top->Add(dontShowAgain_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Only the wxCANCEL bit of the flags counts; the OK button is there whatever the caller
    // passes.
    top->Add(CreateStdDialogButtonSizer(wxOK | (flags & wxCANCEL)), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
}

bool DontAnoyMsgBox::IsDontShowAgainChecked() const
{
    return dontShowAgain_->GetValue();
}

int ShowDontAnoyMsgBox(const wxString& message, const wxString& caption, int id, long flags,
                       wxWindow* parent)
{
    if (TheGuiParameters.GetDontAnoyFlag(id)) return wxID_OK;
    DontAnoyMsgBox box(parent, message, caption, flags);
    const int result = box.ShowModal();
    // The box is still alive after its modal loop, so its check box can be read. The tick counts
    // whichever button closed the box: ticked and cancelled, the message is not shown again and
    // later calls answer wxID_OK.
    if (box.IsDontShowAgainChecked()) TheGuiParameters.SetDontAnoyFlag(id, true);
    return result;
}
