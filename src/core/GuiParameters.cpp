/*
 * Moves the user interface settings between the GuiParameters record and a ParaFile. One template,
 * ExchangeKeys, names the keys and calls a visitor for them: KeyReader fills the fields, KeyWriter
 * stores them, and KeyLister only collects the names. Load, Save and IsPackageKey each run it with
 * one of the three, so the visitors must offer the same method names with matching parameters.
 * TakesLocalChoices, answered by the visitor, decides whether the keys that belong to this
 * installation take part. Window placements and message flags are private and are handed to the
 * template by the members.
 */
#include "core/GuiParameters.h"

#include "core/Assert.h"
#include "core/Coordinates.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "core/encryptions.h"

#include <algorithm>
#include <cmath>
#include <set>

// Holds usable defaults even before Load: the constructor reads only constexpr tables, which are
// ready before objects with run-time construction.
GuiParameters TheGuiParameters;

namespace {

// Indexed by SyntaxElement, so the order must follow the enum. The words are also part of the
// stored keys; respelling one would orphan the colours and styles already in users' files.
constexpr const char* SyntaxElementNames[NumSyntaxElements] = {
    "DEFAULT", "ACTIVE",   "COMMENT",  "STRING",  "LINENR",       "LABEL",
    "FEED",    "SPINDLE",  "TOOL",     "PARAM",   "KEYWORD1",     "KEYWORD2",
    "MOVINGGS", "NONEMOVINGGS", "CONTROLMS", "MS", "COORD",       "NUMBER",
    "OPERATOR", "IDENTIFIER", "INPUT", "OUTPUT",  "VARIABLE",     "SPECIAL",
};

// Starting look of one syntax element; style uses the numbering of GuiParameters::Style.
struct ElementDefault {
    RgbColour colour;
    int style;
};

// The position is the SyntaxElement value, as in SyntaxElementNames. For example, the ninth entry
// (index 8, SyntaxTool) gives colour 159, 0, 143 and style 2, bold.
constexpr ElementDefault ElementDefaults[NumSyntaxElements] = {
    {{112, 112, 112}, 0}, {{1, 1, 223}, 0},     {{112, 112, 112}, 1}, {{60, 60, 255}, 0},
    {{0, 80, 0}, 0},      {{128, 128, 128}, 2}, {{0, 128, 0}, 0},     {{255, 0, 0}, 0},
    {{159, 0, 143}, 2},   {{255, 128, 0}, 0},   {{174, 0, 0}, 2},     {{174, 0, 0}, 2},
    {{0, 0, 255}, 2},     {{146, 0, 223}, 0},   {{255, 128, 0}, 2},   {{128, 128, 0}, 0},
    {{0, 0, 0}, 2},       {{0, 0, 0}, 1},       {{223, 0, 0}, 0},     {{1, 1, 223}, 0},
    {{0, 223, 0}, 0},     {{215, 180, 0}, 0},   {{0, 202, 202}, 0},   {{0, 3, 132}, 0},
};

// The order in which the styles are written; a new file lists them so.
constexpr SyntaxElement StyleSaveOrder[NumSyntaxElements] = {
    SyntaxDefault,  SyntaxComment,      SyntaxActive,    SyntaxIdentifier, SyntaxString,
    SyntaxLineNr,   SyntaxLabel,        SyntaxFeed,      SyntaxSpindle,    SyntaxTool,
    SyntaxParam,    SyntaxKeyword1,     SyntaxKeyword2,  SyntaxMovingGs,   SyntaxNoneMovingGs,
    SyntaxControlMs, SyntaxMs,          SyntaxCoord,     SyntaxNumber,     SyntaxOperator,
    SyntaxInput,    SyntaxOutput,       SyntaxVariable,  SyntaxSpecial,
};

// Indexed by WindowSizeId. An empty text keeps a window out of the file. A new id needs an entry
// here: one left out would be a null pointer, from which ExchangeKeys must not build a string.
constexpr const char* WindowKeyPrefixes[NumWindowSizeIDs] = {
    "mainWindow", "editorWindow",   "mdiWindow", "macroWindow", "userLogin", "userModify",
    "userPassword", "userManagement", "camConfig", "camDisplay", "",        "",
    "",
};

// The scrambler's key may be replaced per installation under this key; it is never
// written, so a default installation carries no key in its files.
constexpr const char* ScrambleKeyKey = "ScrambleKey";

constexpr int MinPreviewLines = 10000;
constexpr int MaxPreviewLines = 10000000;
constexpr int MinToolPathLines = 10000;
constexpr int MaxToolPathLines = 1000000;
// Lies inside both ranges above, so the clamp in KeyReader::LineLimit leaves it unchanged.
constexpr int DefaultMaxLines = 100000;

// StyleKey(8) gives "StyleTOOL". The index is not checked; the callers pass enum values only.
std::string StyleKey(int element)
{
    return std::string("Style") + SyntaxElementNames[element];
}

std::string ColorKey(int element)
{
    return std::string("Color") + SyntaxElementNames[element];
}

// Reads the record's keys from a file. A key that is absent leaves its field unchanged,
// unless said otherwise.
class KeyReader {
public:
    // Keeps a reference only, so the file must outlive the reader.
    explicit KeyReader(ParaFile& file) : file_(file) {}

