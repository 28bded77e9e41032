#pragma once

// The filter steps of a program load (File/Open, the recent files, a drawing import's
// result): which file the interpreter reads and which file the window watches beside the
// opened one.
//
// 1. The DIN/ISO pre-filter (ImportDinIso) looks at the file; when it recognises it, it
//    converts it. What it converted is loaded; a conversion that failed was reported by
//    the filter and the file itself is loaded, as after Cancel.
// 2. Watched beside the opened file: the converted file, or else the drawing the program
//    was made from (empty for a program opened as it is).
// 3. The NCP pre-filter (NCP_Filter) looks at the opened file and writes its check file
//    beside it; neither its result nor its output changes what is loaded.
// The filters are made per load and gone when PrepareProgramFile returns.
//
// GUI thread (the program load).

#include "import/ImportFilter.h"

#include <functional>
#include <memory>
#include <string>

struct PreparedProgram {
    std::string loadFile;  // what the interpreter reads
    std::string watchFile; // watched beside the opened path (the converted file or the drawing)
};

using ImportFilterFactory = std::function<std::unique_ptr<ImportFilter>(const std::string& path)>;

struct ProgramFilterFactories {
    ImportFilterFactory dinIso;
    ImportFilterFactory ncp;
};

// ImportDinIso and NCP_Filter.
ProgramFilterFactories DefaultProgramFilters();

// Runs the steps above over `path`; `drawing` is the drawing a converter made the program
// from (or empty). A missing factory skips its step.
PreparedProgram PrepareProgramFile(const std::string& path, const std::string& drawing,
                                   const ProgramFilterFactories& filters = DefaultProgramFilters());
