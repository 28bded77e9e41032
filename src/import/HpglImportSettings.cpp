/*
 * Moves the settings of an HPGL import between the parameter file, the dialog's texts and the
 * plot's pens, and works out the drawing's size in millimetres. The global values come first: the
 * per-pen load falls back on them for missing keys, and CheckPens applies them again according to
 * the three modes. Per-pen work goes through HpglListedPens, so pens the file does not select stay
 * as they are. Saving takes the opposite path, from texts and list rows into the file object and
 * then to disk. The extents depend on the parser alone, not on the pens' values.
 */
#include "import/HpglImportSettings.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"
#include "import/HPGL_Parser.h"
#include "interpreter/Truncate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// VS is given in cm/s.
constexpr double VsToMmPerMinute = 600.0;

std::string Shown(double value) { return DoubleToString(value, 9, true); }

// The translated message with the pen number in place of its "%i", and a line break.
std::string PenMessage(const char* english, int pen)
{
    std::string text = Translate(english);
    // The text is translated with its placeholder still in it, so one translation serves all pen
    // numbers; a translation without "%i" is used as it is, without the number.
    const size_t at = text.find("%i");
    if (at != std::string::npos) text.replace(at, 2, IntToString(pen));
    return text + "\n";
}

// The global keys, in the order of the file. Reader and writer walk the same list.
template <class Keys, class Settings>
void VisitHpglGlobals(Keys& keys, Settings& s)
{
    // The Keys object decides the direction, and the method chosen for a key decides its form in
    // the file. Settings is deduced as const when saving, so the same list compiles for both
    // directions.
    keys.Int("HPGL_ZSel", s.zSel);
    keys.Int("HPGL_FeedSel", s.feedSel);
    keys.Int("HPGL_ToolSel", s.toolSel);
    keys.Int("HPGL_OffsetSel", s.offsetSel);
    keys.Flag("HPGL_Corel", s.corel);
    keys.Flag("HPGL_metric", s.metric);
    keys.Flag("HPGL_withln", s.lineNumbers);
    keys.Flag("HPGL_constVel", s.constVel);
    keys.Double("HPGL_ZTiefe", s.zDepth);
    keys.Double("HPGL_ZFeed", s.zFeed);
    keys.Double("HPGL_SpindelSpeed", s.spindleSpeed);
    keys.Double("HPGL_Feedrate", s.feed);
    keys.Whole("HPGL_Tool", s.tool);
    keys.Double("HPGL_TopMat", s.topMat);
    keys.Double("HPGL_ZG0", s.safeZ);
}

// Reads through temporaries where the field is no plain number, so an absent key leaves the
// field's text exactly as it was, for example "-1.0", instead of formatting it anew.
class HpglKeyReader {
public:
    explicit HpglKeyReader(ParaFile& file) : file_(file) {}
    void Int(const char* key, int& v) { GetParaInt(file_, key, v); }
    void Flag(const char* key, bool& v)
    {
        int value = 0;
        // Any value other than 0 counts as set; the writer stores only 1 or 0.
        if (GetParaInt(file_, key, value)) v = value != 0;
    }
    void Double(const char* key, std::string& text)
    {
        double value = 0.0;
        if (GetParaDouble(file_, key, value)) text = Shown(value);
    }
    void Whole(const char* key, std::string& text)
    {
        int value = 0;
        if (GetParaInt(file_, key, value)) text = IntToString(value);
    }

private:
    ParaFile& file_;
};

// Counterpart of the reader with the same four method names, which VisitHpglGlobals relies on. It
// takes values or const references because it walks a const settings object.
class HpglKeyWriter {
public:
    explicit HpglKeyWriter(ParaFile& file) : file_(file) {}
    void Int(const char* key, int v) { SetParaInt(file_, key, v); }
    void Flag(const char* key, bool v) { SetParaInt(file_, key, v ? 1 : 0); }
    void Double(const char* key, const std::string& text) { SetParaDouble(file_, key, StringToDouble(text)); }
    void Whole(const char* key, const std::string& text) { SetParaInt(file_, key, StringToInt(text)); }

private:
    ParaFile& file_;
};

} // namespace

void HpglImportSettings::LoadGlobals(ParaFile& file)
{
    HpglKeyReader reader(file);
    VisitHpglGlobals(reader, *this);
}

void HpglImportSettings::SaveGlobals(ParaFile& file) const
{
    HpglKeyWriter writer(file);
    VisitHpglGlobals(writer, *this);
}

double HpglImportSettings::ZDepthValue() const { return StringToDouble(zDepth); }
double HpglImportSettings::ZFeedValue() const { return StringToDouble(zFeed); }
double HpglImportSettings::SpindleValue() const { return StringToDouble(spindleSpeed); }
double HpglImportSettings::FeedValue() const { return StringToDouble(feed); }
int HpglImportSettings::ToolValue() const { return StringToInt(tool); }

