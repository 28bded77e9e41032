/*
 * Builds a two-row form, the name as it is above a field for its replacement, over the standard OK
 * and Cancel buttons. The constructor does all the work; the result is the text left in the second
 * field, which GetNewName hands out as typed while the dialog object still exists.
 */
#include "usersgui/ChgUsrnameDialog.h"

#include "core/GuiParameters.h"
#include "coregui/WindowPlacement.h"
#include "coregui/myTextCtrl.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

ChgUsrnameDialog::ChgUsrnameDialog(wxWindow* parent, const wxString& name, wxWindowID id, const wxPoint&,
                                   const wxSize&)
    : DialogBase(parent, _("Change Username"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    // Dialog units follow the font: four horizontal units make one average character width, so 150
    // units show about 37 characters whatever the font size.
    const wxSize fieldSize = panel->ConvertDialogToPixels(wxSize(150, 14));
    grid->Add(new wxStaticText(panel, wxID_ANY, _("old Username:"), wxDefaultPosition, wxDefaultSize, 0,
                               "ID_STATICTEXT1"),
              0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    old_ = new myTextCtrl(panel, wxID_ANY, name, wxDefaultPosition, fieldSize, 0, wxDefaultValidator, "ID_TEXTCTRL1");
    old_->SetMinSize(fieldSize);
    old_->Disable();
    grid->Add(old_, 1, wxALL | wxEXPAND, 5);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("new Username:"), wxDefaultPosition, wxDefaultSize, 0,
                               "ID_STATICTEXT2"),
              0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    new_ = new myTextCtrl(panel, wxID_ANY, name, wxDefaultPosition, fieldSize, 0, wxDefaultValidator, "ID_TEXTCTRL2");
    new_->SetMinSize(fieldSize);
    grid->Add(new_, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(grid);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 5);
    FinishLayout(top);
    RememberPlacement(UserModifySizeId);
    // Comes after the layout so that a stored position and size replace what the layout gave.
    LoadWindowPosAndSize(this, UserModifySizeId);
    new_->SetFocus();
}

wxString ChgUsrnameDialog::GetNewName() const
{
    return new_->GetValue();
}
