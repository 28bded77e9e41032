/*
 * Builds a label, a text field and the OK and Cancel buttons on a panel that a second sizer
 * stretches over the dialog. The panel has its own sizer and minimum size, so a changed label has
 * to be measured twice, panel first and dialog second. SetText and GetText go straight to the
 * field, which holds the only copy of the text.
 */
#include "dialogsgui/SingleLine.h"

#include "coregui/myTextCtrl.h"
#include "dialogsgui/DialogText.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int kBorder = 5;
// The field's first size, pixels.
constexpr int kFieldWidth = 416;
constexpr int kFieldHeight = 21;

} // namespace

SingleLine::SingleLine(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Text input"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, id)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    label_ = new wxStaticText(panel, wxID_ANY, Tr("Label"));
    column->Add(label_, 0, wxALL, kBorder);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER and the binding below
    // would stay silent.
    text_ = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(kFieldWidth, kFieldHeight),
                           wxTE_PROCESS_ENTER);
    column->Add(text_, 0, wxALL | wxEXPAND, kBorder);
    column->AddStretchSpacer();
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(panel, wxID_OK));
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    buttons->Realize();
    column->Add(buttons, 0, wxALL | wxALIGN_RIGHT, kBorder);
    panel->SetSizerAndFit(column);
    panel->SetMinSize(panel->GetSize());

    // Enter confirms with the text as typed, without the validators' step (there are none).
    text_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ConfirmNow(); });

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(panel, 1, wxEXPAND);
    FinishLayout(top);
}

void SingleLine::SetLabelText(const wxString& label)
{
    label_->SetLabel(label);
    // A longer label widens the dialog; the place stays centred.
    wxWindow* panel = label_->GetParent();
    // The old minimums are cleared first, so a shorter label can shrink the dialog too. The
    // panel's new minimum must be set before the dialog's Fit, which measures the panel by it.
    panel->SetMinSize(wxDefaultSize);
    panel->GetSizer()->Fit(panel);
    panel->SetMinSize(panel->GetSize());
    SetMinSize(wxDefaultSize);
    GetSizer()->Fit(this);
    SetMinSize(GetSize());
    CentreOnParent();
}

void SingleLine::SetText(const wxString& text)
{
    text_->ChangeValue(text);
}

wxString SingleLine::GetText() const
{
    return text_->GetValue();
}
