#pragma once

// The HPGL import dialog's settings and the work it does on the plot's pens, apart from
// its window: the three value modes (where depth, feeds and tools come from), the zero
// offset, the output options and the global values as the dialog's fields show them, with
// their "HPGL_" keys in "GuiSettings.txt"; the pen list's row texts; the per-pen keys;
// CheckPens, which completes every active listed pen before the program is written; and
// the drawing's extents in millimetres.
//
// The global values are kept as the texts the fields hold, because that is what the
// operator typed and what the dialog converts when it needs a number (a text that is no
// number counts as 0). Plain data, GUI thread (one import at a time).

#include <array>
#include <string>
#include <vector>

class HPGL_Parser;
class ParaFile;
struct HPGL_Pen;

struct HpglImportSettings {
    // Value modes (radio boxes). Z depth: 0 pen width, 1 global, 2 per pen.
    int zSel = 1;
    // Feed: 0 pen velocity VS, 1 global, 2 per pen.
    int feedSel = 1;
    // Tools: 0 a tool per pen, 1 the global tool only.
    int toolSel = 1;
    // Zero offset: 0 like in file, 1 lower left corner, 2 middle of workpiece.
    int offsetSel = 1;
    bool corel = true;       // "Import from Corel Draw"
    bool metric = true;      // "Metric plotter units": HPGL's unit of 0.025 mm
    bool lineNumbers = true; // "Generate line numbers"
    bool constVel = true;    // "Const velocity mode"
    // The global fields' texts.
    std::string zDepth = "-1.0";
    std::string zFeed = "500.0";
    std::string spindleSpeed = "10000";
    std::string feed = "500.0";
    std::string tool = "1";
    std::string topMat = "0.0";
    std::string safeZ = "10.0";

    // Everything as a new dialog shows it.
    void SetDefaults() { *this = HpglImportSettings(); }
    // The global keys present in the file replace their values; absent ones stay.
    void LoadGlobals(ParaFile& file);
    // Writes the global keys (numbers converted from the texts).
    void SaveGlobals(ParaFile& file) const;

    // The global fields as numbers (a text that is no number gives 0).
    double ZDepthValue() const;
    double ZFeedValue() const;
    double SpindleValue() const;
    double FeedValue() const;
    int ToolValue() const;

    // False only when depth, feeds and tools all take the global values.
    bool UsesPenValues() const { return zSel != 1 || feedSel != 1 || toolSel != 1; }
};

// The pen list's columns, in order.
constexpr int HpglPenColumns = 9;
enum HpglPenColumn { PenNumberCol, PenWidthCol, PenVelocityCol, PenDepthCol, PenSpindleCol, PenToolCol, PenFeedCol,
                     PenZFeedCol, PenActiveCol };
using HpglPenRow = std::array<std::string, HpglPenColumns>;

// The column headings (English; the list translates them).
const std::array<const char*, HpglPenColumns>& HpglPenHeadings();
// A pen's row: number, width, velocity, depth, spindle speed, tool, feed (cut toward zero
// to a whole number), Z feed, "1" or "0".
HpglPenRow HpglPenRowTexts(const HPGL_Pen& pen);
// The indices in `pens` of the pens the list shows (those the file selects), in list order.
std::vector<size_t> HpglListedPens(const std::vector<HPGL_Pen>& pens);

// Loads the per-pen keys into the listed pens: a missing depth, feed, spindle speed, Z feed
// or tool takes the global value, a missing "HPGL_PenActive" leaves the pen active, and a
// missing "HPGL_VS" gives the velocity the file set with VS (cm/s, as mm/min), 0 without.
void LoadHpglPenValues(ParaFile& file, std::vector<HPGL_Pen>& pens, const HpglImportSettings& settings);
// Writes the per-pen keys from the list's rows.
void SaveHpglPenValues(ParaFile& file, const std::vector<HpglPenRow>& rows);
// Writes the global and the per-pen keys and then the file. Logged as saved only when the
// file was written; the result is that of the write.
[[nodiscard]] bool SaveHpglConfig(ParaFile& file, const HpglImportSettings& settings, const std::vector<HpglPenRow>& rows);

// Completes the active listed pens for the conversion: depth, feeds, tool and spindle speed
// by the modes, and a feed, Z feed, tool or spindle speed still missing from the global
// values, each replacement reported as a line of `report`. True when nothing was replaced.
bool CheckPens(std::vector<HPGL_Pen>& pens, const HpglImportSettings& settings, std::string& report);

// The extents of what the program cuts (HPGL_Parser::CutBox) in millimetres, without the
// zero offset; none when nothing is cut.
struct HpglExtents {
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0, sizeX = 0.0, sizeY = 0.0;
    bool empty = true;
};
// Corel takes the plain plotter scale, otherwise the scale of the file's scaling type; the
// plotter unit is 0.025 mm when metric, else 0.0254 mm.
HpglExtents UpdateExtents(const HPGL_Parser& parser, bool corel, bool metric);
// What the dialog says when "Import from Corel Draw" leaves out a scaling (SC) the plot
// puts in force: the size cut and the size at the plot's own scale, and that unticking the
// box cuts the latter (translated). Empty when the box is not ticked or the plot has no
// scaling in force.
std::string CorelScaleText(const HPGL_Parser& parser, bool corel, bool metric);
