/*
 * Turns a horseshoe's hole list, contour program and 3D model into one NC program holding the
 * contour followed by the holes. The constructor derives the sibling file names from the list's
 * name, reads the contour and refreshes the settings, which sit in one table shared by all filter
 * objects. Detect must succeed before Convert, because it reads the hole lines and has the view
 * load the model. Convert runs once: model bounds and contour fix the shoe offset, the holes are
 * then milled into the post-processor at that offset, and WriteOutput puts both parts on disk. The
 * milling methods describe a hole around its own centre, and BeginHole, MoveTo and LineTo turn
 * that into machine coordinates.
 */
#include "import/Horseshoe_Import.h"

#include "core/Coordinates.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "core/ParaFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A ramp that needs more sides than this (a hole far above the final depth, or a tiny
// step) is cut off there, so that every conversion ends.
constexpr long MaxSidesPerHole = 200000;

// The position of an entry in the table is its HorseIndex value, so inserting or moving one means
// renumbering the enum below.
struct HorseSetting {
    const char* key;
    double defaultValue;
};

// The parameters in the order the file takes them.
constexpr std::array<HorseSetting, 56> HorseSettings = {{
    {"horse_stud0_dia", 10},    {"horse_stud1_dia", 12},
    {"horse_spike0_dia", 2.5},  {"horse_spike0_Z", 6},      {"horse_spike1_dia", 4},    {"horse_spike1_Z", 6},
    {"horse_nail0_Xi", 2.5},    {"horse_nail0_Yi", 3.6},    {"horse_nail0_Xo", 5.0},    {"horse_nail0_Yo", 6.2},
    {"horse_nail0_Z", 4.9},
    {"horse_nail1_Xi", 2.8},    {"horse_nail1_Yi", 4.0},    {"horse_nail1_Xo", 5.3},    {"horse_nail1_Yo", 6.5},
    {"horse_nail1_Z", 5.7},
    {"horse_feedrate", 2000},   {"horse_step_Z", 1},        {"horse_drill_Z", 2},       {"horse_tool_R", 1},
    {"horse_step_R", 1.5},      {"horse_start_Z", 1},       {"horse_final_Z", -1},      {"horse_spindleRPM", 18000},
    {"horse_rampAng", 30},      {"horse_safe_Z", 20},
    {"horse_trot06_Xi", 3.2},   {"horse_trot06_Yi", 4.4},   {"horse_trot06_Xo", 6.3},   {"horse_trot06_Yo", 7.5},
    {"horse_trot06_Z", 6.0},
    {"horse_trot16_Xi", 3.5},   {"horse_trot16_Yi", 4.7},   {"horse_trot16_Xo", 6.5},   {"horse_trot16_Yo", 7.7},
    {"horse_trot16_Z", 6.0},
    {"horse_trot08_Xi", 2.2},   {"horse_trot08_Yi", 3.4},   {"horse_trot08_Xo", 6.3},   {"horse_trot08_Yo", 7.5},
    {"horse_trot08_Z", 6.0},
    {"horse_trot18_Xi", 2.4},   {"horse_trot18_Yi", 3.6},   {"horse_trot18_Xo", 6.5},   {"horse_trot18_Yo", 7.7},
    {"horse_trot18_Z", 6.0},
    {"horse_slider0_Xi", 2.2},  {"horse_slider0_Yi", 3.4},  {"horse_slider0_Xo", 6.3},  {"horse_slider0_Yo", 7.5},
    {"horse_slider0_Z", 6.0},
    {"horse_slider1_Xi", 2.2},  {"horse_slider1_Yi", 3.4},  {"horse_slider1_Xo", 6.3},  {"horse_slider1_Yo", 7.5},
    {"horse_slider1_Z", 6.0},
}};

// Indices into the table.
enum HorseIndex : int {
    // Must match the table order. A rectangle set is named by its first entry and read with a
    // SetField offset: Trot16 + Yo is 31 + 3 = 34, the entry horse_trot16_Yo.
    Stud0Dia = 0, Stud1Dia, Spike0Dia, Spike0Z, Spike1Dia, Spike1Z,
    Nail0 = 6, Nail1 = 11,
    Feedrate = 16, StepZ, DrillZ, ToolR, StepR, StartZ, FinalZ, SpindleRpm, RampAng, SafeZ,
    Trot06 = 26, Trot16 = 31, Trot08 = 36, Trot18 = 41, Slider0 = 46, Slider1 = 51,
};
// Offsets within a rectangle set.
enum SetField : int { Xi = 0, Yi, Xo, Yo, SetZ };

