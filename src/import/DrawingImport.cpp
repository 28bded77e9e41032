#include "import/DrawingImport.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "import/HPGL_Parser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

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
    if (!usersFile.Write()) LogMessage(LogImportInfo, "ImportDrawing: %s could not be written", SpecialGuiModeKey);
    host.RestoreWindowPlacement();
}

// The first bytes of the file, at most `count`.
std::string FileStart(const std::string& path, std::size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::string start(count, '\0');
    in.read(start.data(), static_cast<std::streamsize>(count));
    start.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return start;
}

// The text without blanks, tabs and line ends.
std::string Squeezed(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

} // namespace

std::string WhyNoImportFilter(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error))
        return Translate("The file cannot be read: it is no regular file or does not exist.");
    const std::string start = FileStart(path, 4096);
    if (start.empty()) return Translate("The file is empty.");
    const std::string squeezed = Squeezed(start);
    if (start.rfind("AutoCAD Binary DXF", 0) == 0)
        return Translate("It is a binary DXF drawing, a kind the import does not read: save it as a DXF text file.");
    // A DXF text file begins with its first section (comments of group 999 may come first).
    if (squeezed.rfind("0SECTION", 0) == 0 || squeezed.rfind("999", 0) == 0)
        return Translate("It is a DXF drawing, but damaged: it does not end with its end marker (cut short?) or "
                         "holds no layer.");
    // Pictures by their signatures (PNG, JPEG, GIF, TIFF): the image filter did not
    // read them.
    for (const std::string_view magic : {std::string_view("\x89PNG", 4), std::string_view("\xff\xd8\xff", 3),
                                         std::string_view("GIF8", 4),
                                         std::string_view("II*\0", 4), std::string_view("MM\0*", 4)})
        if (start.rfind(magic, 0) == 0) return Translate("It is an image, but damaged or of a format not read.");
    // Gerber: format and unit parameters, apertures, comments, all ending in '*'.
    for (const char* mark : {"%FS", "%MO", "%ADD", "G04", "%TF"})
        if (squeezed.rfind(mark, 0) == 0 || (squeezed.find(mark) != std::string::npos && squeezed.find('*') != std::string::npos))
            return Translate("It is a Gerber file, a kind the import does not read.");
    // Excellon drill files begin with their header M48 (comments first at most).
    if (squeezed.rfind("M48", 0) == 0 || squeezed.find("\nM48") != std::string::npos ||
        (squeezed.front() == ';' && squeezed.find("M48") != std::string::npos))
        return Translate("It is an Excellon drill file, a kind the import does not read.");
    // An HP-GL/2 plot (plotter commands, whatever its job header) that draws with encoded
    // polylines only: the plot filter found no coordinates to take.
    HPGL_Parser plot;
    plot.ParseText(FileStart(path, std::size_t{1} << 20));
    if (plot.commandCount >= plot.unknownCount)
        for (const auto& [command, count] : plot.leftOut.Entries())
            if (command == "PE") return Translate(EncodedPolylinesText);
    return Translate("It is of no kind the import knows (DXF drawings, HPGL plots, images, horseshoe jobs).");
}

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
    if (!regular) LogMessage(LogImportInfo, "ImportDrawing: %s is not a regular file", path.c_str());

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
        LogMessage(LogImportInfo, "ImportDrawing: %s takes %s", entry.name, path.c_str());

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
    const std::string why = WhyNoImportFilter(path);
    LogMessage(LogImportInfo, "ImportDrawing: no filter takes %s: %s", path.c_str(), why.c_str());
    host.ReportNoFilter(why);
    return DrawingImportResult::NotRecognised;
}
