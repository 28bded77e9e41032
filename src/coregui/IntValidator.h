#pragma once

#include "coregui/NumberValidator.h"

// Decimal integer field: digits and a leading "-"; a decimal point or comma is kept as
// typed for OK to name (no whole number).
class IntValidator : public RangeValidator<int> {
public:
    explicit IntValidator(int* target = nullptr);
    IntValidator(const IntValidator& other) = default;

    wxObject* Clone() const override;
    bool IsValidChar(const wxString& text, long pos, wxUniChar ch) const override;

protected:
    bool Parse(const wxString& text, int& value) const override;
    wxString Format(int value) const override;
    bool IsNumberBeyondKind(const wxString& text) const override;
    wxString NoNumberText() const override;
};

// Installs an IntValidator with the range on the window (the window keeps a clone).
void SetIntValidator(wxWindow* window, int minimum, int maximum, int* target = nullptr);