    void Int(const std::string& key, int& v) { GetParaInt(file_, key, v); }
    void Bool(const std::string& key, bool& v) { GetParaBool(file_, key, v); }
    void Double(const std::string& key, double& v) { GetParaDouble(file_, key, v); }
    void Text(const std::string& key, std::string& v) { GetParaText(file_, key, v); }
    void String(const std::string& key, std::string& v) { GetParaString(file_, key, v); }
    void StringAt(const char* key, int index, std::string& v) { GetParaStringAt(file_, key, index, v); }
    void FlagAt(const char* key, int index, bool& v) { GetParaBoolAt(file_, key, index, v); }
    void Colour(const std::string& key, RgbColour& v) { GetParaColour(file_, key.c_str(), v); }
    void Float3(const char* key, std::array<float, 3>& v) { GetParaFloat3(file_, key, v); }
    void Thousandths(const char* key, double& v)
    {
        // Read into a local first, so that an absent key leaves v alone. A stored 300 becomes 0.3.
        int thousandths = 0;
        if (GetParaInt(file_, key, thousandths)) v = thousandths / 1000.0;
    }
    // Back to the default when absent, then kept within low .. high.
    void LineLimit(const char* key, int& v, int low, int high)
    {
        // Set before reading, so an absent key does not keep the current value as other keys do. A
        // stored 5000 for "PreviewMaxLines" is raised to 10000.
        v = DefaultMaxLines;
        GetParaInt(file_, key, v);
        v = std::clamp(v, low, high);
    }
    // Off (or empty) when absent.
    void BoolOrOff(const char* key, bool& v)
    {
        // Cleared first because the getter leaves v alone when the key is absent.
        v = false;
        Bool(key, v);
    }
    void StringOrEmpty(const char* key, std::string& v)
    {
        v.clear();
        String(key, v);
    }
    void Window(const std::string& prefix, WindowGeometry& entry)
    {
        // These values reach Set unless the file supplies a usable size; -1 by -1 stands for no
        // size.
        int width = -1;
        int height = -1;
        int x = 0;
        int y = 0;
        bool maximised = false;
        int w = 0;
        int h = 0;
        // Width and height count only as a pair and only above zero. With a width of 800 and no
        // height, both stay -1 and the position is not even looked up.
        if (GetParaInt(file_, prefix + "Width", w) && GetParaInt(file_, prefix + "Height", h) && w > 0 &&
            h > 0) {
            width = w;
            height = h;
            int px = 0;
            int py = 0;
            // The position also counts only as a pair: PosX without PosY leaves 0, 0.
            if (GetParaInt(file_, prefix + "PosX", px) && GetParaInt(file_, prefix + "PosY", py)) {
                x = px;
                y = py;
            }
        }
        // Read whether or not a size was found, since KeyWriter::Window stores "Max" even for an
        // entry without a valid size.
        GetParaBool(file_, prefix + "Max", maximised);
        entry.Set(width, height, x, y, maximised);
    }
    // The don't-annoy flags and the backup mark belong to this installation: a parameter
    // package carries another installation's choices.
    bool TakesLocalChoices() const { return &file_ == &GuiSettingsFile; }

private:
    ParaFile& file_;
};

// Writes the record's keys into a file: an existing key keeps its line, a new one is
// appended in the order of the calls.
class KeyWriter {
public:
    explicit KeyWriter(ParaFile& file) : file_(file) {}

