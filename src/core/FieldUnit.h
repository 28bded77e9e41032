#pragma once

// The unit a number field of a dialog shows its value in. The engine keeps lengths in
// millimetres and feeds in millimetres per minute; a field shows them in the unit the
// dialog asks for (usually the display unit of the general configuration) and converts
// both ways here, so that no dialog converts units itself. Values without a length (counts,
// angles, percentages) pass unchanged. A plain value type, usable on any thread.

#include <string>

enum class LengthUnit { Millimetre, Inch };

// What an emptied number field stands for. Most fields read an empty text as 0; a field
// whose 0 is no value it means (a safety height, a feed, a tool length) must be given: OK
// names it when it is empty, as it names a value beyond the range. A field whose range
// leaves out 0 must always be given.
enum class EmptyField { ReadsAsZero, MustBeGiven };

// The length unit the operator chose for the display ("DisplayInch").
LengthUnit GetDisplayLengthUnit();

class FieldUnit {
public:
    enum class Quantity { Plain, Length, Feed };

    static FieldUnit Plain() { return FieldUnit(Quantity::Plain, LengthUnit::Millimetre); }
    // A length (mm inside), shown in `shown`.
    static FieldUnit Length(LengthUnit shown) { return FieldUnit(Quantity::Length, shown); }
    // A feed (mm/min inside), shown in `shown` per minute.
    static FieldUnit Feed(LengthUnit shown) { return FieldUnit(Quantity::Feed, shown); }

    Quantity GetQuantity() const { return quantity_; }
    LengthUnit GetShownUnit() const { return shown_; }

    // The engine's value as the field shows it, and back.
    double ToShown(double value) const;
    double FromShown(double shown) const;
    // The unit's name beside the field: "mm", "inch", "mm/min", "inch/min"; empty for a
    // plain value.
    std::string Label() const;

private:
    FieldUnit(Quantity quantity, LengthUnit shown) : quantity_(quantity), shown_(shown) {}
    bool Converts() const { return quantity_ != Quantity::Plain && shown_ == LengthUnit::Inch; }

    Quantity quantity_;
    LengthUnit shown_;
};