std::array<double, HorseSettings.size()> MakeDefaults()
{
    std::array<double, HorseSettings.size()> values{};
    for (size_t i = 0; i < HorseSettings.size(); ++i) values[i] = HorseSettings[i].defaultValue;
    return values;
}

// The values in force, shared by all filter objects.
std::array<double, HorseSettings.size()>& Values()
{
    // Built on the first call, so the defaults are in place whichever code asks first.
    static std::array<double, HorseSettings.size()> values = MakeDefaults();
    return values;
}

double P(int index) { return Values()[static_cast<size_t>(index)]; }

// Not owned here: nothing in this code deletes it. While it is null, both Detect and Convert
// refuse to work.
HorseshoeModelView* InstalledView = nullptr;

constexpr const char* StudMarker = "*** StudHole ***";
constexpr const char* SpikeMarker = "*** SpikeHole ***";
// Markers are matched letter by letter, so the small h here has to stay as the hole list spells
// it.
constexpr const char* NailMarker = "*** Nailhole ***";
constexpr const char* TrotterMarker = "*** TrotterHole ***";
constexpr const char* SliderMarker = "*** SliderHole ***";
constexpr std::array<const char*, 5> Markers = {StudMarker, NailMarker, SpikeMarker, TrotterMarker, SliderMarker};

const char* const StudLayer = "studs";
const char* const NailLayer = "nails";
const char* const SpikeLayer = "spikes";
const char* const TrotterLayer = "trotter";
const char* const SliderLayer = "slider";

bool HasMarker(const std::string& line)
{
    return std::any_of(Markers.begin(), Markers.end(),
                       [&](const char* marker) { return line.find(marker) != std::string::npos; });
}

// Carriage returns count as blanks here, besides spaces and tabs.
void TrimTrailing(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
}

// The lines of a regular file, without their line ends; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    // With an error code the check reports a missing path as false instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so a line that ended in CR LF still carries its CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The moved-from string may hold anything, but getline clears it before the next read.
        lines.push_back(std::move(line));
    }
    // The loop also ends at a normal end of file; only bad() tells a read error from that. An
    // empty file gives true and no lines.
    return !in.bad();
}

// The text up to the next comma (all of it without one); the text keeps what follows it.
std::string TakeField(std::string& text)
{
    // "1, X: 10" returns "1" and leaves " X: 10". Without a comma, npos makes substr take the
    // whole text, and the text becomes empty.
    const size_t comma = text.find(',');
    std::string field = text.substr(0, comma);
    text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return field;
}

std::string PathWithExtension(const std::string& base, const char* extension)
{
    // Appended rather than set with replace_extension, which would cut a dot inside the base name:
    // "shoe.v2" has to become "shoe.v2.nc", not "shoe.nc".
    return base + "." + extension;
}

} // namespace

// Hands back the view that was installed before, so a caller can put it back later.
HorseshoeModelView* SetHorseshoeModelView(HorseshoeModelView* view)
{
    HorseshoeModelView* previous = InstalledView;
    InstalledView = view;
    return previous;
}

Horseshoe_Import::Horseshoe_Import(std::string holeList) : ImportFilter(std::move(holeList))
{
    std::filesystem::path base(inputFile_);
    // Only the last extension goes: "shoe.v2.txt" gives the base "shoe.v2".
    if (base.has_extension() && base.filename() != base.extension()) base.replace_extension();
    basePath_ = base.string();
    outputPath_ = PathWithExtension(basePath_, "nc");
    modelPath_ = PathWithExtension(basePath_, "stl");
    contourPath_ = PathWithExtension(basePath_, "din");
    // Whether the contour could be read is kept for Detect, which does not read it again.
    contourOpen_ = ReadLines(contourPath_, contourLines_);
    // The values are shared, so creating a filter also refreshes the settings that existing
    // filters work with.
    ReadSettings(GuiSettingsFile);
}