    void Int(const std::string& key, int v) { SetParaInt(file_, key, v); }
    void Bool(const std::string& key, bool v) { SetParaBool(file_, key, v); }
    void Double(const std::string& key, double v) { SetParaDouble(file_, key, v); }
    void Text(const std::string& key, const std::string& v) { SetParaText(file_, key, v); }
    void String(const std::string& key, const std::string& v) { SetParaString(file_, key, v); }
    void StringAt(const char* key, int index, const std::string& v) { SetParaStringAt(file_, key, index, v); }
    void FlagAt(const char* key, int index, bool v) { SetParaIntAt(file_, key, index, v ? 1 : 0); }
    void Colour(const std::string& key, const RgbColour& v) { SetParaColour(file_, key.c_str(), v); }
    void Float3(const char* key, const std::array<float, 3>& v) { SetParaFloat3(file_, key, v); }
    // Counterpart of KeyReader::Thousandths: 0.3 is stored as 300. Digits beyond the third decimal
    // are lost, so 0.1234 comes back as 0.123.
    void Thousandths(const char* key, double v) { SetParaInt(file_, key, RoundToInt(v * 1000.0)); }
    // The limits are accepted only to match the reader's signature. The value is written as it
    // stands; the range is enforced on loading.
    void LineLimit(const char* key, int v, int, int) { Int(key, v); }
    void BoolOrOff(const char* key, bool v) { Bool(key, v); }
    void StringOrEmpty(const char* key, const std::string& v) { String(key, v); }
    void Window(const std::string& prefix, const WindowGeometry& entry)
    {
        SetParaBool(file_, prefix + "Max", entry.maximised);
        // The size and position keys are written only for a valid entry; otherwise this method
        // does not touch them.
        if (!entry.valid) return;
        SetParaInt(file_, prefix + "Width", entry.width);
        SetParaInt(file_, prefix + "Height", entry.height);
        SetParaInt(file_, prefix + "PosX", entry.x);
        SetParaInt(file_, prefix + "PosY", entry.y);
    }
    // A package carries no installation's choices: its reader would refuse them.
    bool TakesLocalChoices() const { return file_.GetMode() != ParaFile::PackageWriter; }

private:
    ParaFile& file_;
};

// Lists the keys the record reads and writes, as a package's reader meets them.
class KeyLister {
public:
    // The values are ignored throughout this class; only the names matter.
    void Int(const std::string& key, int) { keys.insert(key); }
    void Bool(const std::string& key, bool) { keys.insert(key); }
    void Double(const std::string& key, double) { keys.insert(key); }
    void Text(const std::string& key, const std::string&) { keys.insert(key); }
    void String(const std::string& key, const std::string&) { keys.insert(key); }
    // Stored under its indexed name, because that is the name a line in the file carries, not the
    // bare key.
    void StringAt(const char* key, int index, const std::string&) { keys.insert(MakeIndexedKey(key, index)); }
    void FlagAt(const char* key, int index, bool) { keys.insert(MakeIndexedKey(key, index)); }
    void Colour(const std::string& key, const RgbColour&)
    {
        // Must cover the same three indices as GetParaColour and SetParaColour.
        for (int i = 0; i < 3; ++i) keys.insert(MakeIndexedKey(key, i));
    }
    void Float3(const char* key, const std::array<float, 3>&)
    {
        for (int i = 0; i < 3; ++i) keys.insert(MakeIndexedKey(key, i));
    }
    void Thousandths(const char* key, double) { keys.insert(key); }
    void LineLimit(const char* key, int, int, int) { keys.insert(key); }
    void BoolOrOff(const char* key, bool) { keys.insert(key); }
    void StringOrEmpty(const char* key, const std::string&) { keys.insert(key); }
    void Window(const std::string& prefix, const WindowGeometry&)
    {
        // These endings are spelled out separately in KeyReader::Window and KeyWriter::Window; a
        // new one has to be added in all three places.
        for (const char* part : {"Max", "Width", "Height", "PosX", "PosY"}) keys.insert(prefix + part);
    }
    // Keeps the installation's own keys out of the set, and so makes IsPackageKey refuse them.
    bool TakesLocalChoices() const { return false; }

