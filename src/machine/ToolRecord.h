#pragma once

// One tool of the machine: its number and changer place, its type, the ten numeric values
// whose meaning depends on the machine type (see ToolTypes.h for their captions), the
// cutting data of the built-in CAM import, its offsets and orientation, and a few per-job
// switches. A plain value: copying copies every field, texts and flags included.

#include "core/Coordinates.h"

#include <cstdint>
#include <string>

// The direction of the tool axis, from the tip towards the holder, for a `toolOrient`
// value: 0 Z- gives (0, 0, 1), 1 X- gives (1, 0, 0), 2 X+ gives (-1, 0, 0), 3 Y- gives
// (0, 1, 0), 4 Y+ gives (0, -1, 0); any other value (0, 0, 0).
Point3D GetToolDirection(int toolOrient);

struct ToolRecord {
    // Place that matches every place of the same tool number.
    static constexpr std::int32_t AnyPlace = -1;

    std::int32_t numT = 0;   // tool number (T word); 0 means no tool
    std::int32_t numP = 0;   // place in the tool changer; AnyPlace matches every place
    std::int32_t type = 0;   // tool type 0..19 (ToolTypes.h)
    double dia1 = 0.0;       // mm; the diameter handed to radius compensation
    double dia2 = 0.0;       // mm
    double len1 = 0.0;       // mm; the length handed to the tool-length offset
    double len2 = 0.0;       // mm
    double defaultS = 0.0;   // 1/min
    double defaultF = 0.0;   // mm/min
    double pressure = 0.0;   // bar
    double maxRpm = 0.0;     // 1/min
    double maxLife = 0.0;    // min
    double useTime = 0.0;    // min
    // Cutting data of the CAM import.
    double SW_ab = 0.0;      // safe Z above the material
    double SW_ae = 0.0;      // cutting width when milling (ae)
    double SW_zp = 0.0;      // peck depth when drilling (ap drill)
    double SW_zf = 0.0;      // cutting depth when milling (ap mill)
    double SW_fm = 0.0;      // feed when milling (feed XY)
    double SW_fz = 0.0;      // feed when drilling (feed Z)
    double SW_zw = 0.0;      // immersion (ramp) angle
    std::string name;
    std::string material;
    std::int32_t colour = 0;      // index into the 3D view's material palette
    Point3D offset;               // tool offset X, Y, Z
    std::int32_t altZaxis = 0;    // axis carrying the tool length: 0 none, 1 U, 2 V, 3 W
    std::int32_t altSpindle = 0;  // 0 the primary spindle
    std::int32_t toolOrient = 0;  // 0 Z-, 1 X-, 2 X+, 3 Y-, 4 Y+
    Point3D direction;            // from toolOrient (GetToolDirection); not stored
    bool overrideEnabled = false; // left out of the job; not stored
    bool overrideS = false;       // defaultS replaces the programmed speed on selection
    bool overrideF = false;       // defaultF replaces the programmed feed on selection
    bool used = false;            // selected in the current job; not stored

    // The table's order: by number, then by place (AnyPlace first).
    static bool IsLess(const ToolRecord& a, const ToolRecord& b);
    // Same number, and the same place or either place AnyPlace.
    static bool Matches(const ToolRecord& a, const ToolRecord& b);
};
