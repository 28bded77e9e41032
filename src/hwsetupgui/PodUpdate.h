#pragma once

// "Firmware Update": replaces the firmware of one module over the module link. The
// controller hardware dialog sets `moduleInfo` to the module's record and shows it
// modally; the dialog proposes the module's firmware file from the program's "update"
// folder, checks the chosen file (size, checksum, the version rules of the module's
// hardware), then sends the key block and the image in 147 blocks and asks the module
// whether it took the image. It ends with UpdateDone when the module accepted the image
// (the caller scans again), with wxID_CANCEL otherwise; a failed attempt leaves it open.
// GUI thread only.

#include "coregui/DialogBase.h"
#include "hwsetup/FirmwareFile.h"

#include <memory>
#include <string>

class wxButton;
class wxFileDialog;
class wxStaticText;
class wxTextCtrl;

class PodUpdate : public DialogBase {
public:
    static constexpr int UpdateDone = 4;

    explicit PodUpdate(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);
    ~PodUpdate() override;

    // The module to update, set by the caller before the dialog is shown; it must stay
    // valid while the dialog is open.
    ModuleInfoRecord* moduleInfo = nullptr;

    const std::string& GetFileMask() const { return fileMask_; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnSelectFile(wxCommandEvent& event);
    void OnUpdate(wxCommandEvent& event);
    void ShowModuleInfo();
    bool CheckFile(const std::string& path);
    void UpdateButtons();

    wxStaticText* identity_ = nullptr;
    wxTextCtrl* path_ = nullptr;
    wxButton* select_ = nullptr;
    wxButton* update_ = nullptr;
    wxFileDialog* chooser_ = nullptr;
    ModuleId moduleId_ = 0;
    bool moduleValid_ = false;
    bool fileChosen_ = false;
    std::string errorText_;
    std::string fileMask_ = "*.rom";
    std::unique_ptr<FirmwareImage> image_;
};
