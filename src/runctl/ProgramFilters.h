#pragma once

// The pre-filters a program load passes a file through before the interpreter reads it:
// the DIN/ISO filter (programs of other controls, rewritten into this dialect) and the
// ISEL NCP filter (NCP programs converted to G-code). The drawing-import subsystem
// installs them; until it does, none is installed and a file loads as it is.
//
// PrepareProgramFile decides which file the interpreter loads and which files the window
// watches. Both filters look at the file the operator loaded: the NCP check never runs on
// the DIN/ISO filter's output, and a converted NCP program is the one that is loaded.
//
// GUI thread (the program load).

#include <string>

class ProgramFilter {
public:
    virtual ~ProgramFilter() = default;
    // Whether the file is of the filter's kind.
    virtual bool Detect(const std::string& path) = 0;
    // Converts it; false when that failed.
    virtual bool Convert(const std::string& path) = 0;
    // The converted file, or the input itself when nothing was converted.
    virtual std::string GetOutputFile() const = 0;
};

struct ProgramFilters {
    ProgramFilter* dinIso = nullptr;
    ProgramFilter* ncp = nullptr;
};

// The installed filters (none until the import subsystem installs them).
ProgramFilters& InstalledProgramFilters();

struct PreparedProgram {
    std::string loadFile;  // what the interpreter reads
    std::string watchFile; // watched beside the loaded path (the converted file or the drawing)
};

// Runs the filters over `path`; `drawing` is the drawing a converter made the program from
// (or empty).
PreparedProgram PrepareProgramFile(const std::string& path, const std::string& drawing, const ProgramFilters& filters);
