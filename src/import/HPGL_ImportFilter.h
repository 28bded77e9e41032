#pragma once

// importhpgl, the drawing filter for plotter files (HP-GL, .plt/.hpgl): Detect parses the
// file and recognises it by its elements, Convert runs the HPGL import dialog (installed
// by the GUI) and writes the program "<file>.nc" beside the plot, which GetOutputFile then
// names.
//
// The dialog comes through a hook, as the DXF filter's do: it fills its pen list from the
// parser's pens, lets the operator edit them (the pen dialog, StiftDialog) and gives the
// pens their tools, depths and feeds, and on OK hands back the settings below (and
// stores them when the operator asked for it). Headless tests install a scripted one.
//
// GUI thread (the drawing import); a filter serves one file and one run.

#include "import/HPGL_Parser.h"
#include "import/ImportFilter.h"

#include <functional>
#include <string>

// What the HPGL import dialog hands to the conversion on OK.
struct HPGL_ImportSettings {
    int offsetSelection = 0;    // "Zero offset": 0 like in file, 1 lower left corner, 2 middle of workpiece
    bool corelMode = false;     // "Import from Corel Draw"
    bool constVelocity = false; // "Const velocity mode"
    bool metricUnits = false;   // "Metric plotter units"
    bool lineNumbers = false;   // "Generate line numbers"
    std::string safeZText;      // "Z safety height (G0)", as typed
};

// Shows the HPGL import dialog modally over `parent` (or none) for the plot read into
// `parser`, whose pen records it edits; fills `settings` and answers true on OK, false
// on any other end.
using HPGL_ImportDialog = std::function<bool(wxWindow* parent, HPGL_Parser& parser, HPGL_ImportSettings& settings)>;

// Installs the dialog; an empty function removes it. Returns the previous one. GUI thread.
HPGL_ImportDialog SetHpglImportDialog(HPGL_ImportDialog dialog);

class importhpgl : public ImportFilter, public HPGL_Parser {
public:
    explicit importhpgl(std::string inputFile);
    ~importhpgl() override;

    // 100 when the plot holds at least two elements (pen-up moves and arcs counted) and
    // at least as many plotter commands as other two-letter words, 0 otherwise, also for
    // a file that cannot be read.
    int Detect() override;
    // The drawing commands left out, one line each with its count, under a heading;
    // empty when none was.
    std::string LeftOutText() const;
    // What a plot with nothing to cut tells: that, encoded polylines when it held some, and
    // the commands left out.
    std::string NothingToCutText() const;
    // The message of the commands left out (LeftOutText), the dialog, then the program.
    // True when the program was written; false without a recognising Detect, without a
    // dialog, when the operator cancelled, when the plot has nothing to cut (before the
    // dialog, or after it when no pen that cuts is left active; the operator is told) or
    // when the program could not be written. Nothing is written unless true.
    bool Convert(wxWindow* parent) override;
    // The plot, and after a successful Convert the program written for it.
    std::string GetOutputFile() const override;

    std::string path;
    bool detected = false;
};
