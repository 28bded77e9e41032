#include "runctlgui/CoordDialog.h"

#include "coregui/FloatValidator.h"
#include "coregui/myTextCtrl.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace {

constexpr int Border = 5;

} // namespace

wxWindowID CoordDialog::GetValueId()
{
    static const wxWindowID id = wxWindow::NewControlId();
    return id;
}

wxWindowID CoordDialog::GetRelativeId()
{
    static const wxWindowID id = wxWindow::NewControlId();
    return id;
}

CoordDialog::CoordDialog(wxWindow* parent, wxWindowID id)
    : DialogBase(parent, _("Enter Coordinate"), wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, id)
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    value_ = new myTextCtrl(this, GetValueId(), wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_RIGHT | wxTE_PROCESS_ENTER);
    value_->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(FieldMinWidthDu, -1)).x, -1));
    value_->SetFont(wxFont(FieldFontPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    SetFloatValidator(value_, -MaxValue, MaxValue);
    // No label stands beside the field: it is named as the coordinate (its opener may name
    // the axis instead).
    SetFieldCaption(value_, _("Coordinate"));
    column->Add(value_, 1, wxALL | wxALIGN_CENTER, Border);
    relative_ = new wxCheckBox(this, GetRelativeId(), _("relative"));
    relative_->SetValue(false);
    column->Add(relative_, 0, wxALL | wxALIGN_CENTER, Border);
    SetMinSize(wxSize(MinWidth, -1));
    FinishLayout(column);
    Bind(wxEVT_TEXT_ENTER, &CoordDialog::OnTextEnter, this, GetValueId());
}

CoordDialog::~CoordDialog() = default;

wxString CoordDialog::GetValueText() const { return entered_; }

bool CoordDialog::IsRelative() const { return relative_->GetValue(); }

void CoordDialog::OnTextEnter(wxCommandEvent&)
{
    // As OK: a value beyond the range is named and the dialog stays.
    if (!Validate()) return;
    // The text as typed: leaving the field would turn an empty one into "0".
    entered_ = value_->GetValue();
    ConfirmNow();
}
