#pragma once

// The drawing import command (File > Import Drawing, the toolbar's "Import", the file
// watcher's re-import) without its windows: the drawing filters are tried in a fixed
// order, the first that recognises the file converts it, and the main window loads the
// program it wrote like any opened program (through the pre-filters of the loader).
//
// Every drawing filter is an ImportFilter built on the drawing's path; the dispatch holds
// them as a list of factories, the program's own in the main window and fakes in the tests.
// The main window gives what the command needs of it through DrawingImportHost: its
// machine guard, the input devices, the file dialog, the hot-wire dialog, the busy cursor,
// the loader, the message and the GUI mode.
//
// GUI thread.

#include "import/ImportFilter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ParaFile;
class wxWindow;

// How the dispatch treats a filter beyond Detect, Convert and GetOutputFile.
enum class DrawingFilterKind {
    Plain,     // recognised: converted, then the dispatch ends
    SmartWop,  // the same, the whole conversion under the busy cursor
    Dxf,       // the same, reading the drawing (building and Detect) under the busy cursor
    Horseshoe, // the last one: a failed conversion still ends in the message; success
               // switches the window to its horseshoe mode before the load
};

struct DrawingFilterEntry {
    const char* name;
    std::function<std::unique_ptr<ImportFilter>(const std::string& path)> create;
    DrawingFilterKind kind = DrawingFilterKind::Plain;
};

// The program's own list, in its fixed order (images, HPGL, SmartWOP DXF, DXF, horseshoe
// jobs), is the main window's (ProgramDrawingFilters): the image filter reads with the
// toolkit and sits in a GUI library.

// The GUI mode of the horseshoe jobs, and its key in "Users.txt".
inline constexpr int HorseshoeGuiMode = 2;
inline constexpr const char* SpecialGuiModeKey = "SpecialGUIMode";
inline constexpr const char* SpecialGuiModeHorseshoe = "HorseShoe";

class DrawingImportHost {
public:
    virtual ~DrawingImportHost() = default;
    // The machine runs a program: the command is refused (the host says so).
    virtual bool IsMachineRunning() = 0;
    virtual void SuspendInputDevices() = 0;
    virtual void ResumeInputDevices() = 0;
    // The open-file dialog with the drawing filter; false when not confirmed.
    virtual bool AskDrawingPath(std::string& path) = 0;
    // The machine is a hot-wire foam cutter.
    virtual bool IsFoamCutter() = 0;
    // The hot-wire cutting dialog, in place of every filter.
    virtual void RunHotwireDialog() = 0;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    // The parent window of the filters' dialogs.
    virtual wxWindow* DialogParent() = 0;
    // Loads the written program as File/Open does, `drawing` being its source.
    virtual void LoadProgram(const std::string& program, const std::string& drawing) = 0;
    // "No matching import filter found." in a message box, with the line that says why
    // (WhyNoImportFilter).
    virtual void ReportNoFilter(const std::string& why) = 0;
    virtual int GetGuiMode() = 0;
    virtual void SetGuiMode(int mode) = 0;
    // The window placement of the new mode.
    virtual void RestoreWindowPlacement() = 0;
};

enum class DrawingImportResult {
    Refused,       // the machine runs
    NoDrawing,     // the file dialog was not confirmed
    Hotwire,       // the hot-wire dialog took the command
    Loaded,        // a filter converted the drawing and its program was loaded
    Cancelled,     // a filter recognised it and did not convert (cancelled or failed)
    NotRecognised, // no filter took it: the message was shown
};

// Why no filter took the file at `path`, for the operator (translated): it is no regular
// file, a drawing of a kind the filters read but damaged (a DXF drawing cut short), of a
// kind they do not read (binary DXF, Gerber, Excellon), or of no kind they know.
std::string WhyNoImportFilter(const std::string& path);

// The command on `path` (empty: ask for it). `usersFile` receives "SpecialGUIMode" when
// a horseshoe job switches the mode. The input devices are suspended throughout and
// resumed on every way out.
DrawingImportResult RunDrawingImport(const std::string& path, DrawingImportHost& host,
                                     const std::vector<DrawingFilterEntry>& filters, ParaFile& usersFile);
