#pragma once

// The one-line description of a tool that the tool editor offers as the tool's automatic
// name, and the tool kind that decides its form (and the captions of a record's ten
// values, ToolTypes.h): kind 0 for every machine that holds cutters, 1 for a plasma
// cutter, 2 for a water-jet cutter, where a record describes a material setting.
//
//   kind 0  "<type> D=<dia1> L=<len1>"                       end mill D=6.0 L=30.0
//   kind 1  "<label> H=<dia2> <defaultS, 6 decimals>A"       beam / jet H=1.5 45.000000A
//   kind 2  "<label> H=<dia2> P=<pressure, 1 decimal> S=<defaultS, 1 decimal>"
//
// The label is the material text when there is one, else the type name. The numbers of
// D, L and H are written as the dialogs write them (9 decimals, trailing zeros cut, one
// kept); the type names and the three forms pass through the translation catalog. Any
// thread.

#include "machine/ToolRecord.h"

#include <string>

// The tool kind of a machine type (GetToolCaptionKind under the name the tool dialogs use).
int GetToolKind(int machineType);
// The tool kind of the configured machine ("MachineType").
int GetConfiguredToolKind();

// The description of `tool` for `kind`, with `material` as the label of kinds 1 and 2;
// empty for any other kind. A type outside 0..19 is named as the custom type 0.
std::string GetToolDescription(int kind, const ToolRecord& tool, const std::string& material);
