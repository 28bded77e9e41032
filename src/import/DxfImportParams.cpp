/*
 * Names each setting of the DXF import record once, in two key lists, and runs different visitors
 * over them: one loads from a ParaFile, one stores into it, one collects the key names. The
 * visitor decides the direction, so a key added to a list is loaded, saved and accepted by
 * IsConfigKey together. Layer entries depend on the globals, because a reset entry copies their
 * current values; defaults and loading therefore settle the globals first and the entries after
 * them. Time stamps come from the record's clock and decide which entry is the oldest.
 */
#include "import/DxfImportParams.h"

#include "core/Logging.h"
#include "core/ParaFile.h"

#include <ctime>
#include <set>

namespace {

// Seconds since 1970 as the local clock shows them.
int LocalTimeSeconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Adding the zone's offset turns UTC seconds into local ones: at UTC+1 the offset is 3600, so
    // 1000 becomes 4600.
    return static_cast<int>(now + local.tm_gmtoff);
}

// The record's keys, in the order of the file. Reader and writer walk the same list.
template <typename Keys, typename Params>
void VisitGlobalKeys(Keys& keys, Params& p)
{
    // The key texts are the stored format and need not match the member names. Changing one makes
    // the value saved under the old text unreachable, and the member then keeps its default.
    keys.Int("DXF_withLN", p.withLN);
    keys.Int("DXF_Individual", p.Individual);
    keys.Int("DXF_OffsetSel", p.OffsetSel);
    keys.Double("DXF_ZTiefe", p.ZTiefe);
    keys.Double("DXF_ZFeed", p.ZFeed);
    keys.Double("DXF_SpindelSpeed", p.SpindelSpeed);
    keys.Double("DXF_Feedrate", p.Feedrate);
    keys.Int("DXF_Tool", p.Tool);
    keys.Double("DXF_TopMat", p.TopMat);
    keys.Double("DXF_ZG0", p.ZG0);
    keys.Int("DXF_Inch", p.Inch);
    keys.Int("DXF_CV", p.CV);
    keys.Int("DXF_DrillCycle", p.DrillCycle);
    keys.Double("DXF_DrillDepth", p.DrillDepth);
    keys.Double("DXF_DrillR", p.DrillR);
    keys.Double("DXF_DrillQ", p.DrillQ);
    keys.Double("DXF_DrillP", p.DrillP);
    keys.Double("DXF_DrillFeed", p.DrillFeed);
    keys.Int("DXF_DrillTool", p.DrillTool);
    keys.Int("DXF_Scale", p.Scale);
    keys.Double("DXF_ScaleValue", p.ScaleValue);
    keys.Int("DXF_Laser", p.Laser);
    keys.Double("DXF_LaserPower", p.LaserPower);
    keys.Int("DXF_TangKnife", p.TangKnife);
    keys.Text("DXF_Leadin", p.Leadin);
    keys.Text("DXF_Leadout", p.Leadout);
}

// The keys of one entry, told apart by the index i. DepthFromDrawing has no line here, so saving
// drops it and loading leaves the false set by ResetLayerEntry.
template <typename Keys, typename Entry>
void VisitLayerKeys(Keys& keys, int i, Entry& e)
{
    keys.StringAt("DXF_LAYER_Name", i, e.Name);
    keys.FlagAt("DXF_LAYER_used", i, e.Used);
    keys.IntAt("DXF_LAYER_Tool", i, e.Tool);
    // Despite its short key this is the tool number for drilling; the depth is stored under
    // DXF_LAYER_drillZ.
    keys.IntAt("DXF_LAYER_Drill", i, e.DrillTool);
    keys.IntAt("DXF_LAYER_Cycle", i, e.Cycle);
    keys.DoubleAt("DXF_LAYER_Spindle", i, e.Spindle);
    keys.DoubleAt("DXF_LAYER_MATTOP", i, e.MatTop);
    keys.DoubleAt("DXF_LAYER_G0Z", i, e.G0Z);
    keys.DoubleAt("DXF_LAYER_ZValue", i, e.ZValue);
    keys.DoubleAt("DXF_LAYER_ZFeed", i, e.ZFeed);
    keys.DoubleAt("DXF_LAYER_XYFeed", i, e.XYFeed);
    keys.DoubleAt("DXF_LAYER_drillZ", i, e.DrillZ);
    keys.DoubleAt("DXF_LAYER_drillR", i, e.DrillR);
    keys.DoubleAt("DXF_LAYER_drillQ", i, e.DrillQ);
    keys.DoubleAt("DXF_LAYER_drillP", i, e.DrillP);
    keys.DoubleAt("DXF_LAYER_drillFeed", i, e.DrillFeed);
    // Storing the stamp lets the order of use outlast the session. On loading it replaces the
    // fresh stamp that the reset has just given.
    keys.IntAt("DXF_LAYER_TimeStamp", i, e.TimeStamp);
}

