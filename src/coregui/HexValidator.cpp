#include "coregui/HexValidator.h"

#include "core/NumberFormat.h"

#include <limits>

HexValidator::HexValidator(int* target)
    : RangeValidator<int>(target, 0, std::numeric_limits<int>::max())
{
}

wxObject* HexValidator::Clone() const
{
    return new HexValidator(*this);
}

void HexValidator::SetRange(int minimum, int maximum)
{
    minimum_ = minimum;
    SetMax(maximum);
}

void HexValidator::SetMax(int maximum)
{
    maximum_ = maximum;
    digitCount_ = maximum > 0xFFFF ? 8 : maximum > 0xFF ? 4 : 2;
}

bool HexValidator::IsValidChar(const wxString& text, long pos, wxUniChar ch) const
{
    if (ch == '-') return minimum_ < 0 && CanInsertMinus(text, pos);
    // Upper case only: the field shows its digits in upper case.
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) return AcceptsWith(text, pos, ch);
    return false;
}

bool HexValidator::Parse(const wxString& text, int& value) const
{
    return ParseHex(std::string(text.utf8_str()), value);
}

wxString HexValidator::Format(int value) const
{
    return wxString::FromUTF8(IntToHexString(value, digitCount_));
}

void SetHexValidator(wxWindow* window, int minimum, int maximum, int* target)
{
    InstallRangeValidator<HexValidator>(window, minimum, maximum, target);
}
