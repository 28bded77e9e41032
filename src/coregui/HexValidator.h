#pragma once

#include "coregui/NumberValidator.h"

// Hexadecimal integer field: digits, A to F (a lower-case letter is typed in upper case)
// and a leading "-". Shown zero-padded to 2, 4 or 8 digits, by the size of the maximum.
class HexValidator : public RangeValidator<int> {
public:
    explicit HexValidator(int* target = nullptr);
    HexValidator(const HexValidator& other) = default;

    wxObject* Clone() const override;
    void SetRange(int minimum, int maximum) override;
    // Also sets the digit count: 8 above 0xFFFF, 4 above 0xFF, else 2.
    void SetMax(int maximum);
    int GetDigitCount() const { return digitCount_; }
    wxUniChar MapChar(wxUniChar ch) const override;
    bool IsValidChar(const wxString& text, long pos, wxUniChar ch) const override;

protected:
    bool Parse(const wxString& text, int& value) const override;
    wxString Format(int value) const override;
    bool IsNumberBeyondKind(const wxString& text) const override;

private:
    int digitCount_ = 8;
};

// Installs a HexValidator with the range on the window (the window keeps a clone).
void SetHexValidator(wxWindow* window, int minimum, int maximum, int* target = nullptr);
