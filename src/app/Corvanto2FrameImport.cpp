// The main window's side of the drawing import (FrameDrawingImportHost.h); the command
// itself is Corvanto2Frame::ImportDrawing, reached from File > Import Drawing, the
// toolbar's "Import" and the file watcher.
#include "app/FrameDrawingImportHost.h"

#include "app/Corvanto2Frame.h"
#include "app/GUI_Handler.h"
#include "camgui/HotwireDialog.h"
#include "camgui/ImageParser.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Language.h"
#include "core/MachineTypes.h"
#include "core/OperatorMessage.h"
#include "coregui/WindowPlacement.h"
#include "import/DXF_Parser.h"
#include "import/HPGL_ImportFilter.h"
#include "import/Horseshoe_Import.h"
#include "view3d/GCodeGrafic.h"
#include "import/SmartWOP_Parser.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {

// The main window's entry in the stored window placements.
constexpr int MainWindowPlacement = 0;

// The 3D view of the program page as the horseshoe import reaches it.
class FrameHorseshoeView : public HorseshoeModelView {
public:
    bool LoadModel(const std::string& path) override { return TheGCodeGrafic && TheGCodeGrafic->LoadModel(path, true); }
    void GetModelBounds(double min[3], double max[3]) override
    {
        if (!TheGCodeGrafic) return;
        Point3D low;
        Point3D high;
        TheGCodeGrafic->GetModelBounds(low, high);
        for (int i = 0; i < 3; ++i) {
            min[i] = low[i];
            max[i] = high[i];
        }
    }
    void SetModelOffset(double x, double y, double z) override
    {
        if (TheGCodeGrafic) TheGCodeGrafic->SetModelOffset(Point3D(x, y, z));
    }
    void MarkTool(int tool) override
    {
        if (TheGCodeGrafic) TheGCodeGrafic->MarkTool(tool);
    }
};

std::unique_ptr<ImportFilter> MakeHorseshoeImport(const std::string& path)
{
    static FrameHorseshoeView view;
    SetHorseshoeModelView(&view);
    return std::make_unique<Horseshoe_Import>(path);
}

} // namespace

const std::vector<DrawingFilterEntry>& ProgramDrawingFilters()
{
    // One line per filter, in the order they are tried.
    static const std::vector<DrawingFilterEntry> filters = {
        {"ImageParser", [](const std::string& path) { return std::make_unique<ImageParser>(path); }},
        {"importhpgl", [](const std::string& path) { return std::make_unique<importhpgl>(path); }},
        {"SmartWOP_Parser", [](const std::string& path) { return std::make_unique<SmartWOP_Parser>(path); },
         DrawingFilterKind::SmartWop},
        {"DXF_Parser", [](const std::string& path) { return std::make_unique<DXF_Parser>(path); },
         DrawingFilterKind::Dxf},
        {"Horseshoe_Import", MakeHorseshoeImport, DrawingFilterKind::Horseshoe},
    };
    return filters;
}

bool FrameDrawingImportHost::IsMachineRunning() { return f_.IsMachineRunning(); }

void FrameDrawingImportHost::SuspendInputDevices() { f_.SuspendInputDevices(); }

void FrameDrawingImportHost::ResumeInputDevices() { f_.ResumeInputDevices(); }

bool FrameDrawingImportHost::AskDrawingPath(std::string& path)
{
    wxFileDialog& dialog = f_.GetOpenFileDialog();
    // The open-file dialog serves File/Open too: its title is the drawing's while it asks
    // for one.
    const wxString title = dialog.GetMessage();
    dialog.SetMessage(_("Select drawing file"));
    dialog.SetWildcard(_(DrawingFileWildcard));
    dialog.SetDirectory(Corvanto2Frame::FileDialogFolder(TheGuiParameters.NcFilePath));
    const int answer = dialog.ShowModal();
    dialog.SetMessage(title);
    if (answer != wxID_OK) return false;
    path = dialog.GetPath().utf8_string();
    // The folder of the drawing chosen, in memory (the GUI settings are saved later).
    TheGuiParameters.NcFilePath = wxFileName(dialog.GetPath()).GetPath().utf8_string();
    return true;
}

bool FrameDrawingImportHost::IsFoamCutter() { return TheGeneralConfig.MachineType.Get() == MachineTypeFoamCutter; }

void FrameDrawingImportHost::RunHotwireDialog() { ShowHotwireDialog(&f_); }

void FrameDrawingImportHost::BeginBusy() { wxBeginBusyCursor(); }

void FrameDrawingImportHost::EndBusy() { wxEndBusyCursor(); }

wxWindow* FrameDrawingImportHost::DialogParent() { return &f_; }

void FrameDrawingImportHost::LoadProgram(const std::string& program, const std::string& drawing)
{
    f_.LoadNcFile(program, drawing);
}

void FrameDrawingImportHost::ReportNoFilter(const std::string& why)
{
    ShowOperatorMessage({Translate("Import file"), Translate("No matching import filter found.") + "\n" + why});
}

int FrameDrawingImportHost::GetGuiMode() { return f_.GetGuiHandler().GetGuiMode(); }

void FrameDrawingImportHost::SetGuiMode(int mode) { f_.GetGuiHandler().SetGuiMode(mode); }

void FrameDrawingImportHost::RestoreWindowPlacement() { LoadWindowPosAndSize(&f_, MainWindowPlacement); }
