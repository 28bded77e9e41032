/*
 * Converts between the engine's value and the text shown in a field, using the unit given to
 * Attach. Until Attach has bound a field, writing does nothing and reading gives 0 or no value.
 */
#include "coregui/NumberField.h"

#include "core/Assert.h"
#include "core/NumberFormat.h"
#include "coregui/FloatValidator.h"

#include <wx/textctrl.h>

#include <string>

namespace {

constexpr int kShownDecimals = 9;

} // namespace

void NumberField::Attach(wxTextCtrl* ctrl, const FieldUnit& unit, double minimum, double maximum,
                         EmptyField emptyField)
{
    CORVA_ASSERT_MSG(ctrl, "NumberField needs a text field");
    ctrl_ = ctrl;
    unit_ = unit;
    if (!ctrl_) return;
    SetFloatValidator(ctrl_, unit_.ToShown(minimum), unit_.ToShown(maximum));
    // Must follow SetFloatValidator: the mark is set on the validator installed there.
    if (emptyField == EmptyField::MustBeGiven) MustBeGivenOnOk(ctrl_);
}

void NumberField::SetValue(double value)
{
    if (!ctrl_) return;
    // ChangeValue, unlike the control's SetValue, sends no text event, so the dialog's handlers
    // don't take this for typing.
    ctrl_->ChangeValue(wxString::FromUTF8(DoubleToString(unit_.ToShown(value), kShownDecimals, true)));
}

double NumberField::GetValue() const
{
    if (!ctrl_) return 0.0;
    return unit_.FromShown(StringToDouble(std::string(ctrl_->GetValue().utf8_str())));
}

std::optional<double> NumberField::GetNumber() const
{
    double shown = 0.0;
    if (!ctrl_ || !ParseDouble(std::string(ctrl_->GetValue().utf8_str()), shown)) return std::nullopt;
    return unit_.FromShown(shown);
}

wxString NumberField::GetUnitLabel() const
{
    return wxString::FromUTF8(unit_.Label());
}