    // The transparent comparison std::less<> lets IsPackageKey search with a string_view without
    // building a string.
    std::set<std::string, std::less<>> keys;
};

bool CheckMsgBoxId(int id, const char* operation)
{
    // The range is tested again for the result, so that callers can back out if execution
    // continues after the assertion.
    CORVA_ASSERT_MSG(id >= 0 && id < NumMsgBoxIDs, operation);
    return id >= 0 && id < NumMsgBoxIDs;
}

// Guards windows_ in the same way: ids 0 to 12 pass, NumWindowSizeIDs (13) does not.
bool CheckWindowId(int id, const char* operation)
{
    CORVA_ASSERT_MSG(id >= 0 && id < NumWindowSizeIDs, operation);
    return id >= 0 && id < NumWindowSizeIDs;
}

} // namespace

const char* GetSyntaxElementName(int element)
{
    // An index out of range gives an empty text rather than null, so the result can be used as a
    // string without a check.
    return element >= 0 && element < NumSyntaxElements ? SyntaxElementNames[element] : "";
}

const char* GetWindowKeyPrefix(int id)
{
    // Empty has two meanings here: an id out of range, or a window that is kept only in memory.
    return id >= 0 && id < NumWindowSizeIDs ? WindowKeyPrefixes[id] : "";
}

bool GetParaColour(ParaFile& file, const char* key, RgbColour& colour)
{
    // Collected here first, so that a missing second or third part cannot leave the caller's
    // colour half changed.
    int rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (!GetParaIntAt(file, key, i, rgb[i])) return false;
    // The mask wraps rather than limits: 300 becomes 44 and -1 becomes 255.
    colour = RgbColour{static_cast<uint8_t>(rgb[0] & 0xFF), static_cast<uint8_t>(rgb[1] & 0xFF),
                       static_cast<uint8_t>(rgb[2] & 0xFF), 255};
    return true;
}

void SetParaColour(ParaFile& file, const char* key, const RgbColour& colour)
{
    // Alpha is not stored; a colour read back has alpha 255.
    SetParaIntAt(file, key, 0, colour.red);
    SetParaIntAt(file, key, 1, colour.green);
    SetParaIntAt(file, key, 2, colour.blue);
}

GuiParameters::GuiParameters()
{
    // Color and Style have no initialisers in the class. They must be filled here because Load
    // leaves the field of an absent key as it is.
    for (int e = 0; e < NumSyntaxElements; ++e) {
        Color[e] = ElementDefaults[e].colour;
        Style[e] = ElementDefaults[e].style;
    }
}

