#include "coregui/IntValidator.h"

#include "core/NumberFormat.h"

#include <wx/intl.h>

#include <limits>

IntValidator::IntValidator(int* target)
    : RangeValidator<int>(target, 0, std::numeric_limits<int>::max())
{
}

wxObject* IntValidator::Clone() const
{
    return new IntValidator(*this);
}

bool IntValidator::IsValidChar(const wxString& text, long pos, wxUniChar ch) const
{
    if (ch == '-') return CanInsertMinus(text, pos);
    // A decimal point or comma is kept as typed: "7.5" is no whole number, which OK
    // names, where dropping the key would have made it 75.
    if (ch >= '0' && ch <= '9') return CanInsertBeforeSign(text, pos);
    return ch == '.' || ch == ',';
}

bool IntValidator::Parse(const wxString& text, int& value) const
{
    return ParseInt(std::string(text.utf8_str()), value);
}

bool IntValidator::IsNumberBeyondKind(const wxString& text) const
{
    return IsWholeNumberText(text, false);
}

wxString IntValidator::NoNumberText() const
{
    return _("%s is no whole number. Please enter a value from %s to %s.");
}

wxString IntValidator::Format(int value) const
{
    return wxString::FromUTF8(IntToString(value));
}

void SetIntValidator(wxWindow* window, int minimum, int maximum, int* target)
{
    InstallRangeValidator<IntValidator>(window, minimum, maximum, target);
}
