#pragma once

// The pre-filter for DIN/ISO programs that ConstruCAM-3D wrote for another controller
// ("WinPC-NC / PC-NC" exports), whose feeds are in mm/s. Detect recognises such a file by
// its first and third lines; Convert asks the operator how to take F and S (the options
// dialog, installed by the GUI) and writes a converted copy "<name>.converted" whose F
// words are in mm/min, or constant feed and speed, as chosen. Any other file passes: the
// loader then loads the input itself.
//
// A conversion that fails (the copy cannot be created, the input cannot be read, a write
// fails part-way) is reported to the operator and leaves no partial copy; GetOutputFile
// then names the input, as after Cancel. The constant feed and speed chosen become the
// general settings DefaultFeed and DefaultRPM in memory (the dialog offers them next time);
// no parameter file is written.
//
// GUI thread (the program load).

#include "import/ImportFilter.h"
#include "runctl/TextControl.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// What the operator chose in the options dialog.
struct ConstruCamChoice {
    bool replaceFeed = true;    // "Replace F in mm/s by mm/min"
    bool constantFeed = false;  // "Ignore F, set constant feed"
    bool constantSpeed = false; // "Ignore S, set constant speed"
    std::string feedText;       // the feed field ("mm/min"), as typed
    std::string speedText;      // the spindle speed field ("1/min"), as typed
};

// Shows the options dialog modally over `parent` (or none) and fills the choice; false on
// Cancel. Installed by the GUI; without one the program is loaded unchanged.
using ConstruCamOptionsDialog = std::function<bool(wxWindow* parent, ConstruCamChoice& choice)>;

// Installs the dialog (an empty one removes it); returns the previous one. GUI thread.
ConstruCamOptionsDialog SetConstruCamOptionsDialog(ConstruCamOptionsDialog dialog);

// How Convert rewrites the lines.
struct DinIsoRewrite {
    bool convertFeed = false; // F words are rewritten
    bool fixedFeed = false;   // ... to feedValue rather than times 60
    bool fixedSpeed = false;  // S words become speedValue
    double feedValue = 0.0;   // mm/min
    double speedValue = 0.0;  // 1/min
};

// The index just behind the first `letter` outside comments "( ... )" (a comment ends at
// the next ")" or the line's end; comments do not nest), or -1 when there is none. `value`
// is the number directly behind the letter (signs, digits and points; 0 when that run is
// empty or no number), and the run is removed from the line.
std::ptrdiff_t FindWordValue(std::string& line, char letter, double& value);

// `source` with the value's text (9 decimals at most, trailing zeros cut, one kept, a point
// as separator: 1500 gives "1500.0") inserted at `index` (the source's end when beyond it),
// into `destination`. Lines of any length are taken whole.
void InsertNumber(std::string_view source, std::string& destination, size_t index, double value);

// Rewrites one line as Convert does: the first F outside comments (when the line holds an
// upper-case F at all and F words are converted), then the first S (when S is fixed).
// `scratch` is a buffer the caller keeps between lines.
void RewriteDinIsoLine(std::string& line, const DinIsoRewrite& rewrite, std::string& scratch);

class ImportDinIso : public ImportFilter {
public:
    explicit ImportDinIso(std::string inputFile);
    ~ImportDinIso() override;

    // 100 for a ConstruCAM file (and the output path chosen), 20 for any other file named
    // .din, .nc, .tap or .iso (any case) that has at least two lines, 0 otherwise: also for
    // a file it cannot read and for its own output (extension "converted", any case).
    int Detect() override;
    // True when there was nothing to do, the operator cancelled, or the copy was written
    // whole; false when the conversion failed (reported; the output is then the input).
    bool Convert(wxWindow* parent) override;
    std::string GetOutputFile() const override;

    bool IsConstruCam() const { return isConstruCam_; }

    // Writes the copy of the input with these rewrites; false and a reason when it failed
    // (nothing is left of the copy then). Convert's work after the dialog.
    [[nodiscard]] bool WriteConverted(const DinIsoRewrite& rewrite, std::string& error);

private:
    std::string outputFile_;
    TextControl text_;
    bool isConstruCam_ = false;
};
