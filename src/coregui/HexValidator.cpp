/*
 * Supplies the hexadecimal rules for the range validator. The maximum also decides how many digits
 * are shown, and MapChar raises letters to upper case before IsValidChar, which refuses lower
 * case, sees them.
 */
#include "coregui/HexValidator.h"

#include "core/NumberFormat.h"

#include <algorithm>
#include <limits>
#include <string>

HexValidator::HexValidator(int* target)
    : RangeValidator<int>(target, 0, std::numeric_limits<int>::max())
{
}

wxObject* HexValidator::Clone() const
{
    return new HexValidator(*this);
}

// The maximum goes through SetMax so that the digit count follows the range.
void HexValidator::SetRange(int minimum, int maximum)
{
    minimum_ = minimum;
    SetMax(maximum);
}

void HexValidator::SetMax(int maximum)
{
    maximum_ = maximum;
    // A maximum of 255 gives 2 digits, 256 gives 4 and 65536 gives 8.
    digitCount_ = maximum > 0xFFFF ? 8 : maximum > 0xFF ? 4 : 2;
}

wxUniChar HexValidator::MapChar(wxUniChar ch) const
{
    // The field shows its digits in upper case.
    return ch >= 'a' && ch <= 'f' ? wxUniChar(ch.GetValue() - 'a' + 'A') : ch;
}

bool HexValidator::IsValidChar(const wxString& text, long pos, wxUniChar ch) const
{
    if (ch == '-') return CanInsertMinus(text, pos);
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) return CanInsertBeforeSign(text, pos);
    return false;
}

bool HexValidator::IsNumberBeyondKind(const wxString& text) const
{
    return IsWholeNumberText(text, true);
}

bool HexValidator::Parse(const wxString& text, int& value) const
{
    return ParseHex(std::string(text.utf8_str()), value);
}

wxString HexValidator::Format(int value) const
{
    // Never fewer digits than the value has: a value beyond the range is shown whole.
    constexpr int WidestDigits = 8;
    const std::string widest = IntToHexString(value, WidestDigits);
    // The leading zeros of the 8-digit form tell how many digits the value needs. With digitCount_
    // 2, 0x1FF is "000001FF": the first other digit is at 5, so 3 are needed and "1FF" is shown.
    // Zero has no such digit and counts as one, so it is padded to digitCount_.
    const std::size_t first = widest.find_first_not_of('0');
    const int needed = first == std::string::npos ? 1 : WidestDigits - static_cast<int>(first);
    return wxString::FromUTF8(IntToHexString(value, std::max(digitCount_, needed)));
}

void SetHexValidator(wxWindow* window, int minimum, int maximum, int* target)
{
    InstallRangeValidator<HexValidator>(window, minimum, maximum, target);
}
