#pragma once

// The main window's side of the drawing import (DrawingImportHost): its machine guard, the
// input devices, the open-file dialog with the drawing filter, the hot-wire branch, the
// busy cursor, the loader, the "No matching import filter found." message and the GUI
// mode. Made for one import; GUI thread only.

#include "import/DrawingImport.h"

class Corvanto2Frame;

// The drawing filters of the program in the order they are tried: images, HPGL, SmartWOP
// drawings, DXF, horseshoe jobs.
const std::vector<DrawingFilterEntry>& ProgramDrawingFilters();

class FrameDrawingImportHost : public DrawingImportHost {
public:
    explicit FrameDrawingImportHost(Corvanto2Frame& frame) : f_(frame) {}

    bool IsMachineRunning() override;
    void SuspendInputDevices() override;
    void ResumeInputDevices() override;
    bool AskDrawingPath(std::string& path) override;
    bool IsFoamCutter() override;
    void RunHotwireDialog() override;
    void BeginBusy() override;
    void EndBusy() override;
    wxWindow* DialogParent() override;
    void LoadProgram(const std::string& program, const std::string& drawing) override;
    void ReportNoFilter(const std::string& why) override;
    int GetGuiMode() override;
    void SetGuiMode(int mode) override;
    void RestoreWindowPlacement() override;

private:
    Corvanto2Frame& f_;
};
