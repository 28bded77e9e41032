#include "coregui/IntValidator.h"

#include "core/NumberFormat.h"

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
    if (ch == '-') return minimum_ < 0 && CanInsertMinus(text, pos);
    if (ch >= '0' && ch <= '9') return AcceptsWith(text, pos, ch);
    return false;
}

bool IntValidator::Parse(const wxString& text, int& value) const
{
    return ParseInt(std::string(text.utf8_str()), value);
}

wxString IntValidator::Format(int value) const
{
    return wxString::FromUTF8(IntToString(value));
}

void SetIntValidator(wxWindow* window, int minimum, int maximum, int* target)
{
    InstallRangeValidator<IntValidator>(window, minimum, maximum, target);
}
