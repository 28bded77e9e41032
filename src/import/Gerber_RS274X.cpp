/*
 * Turns the pads of a Gerber file into an NC program that sets dots of material on them. Detect
 * reads the file into a board of apertures and flashes, already in millimetres, and notes whether
 * there is anything to dispense. Convert relies on that result: it hands the default values to the
 * installed dialog as texts, reads the edited texts back, builds the program and writes it beside
 * the input with ".nc" added. The dialog is shared by all filters and has to be installed before a
 * conversion can succeed.
 */
#include "import/Gerber_RS274X.h"

#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "import/ImportFilterOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

constexpr double MmPerInch = 25.4;
constexpr double DotPitch = 1.5;   // needle diameters between two dots
constexpr int MaxDotsPerAxis = 200; // far beyond any pad; keeps a broken file's program finite
constexpr double PlungeFeed = 5000.0;
constexpr double ParkHeight = 50.0;

GerberImportDialog& InstalledGerberDialog()
{
    // Created on first use, so it exists whenever a dialog is installed. It starts empty, and
    // Convert then gives up.
    static GerberImportDialog dialog;
    return dialog;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The coordinate format of FS: digits before and after the point, and which zeros the
// file leaves out (leading by default).
struct GerberFormat {
    int integers = 2;
    int decimals = 4;
    bool trailingOmitted = false;
};

// Reads one text, block by block. Position, aperture, unit and number format persist between
// blocks, so a block that names only X keeps the last Y.
class GerberReader {
public:
    GerberBoard Read(std::string_view text)
    {
        bool extended = false;
        std::string block;
        for (char c : text) {
            if (c == '%') {
                // A percent sign switches between extended commands and ordinary blocks; an
                // unfinished block is dropped at the switch.
                extended = !extended;
                block.clear();
            } else if (c == '*') {
                if (extended)
                    Extended(block);
                else
                    Standard(block);
                block.clear();
            } else if (c > ' ') {
                // Blanks and line ends never get here, so a block may run over several lines until
                // its asterisk.
                block += c;
            }
        }
        // Moves the board out, which leaves the reader spent; ReadGerber makes a new one for each
        // text.
        return std::move(board_);
    }

private:
    // Applied when a number is read, so a change of unit affects only the numbers after it.
    double Unit() const { return board_.inch ? MmPerInch : 1.0; }

    void Extended(std::string_view b)
    {
        if (b.starts_with("FS")) {
            ReadFormat(b.substr(2));
        } else if (b == "MOIN") {
            board_.inch = true;
        } else if (b == "MOMM") {
            board_.inch = false;
        } else if (b.starts_with("ADD")) {
            ReadAperture(b.substr(3));
        }
    }

    // "LAX24Y24" sets leading zeros omitted, 2 integer and 4 decimal digits. The pair after X
    // serves both axes.
    void ReadFormat(std::string_view f)
    {
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] == 'T') format_.trailingOmitted = true;
            if (f[i] == 'L') format_.trailingOmitted = false;
            if (f[i] == 'X' && i + 2 < f.size() && IsDigit(f[i + 1]) && IsDigit(f[i + 2])) {
                format_.integers = f[i + 1] - '0';
                format_.decimals = f[i + 2] - '0';
            }
        }
    }

    // With inches set, "10C,0.050" becomes aperture 10, a circle of 1.27 mm. A definition that
    // cannot be used is skipped, and flashes with its code are then left out unless an earlier
    // definition of that code stands.
    void ReadAperture(std::string_view a)
    {
        size_t i = 0;
        while (i < a.size() && IsDigit(a[i])) ++i;
        // At most nine digits, so that the code fits an int; something must also follow the
        // number.
        if (i == 0 || i > 9 || i >= a.size()) return;
        GerberAperture ap;
        ap.code = StringToInt(a.substr(0, i));
        const size_t comma = a.find(',', i);
        const std::string_view shape = a.substr(i, comma == std::string_view::npos ? a.npos : comma - i);
        // Macro apertures have no size of their own here.
        if (shape.size() != 1 || std::string_view("CROP").find(shape[0]) == std::string_view::npos) return;
        if (comma == std::string_view::npos) return;
        ap.shape = shape[0];
        std::vector<double> p;
        std::string_view rest = a.substr(comma + 1);
        while (!rest.empty()) {
            // Sizes are separated by X. Without another X, find returns npos and substr takes the
            // whole rest.
            const size_t x = rest.find('X');
            p.push_back(StringToDouble(rest.substr(0, x)) * Unit());
            rest = x == std::string_view::npos ? std::string_view() : rest.substr(x + 1);
        }
        if (p.empty() || !std::isfinite(p[0]) || p[0] <= 0.0) return;
        // One size serves both directions unless the shape is R or O. For a circle the second
        // number is a hole and for a polygon a vertex count, so neither may become a height.
        // "R,0.06X0.08" in inches gives 1.524 by 2.032 mm.
        ap.sizeX = ap.sizeY = p[0];
        if ((ap.shape == 'R' || ap.shape == 'O') && p.size() >= 2) {
            if (!std::isfinite(p[1]) || p[1] <= 0.0) return;
            ap.sizeY = p[1];
        }
        // A code defined again replaces the old one, which keeps codes unique for Flash. Pads
        // flashed earlier keep the old size, as each flash holds its own copy.
        std::erase_if(board_.apertures, [&](const GerberAperture& old) { return old.code == ap.code; });
        board_.apertures.push_back(ap);
    }

    // A number with a decimal point is taken as it stands. Otherwise the format places the point:
    // with 2 and 4 digits, "15000" is 1.5, or 38.1 mm for inches. With trailing zeros omitted,
    // "015" is first filled up to "015000" and gives 1.5 too.
    double Coordinate(std::string_view digits) const
    {
        if (digits.find('.') != std::string_view::npos) return StringToDouble(digits) * Unit();
        std::string number(digits);
        const bool negative = !number.empty() && number[0] == '-';
        // The sign goes before the padding, because the width counts digits only.
        if (!number.empty() && (number[0] == '-' || number[0] == '+')) number.erase(0, 1);
        const size_t width = static_cast<size_t>(format_.integers + format_.decimals);
        if (format_.trailingOmitted && number.size() < width) number.append(width - number.size(), '0');
        const double value = StringToDouble(number) / std::pow(10.0, format_.decimals);
        return (negative ? -value : value) * Unit();
    }

    void Standard(std::string_view b)
    {
        // Comment text must not reach the loop below, where its capitals would be read as words.
        if (b.starts_with("G04") || b.starts_with("G4")) return; // a comment
        bool flash = false;
        size_t i = 0;
        while (i < b.size()) {
            const char letter = b[i++];
            const size_t start = i;
            while (i < b.size() && !IsUpper(b[i])) ++i;
            const std::string_view value = b.substr(start, i - start);
            if (!IsUpper(letter)) continue;
            switch (letter) {
            case 'X': x_ = Coordinate(value); break;
            case 'Y': y_ = Coordinate(value); break;
            case 'G': {
                const int g = StringToInt(value);
                if (g == 70) board_.inch = true;
                if (g == 71) board_.inch = false;
                break;
            }
            case 'D': {
                // From 10 up the number selects an aperture, and 3 flashes it. Other numbers do
                // nothing here, so plain moves and drawn lines only shift the position.
                const int d = StringToInt(value);
                if (d >= 10)
                    aperture_ = d;
                else if (d == 3)
                    flash = true;
                break;
            }
            default: break;
            }
        }
        // Done after the whole block, so the flash uses its X, Y and aperture whatever their
        // order.
        if (flash) Flash();
    }

    void Flash()
    {
        const auto it = std::find_if(board_.apertures.begin(), board_.apertures.end(),
                                     [&](const GerberAperture& a) { return a.code == aperture_; });
        if (it == board_.apertures.end() || !std::isfinite(x_) || !std::isfinite(y_)) {
            LogMessage(LogImportInfo, "Gerber: flash without a defined aperture D%d left out", aperture_);
            return;
        }
        board_.flashes.push_back({x_, y_, it->sizeX, it->sizeY, aperture_});
    }

    GerberBoard board_;
    GerberFormat format_;
    double x_ = 0.0;
    double y_ = 0.0;
    int aperture_ = 0;
};