// Stores a value only where its key is present.
class KeyReader {
public:
    explicit KeyReader(ParaFile& file) : file_(file) {}
    void Int(const char* key, int& v) { GetParaInt(file_, key, v); }
    void Double(const char* key, double& v) { GetParaDouble(file_, key, v); }
    void Text(const char* key, std::string& v) { GetParaText(file_, key, v); }
    // A layer name goes into its line with its line breaks escaped (as every value does)
    // and comes back with them, so that the name finds its entry again.
    void StringAt(const char* key, int i, std::string& v)
    {
        // Unescaping only after a successful read leaves the value of an absent key exactly as it
        // was.
        if (GetParaStringAt(file_, key, i, v)) v = UnescapeNewlines(v);
    }
    void FlagAt(const char* key, int i, bool& v)
    {
        // Read through an int, because the file holds flags as numbers: 0 is false, any other
        // number true, and an absent key leaves the flag alone.
        int value = 0;
        if (GetParaIntAt(file_, key, i, value)) v = value != 0;
    }
    void IntAt(const char* key, int i, int& v) { GetParaIntAt(file_, key, i, v); }
    void DoubleAt(const char* key, int i, double& v) { GetParaDoubleAt(file_, key, i, v); }

private:
    ParaFile& file_;
};

// Mirrors KeyReader method for method, since both lists are templates that call these names. It
// takes values or const references, which lets SaveConfig pass a const record.
class KeyWriter {
public:
    explicit KeyWriter(ParaFile& file) : file_(file) {}
    void Int(const char* key, int v) { SetParaInt(file_, key, v); }
    void Double(const char* key, double v) { SetParaDouble(file_, key, v); }
    void Text(const char* key, const std::string& v) { SetParaText(file_, key, v); }
    void StringAt(const char* key, int i, const std::string& v) { SetParaStringAt(file_, key, i, v); }
    void FlagAt(const char* key, int i, bool v) { SetParaIntAt(file_, key, i, v ? 1 : 0); }
    void IntAt(const char* key, int i, int v) { SetParaIntAt(file_, key, i, v); }
    void DoubleAt(const char* key, int i, double v) { SetParaDoubleAt(file_, key, i, v); }

private:
    ParaFile& file_;
};

// The names of the keys, as a package's reader meets them.
class DxfKeyLister {
public:
    void Int(const char* key, int) { keys.insert(key); }
    void Double(const char* key, double) { keys.insert(key); }
    void Text(const char* key, const std::string&) { keys.insert(key); }
    void StringAt(const char* key, int i, const std::string&) { keys.insert(MakeIndexedKey(key, i)); }
    void FlagAt(const char* key, int i, bool) { keys.insert(MakeIndexedKey(key, i)); }
    void IntAt(const char* key, int i, int) { keys.insert(MakeIndexedKey(key, i)); }
    void DoubleAt(const char* key, int i, double) { keys.insert(MakeIndexedKey(key, i)); }

    // The transparent comparison std::less<> lets a string_view be looked up without first
    // building a std::string.
    std::set<std::string, std::less<>> keys;
};

} // namespace

// Builds the set on the first call and keeps it; the language makes that initialisation safe
// between threads. It holds 26 global keys and 17 for each of the 20 entries, 366 in all, so a
// layer key with an index outside 0..19 is not one of the record's.
bool DxfImportParams::IsConfigKey(std::string_view key)
{
    static const std::set<std::string, std::less<>> keys = [] {
        DxfKeyLister lister;
        // Only the key names matter here, so a record with its zero values will do.
        const DxfImportParams params;
        VisitGlobalKeys(lister, params);
        for (int i = 0; i < NumLayerEntries; ++i) VisitLayerKeys(lister, i, params.Layers[static_cast<size_t>(i)]);
        return lister.keys;
    }();
    return keys.contains(key);
}