Horseshoe_Import::~Horseshoe_Import() = default;

void Horseshoe_Import::ReadSettings(ParaFile& file)
{
    for (size_t i = 0; i < HorseSettings.size(); ++i) GetParaDouble(file, HorseSettings[i].key, Values()[i]);
}

// Returns true without touching the disk when nothing differs; false means that the save itself
// failed.
bool Horseshoe_Import::WriteSettings(ParaFile& file)
{
    // Only a key that is missing or differs is set, and the file is saved only then: a
    // save waits for the disk, and most conversions find every key in place.
    bool changed = false;
    for (size_t i = 0; i < HorseSettings.size(); ++i) {
        double stored = 0.0;
        // Compared as text, so two values that print alike in full count as the same and cause no
        // save.
        const bool same = GetParaDouble(file, HorseSettings[i].key, stored) &&
                          DoubleToFullString(stored) == DoubleToFullString(Values()[i]);
        if (same) continue;
        SetParaDouble(file, HorseSettings[i].key, Values()[i]);
        changed = true;
    }
    return !changed || file.Write();
}

// Resets the values in memory only; the settings file follows at the next WriteSettings.
void Horseshoe_Import::ResetSettings() { Values() = MakeDefaults(); }

double Horseshoe_Import::GetSetting(std::string_view key)
{
    for (size_t i = 0; i < HorseSettings.size(); ++i)
        if (key == HorseSettings[i].key) return Values()[i];
    // An unknown key gives the same result as a setting that is 0, so callers cannot tell the two
    // apart.
    return 0.0;
}

int Horseshoe_Import::SettingCount() { return static_cast<int>(HorseSettings.size()); }

// An index outside the table gives an empty string, not a null pointer.
const char* Horseshoe_Import::SettingKey(int index)
{
    return index >= 0 && index < SettingCount() ? HorseSettings[static_cast<size_t>(index)].key : "";
}

// Returns 100 when all inputs are usable and 0 otherwise. Loading the model comes last because it
// changes what the view shows, which should not happen for a list that fails a simpler test. The
// flag is cleared first, so a failed call also cancels an earlier success.
int Horseshoe_Import::Detect()
{
    detected_ = false;
    // The output is written by Convert into a temporary beside it, renamed over the old
    // one: its folder must take files. An existing output that is no regular file would
    // not be replaced.
    std::error_code error;
    std::filesystem::path output(outputPath_);
    // A bare file name has no parent path; its folder is the current one.
    const std::filesystem::path folder = output.has_parent_path() ? output.parent_path() : ".";
    // Creating and renaming entries in a folder takes both write and search permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0) return 0;
    if (std::filesystem::exists(output, error) && !std::filesystem::is_regular_file(output, error)) return 0;

    if (!ReadLines(inputFile_, holeLines_)) return 0;
    if (std::none_of(holeLines_.begin(), holeLines_.end(), HasMarker)) return 0;
    if (!contourOpen_) return 0;
    // The model: only a readable file is handed to the view, which replaces the model it
    // shows by what it loads.
    if (!std::filesystem::is_regular_file(std::filesystem::path(modelPath_), error)) return 0;
    // Being a regular file says nothing about permission, so the model is opened once as a test.
    if (!std::ifstream(modelPath_, std::ios::binary)) return 0;
    if (InstalledView == nullptr) return 0;
    modelLoaded_ = InstalledView->LoadModel(modelPath_);
    if (!modelLoaded_) {
        LogMessage(LogImportInfo, "Horseshoe: the model %s could not be loaded", modelPath_.c_str());
        return 0;
    }
    detected_ = true;
    return 100;
}