std::string Mm(double v) { return FixedToString(v, 3); }
std::string Whole(int64_t v) { return std::to_string(v); }

// Dots along one side of a pad.
int DotCount(double size, double pitch)
{
    // Written as negated comparisons so that a NaN also ends in one dot. A pitch of 0.6 on a side
    // of 2.0 gives 3 dots; a side no longer than the pitch gives one.
    if (!(pitch > 0.0) || !(size > pitch)) return 1;
    // Limited while still a double, since converting a value too large for an int is undefined.
    return static_cast<int>(std::min(std::floor(size / pitch), static_cast<double>(MaxDotsPerAxis)));
}

} // namespace

GerberBoard ReadGerber(std::string_view text) { return GerberReader().Read(text); }

// The order of the texts is shared with ReadGerberFields and the dialog, which know the fields by
// position alone.
GerberFieldTexts GerberFields(const GerberDispenseValues& v)
{
    return {FixedToString(v.boardThickness, 3), FixedToString(v.needleDiameter, 2),
            FixedToString(v.dispenseHeight, 3), FixedToString(v.travelHeight, 3),
            IntToString(v.dotSize),             IntToString(v.dotRetract),
            IntToString(v.dotSpeed),            IntToString(v.approach),
            IntToString(v.retract)};
}

GerberDispenseValues ReadGerberFields(const GerberFieldTexts& f)
{
    GerberDispenseValues v;
    v.boardThickness = StringToDouble(f[0]);
    v.needleDiameter = StringToDouble(f[1]);
    // The texts give heights above the board, the result heights above its underside: 0.2 on a 1.6
    // board becomes 1.8. The thickness must be read first, and the result must not go back through
    // GerberFields, or the thickness would be added twice.
    v.dispenseHeight = StringToDouble(f[2]) + v.boardThickness;
    v.travelHeight = StringToDouble(f[3]) + v.boardThickness;
    v.dotSize = StringToInt(f[4]);
    v.dotRetract = StringToInt(f[5]);
    v.dotSpeed = StringToInt(f[6]);
    v.approach = StringToInt(f[7]);
    v.retract = StringToInt(f[8]);
    return v;
}

