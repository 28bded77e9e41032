/*
 * Builds the tool list as one string in memory and writes it to disk in a separate step.
 * MakeToolCsv puts the preamble first where the mode has one, picks a column set, then adds the
 * header and a formatted row for each tool; WriteToolCsv takes the finished text. The same column
 * set selects both the header and the row layout, so a column added to one must be added at the
 * same position in the other.
 */
#include "machine/ToolCsvExport.h"

#include "core/FillText.h"
#include "core/GeneralConfig.h"
#include "core/Language.h"
#include "core/MachineTypes.h"
#include "core/NumberFormat.h"
#include "machine/ToolTable.h"
#include "platform/AtomicFile.h"

#include <initializer_list>

namespace {

constexpr const char* LineEnd = "\r\n";
// A field of the EstlCam set that holds one space.
constexpr const char* Blank = " ";

// The header texts end in a bare "\n" because MakeToolCsv translates them first and turns the line
// end into CR LF afterwards.
constexpr const char* PlasmaHeader =
    "Name;Type;T-No.;Place;Kerf;Mat-H;Pierce H;Pierce D;max rpm;Current;default F;max Life;used Time\n";
constexpr const char* WaterjetHeader = "Name;Type;T-No.;Place;max rpm;sand;default F;max Life;used Time\n";
constexpr const char* PlainHeader =
    "Name;Type;T-No.;Place;Dia 1;Len 1;Dia 2;Len 2;max rpm;default S;default F;max Life;used Time\n";
constexpr const char* SmartWopHeader = "Name;Type;T-No.;Place;Dia 1;Len 1;Dia 2;Len 2;max rpm;default S;default "
                                       "F;max Life;used Time;AE;ZP;ZF;FM;FZ;ZW;AB\n";
constexpr const char* EstlCamHeader =
    "Name;Paramset;Type;Suitability;Number;Diameter;Angle;Tip_Dia;Offset;R_Edge;H_Cut;Flutes;Dpp;Plunge_Angle;F;Fz;"
    "Rpm;Dpp_F;F_F;Fz_F;Rpm_F;Dpp_D;Peck;Fz_D;Rpm_D;Stepover;Step_Height;T_Stepover;T_Width;T_Osc;Pitch;IT_D1;OT_D1;"
    "IT_D2;OT_D2;Cool_Flood;Cool_Mist;Comment;Image\n";

enum class ColumnSet { Plasma, Waterjet, Plain, SmartWop, EstlCam };

// The machine type wins over the mode: a plasma cutter gets its own columns even when the EstlCam
// mode is asked for.
ColumnSet ChooseColumns(int machineType, ToolCsvMode mode)
{
    if (machineType == MachineTypePlasma) return ColumnSet::Plasma;
    if (machineType == MachineTypeWaterjet) return ColumnSet::Waterjet;
    switch (mode) {
    case ToolCsvMode::SmartWop: return ColumnSet::SmartWop;
    case ToolCsvMode::EstlCam: return ColumnSet::EstlCam;
    case ToolCsvMode::Plain: break;
    }
    return ColumnSet::Plain;
}

const char* HeaderOf(ColumnSet set)
{
    switch (set) {
    case ColumnSet::Plasma: return PlasmaHeader;
    case ColumnSet::Waterjet: return WaterjetHeader;
    case ColumnSet::SmartWop: return SmartWopHeader;
    case ColumnSet::EstlCam: return EstlCamHeader;
    case ColumnSet::Plain: break;
    }
    return PlainHeader;
}

// "\n" as the file's line end.
std::string WithLineEnds(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // The input has to use a bare "\n": a text already holding "\r\n" would come out with two
        // carriage returns, since "\r" is copied as it is.
        if (c == '\n')
            out += LineEnd;
        else
            out += c;
    }
    return out;
}

// "%H:%M:%S" and "%Y-%m-%d" of the export's time.
std::string ClockText(const std::tm& time)
{
    char buffer[64];
    // strftime returns the number of characters written, 8 for this format, which becomes the
    // string's length; the constructor reads the buffer only after that call has filled it.
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%H:%M:%S", &time));
}

std::string DateText(const std::tm& time)
{
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &time));
}

// One line of fields, separated by semicolons.
class Row {
public:
    explicit Row(char32_t separator) : separator_(separator) {}
    Row& Text(const std::string& text) { return Add(text); }
    Row& Int(int value) { return Add(std::to_string(value)); }
    Row& Fixed(double value, int decimals) { return Add(FixedToString(value, decimals, separator_)); }
    Row& Fixed(std::initializer_list<double> values, int decimals)
    {
        for (const double v : values) Fixed(v, decimals);
        return *this;
    }
    std::string Line() const { return line_ + LineEnd; }

private:
    Row& Add(const std::string& field)
    {
        // A flag, not a test for an empty line, decides on the separator: with an empty name and
        // type 3 the line must start with ";3", or the later values would slip one column to the
        // left.
        if (!first_) line_ += ';';
        first_ = false;
        line_ += field;
        return *this;
    }

