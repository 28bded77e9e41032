#pragma once

#include "coregui/NumberValidator.h"

#include <limits>

// Decimal number field: digits, one decimal point and a leading "-". A comma, and the
// locale's decimal separator, are typed as the point: "-7,5" is -7.5. Shown with up to 9
// decimals after focus loss.
class FloatValidator : public RangeValidator<double> {
public:
    explicit FloatValidator(double* target = nullptr);
    FloatValidator(const FloatValidator& other) = default;

    wxObject* Clone() const override;
    wxUniChar MapChar(wxUniChar ch) const override;
    bool IsValidChar(const wxString& text, long pos, wxUniChar ch) const override;

protected:
    bool Parse(const wxString& text, double& value) const override;
    wxString Format(double value) const override;
};

// Installs a FloatValidator with the range on the window (the window keeps a clone).
void SetFloatValidator(wxWindow* window, double minimum, double maximum, double* target = nullptr);