// Visits every pad in file order and fills it with a centred grid of dots. For each dot it moves
// across at travel height, goes down, feeds A, draws back if asked and lifts again, so the next
// sideways move is clear of the board.
std::string WriteDispenseProgram(const GerberBoard& board, const GerberDispenseValues& v)
{
    std::string out;
    const auto line = [&](const std::string& text) {
        out += text;
        out += '\n';
    };
    // The A words are positions: A starts from 0 here, and every move is counted.
    int64_t a = 0;
    const std::string dotFeed = " F" + Whole(v.dotSpeed);
    // Keeps the running position in 64 bits, as it grows with every dot.
    const auto moveA = [&](int64_t by) {
        a += by;
        line("G1 A" + Whole(a) + dotFeed);
    };
    line("G90");
    line("G92 A0");
    line("G0 Z" + Mm(v.travelHeight));
    const int halfApproach = v.approach / 2;
    // These two moves are relative and cancel out, so the counted position stays 0.
    line("G0 A=A+" + Whole(halfApproach));
    line("G0 A=A-" + Whole(halfApproach));
    if (v.dotRetract != 0) {
        line("#O3=0");
        // One retract ahead of the first dot puts it in the same state as the later ones. With
        // size 30 and retract 10, A runs -10, then 20, 10 for the first dot and 40, 30 for the
        // second.
        moveA(-static_cast<int64_t>(v.dotRetract));
    }
    line("#O8=1");
    const double pitch = DotPitch * v.needleDiameter;
    for (const GerberFlash& f : board.flashes) {
        const int nx = DotCount(f.sizeX, pitch);
        const int ny = DotCount(f.sizeY, pitch);
        for (int iy = 0; iy < ny; ++iy) {
            for (int ix = 0; ix < nx; ++ix) {
                // Centres the row on the pad: 3 dots at pitch 0.6 sit at -0.6, 0 and 0.6, 2 dots
                // at -0.3 and 0.3. The 2.0 keeps the half step for even counts.
                const double x = f.x + (ix - (nx - 1) / 2.0) * pitch;
                const double y = f.y + (iy - (ny - 1) / 2.0) * pitch;
                line("G0 X" + Mm(x) + " Y" + Mm(y));
                line("G1 Z" + Mm(v.dispenseHeight) + " F" + Whole(static_cast<int64_t>(PlungeFeed)));
                line("#O3=1");
                moveA(v.dotSize);
                if (v.dotRetract != 0) {
                    line("#O3=0");
                    moveA(-static_cast<int64_t>(v.dotRetract));
                }
                line("G0 Z" + Mm(v.travelHeight));
            }
        }
    }
    line("#O8=0");
    line("G0 Z" + Mm(ParkHeight));
    const int halfRetract = v.retract / 2;
    for (int i = 0; i < 2; ++i) {
        // Two equal steps of a whole-number half, so a retract of 101 draws back 100.
        a -= halfRetract;
        line("G0 A" + Whole(a));
    }
    line("M30");
    return out;
}

