/*
 * Picks the file to load by offering the original path to each installed filter, where the second
 * filter's output overrides the first's.
 */
#include "runctl/ProgramFilters.h"

ProgramFilters& InstalledProgramFilters()
{
    // One instance for the whole process, handed out by reference, so filters installed later are
    // seen by the next caller.
    static ProgramFilters filters;
    return filters;
}

PreparedProgram PrepareProgramFile(const std::string& path, const std::string& drawing, const ProgramFilters& filters)
{
    PreparedProgram result{path, drawing};
    if (filters.dinIso && filters.dinIso->Detect(path) && filters.dinIso->Convert(path)) {
        const std::string output = filters.dinIso->GetOutputFile();
        if (!output.empty()) result.loadFile = output;
    }
    // The NCP check looks at the loaded file itself; what it converts is loaded.
    if (filters.ncp && filters.ncp->Detect(path) && filters.ncp->Convert(path)) {
        const std::string output = filters.ncp->GetOutputFile();
        if (!output.empty()) result.loadFile = output;
    }
    // A converted file takes the drawing's place as the watched file.
    if (result.loadFile != path) result.watchFile = result.loadFile;
    return result;
}