// Works once per object. The flag is set before the first step, so a failed run cannot be repeated
// either; a second one would add the same holes to pp_ again. The order matters: the bounds set
// the offsets, CopyContour adds to them, and only then may SetModelOffset and the milling methods
// use them. SetUpPostProcessor needs ModelHeight.
bool Horseshoe_Import::Convert(wxWindow* /*parent*/)
{
    if (!detected_ || converted_ || InstalledView == nullptr) return false;
    converted_ = true;

    InstalledView->MarkTool(1);
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    InstalledView->GetModelBounds(min, max);
    // Moves the model's lowest corner to zero: a model that starts at X -60 gets an offset of 60.
    ShoeOffsetX = -min[0];
    ShoeOffsetY = -min[1];
    ModelHeight = max[2] - min[2];

    // Settings that cannot be saved are logged, but the conversion goes on with the values in
    // memory.
    if (!WriteSettings(GuiSettingsFile))
        LogMessage(LogImportInfo, "Horseshoe: the settings could not be written (%s)",
                   GuiSettingsFile.GetWriteError().c_str());

    const std::string contour = CopyContour();
    InstalledView->SetModelOffset(ShoeOffsetX, ShoeOffsetY, 0.0);

    SetUpPostProcessor();
    GenerateHoles(holeLines_);
    return WriteOutput(contour);
}

// Returns the adapted contour text and, as a side effect, adds the shoe's machine position to
// ShoeOffsetX and ShoeOffsetY.
std::string Horseshoe_Import::CopyContour()
{
    std::string out;
    for (const std::string& original : contourLines_) {
        std::string line = original;
        // Done before the tests below, so the lines they insert are not changed by it. The search
        // for the rapid move reads the original lines.
        std::replace(line.begin(), line.end(), 'Z', 'W');
        if (line.find("M05") != std::string::npos) {
            // The spindle stop is left out; the second rapid move from the end gives the
            // shoe's position on the machine.
            int found = 0;
            // Runs from the last line down to index 1; with five lines it visits 4, 3, 2 and 1,
            // never the first line.
            for (size_t i = contourLines_.size(); i-- > 1;) {
                const std::string& g0 = contourLines_[i];
                // The counter rises only on lines that contain G00, since the test before it ends
                // the condition for others.
                if (g0.find("G00") == std::string::npos || ++found < 2) continue;
                const size_t x = g0.find('X');
                const size_t y = g0.find('Y');
                if (x != std::string::npos && y != std::string::npos) {
                    // "G00 X100 Y30" gives "100" once the blank is trimmed, and "30". With a model
                    // starting at X -60, the X offset becomes 60 + 100 = 160. The Y text runs to
                    // the end of the line, and an X behind the Y gives an empty X text.
                    std::string xText = x < y ? g0.substr(x + 1, y - x - 1) : std::string();
                    std::string yText = g0.substr(y + 1);
                    TrimTrailing(xText);
                    TrimTrailing(yText);
                    ShoeOffsetX += StringToDouble(xText);
                    ShoeOffsetY += StringToDouble(yText);
                }
                break;
            }
            // Drops the whole line, including anything else that stands on it.
            continue;
        }
        // M30 would end the program before the appended holes, so the whole line gives way to a
        // retract. A G64 line keeps its text and is followed by the change to tool 1 and a G54
        // line.
        if (line.find("M30") != std::string::npos)
            line = "G53 G0 W0";
        else if (line.find("G64") != std::string::npos)
            line += " T1 M6\nG54";
        out += line;
        out += '\n';
    }
    return out;
}

// On false the old output is put back, or the new one removed if there was none before.
bool Horseshoe_Import::WriteOutput(const std::string& contour)
{
    // The contour copy goes into a temporary renamed over the output; the writer then
    // appends the holes' program the same way. Until both stand, an older output lives on
    // under a second name, and it comes back when either step fails.
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string backup = outputPath_ + ".horseshoe-old";
    const std::string temporary = outputPath_ + ".horseshoe-tmp";
    // A backup left by an earlier run would make create_hard_link fail, as it does not replace an
    // existing name.
    fs::remove(backup, error);
    bool hadOutput = fs::exists(outputPath_, error);
    if (hadOutput) {
        // A link needs no copying and keeps the old content, because the later rename replaces the
        // directory entry and not the file behind it.
        fs::create_hard_link(outputPath_, backup, error);
        // Fallback for file systems without hard links. It resets the error on success, so the
        // test below sees the final outcome.
        if (error) fs::copy_file(outputPath_, backup, fs::copy_options::overwrite_existing, error);
        if (error) {
            LogMessage(LogImportInfo, "Horseshoe: %s could not be kept aside", outputPath_.c_str());
            return false;
        }
    }
    const auto restore = [&] {
        // The run has already failed when this is called, so errors during the clean-up are not
        // reported.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        if (hadOutput)
            fs::rename(backup, outputPath_, ignored);
        else
            fs::remove(outputPath_, ignored);
    };

    {
        // The block closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << contour;
        // Without the flush, a full disk might show only when the stream closes, after the test.
        out.flush();
        if (!out) {
            LogMessage(LogImportInfo, "Horseshoe: %s could not be written", temporary.c_str());
            restore();
            return false;
        }
    }
    fs::rename(temporary, outputPath_, error);
    // If the rename failed, the writer is not called at all.
    if (error || !pp_.WriteNcFile(basePath_, true, 0)) {
        LogMessage(LogImportInfo, "Horseshoe: %s could not be written", outputPath_.c_str());
        restore();
        return false;
    }
    if (hadOutput) fs::remove(backup, error);
    return true;
}

