/*
 * Answers questions about tool types and supplies the captions of a record's ten values from fixed
 * tables. Type numbers and value indices are positions in these tables, so their order is part of
 * the meaning. GetToolCaptionKind turns a machine type into a caption kind, which the three
 * GetToolParam functions then take together with a value index. The tables hold English words that
 * are translated at each call, while units are passed through as they stand.
 */
#include "machine/ToolTypes.h"

#include "core/Assert.h"
#include "core/Language.h"
#include "core/MachineTypes.h"

#include <array>

namespace {

// The position is the type number. A list shorter than NumToolTypes would still compile and leave
// null pointers at its end.
constexpr std::array<const char*, NumToolTypes> TypeNames = {
    "custom",      "end mill",     "drill",         "ball nose",      "V-tip",
    "T-slot",      "torus",        "lollipop",      "countersink",    "dove tail",
    "reamer",      "tap drill",    "center drill",  "knife",          "roller",
    "beam / jet",  "point",        "flat grinder",  "vert. grinder",  "horiz. grinder",
};

struct Caption {
    const char* name;  // long caption (English)
    const char* shortName;
    const char* unit;  // never translated
};

using CaptionTable = std::array<Caption, NumToolCaptionKinds * NumToolValues>;

// Indexed by kind * 10 + value index.
constexpr CaptionTable Captions = {{
    // 0: every machine but the two cutters
    {"Diameter 1", "Dia1", "mm"},
    {"Diameter 2", "Dia2", "mm"},
    {"Length 1", "Len1", "mm"},
    {"Length 2", "Len2", "mm"},
    {"Default S", "Def.S", "/min"},
    {"Default F", "Def.F", "mm/min"},
    {"Pressure", "Pres.", "bar"},
    {"Max. RPM", "Max.S", "/min"},
    {"Max. life", "Life", "min"},
    {"Time used", "Used", "min"},
    // 1: plasma cutter
    {"Kerf width", "Kerf", "mm"},
    {"Mat. height", "MatH", "mm"},
    {"Pierce height", "P.ht.", "mm"},
    {"Pierce delay", "Pdel.", "s"},
    {"Current", "Curr", "A"},
    {"Default F", "Def.F", "mm/min"},
    {"Pressure", "Pres.", "bar"},
    {"Material", "Mat.", ""},
    {"Nozzle life", "Life", "min"},
    {"Time used", "Used", "min"},
    // 2: water-jet cutter
    {"Kerf width", "Kerf", "mm"},
    {"Mat. height", "MatH", "mm"},
    {"Pierce strategy", "P.st.", "mm"},
    {"Pierce delay", "Pdel.", "s"},
    {"Sand flow", "Sand", "g/min"},
    {"Default F", "Def.F", "mm/min"},
    {"Pressure", "Pres.", "bar"},
    {"Material", "Mat.", ""},
    {"Nozzle life", "Life", "min"},
    {"Time used", "Used", "min"},
}};

bool IsValidType(int type)
{
    return type >= 0 && type < NumToolTypes;
}

// The caption entry, or nullptr (reported) outside the tables.
const Caption* FindCaption(int kind, int index)
{
    const bool valid = kind >= 0 && kind < NumToolCaptionKinds && index >= 0 && index < NumToolValues;
    CORVA_ASSERT_MSG(valid, "tool caption kind or value index out of range");
    // Kind 1 with index 4 gives entry 14, "Current". The range is tested again here, so the table
    // is not read outside its bounds where the assertion lets the program continue.
    return valid ? &Captions[static_cast<size_t>(kind * NumToolValues + index)] : nullptr;
}

} // namespace

std::string GetToolTypeName(int type)
{
    // An unknown type gives an empty text without a report, unlike an unknown caption.
    return IsValidType(type) ? Translate(TypeNames[static_cast<size_t>(type)]) : std::string();
}

int ToolTypeImageIndex(int type)
{
    // Tested first, because a custom type that passes the range check below would get its own
    // number as its picture.
    if (type == ToolTypeCustom) return NumToolTypePictures - 1;
    // Other types use their number as the picture index; a number outside the range, such as -1,
    // falls back to picture 0.
    return IsValidType(type) ? type : 0;
}

bool IsNoRetractToolType(int type)
{
    switch (type) {
    case ToolTypeCustom:
    case ToolTypeTSlot:
    case ToolTypeLollipop:
    case ToolTypeDoveTail:
    case ToolTypeTapDrill:
        return true;
    default:
        return false;
    }
}

bool IsTangentialTool(int machineType, int toolType)
{
    // Both conditions count: a knife on another kind of machine gives false.
    return machineType == MachineTypeKnifeCutter &&
           (toolType == ToolTypeKnife || toolType == ToolTypeRoller);
}

int GetToolCaptionKind(int machineType)
{
    // The result selects a block of ten entries in Captions, so a further kind needs its own block
    // there.
    switch (machineType) {
    case MachineTypePlasma: return 1;
    case MachineTypeWaterjet: return 2;
    default: return 0;
    }
}

void GetToolParamName(std::string& text, int kind, int index)
{
    const Caption* caption = FindCaption(kind, index);
    // The text is overwritten in either case, so an invalid kind or index does not leave an
    // earlier caption standing.
    text = caption != nullptr ? Translate(caption->name) : std::string();
}

void GetToolParamShortName(std::string& text, int kind, int index)
{
    const Caption* caption = FindCaption(kind, index);
    text = caption != nullptr ? Translate(caption->shortName) : std::string();
}

void GetToolParamUnit(std::string& text, int kind, int index)
{
    const Caption* caption = FindCaption(kind, index);
    text = caption != nullptr ? caption->unit : "";
}
