#include "import/ImportFilterLoad.h"

#include "core/Logging.h"
#include "import/ImportDinIso.h"
#include "import/ImportFilterOutput.h"
#include "import/NCP_Filter.h"

ProgramFilterFactories DefaultProgramFilters()
{
    return {[](const std::string& path) -> std::unique_ptr<ImportFilter> { return std::make_unique<ImportDinIso>(path); },
            [](const std::string& path) -> std::unique_ptr<ImportFilter> { return std::make_unique<NCP_Filter>(path); }};
}

PreparedProgram PrepareProgramFile(const std::string& path, const std::string& drawing, const ProgramFilterFactories& filters)
{
    PreparedProgram result{path, drawing};
    std::unique_ptr<ImportFilter> dinIso = filters.dinIso ? filters.dinIso(path) : nullptr;
    // A failed conversion leaves the opened file loaded; the filter has reported it.
    if (dinIso && dinIso->Detect() != 0 && dinIso->Convert(nullptr)) {
        const std::string output = dinIso->GetOutputFile();
        if (!output.empty()) result.loadFile = output;
    }
    if (result.loadFile != path) result.watchFile = result.loadFile;
    // The check file is the NCP filter's only effect. It is never written over the program
    // being loaded: an NCP program named "<name>.converted", or a converted copy that also
    // holds the NCP signature, would otherwise be replaced by its own check file.
    std::unique_ptr<ImportFilter> ncp = filters.ncp ? filters.ncp(path) : nullptr;
    if (ncp && ncp->Detect() != 0) {
        const std::string check = ncp->GetOutputFile();
        if (IsSameFile(check, path) || IsSameFile(check, result.loadFile))
            LogMessage(LogUserMessage, "Isel NCP check file not written: it would replace the program %s",
                       check.c_str());
        else
            ncp->Convert(nullptr);
    }
    return result;
}