// An empty function is replaced at once, because ResetLayerEntry and Now call the clock unchecked
// and an empty std::function throws when called.
DxfImportParams::DxfImportParams(Clock clock) : clock_(clock ? std::move(clock) : Clock(&LocalTimeSeconds)) {}

void DxfImportParams::SetDefaults()
{
    withLN = 1;
    Individual = 0;
    OffsetSel = 1;
    ZTiefe = 0.0;
    ZFeed = 500.0;
    SpindelSpeed = 5000.0;
    Feedrate = 1000.0;
    Tool = 1;
    TopMat = 10.0;
    ZG0 = 20.0;
    Inch = 0;
    CV = 1;
    DrillCycle = 81;
    DrillDepth = 0.0;
    DrillR = 20.0;
    DrillQ = 0.0;
    DrillP = 0.0;
    DrillFeed = 500.0;
    DrillTool = 1;
    Scale = 0;
    ScaleValue = 1.0;
    Laser = 0;
    LaserPower = 50.0;
    TangKnife = 0;
    Leadin.clear();
    Leadout.clear();
    // Has to come last: each entry copies the globals set above.
    for (int i = 0; i < NumLayerEntries; ++i) ResetLayerEntry(i);
}

void DxfImportParams::ResetLayerEntry(int i)
{
    // Tested while still signed, so the -1 of a failed FindLayerEntry does nothing instead of
    // becoming a huge index.
    if (i < 0 || i >= NumLayerEntries) return;
    DxfLayerEntry& e = Layers[static_cast<size_t>(i)];
    e.Used = true;
    e.Name.clear();
    e.Spindle = SpindelSpeed;
    e.Tool = Tool;
    e.ZValue = ZTiefe;
    e.MatTop = TopMat;
    e.G0Z = ZG0;
    e.ZFeed = ZFeed;
    e.XYFeed = Feedrate;
    e.DrillZ = DrillDepth;
    e.DrillR = DrillR;
    e.DrillP = DrillP;
    e.DrillQ = DrillQ;
    e.Cycle = DrillCycle;
    e.DepthFromDrawing = false;
    e.DrillFeed = DrillFeed;
    e.DrillTool = DrillTool;
    e.TimeStamp = clock_();
}

// Unnamed entries take part in the comparison, so an empty name finds the first of them.
int DxfImportParams::FindLayerEntry(const std::string& name) const
{
    for (int i = 0; i < NumLayerEntries; ++i)
        if (Layers[static_cast<size_t>(i)].Name == name) return i;
    return -1;
}

int DxfImportParams::FindOldestLayerEntry() const
{
    int oldest = 0;
    // The strict comparison keeps the lower index on a tie: stamps 5, 3, 3 give entry 1. Entries
    // reset within the same second are therefore reused from the front.
    for (int i = 1; i < NumLayerEntries; ++i)
        if (Layers[static_cast<size_t>(i)].TimeStamp < Layers[static_cast<size_t>(oldest)].TimeStamp) oldest = i;
    return oldest;
}

void DxfImportParams::LoadConfig(ParaFile& file)
{
    SetDefaults();
    KeyReader reader(file);
    // Loaded before any entry: with DXF_ZFeed at 300 and no plunge feed stored for entry 4, that
    // entry gets 300 and not the built-in 500.
    VisitGlobalKeys(reader, *this);
    for (int i = 0; i < NumLayerEntries; ++i) {
        // The entry starts from the globals just loaded.
        ResetLayerEntry(i);
        VisitLayerKeys(reader, i, Layers[static_cast<size_t>(i)]);
    }
}

bool DxfImportParams::SaveConfig(ParaFile& file) const
{
    KeyWriter writer(file);
    VisitGlobalKeys(writer, *this);
    for (int i = 0; i < NumLayerEntries; ++i) VisitLayerKeys(writer, i, Layers[static_cast<size_t>(i)]);
    // A failed write is logged by the file itself.
    const bool written = file.Write();
    if (written) LogMessage(LogAlwaysDebug, "DXF_Import::Config saved");
    return written;
}