// Returns the previous dialog so that the caller can put it back; an empty one uninstalls.
GerberImportDialog SetGerberImportDialog(GerberImportDialog dialog)
{
    return std::exchange(InstalledGerberDialog(), std::move(dialog));
}

// The base is initialised before path_, so it still sees the full name; only then is the string
// moved.
Gerber_RS274X::Gerber_RS274X(std::string inputFile) : ImportFilter(inputFile), path_(std::move(inputFile)) {}

Gerber_RS274X::~Gerber_RS274X() = default;

// A file that cannot be opened reads as empty text and scores 0, like one without a flashed pad.
int Gerber_RS274X::Detect()
{
    std::ifstream in(path_, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    board = ReadGerber(text);
    ask = !board.apertures.empty() && !board.flashes.empty();
    return ask ? 100 : 0;
}

bool Gerber_RS274X::Convert(wxWindow* parent)
{
    values = GerberDispenseValues();
    if (!ask) return false;
    const GerberImportDialog& dialog = InstalledGerberDialog();
    GerberFieldTexts fields = GerberFields(values);
    // The dialog edits the texts in place. A refusal or a missing dialog also clears ask, so
    // another Convert fails until Detect has run again.
    if (!dialog || !dialog(parent, fields)) {
        ask = false;
        return false;
    }
    values = ReadGerberFields(fields);
    const std::string program = WriteDispenseProgram(board, values);
    const std::string output = path_ + ".nc";
    // A complete program replaces the old one, or the old one stays.
    ConvertedFile file;
    std::string error;
    bool written = file.Create(output, error);
    if (written) {
        file.Write(program); // a failed write is reported by the commit
        written = file.Commit(error);
    }
    if (!written) {
        LogMessage(LogImportInfo, "Gerber: %s could not be written: %s", output.c_str(), error.c_str());
        return false;
    }
    // Set only after the commit; until a first success GetOutputFile returns the input path.
    output_ = output;
    return true;
}

std::string Gerber_RS274X::GetOutputFile() const { return output_.empty() ? path_ : output_; }