    char32_t separator_;
    std::string line_;
    bool first_ = true;
};

std::string FormatRow(ColumnSet set, const ToolRecord& t, char32_t separator)
{
    Row row(separator);
    row.Text(CsvNameField(t.name));
    switch (set) {
    case ColumnSet::Plasma:
        // The order follows Kerf, Mat-H, Pierce H, Pierce D, so dia2 comes before len1 here,
        // unlike in the plain set.
        row.Int(t.type).Int(t.numT).Int(t.numP).Fixed({t.dia1, t.dia2, t.len1, t.len2}, 2);
        row.Fixed({t.maxRpm, t.defaultS, t.defaultF, t.maxLife, t.useTime}, 0);
        break;
    case ColumnSet::Waterjet:
        row.Int(t.type).Int(t.numT).Int(t.numP).Fixed({t.maxRpm, t.defaultS, t.defaultF, t.maxLife, t.useTime}, 0);
        break;
    case ColumnSet::Plain:
    case ColumnSet::SmartWop:
        row.Int(t.type).Int(t.numT).Int(t.numP).Fixed({t.dia1, t.len1, t.dia2, t.len2}, 3);
        row.Fixed({t.maxRpm, t.defaultS, t.defaultF, t.maxLife, t.useTime}, 0);
        // SmartWop is the plain row with seven more values at its end, which is why both sets
        // share this branch.
        if (set == ColumnSet::SmartWop) row.Fixed({t.SW_ae, t.SW_zp, t.SW_zf, t.SW_fm, t.SW_fz, t.SW_zw, t.SW_ab}, 0);
        break;
    case ColumnSet::EstlCam:
        // Name, Paramset, Type, Suitability, Number, Diameter, Angle, Tip_Dia, Offset,
        // R_Edge, H_Cut, Flutes, Dpp, Plunge_Angle, F, Fz, Rpm.
        row.Text(Blank).Int(t.type).Text(Blank).Int(t.numT).Fixed(t.dia1, 3).Int(180).Int(0).Fixed(t.len1, 3);
        row.Int(0).Fixed(t.SW_ae, 3).Int(1).Fixed({t.SW_zf, t.SW_zw, t.SW_fm, t.SW_fz, t.maxRpm}, 3);
        // Dpp_F, F_F, Fz_F, Rpm_F, Dpp_D; Peck, Fz_D, Rpm_D, Stepover, Step_Height.
        row.Text(Blank).Text(Blank).Text(Blank).Text(Blank).Text(Blank);
        // The empty text still counts as a field and holds the place of Rpm_D; without it Stepover
        // and what follows would move one column.
        row.Int(1).Fixed(t.SW_zf, 3).Text("").Int(50).Fixed(0.1, 3);
        // T_Stepover, T_Width, T_Osc, Pitch, IT_D1, OT_D1, IT_D2, OT_D2, Cool_Flood,
        // Cool_Mist, Comment, Image.
        row.Int(0).Int(50).Int(0).Int(1).Int(1).Int(1).Int(1).Int(1).Int(0).Int(0).Text(Blank).Text(Blank);
        break;
    }
    return row.Line();
}

} // namespace

std::string CsvNameField(const std::string& name)
{
    if (name.find_first_of(";\"\r\n") == std::string::npos) return name;
    std::string quoted = "\"";
    for (const char c : name) {
        // An inner quote is written twice, so the name 6";long becomes "6"";long" with the outer
        // quotes.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string MakeToolCsv(const ToolTable& table, ToolCsvMode mode, int machineType, const std::tm& now,
                        char32_t decimalSeparator)
{
    std::string text;
    // The mode alone decides on the preamble; in EstlCam mode the header is the first line of the
    // text.
    if (mode != ToolCsvMode::EstlCam) {
        text += WithLineEnds(FillText(Translate("Tool list %s\n"), {ProgramName}));
        text += FillText(Translate("(created %s on %s)"), {ClockText(now), DateText(now)});
        // Added without WithLineEnds, which would leave it unchanged anyway, as it replaces only
        // "\n".
        text += "\r\r";
    }
    // Returns before a header is added; outside EstlCam mode the preamble still stands in front of
    // this message.
    if (table.GetCount() == 0) return text + Translate("no tools found");
    const ColumnSet set = ChooseColumns(machineType, mode);
    text += WithLineEnds(Translate(HeaderOf(set)));
    for (int i = 0; i < table.GetCount(); ++i) text += FormatRow(set, table.GetAt(i), decimalSeparator);
    return text;
}

bool WriteToolCsv(const std::string& path, const std::string& text, std::string& error)
{
    return WriteFileAtomically(path, text, &error);
}