// One list of the keys serves reading and writing, so that the two cannot drift apart.
// It is in the order in which a new file lists the keys.
// Params, Windows and Flags are const when writing.
template <typename Io, typename Params, typename Windows, typename Flags>
void ExchangeKeys(Io& io, Params& p, Windows& windows, Flags& doNotAnoy)
{
    // A setting listed outside the TakesLocalChoices parts is also open to parameter packages;
    // where a new line is placed decides that as well as its order in the file.
    io.Int("LogLevel", p.LogLevel);
    io.Int("LogMask", p.LogMask);
    io.Text("NcFilePath", p.NcFilePath);
    io.Text("ExportParaPath", p.ExportParaPath);
    io.Int("JogSpeedIndex", p.JogSpeedIndex);
    io.Double("JogSpeedValue", p.JogSpeedValue);
    io.Int("JogStepIndex", p.JogStepIndex);
    io.Bool("JogRound", p.JogRound);
    io.Int("JogOnlyXY", p.JogOnlyXY);
    for (int i = 0; i < NumRecentFiles; ++i) io.StringAt("recentFiles", i, p.recentFiles[i]);
    io.Bool("CAMSUPPORT", p.CAMSUPPORT);
    io.Int("RULER_WIDTH", p.RULER_WIDTH);
    io.Int("MARGIN_LINE_NUMBERS", p.MARGIN_LINE_NUMBERS);
    io.Int("FONTSIZE", p.FONTSIZE);
    for (int e = 0; e < NumSyntaxElements; ++e) io.Colour(ColorKey(e), p.Color[e]);
    io.Colour("SelForeColor", p.SelForeColor);
    io.Colour("SelBackColorN", p.SelBackColorN);
    io.Colour("SelBackColorR", p.SelBackColorR);
    io.Colour("SelBackColorE", p.SelBackColorE);
    io.Colour("BackColorRun", p.BackColorRun);
    io.Colour("BackColorNorm", p.BackColorNorm);
    // StyleSaveOrder must name each element once: one left out would be neither read nor saved.
    for (SyntaxElement e : StyleSaveOrder) io.Int(StyleKey(e), p.Style[e]);
    io.Double("CoordScale", p.CoordScale);
    io.Float3("MachineFrameColor", p.MachineFrameColor);
    io.Int("GraficMode", p.GraficMode);
    io.Text("Vendor", p.Vendor);
    io.Text("Version", p.Version);
    io.Text("Renderer", p.Renderer);
    io.Bool("ShowMachine", p.ShowMachine);
    io.Bool("ShowCoordSys", p.ShowCoordSys);
    io.Bool("ShowMainObject", p.ShowMainObject);
    io.Bool("ShowToolPath", p.ShowToolPath);
    io.Bool("simpleMachine", p.simpleMachine);
    io.Int("ViewMode", p.ViewMode);
    io.Bool("Opt_Flag", p.Opt_Flag);
    io.Bool("Auto_Opt", p.Auto_Opt);
    io.Thousandths("Opt_Dist", p.Opt_Dist);
    io.Int("RefreshCut", p.RefreshCut);
    io.LineLimit("PreviewMaxLines", p.PreviewMaxLines, MinPreviewLines, MaxPreviewLines);
    io.Int("PreviewCutMode", p.PreviewCutMode);
    io.LineLimit("ToolPathMaxLines", p.ToolPathMaxLines, MinToolPathLines, MaxToolPathLines);
    io.Bool("Tool_Enable", p.Tool_Enable);
    io.Int("Tool_Delay", p.Tool_Delay);
    io.Int("Tool_AutoPop", p.Tool_AutoPop);
    io.Int("Tool_ReShow", p.Tool_ReShow);
    // Loading any file without this key, a package included, switches the setting off.
    io.BoolOrOff("PowerButtonShow", p.PowerButtonShow);
    io.BoolOrOff("ExternerEditor", p.ExternerEditor);
    // The installation's own: the programs the window starts, what the optimiser may stop
    // and end, the don't-annoy flags, the backup mark.
    if (io.TakesLocalChoices()) {
        // Cleared when absent, while the three below keep their current value, at first the
        // default from the class.
        io.StringOrEmpty("ExternEditorPath", p.ExternEditorPath);
        io.String("OnScreenKeyboard", p.OnScreenKeyboard);
        io.String("OptimizerServices", p.OptimizerServices);
        io.String("OptimizerProcesses", p.OptimizerProcesses);
    }
    for (int id = 0; id < NumWindowSizeIDs; ++id) {
        const std::string prefix = WindowKeyPrefixes[id];
        // Without this test the windows with no prefix would all share the bare keys "Width",
        // "Height" and so on.
        if (!prefix.empty()) io.Window(prefix, windows[id]);
    }
    // Everything below this return belongs to the installation. The test is made a second time
    // because the window keys in between go into packages too.
    if (!io.TakesLocalChoices()) return;
    // The id is the index in the file, so reordering MsgBoxId would attach saved flags to other
    // messages.
    for (int id = 0; id < NumMsgBoxIDs; ++id) io.FlagAt("doNotAnoy", id, doNotAnoy[id]);
    io.BoolOrOff("FullBackupDone", p.FullBackupDone);
}