const std::array<const char*, HpglPenColumns>& HpglPenHeadings()
{
    static const std::array<const char*, HpglPenColumns> headings = {
        "Pen", "PW (mm)", "VS (mm/min)", "Z-depth (mm)", "Spindle speed", "Tool no.", "Feed (mm/min)",
        "Z-Feed (mm/min)", "Active"};
    return headings;
}

HpglPenRow HpglPenRowTexts(const HPGL_Pen& pen)
{
    // The order must match HpglPenColumn, since SaveHpglPenValues picks the texts by those
    // indices. A feed of 750.8 is listed as 750, and 750 is what a save of that row stores.
    return {IntToString(pen.number),
            Shown(pen.width),
            Shown(pen.penVelocity),
            Shown(pen.depth),
            Shown(pen.spindleSpeed),
            IntToString(pen.tool),
            IntToString(TruncateToInt(pen.feed)),
            Shown(pen.zFeed),
            pen.active ? "1" : "0"};
}

std::vector<size_t> HpglListedPens(const std::vector<HPGL_Pen>& pens)
{
    // Indices instead of copies let the callers change the pens in place; entry k of the result
    // belongs to row k of the list.
    std::vector<size_t> listed;
    for (size_t i = 0; i < pens.size(); ++i)
        if (pens[i].selected) listed.push_back(i);
    return listed;
}

void LoadHpglPenValues(ParaFile& file, std::vector<HPGL_Pen>& pens, const HpglImportSettings& settings)
{
    for (size_t i : HpglListedPens(pens)) {
        HPGL_Pen& pen = pens[i];
        // The keys are numbered by the pen's own number, not by its position in the vector or the
        // list.
        const int n = pen.number;
        // The reader keeps the file's VS (cm/s) in the feed, which the load replaces.
        const double fileVelocity = pen.feed > 0.0 ? pen.feed * VsToMmPerMinute : 0.0;
        // Each value is first set to its fallback and then overwritten only if the pen's key
        // exists.
        pen.depth = settings.ZDepthValue();
        GetParaDoubleAt(file, "HPGL_ZValue", n, pen.depth);
        // From here the feed no longer holds VS, so this load must run once on freshly parsed
        // pens. A VS of 2 cm/s gives 1200 mm/min; a second run would take a loaded feed of 500 for
        // cm/s and give 300000 where "HPGL_VS" is absent.
        pen.feed = settings.FeedValue();
        GetParaDoubleAt(file, "HPGL_Speed", n, pen.feed);
        pen.spindleSpeed = settings.SpindleValue();
        GetParaDoubleAt(file, "HPGL_SSpeed", n, pen.spindleSpeed);
        pen.zFeed = settings.ZFeedValue();
        GetParaDoubleAt(file, "HPGL_ZFeed", n, pen.zFeed);
        pen.tool = settings.ToolValue();
        GetParaIntAt(file, "HPGL_AssTool", n, pen.tool);
        int active = 1;
        GetParaIntAt(file, "HPGL_PenActive", n, active);
        pen.active = active != 0;
        pen.penVelocity = fileVelocity;
        GetParaDoubleAt(file, "HPGL_VS", n, pen.penVelocity);
    }
}

void SaveHpglPenValues(ParaFile& file, const std::vector<HpglPenRow>& rows)
{
    for (const HpglPenRow& row : rows) {
        // The row's number text selects the keys, so it has to stay the pen's number. The width
        // has no key and is not stored.
        const int n = StringToInt(row[PenNumberCol]);
        SetParaDoubleAt(file, "HPGL_Speed", n, StringToDouble(row[PenFeedCol]));
        SetParaDoubleAt(file, "HPGL_ZFeed", n, StringToDouble(row[PenZFeedCol]));
        SetParaDoubleAt(file, "HPGL_ZValue", n, StringToDouble(row[PenDepthCol]));
        SetParaDoubleAt(file, "HPGL_SSpeed", n, StringToDouble(row[PenSpindleCol]));
        SetParaIntAt(file, "HPGL_AssTool", n, StringToInt(row[PenToolCol]));
        SetParaIntAt(file, "HPGL_PenActive", n, TruncateToInt(StringToDouble(row[PenActiveCol])));
        SetParaDoubleAt(file, "HPGL_VS", n, StringToDouble(row[PenVelocityCol]));
    }
}

bool SaveHpglConfig(ParaFile& file, const HpglImportSettings& settings, const std::vector<HpglPenRow>& rows)
{
    // Both groups of keys are set before the single write, so one file write covers them.
    settings.SaveGlobals(file);
    SaveHpglPenValues(file, rows);
    // A failed write is reported by the file itself.
    const bool written = file.Write();
    if (written) LogMessage(LogAlwaysDebug, "HPGL_Import::Config saved");
    return written;
}

