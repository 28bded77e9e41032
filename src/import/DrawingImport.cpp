#include "import/DrawingImport.h"

#include "core/Logging.h"
#include "core/ParaFile.h"

#include <filesystem>

namespace {

constexpr int32_t LogImport = 0x404;

// Calls one of the host's pairs (input devices suspended and resumed, busy cursor on and
// off) around the life of the object.
class HostPair {
public:
    HostPair(DrawingImportHost& host, void (DrawingImportHost::*begin)(), void (DrawingImportHost::*end)())
        : host_(host), end_(end)
    {
        (host_.*begin)();
    }
    ~HostPair() { (host_.*end_)(); }
    HostPair(const HostPair&) = delete;
    HostPair& operator=(const HostPair&) = delete;

private:
    DrawingImportHost& host_;
    void (DrawingImportHost::*end_)();
};

std::unique_ptr<HostPair> BusyIf(DrawingImportHost& host, bool busy)
{
    return busy ? std::make_unique<HostPair>(host, &DrawingImportHost::BeginBusy, &DrawingImportHost::EndBusy) : nullptr;
}

void EnterHorseshoeMode(DrawingImportHost& host, ParaFile& usersFile)
{
    if (host.GetGuiMode() == HorseshoeGuiMode) return;
    host.SetGuiMode(HorseshoeGuiMode);
    SetParaText(usersFile, SpecialGuiModeKey, SpecialGuiModeHorseshoe);
    if (!usersFile.Write()) LogMessage(LogImport, "ImportDrawing: %s could not be written", SpecialGuiModeKey);
    host.RestoreWindowPlacement();
}

} // namespace

DrawingImportResult RunDrawingImport(const std::string& requested, DrawingImportHost& host,
                                     const std::vector<DrawingFilterEntry>& filters, ParaFile& usersFile)
{
    if (host.IsMachineRunning()) return DrawingImportResult::Refused;
    HostPair suspended(host, &DrawingImportHost::SuspendInputDevices, &DrawingImportHost::ResumeInputDevices);
    std::string path = requested;
    if (path.empty() && !host.AskDrawingPath(path)) return DrawingImportResult::NoDrawing;
    if (host.IsFoamCutter()) {
        // The operator picks the contours in the hot-wire dialog; the path is not used.
        host.RunHotwireDialog();
        return DrawingImportResult::Hotwire;
    }

    // Only a regular file is offered to the filters: a folder is nothing to read, and a
    // FIFO would hold the first reader until something writes into it.
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(std::filesystem::path(path), error);
    if (!regular) LogMessage(LogImport, "ImportDrawing: %s is not a regular file", path.c_str());

    for (const DrawingFilterEntry& entry : filters) {
        if (!regular) break;
        std::unique_ptr<ImportFilter> filter;
        int score = 0;
        {
            // The DXF filter reads the whole drawing in Detect.
            const auto busy = BusyIf(host, entry.kind == DrawingFilterKind::Dxf);
            filter = entry.create(path);
            score = filter ? filter->Detect() : 0;
        }
        if (score <= 0) continue;
        LogMessage(LogImport, "ImportDrawing: %s takes %s", entry.name, path.c_str());

        bool converted = false;
        {
            const auto busy = BusyIf(host, entry.kind == DrawingFilterKind::SmartWop);
            // The SmartWOP filter looks for its marker once more right before converting:
            // the file may have changed since (the marker then decides the mode anew).
            if (entry.kind == DrawingFilterKind::SmartWop && filter->Detect() <= 0) return DrawingImportResult::Cancelled;
            converted = filter->Convert(host.DialogParent());
        }
        if (!converted) {
            // A cancelled settings dialog ends the command quietly; a horseshoe job that
            // was recognised but not converted ends in the message.
            if (entry.kind != DrawingFilterKind::Horseshoe) return DrawingImportResult::Cancelled;
            break;
        }
        if (entry.kind == DrawingFilterKind::Horseshoe) EnterHorseshoeMode(host, usersFile);
        host.LoadProgram(filter->GetOutputFile(), path);
        return DrawingImportResult::Loaded;
    }
    host.ReportNoFilter();
    return DrawingImportResult::NotRecognised;
}