// Needs ModelHeight, so Convert calls it after reading the bounds, and before the holes are added
// to the layers prepared here.
void Horseshoe_Import::SetUpPostProcessor()
{
    pp_.SetHorseshoe(true);
    pp_.LineNumbers = false;
    pp_.TopMaterial = ModelHeight;
    pp_.DrillInfeed = P(DrillZ);
    pp_.MaxPassDepth = P(DrillZ);
    // The setting is a radius: 1 gives a tool diameter of 2.
    pp_.ToolDiameter = 2 * P(ToolR);
    pp_.FeedXY = P(Feedrate);
    pp_.FeedZ = P(Feedrate);
    pp_.SpindleRpm = P(SpindleRpm);
    pp_.RampAngle = P(RampAng);
    pp_.SafeZ = P(SafeZ);

    for (const char* name : {StudLayer, NailLayer, SpikeLayer, TrotterLayer, SliderLayer}) {
        pp_.PP_SmartWOP(PPLayerData(name, 0), 0, "");
        const int index = pp_.GetLayer(name);
        if (index < 0) continue;
        LayerParams& layer = pp_.Layers[static_cast<size_t>(index)];
        // The holes use tool 2; the contour copy calls tool 1.
        layer.Tool = 2;
        layer.SpindleSpeed = P(SpindleRpm);
        // Wrapped in a string_view so that == compares the characters and not the pointers.
        const std::string_view n(name);
        if (n == StudLayer) {
            layer.ZDepth = P(FinalZ);
            layer.TopMaterial = ModelHeight;
        } else if (n == SpikeLayer) {
            // Both spike types take their depth from the type 0 spike.
            layer.ZDepth = ModelHeight - P(Spike0Z);
            layer.TopMaterial = ModelHeight;
        } else {
            // Nail, trotter and slider lines carry their own falling z from LineTo, so no ZDepth
            // is set for these layers.
            layer.KeepZ = true;
            layer.FeedXY = P(Feedrate);
            layer.FeedZ = P(Feedrate);
        }
    }
}

// Cuts away everything up to and including the key plus the blanks behind it. When the key is
// missing the text stays untouched, which lets GenerateHoles try one marker after another on the
// same string.
bool Horseshoe_Import::StripUpTo(std::string& text, std::string_view key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    size_t start = at + key.size();
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    text.erase(0, start);
    return true;
}

