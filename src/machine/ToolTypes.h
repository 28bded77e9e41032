#pragma once

// The tool types 0..19 with their names and picture indices, the rules that depend on a
// tool's type, and the captions through which the tool editor and the tool list label a
// record's ten numeric values (dia1, dia2, len1, len2, defaultS, defaultF, pressure,
// maxRpm, maxLife, useTime): the same fields hold other quantities on a plasma or
// water-jet cutter. Names and captions are kept in English and translated on each
// lookup, so they follow a change of language; units are never translated.

#include <string>

enum ToolType : int {
    ToolTypeCustom = 0,
    ToolTypeEndMill = 1,
    ToolTypeDrill = 2,
    ToolTypeBallNose = 3,
    ToolTypeVTip = 4,
    ToolTypeTSlot = 5,
    ToolTypeTorus = 6,
    ToolTypeLollipop = 7,
    ToolTypeCountersink = 8,
    ToolTypeDoveTail = 9,
    ToolTypeReamer = 10,
    ToolTypeTapDrill = 11,
    ToolTypeCenterDrill = 12,
    ToolTypeKnife = 13,
    ToolTypeRoller = 14,
    ToolTypeBeamJet = 15,
    ToolTypePoint = 16,
    ToolTypeFlatGrinder = 17,
    ToolTypeVertGrinder = 18,
    ToolTypeHorizGrinder = 19,
};

constexpr int NumToolTypes = 20;
// Pictures of the tool-type image list: 0 blank, 1..19 the types 1..19, 20 a question
// mark standing for the custom type 0.
constexpr int NumToolTypePictures = 21;
constexpr int ToolTypePictureSize = 16; // pixels, square
constexpr int NumToolValues = 10;
constexpr int NumToolCaptionKinds = 3;

// The name the tool editor lists, translated; empty for a type outside 0..19.
std::string GetToolTypeName(int type);

// The picture of a type: the type itself, 20 for type 0. A type outside 0..19 (a
// damaged tool file) gets the blank picture 0, never an index outside the list.
int ToolTypeImageIndex(int type);

// Types whose tool must not be lifted by the automatic Z retract at program end:
// custom, T-slot, lollipop, dove tail and tap drill.
bool IsNoRetractToolType(int type);

// Whether a tool of this type, selected on a machine of this type, is a tangential tool:
// a knife or a roller on a knife cutter.
bool IsTangentialTool(int machineType, int toolType);

// The caption kind for a machine type: 1 on a plasma cutter, 2 on a water-jet cutter, 0
// on every other machine.
int GetToolCaptionKind(int machineType);

// Captions of value `index` (0..9) in caption kind `kind` (0..2): the long and the short
// caption, translated at the time of the call, and the unit as stored (possibly empty).
// Other kinds or indices are a caller's error: reported, and `text` becomes empty.
void GetToolParamName(std::string& text, int kind, int index);
void GetToolParamShortName(std::string& text, int kind, int index);
void GetToolParamUnit(std::string& text, int kind, int index);
