#pragma once

// Ties a text field of a dialog to the value it edits: its unit (FieldUnit: a length in
// mm or inch, a feed per minute, or a plain number) and its range. The dialog gives and
// takes the engine's value (mm, mm/min); the field shows it in the unit with up to nine
// decimals, and its FloatValidator takes the range in that unit (it filters the keys,
// keeps what is typed, and names on OK a value beyond the range, which refuses the OK).
// Reading back takes the text as it stands: an emptied field reads as 0, unless its value
// must be given (EmptyField), when OK names it instead.
//
// GUI thread only. The field belongs to the dialog; NumberField only points at it.

#include "core/FieldUnit.h"

#include <wx/string.h>

#include <optional>

class wxTextCtrl;

class NumberField {
public:
    // Binds the field and installs its validator; `minimum` and `maximum` in the engine's
    // unit.
    void Attach(wxTextCtrl* ctrl, const FieldUnit& unit, double minimum, double maximum,
                EmptyField emptyField = EmptyField::ReadsAsZero);

    // Writes the engine's value into the field.
    void SetValue(double value);
    // The field's value in the engine's unit.
    double GetValue() const;
    // The same, or nothing when the field holds no number (emptied, say).
    std::optional<double> GetNumber() const;

    wxTextCtrl* GetCtrl() const { return ctrl_; }
    const FieldUnit& GetUnit() const { return unit_; }
    // The unit's name to show beside the field ("mm", "inch/min", ...).
    wxString GetUnitLabel() const;

private:
    wxTextCtrl* ctrl_ = nullptr;
    FieldUnit unit_ = FieldUnit::Plain();
};