// Reads the fields strictly from left to right, since StripUpTo discards whatever stands before a
// key. "*** Nailhole *** Type: 1, X: 10, Y: 20, Height: 8, Angle: 30" gives a type 1 nail at 10,
// 20 with top 8 and rotation -30. A line with a missing or unreadable number is skipped and the
// rest of the list goes on.
void Horseshoe_Import::GenerateHoles(const std::vector<std::string>& lines)
{
    enum class Kind { Stud, Nail, Spike, Trotter, Slider };
    // Lives outside the loop: a line without an angle takes the rotation of the last line that had
    // one.
    double lastRotation = 0.0;
    for (const std::string& original : lines) {
        std::string rest = original;
        Kind kind;
        if (StripUpTo(rest, StudMarker))
            kind = Kind::Stud;
        else if (StripUpTo(rest, NailMarker))
            kind = Kind::Nail;
        else if (StripUpTo(rest, SpikeMarker))
            kind = Kind::Spike;
        else if (StripUpTo(rest, TrotterMarker))
            kind = Kind::Trotter;
        else if (StripUpTo(rest, SliderMarker))
            kind = Kind::Slider;
        else
            continue;

        // A line without a type counts as type 0, while an unreadable type skips the line.
        int type = 0;
        if (StripUpTo(rest, "Type: ") && !ParseInt(TakeField(rest), type)) continue;
        double x = 0.0;
        double y = 0.0;
        double top = 0.0;
        if (!StripUpTo(rest, "X: ") || !ParseDouble(TakeField(rest), x)) continue;
        if (!StripUpTo(rest, "Y: ") || !ParseDouble(TakeField(rest), y)) continue;
        if (!StripUpTo(rest, "Height: ")) continue;
        // The height ends at a comma only if an angle follows; otherwise it is the rest of the
        // line.
        std::string height = rest.find("Angle") != std::string::npos ? TakeField(rest) : rest;
        TrimTrailing(height);
        if (!ParseDouble(height, top)) continue;
        if (StripUpTo(rest, "Angle: ")) {
            TrimTrailing(rest);
            double angle = 0.0;
            if (!ParseDouble(rest, angle)) continue;
            lastRotation = -angle;
        }
        // Numbers that are no finite values describe no hole.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(top) || !std::isfinite(lastRotation)) continue;

        // Studs and spikes are round and get no rotation.
        switch (kind) {
        case Kind::Stud: MillStudHole(type, x, y); break;
        case Kind::Nail: MillNailHole(type, x, y, top, lastRotation); break;
        case Kind::Spike: MillSpikeHole(type, x, y, top); break;
        case Kind::Trotter: MillTrotterHole(type, x, y, top, lastRotation); break;
        case Kind::Slider: MillSliderHole(type, x, y, top, lastRotation); break;
        }
    }
}

// Clears the circle from the inside out in rings joined by short links. With diameter 10, tool
// radius 1 and step 1.5 the tool centre runs at radii 0.5, 2, 3.5 and 4, the last being 10 / 2 -
// 1.
void Horseshoe_Import::MillStudHole(int type, double x, double y)
{
    if (type != 0 && type != 1) return;
    const double step = P(StepR);
    // A step of 0 would never widen the ring. Written as a negation, the test also catches NaN.
    if (!(step > 0.0)) {
        LogMessage(LogImportInfo, "Horseshoe: horse_step_R %g is no step, the stud at %g, %g is left out", step, x, y);
        return;
    }
    const double d = P(type == 0 ? Stud0Dia : Stud1Dia);
    const double t = P(ToolR);
    const double cx = x + ShoeOffsetX;
    const double cy = y + ShoeOffsetY;
    const double outer = d / 2 - t;
    // At radius 0 there is no arc to cut, so such calls add nothing.
    const auto arc = [&](double acx, double acy, double radius, double from, double to) {
        if (radius > 0.0) pp_.AddArc(PPArcData(acx, acy, 0.0, radius, from, to), StudLayer, false);
    };
    // Needed here for its reset of the side counter; the stud's lines and arcs are given in
    // machine coordinates directly.
    BeginHole(StudLayer, x, y, 0.0);
    // A ring at this radius clears out to exactly one step: centre path 0.5 plus tool radius 1
    // makes 1.5.
    double r = step - t;
    if (r >= 0.0)
        arc(cx, cy, r, 45, 360);
    else
        r = 0.0;
    while (r < outer && CountSide()) {
        // The last step is shortened so that the path ends exactly on the outer radius.
        const double s = std::min(step, outer - r);
        pp_.AddLine(PPLineData(cx + r, cy, 0.0, cx + r, cy + s, 0.0), StudLayer);
        // Going from radius 0.5 to 2, the line climbs 1.5 and this quarter arc, centred 1.5
        // higher, ends at 0.5 + 1.5 = 2 above the hole's centre. That is where the next ring
        // starts at 90 degrees.
        arc(cx, cy + s, r, 0, 90);
        r += s;
        arc(cx, cy, r, 90, 360);
    }
    // The rings start at 90 degrees, so the outermost one still lacks its first quarter.
    arc(cx, cy, r, 0, 90);
}

