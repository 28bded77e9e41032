#pragma once

// Gerber_RS274X, the paste-dispensing filter for the pads of a printed circuit board: it
// reads the flashed pads of a Gerber RS-274X file (its format and unit statements, its
// aperture definitions and its D03 flashes) and writes a program that visits every pad,
// fills it with a grid of dots 1.5 needle diameters apart, and pushes the paste with the
// dispenser axis A while output 3 sets the dispenser's direction and output 8 the air.
// No command of the program creates this filter.
//
// Convert asks through the dispenser dialog (installed by the GUI) for the nine
// dispensing values, starting from the presets each time, and writes "<file>.nc" beside
// the board's file. A file without apertures or flashes shows no dialog and gives no
// program.
//
// GUI thread (an import); the reader and the writer are plain functions.

#include "import/ImportFilter.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A pad shape of the file: C circle, R rectangle, O obround, P polygon; sizes in mm (a
// circle's and a polygon's are their outer diameter in both directions).
struct GerberAperture {
    int code = 0;
    char shape = 'C';
    double sizeX = 0.0;
    double sizeY = 0.0;
};

// One flashed pad: its centre and the size of its aperture, in mm.
struct GerberFlash {
    double x = 0.0;
    double y = 0.0;
    double sizeX = 0.0;
    double sizeY = 0.0;
    int aperture = 0;
};

struct GerberBoard {
    std::vector<GerberAperture> apertures;
    std::vector<GerberFlash> flashes;
    bool inch = false; // the file's unit (the values above are converted to mm)
};

// Reads the apertures and flashes of a Gerber text. Statements the reader does not need
// are passed over; a flash with an undefined aperture has no size and is left out.
GerberBoard ReadGerber(std::string_view text);

// The nine dispensing values: lengths in mm, A values in the dispenser axis's units.
struct GerberDispenseValues {
    double boardThickness = 1.6;
    double needleDiameter = 0.3;
    double dispenseHeight = 0.3 * 0.7; // presets to 0.7 needle diameters
    double travelHeight = 2.0;
    int dotSize = 20;
    int dotRetract = 0;
    int dotSpeed = 3000;
    int approach = 100;
    int retract = 0;
};

// The dialog's nine fields in their order, as the filter fills them ("%.3f", "%.2f",
// "%.3f", "%.3f", then the whole numbers).
using GerberFieldTexts = std::array<std::string, 9>;
GerberFieldTexts GerberFields(const GerberDispenseValues& values);
// The fields read back (a decimal that is no number, or a whole number that is no decimal
// integer, reads as 0), with the board thickness added to both heights.
GerberDispenseValues ReadGerberFields(const GerberFieldTexts& fields);

// The dispensing program for the board's flashes.
std::string WriteDispenseProgram(const GerberBoard& board, const GerberDispenseValues& values);

// Shows the dispenser dialog over `parent` with the fields filled; on OK the fields hold
// the operator's texts and the answer is true.
using GerberImportDialog = std::function<bool(wxWindow* parent, GerberFieldTexts& fields)>;
// Installs the dialog; an empty one removes it. Returns the previous one. GUI thread.
GerberImportDialog SetGerberImportDialog(GerberImportDialog dialog);

class Gerber_RS274X : public ImportFilter {
public:
    explicit Gerber_RS274X(std::string inputFile);
    ~Gerber_RS274X() override;

    // 100 when the file defines an aperture and flashes a pad, else 0.
    int Detect() override;
    // The dialog, then the program; false when there is nothing to dispense, without a
    // dialog, on Cancel (nothing is written) or when the program could not be written.
    bool Convert(wxWindow* parent) override;
    std::string GetOutputFile() const override;

    GerberBoard board;
    GerberDispenseValues values;
    bool ask = false; // the file gave an aperture and a flash

private:
    std::string path_;
    std::string output_;
};
