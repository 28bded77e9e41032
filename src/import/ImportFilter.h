#pragma once

// The one interface of every import filter: the two pre-filters that every opened NC
// program passes (the ConstruCAM DIN/ISO rewriting, ImportDinIso, and the ISEL NCP check,
// NCP_Filter) and the drawing filters that the drawing import tries in turn (DXF_Parser
// and the others of DrawingImport.h, which holds them as a list of factories). A filter
// serves one file and one run: it is built on the path, asked Detect, at most once
// Convert, then GetOutputFile, and destroyed through this base. The loader's steps around
// the pre-filters are in ImportFilterLoad.h.
//
// Also the small interface through which a filter shows the progress of a long
// conversion without a GUI header (ImportProgress, installed by the GUI; without one
// nothing is shown). The ConstruCAM filter's options dialog comes the same way
// (ImportDinIso.h).
//
// GUI thread (the program load, the drawing import); a filter is never shared between
// threads.

#include <functional>
#include <memory>
#include <string>

class wxWindow;

class ImportFilter {
public:
    // Stores the path; reads no file.
    explicit ImportFilter(std::string inputFile);
    virtual ~ImportFilter();
    ImportFilter(const ImportFilter&) = delete;
    ImportFilter& operator=(const ImportFilter&) = delete;

    // Non-zero when the filter recognises the file (0 also for a file it cannot read).
    virtual int Detect() = 0;
    // Called only after a recognising Detect; true when the output file is ready, false
    // when the operator cancelled its dialog or the file could not be written. `parent` is
    // the window its dialog belongs to, or none.
    virtual bool Convert(wxWindow* parent) = 0;
    // The file to load after a successful Convert; this one: the input itself.
    virtual std::string GetOutputFile() const;

    const std::string& GetInputFile() const { return inputFile_; }

protected:
    const std::string inputFile_;
};

// The progress of one long conversion: the position moves towards the total given when it
// was opened. Update answers false once the operator has aborted.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual bool Update(int done) = 0;
};

// Opens a progress display with a title, a message (both translated) and a total.
using ImportProgressFactory =
    std::function<std::unique_ptr<ImportProgress>(const std::string& title, const std::string& message, int total)>;

// Installs the progress display (the GUI's progress dialog); an empty one removes it.
// Returns the previous one. GUI thread.
ImportProgressFactory SetImportProgressFactory(ImportProgressFactory factory);

// A progress display from the installed factory; null when none is installed.
std::unique_ptr<ImportProgress> OpenImportProgress(const std::string& title, const std::string& message, int total);
