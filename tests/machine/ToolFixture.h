#pragma once

// The tool record the tool tests build their tables from: a number, a place, a name and
// the tool's own feed and speed, the rest as a fresh record has it.

#include "machine/ToolRecord.h"

#include <string>
#include <utility>

inline ToolRecord Tool(int number, int place, std::string name = {}, double defaultF = 0, double defaultS = 0)
{
    ToolRecord tool;
    tool.numT = number;
    tool.numP = place;
    tool.name = std::move(name);
    tool.defaultF = defaultF;
    tool.defaultS = defaultS;
    return tool;
}