void GuiParameters::Load(ParaFile& file)
{
    KeyReader reader(file);
    ExchangeKeys(reader, *this, windows_, doNotAnoy_);
    // From here on only GuiSettingsFile gets through, so a package cannot replace the scrambler's
    // key.
    if (!reader.TakesLocalChoices()) return;
    std::string key;
    // SetKey is called only when the key is present. A refused key is reported by its setting name
    // and the required length, without its text.
    if (GetParaString(file, ScrambleKeyKey, key) && !encryptions::SetKey(key))
        LogMessage(LogUserError, "#GUISETTINGS %s ignored: it must be %d printable characters", ScrambleKeyKey,
                   static_cast<int>(encryptions::KeyLength));
}

bool GuiParameters::Save(ParaFile& file) const
{
    KeyWriter writer(file);
    // In this const method the template's parameters deduce to const types, so a visitor that
    // tried to change a field would not compile.
    ExchangeKeys(writer, *this, windows_, doNotAnoy_);
    // The setters change the ParaFile object; this call writes it out, and its result alone is
    // returned.
    return file.Write();
}

bool GuiParameters::IsPackageKey(std::string_view key)
{
    // Built once, at the first call, from a default record whose values play no part. Later calls
    // only search the set.
    static const std::set<std::string, std::less<>> keys = [] {
        KeyLister lister;
        const GuiParameters params;
        ExchangeKeys(lister, params, params.windows_, params.doNotAnoy_);
        return lister.keys;
    }();
    return keys.contains(key);
}

void GuiParameters::SetWindowGeometry(int id, int width, int height, int x, int y, bool maximised)
{
    if (!CheckWindowId(id, "GuiParameters::SaveWindowPosAndSize")) return;
    windows_[id].Set(width, height, x, y, maximised);
}

const WindowGeometry& GuiParameters::GetWindowGeometry(int id) const
{
    // Static, so that the returned reference stays valid after the call.
    static const WindowGeometry none;
    if (!CheckWindowId(id, "GuiParameters::GetWindowGeometry")) return none;
    return windows_[id];
}

void GuiParameters::ResetWindowGeometries()
{
    // Default entries are invalid, so a following Save writes only the "Max" key for them.
    windows_.fill(WindowGeometry());
}

bool GuiParameters::GetDontAnoyFlag(int id) const
{
    // The range check comes first, so the array is never read with a bad id; such an id gives
    // false.
    return CheckMsgBoxId(id, "GuiParameters::GetDontAnoyFlag") && doNotAnoy_[id];
}

void GuiParameters::SetDontAnoyFlag(int id, bool flag)
{
    if (!CheckMsgBoxId(id, "GuiParameters::SetDontAnoyFlag")) return;
    doNotAnoy_[id] = flag;
    // Writes all settings, so changes made to other fields but not yet saved go to the file as
    // well. The flag stays set in memory even if saving fails.
    TellIfNotSaved(Save(GuiSettingsFile), GuiSettingsFile);
}

void GuiParameters::ClearDontAnoyFlags()
{
    // Until a Save follows, the file keeps the old flags, and a restart would bring them back.
    doNotAnoy_.fill(false);
}
