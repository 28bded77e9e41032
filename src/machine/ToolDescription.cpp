/*
 * Fills one of three translated patterns with a tool's values, the pattern chosen by the tool
 * kind. Numbers pass through Shown or FixedToString first, so the patterns receive finished text.
 */
#include "machine/ToolDescription.h"

#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/NumberFormat.h"
#include "machine/ToolTypes.h"

namespace {

constexpr int ShownDecimals = 9;

std::string Shown(double value) { return DoubleToString(value, ShownDecimals, true); }

} // namespace

int GetToolKind(int machineType) { return GetToolCaptionKind(machineType); }

int GetConfiguredToolKind() { return GetToolKind(TheGeneralConfig.MachineType); }

std::string GetToolDescription(int kind, const ToolRecord& tool, const std::string& material)
{
    // The type is checked before the name lookup, so a record with type 25 is named as the custom
    // type.
    const int type = tool.type >= 0 && tool.type < NumToolTypes ? tool.type : ToolTypeCustom;
    const std::string typeName = GetToolTypeName(type);
    const std::string& label = material.empty() ? typeName : material;
    // The fixed-point numbers go in first: a label is the operator's text and may hold
    // anything that looks like a conversion.
    switch (kind) {
    case 0:
        return FillText(Translate("%s D=%s L=%s"), {typeName, Shown(tool.dia1), Shown(tool.len1)});
    case 1: {
        // With defaultS 45 the pattern becomes "%s H=%s 45.000000A", leaving two places for
        // FillText.
        const std::string pattern = FillFirst(Translate("%s H=%s %fA"), "%f", FixedToString(tool.defaultS, 6));
        return FillText(pattern, {label, Shown(tool.dia2)});
    }
    case 2: {
        std::string pattern = Translate("%s H=%s P=%0.1f S=%0.1f");
        // Both numbers use the same "%0.1f", so order decides: the pressure must go in first to
        // land after "P=", and defaultS then takes the one left after "S=".
        pattern = FillFirst(pattern, "%0.1f", FixedToString(tool.pressure, 1));
        pattern = FillFirst(pattern, "%0.1f", FixedToString(tool.defaultS, 1));
        return FillText(pattern, {label, Shown(tool.dia2)});
    }
    default:
        return {};
    }
}