// One circle that leaves room for the tool: diameter 2.5 with tool radius 1 gives radius 0.25. A
// type other than 0 or 1 is ignored silently, a spike too narrow for the tool is logged.
void Horseshoe_Import::MillSpikeHole(int type, double x, double y, double top)
{
    if (type != 0 && type != 1) return;
    const double d = P(type == 0 ? Spike0Dia : Spike1Dia);
    const double depth = P(type == 0 ? Spike0Z : Spike1Z);
    const double radius = d / 2 - P(ToolR);
    if (!(radius > 0.0)) {
        LogMessage(LogImportInfo, "Horseshoe: the spike at %g, %g is narrower than the tool and left out", x, y);
        return;
    }
    pp_.AddArc(PPArcData(x + ShoeOffsetX, y + ShoeOffsetY, top - depth, radius, 0, 0), SpikeLayer, false);
}

// Ramps down the straight inner rectangle first, then widens its upper part with a tapered pocket
// if the outer rectangle is at least as large.
void Horseshoe_Import::MillNailHole(int type, double x, double y, double top, double rotation)
{
    if (type != 0 && type != 1) return;
    const int set = type == 0 ? Nail0 : Nail1;
    const double t = P(ToolR);
    const double stepZ = P(StepZ);
    const double finalZ = P(FinalZ);
    // Half the width less the tool radius, so w and v describe the path of the tool's centre.
    const double w = P(set + Xi) / 2 - t;
    const double v = P(set + Yi) / 2 - t;
    // One of the two may be 0, which leaves a slot, but not both: their sum is a divisor below.
    if (w < 0 || v < 0 || !(w + v > 0)) return;
    if (!(stepZ > 0.0)) {
        LogMessage(LogImportInfo, "Horseshoe: horse_step_Z %g is no step, the nail at %g, %g is left out", stepZ, x, y);
        return;
    }
    BeginHole(NailLayer, x, y, rotation);

    // Around the rectangle, losing horse_step_Z a lap, then five sides at the final depth.
    const double k = stepZ / (2 * (w + v));
    double z = top + P(StartZ);
    MoveTo(w, v, z);
    const double corners[4][2] = {{-w, v}, {-w, -v}, {w, -v}, {w, v}};
    // The first side to reach the final depth still slopes down to it, so four more are needed for
    // a level lap. The counter goes 4, 3, 2, 1, 0 and stops the loop at -1.
    int counter = 4;
    for (int side = 0; counter >= 0 && CountSide(); side = (side + 1) % 4) {
        z -= side % 2 == 0 ? k * w : k * v;
        if (z <= finalZ) {
            z = finalZ;
            --counter;
        }
        LineTo(corners[side][0], corners[side][1], z);
    }
    const double wo = P(set + Xo) / 2 - t;
    const double vo = P(set + Yo) / 2 - t;
    if (wo >= w && vo >= v) MillTaperedPocket(w, v, wo, vo, top, P(set + SetZ));
}

void Horseshoe_Import::MillTrotterHole(int type, double x, double y, double top, double rotation)
{
    // Indexed by type. The order differs from the settings table: type 1 is Trot08 and type 2 is
    // Trot16.
    static constexpr int Sets[] = {Trot06, Trot08, Trot16, Trot18};
    if (type < 0 || type > 3) return;
    MillRectangleHole(Sets[type], TrotterLayer, x, y, top, rotation);
}

void Horseshoe_Import::MillSliderHole(int type, double x, double y, double top, double rotation)
{
    if (type != 0 && type != 1) return;
    MillRectangleHole(type == 0 ? Slider0 : Slider1, SliderLayer, x, y, top, rotation);
}

// Passing top as the depth too puts the inner size at z 0 and the outer size at the top. A
// rectangle smaller than the tool, or an inner one larger than the outer, is left out without a
// message.
void Horseshoe_Import::MillRectangleHole(int set, const char* layer, double x, double y, double top, double rotation)
{
    const double t = P(ToolR);
    const double w = P(set + Xi) / 2 - t;
    const double v = P(set + Yi) / 2 - t;
    const double wo = P(set + Xo) / 2 - t;
    const double vo = P(set + Yo) / 2 - t;
    if (w < 0 || v < 0 || w > wo || v > vo) return;
    BeginHole(layer, x, y, rotation);
    MillTaperedPocket(w, v, wo, vo, top, top);
}

