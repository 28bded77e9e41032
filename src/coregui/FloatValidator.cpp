/*
 * Supplies the decimal rules for the range validator: which characters may be typed, how text
 * becomes a double and how a double is shown. MapChar turns a comma or the locale's separator into
 * a point, and IsValidChar accepts only that point, so a character has to be mapped before it is
 * checked.
 */
#include "coregui/FloatValidator.h"

#include "core/NumberFormat.h"

namespace {

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

} // namespace

FloatValidator::FloatValidator(double* target)
    : RangeValidator<double>(target, 0.0, std::numeric_limits<double>::max())
{
}

// A window keeps a clone of its validator, so this must return the full derived type for the
// decimal rules to survive.
wxObject* FloatValidator::Clone() const
{
    return new FloatValidator(*this);
}

wxUniChar FloatValidator::MapChar(wxUniChar ch) const
{
    const wxUniChar separator(static_cast<wxUniChar::value_type>(GetDecimalSeparator()));
    return ch == ',' || ch == separator ? wxUniChar('.') : ch;
}

bool FloatValidator::IsValidChar(const wxString& text, long pos, wxUniChar ch) const
{
    if (ch == '-') return CanInsertMinus(text, pos);
    if (ch == '.') {
        const wxUniChar separator(static_cast<wxUniChar::value_type>(GetDecimalSeparator()));
        // Either form counts as the point already present, since text that was not typed through
        // MapChar may hold the locale's separator: "7.5" and "7,5" (in a comma locale) both refuse
        // another point.
        if (text.find('.') != wxString::npos || text.find(separator) != wxString::npos) return false;
        return CanInsertBeforeSign(text, pos);
    }
    if (ch >= '0' && ch <= '9') return CanInsertBeforeSign(text, pos);
    return false;
}

bool FloatValidator::Parse(const wxString& text, double& value) const
{
    return ParseDouble(Utf8(text), value);
}

// The full form, not the display form: a value beyond 4294967295 must not turn into
// "OVFL", which the dialog would read back as 0.
wxString FloatValidator::Format(double value) const
{
    return wxString::FromUTF8(DoubleToFullString(value));
}

void SetFloatValidator(wxWindow* window, double minimum, double maximum, double* target)
{
    InstallRangeValidator<FloatValidator>(window, minimum, maximum, target);
}
