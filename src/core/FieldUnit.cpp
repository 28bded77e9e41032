/*
 * Converts lengths and feeds by one factor when they are shown in inches, and returns other values
 * unchanged.
 */
#include "core/FieldUnit.h"

#include "core/Coordinates.h"
#include "core/GeneralConfig.h"

LengthUnit GetDisplayLengthUnit()
{
    return TheGeneralConfig.DisplayInch ? LengthUnit::Inch : LengthUnit::Millimetre;
}

double FieldUnit::ToShown(double value) const
{
    // With 25.4 mm to the inch, 50.8 shows as 2.
    return Converts() ? value / MillimetresPerInch : value;
}

double FieldUnit::FromShown(double shown) const
{
    return Converts() ? shown * MillimetresPerInch : shown;
}

std::string FieldUnit::Label() const
{
    if (quantity_ == Quantity::Plain) return std::string();
    std::string label = shown_ == LengthUnit::Inch ? "inch" : "mm";
    if (quantity_ == Quantity::Feed) label += "/min";
    return label;
}