// Has to come before MoveTo, LineTo and CountSide, which work on the centre, rotation, layer and
// counter set here.
void Horseshoe_Import::BeginHole(const char* layer, double x, double y, double rotation)
{
    currentLayer_ = layer;
    holeX_ = x + ShoeOffsetX;
    holeY_ = y + ShoeOffsetY;
    holeRotation_ = rotation;
    sides_ = 0;
}

// Spirals down while the rectangle shrinks, until z drops below 0 or a half size falls below the
// inner one. A nail with top 8 and depth 4.9 reaches its inner size at z 3.1, so there the size
// ends the loop.
void Horseshoe_Import::MillTaperedPocket(double wi, double vi, double wo, double vo, double top, double depth)
{
    const double stepZ = P(StepZ);
    if (!(depth > 0.0)) {
        LogMessage(LogImportInfo, "Horseshoe: a tapered pocket of depth %g at %g, %g has no taper and is left out",
                   depth, holeX_, holeY_);
        return;
    }
    if (!(stepZ > 0.0)) {
        LogMessage(LogImportInfo, "Horseshoe: horse_step_Z %g is no step, the pocket at %g, %g is left out", stepZ,
                   holeX_, holeY_);
        return;
    }
    if (!(wo + vo > 0.0)) return;
    const double tx = (wo - wi) / depth;
    const double ty = (vo - vi) / depth;
    // Spreads one step over a lap in proportion to the outer side lengths: two dx and two dy add
    // up to horse_step_Z.
    const double k = stepZ / (2 * (wo + vo));
    const double dx = k * wo;
    const double dy = k * vo;
    const double startZ = P(StartZ);
    double z = top + startZ;
    // The path starts above the top, so it starts wider by the same slope and has exactly the
    // outer size at the top.
    double w = wo + startZ * tx;
    double v = vo + startZ * ty;
    // Changes height and both half sizes together, which keeps the corners on the taper.
    const auto lower = [&](double by) {
        z -= by;
        w -= tx * by;
        v -= ty * by;
    };
    MoveTo(w, v, z);
    do {
        if (!CountSide()) return;
        lower(dx);
        LineTo(-w, v, z);
        // Tested after the line is added, so the side that crosses the limit is still cut.
        if (z < 0 || w < wi) break;
        lower(dy);
        LineTo(-w, -v, z);
        if (z < 0 || v < vi) break;
        lower(dx);
        LineTo(w, -v, z);
        if (z < 0 || w < wi) break;
        lower(dy);
        LineTo(w, v, z);
        if (z < 0) break;
    } while (v >= vi);
}

// Loops ask this once per pass and stop on false, so the message appears once per loop. A nail's
// shaft and its tapered pocket share one count, as BeginHole runs once for both.
bool Horseshoe_Import::CountSide()
{
    if (++sides_ <= MaxSidesPerHole) return true;
    LogMessage(LogImportInfo, "Horseshoe: the hole at %g, %g needs more than %ld sides and is cut off there", holeX_,
               holeY_, MaxSidesPerHole);
    return false;
}

// Rotates around the hole's centre first and shifts afterwards; the other way round, the hole
// itself would swing around the origin.
void Horseshoe_Import::Place(double u, double v, double& x, double& y) const
{
    double angle = 0.0;
    double radius = 0.0;
    XYToPolar(u, v, angle, radius);
    PolarToXY(angle + holeRotation_, radius, x, y);
    x += holeX_;
    y += holeY_;
}

// Sets only the start of the next line and adds nothing to the program.
void Horseshoe_Import::MoveTo(double u, double v, double z)
{
    Place(u, v, currentLine_.X1, currentLine_.Y1);
    currentLine_.Z1 = z;
}

// The end point becomes the next start, which keeps the path unbroken; the first call of a path
// relies on a MoveTo before it.
void Horseshoe_Import::LineTo(double u, double v, double z)
{
    Place(u, v, currentLine_.X2, currentLine_.Y2);
    currentLine_.Z2 = z;
    pp_.AddLine(currentLine_, currentLayer_);
    currentLine_.X1 = currentLine_.X2;
    currentLine_.Y1 = currentLine_.Y2;
    currentLine_.Z1 = currentLine_.Z2;
}