bool CheckPens(std::vector<HPGL_Pen>& pens, const HpglImportSettings& settings, std::string& report)
{
    const double globalDepth = settings.ZDepthValue();
    const double globalFeed = settings.FeedValue();
    const double globalZFeed = settings.ZFeedValue();
    const double globalSpindle = settings.SpindleValue();
    const int globalTool = settings.ToolValue();
    bool replaced = false;
    for (size_t i : HpglListedPens(pens)) {
        // Inactive pens are skipped before anything is changed or reported.
        HPGL_Pen pen = pens[i];
        if (!pen.active) continue;
        if (settings.zSel == 0)
            pen.depth = pen.width;
        else if (settings.zSel == 1)
            pen.depth = globalDepth;
        // VS sets both feeds. Without a VS both take the global feed, not the global Z feed: with
        // a global feed of 500 the pen gets 500 and 500, and the two checks below find nothing
        // more to replace.
        if (settings.feedSel == 0) {
            pen.feed = pen.zFeed = pen.penVelocity;
            if (pen.penVelocity <= 0.0) {
                pen.feed = pen.zFeed = globalFeed;
                replaced = true;
                report += PenMessage("Pen velocity is 0, changed to global value. Pen= %i", pen.number);
            }
        } else if (settings.feedSel == 1) {
            pen.feed = globalFeed;
            pen.zFeed = globalZFeed;
        }
        // These checks run in every feed mode. The global value is taken as it is, so a global of
        // 0 in mode 1 is reported here as well and makes the result false.
        if (pen.zFeed <= 0.0) {
            pen.zFeed = globalZFeed;
            replaced = true;
            report += PenMessage("ZFeedrate is 0, changed to global value. Pen= %i", pen.number);
        }
        if (pen.feed <= 0.0) {
            pen.feed = globalFeed;
            replaced = true;
            report += PenMessage("Feedrate is 0, changed to global value. Pen= %i", pen.number);
        }
        // The spindle speed follows the tool mode. In mode 0 the pen keeps its own tool and speed,
        // and only missing ones are filled in below.
        if (settings.toolSel == 1) {
            pen.tool = globalTool;
            pen.spindleSpeed = globalSpindle;
        }
        // Tool numbers start at 1; 0 and negative numbers count as not assigned.
        if (pen.tool < 1) {
            pen.tool = globalTool;
            replaced = true;
            report += PenMessage("Tool is not assigned, changed to global value. Pen= %i", pen.number);
        }
        if (pen.spindleSpeed <= 0.0) {
            pen.spindleSpeed = globalSpindle;
            replaced = true;
            report += PenMessage("Spindle Speed is 0, changed to global value. Pen= %i", pen.number);
        }
        pens[i] = pen;
    }
    // The completed pens are stored in either case. The report is only appended to, so the caller
    // supplies it empty if it wants this run's lines alone.
    return !replaced;
}

HpglExtents UpdateExtents(const HPGL_Parser& parser, bool corel, bool metric)
{
    HpglExtents e;
    const HpglBox cut = parser.CutBox();
    if (cut.Empty()) return e;
    e.empty = false;
    const HpglOutputScale s = parser.OutputScale(corel, metric);
    // A scale that flips an axis maps the least plotter value to the largest.
    e.minX = std::min(cut.low.x * s.x, cut.high.x * s.x) + s.originX;
    e.maxX = std::max(cut.low.x * s.x, cut.high.x * s.x) + s.originX;
    e.minY = std::min(cut.low.y * s.y, cut.high.y * s.y) + s.originY;
    e.maxY = std::max(cut.low.y * s.y, cut.high.y * s.y) + s.originY;
    // Sizes leave out the origin and the sign of the scale. With x from 0 to 400, a scale of
    // -0.025 and an origin of 20, minX is 10, maxX is 20 and sizeX is 10.
    e.sizeX = (cut.high.x - cut.low.x) * std::fabs(s.x);
    e.sizeY = (cut.high.y - cut.low.y) * std::fabs(s.y);
    return e;
}

std::string CorelScaleText(const HPGL_Parser& parser, bool corel, bool metric)
{
    if (!corel || !parser.userUnits) return std::string();
    const HpglExtents cut = UpdateExtents(parser, true, metric);
    const HpglExtents own = UpdateExtents(parser, false, metric);
    // Testing one of the two is enough: both come from the same cut box, and only that box decides
    // whether the extents are empty.
    if (cut.empty) return std::string();
    char sizes[160];
    // Very large sizes are cut off at the buffer's end, still terminated.
    std::snprintf(sizes, sizeof sizes, "%.1f x %.1f mm / %.1f x %.1f mm", cut.sizeX, cut.sizeY, own.sizeX,
                  own.sizeY);
    return Translate("The plot's scaling (SC) is left out: \"Import from Corel Draw\" is ticked. Cut / at the "
                     "plot's own scale:") +
           " " + sizes + ". " + Translate("Untick the box to cut the plot at its own scale.");
}
