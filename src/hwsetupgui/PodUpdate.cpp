/*
 * Runs a firmware update of one module from a modal dialog. The caller sets moduleInfo before the
 * dialog is shown; on initialisation its texts are displayed, a matching file from the update
 * folder is proposed and the buttons are enabled accordingly. Update then asks for confirmation,
 * checks the file into image_ and transfers that image through TheDriver. Success ends the dialog
 * with UpdateDone, while a refusal or failure leaves it open for another try.
 */
#include "hwsetupgui/PodUpdate.h"

#include "core/Folders.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/WxString.h"
#include "driver/src/CorvaDriver.h"
#include "driver/src/MacAddress.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int Border = 5;

wxString Tr(const char* english) { return ToWxString(Translate(english)); }
wxString Tr(const std::string& english) { return ToWxString(Translate(english)); }

// The record's fields have a fixed size and may be full without a closing zero, so the length
// stops at the field's end: four bytes "ABCD" give four characters.
std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The plain files of the folder (no folders, no hidden files).
std::vector<std::string> PlainFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code given, a folder that is missing or cannot be opened yields no entries
    // instead of an exception, and the list comes back empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(error)) continue;
        names.push_back(name);
    }
    return names;
}

} // namespace

PodUpdate::PodUpdate(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Firmware Update"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, id),
      image_(std::make_unique<FirmwareImage>())
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this);
    auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(0);
    grid->Add(new wxStaticText(panel, wxID_ANY, Tr("Info")), 0, wxALL, Border);
    identity_ = new wxStaticText(panel, wxID_ANY, Tr("Name:\nHardware:\nSoftware:\nMAC No:\n"), wxDefaultPosition,
                                 wxDefaultSize, wxBORDER_SUNKEN, "ID_STATICTEXT2");
    identity_->SetMinSize(wxSize(panel->ConvertDialogToPixels(wxSize(150, 0)).x, -1));
    grid->Add(identity_, 1, wxALL | wxEXPAND, Border);
    grid->Add(new wxStaticText(panel, wxID_ANY, Tr("File")), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    path_ = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_TEXTCTRL1");
    path_->SetMinSize(wxSize(panel->ConvertDialogToPixels(wxSize(200, 0)).x, -1));
    fileRow->Add(path_, 1, wxALL | wxEXPAND, Border);
    select_ = new wxButton(panel, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator,
                           "ID_BUTTON1");
    fileRow->Add(select_, 0, wxALL, Border);
    grid->Add(fileRow, 1, wxEXPAND);
    panel->SetSizer(grid);
    top->Add(panel, 1, wxEXPAND);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    update_ = new wxButton(this, wxID_ANY, Tr("Update"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    bottom->Add(update_, 0, wxALL, Border);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    bottom->Add(buttons, 0, wxALL, Border);
    top->Add(bottom, 0, wxALIGN_CENTER_HORIZONTAL);
    // Both buttons wait for OnInitDialog, which runs once the caller has had the chance to set
    // moduleInfo.
    select_->Disable();
    update_->Disable();
    // One chooser serves the dialog's whole life. Its "*.rom" filter is replaced in OnInitDialog,
    // when the module's own file prefix is known.
    chooser_ = new wxFileDialog(this, Tr("Select firmware file"), wxEmptyString, wxEmptyString, "*.rom",
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST);

    Bind(wxEVT_INIT_DIALOG, &PodUpdate::OnInitDialog, this);
    select_->Bind(wxEVT_BUTTON, &PodUpdate::OnSelectFile, this);
    update_->Bind(wxEVT_BUTTON, &PodUpdate::OnUpdate, this);
    FinishLayout(top, Placement::OnParent);
}

PodUpdate::~PodUpdate() = default;

void PodUpdate::ShowModuleInfo()
{
    // Without a record the placeholder labels stay, and neither the file mask nor the module id is
    // set.
    if (!moduleInfo) return;
    const ModuleInfoRecord& info = *moduleInfo;
    wxString text = Tr("Name: %s\nHardware: %s\nSoftware: %s\nMAC No: %s");
    // The values replace the "%s" marks from left to right, so this order must match the text
    // above, and a translation must keep it as well. A translation with fewer marks ends the loop
    // early.
    for (const std::string& value : {Text(info.name, sizeof info.name), Text(info.hardware, sizeof info.hardware),
                                     Text(info.software, sizeof info.software), FormatMac(info.mac)}) {
        const int at = text.Find("%s");
        if (at == wxNOT_FOUND) break;
        text.replace(static_cast<size_t>(at), 2, ToWxString(value));
    }
    identity_->SetLabel(text);
    fileMask_ = FirmwareFilePrefix(info) + "*.rom";
    moduleId_ = info.moduleId;
    // Module id 0 counts as no module and keeps Update disabled even when a file is chosen.
    moduleValid_ = moduleId_ != 0;
    Layout();
}

void PodUpdate::UpdateButtons() { update_->Enable(moduleValid_ && fileChosen_); }

void PodUpdate::OnInitDialog(wxInitDialogEvent& event)
{
    ShowModuleInfo();
    chooser_->SetWildcard(ToWxString(fileMask_));
    select_->Enable();
    const std::string folder = GetUpdateFile();
    // PickFirmwareFile gets only the names, without the folder, and an empty answer means that
    // there is nothing to propose. Update then waits until the operator chooses a file.
    const std::string proposed = moduleInfo ? PickFirmwareFile(PlainFiles(folder), FirmwareFilePrefix(*moduleInfo)) : "";
    if (!proposed.empty()) {
        // Folder and name are joined as they are, so the folder text must already end with its
        // separator.
        path_->ChangeValue(ToWxString(folder + proposed));
        fileChosen_ = true;
    }
    UpdateButtons();
    // Skip passes the event on to the default handling of dialog initialisation.
    event.Skip();
}

void PodUpdate::OnSelectFile(wxCommandEvent&)
{
    // Set before each showing, so the chooser starts from the update folder again and not from the
    // place last visited. Cancelling keeps the path and the choice made earlier.
    chooser_->SetPath(ToWxString(GetUpdateFile()));
    if (chooser_->ShowModal() == wxID_OK) {
        path_->ChangeValue(chooser_->GetPath());
        fileChosen_ = true;
    }
    UpdateButtons();
}

// Checks the file against the hardware text of the module's record and leaves the image in image_
// for the transfer, or the reason for a refusal in errorText_. Without a record the hardware text
// passed is empty.
bool PodUpdate::CheckFile(const std::string& path)
{
    const std::string hardware = moduleInfo ? Text(moduleInfo->hardware, sizeof moduleInfo->hardware) : "";
    return CheckFirmwareFile(path, hardware, *image_, errorText_);
}

void PodUpdate::OnUpdate(wxCommandEvent&)
{
    wxMessageDialog warning(
        nullptr,
        Tr("IMPORTANT NOTE!\nProgramming an obsolete or incompatible version or loss of power or connection\nduring "
           "the update process can render the hardware inoperable or can even damage\nit. So always make sure that "
           "the firmware file you select is newer that the\ncurrently installed version and matches the hardware "
           "module type. DO NOT SWITCH\nPOWER OFF and DO NOT DISCONNECT the network plug under any circumstance while "
           "the\nupdate is beeing performed. Do you still want to proceed with the update?"),
        Tr("Update - Warning"), wxYES_NO);
    if (warning.ShowModal() != wxID_YES) return;
    // Stays false when the file is refused, when there is no driver and when the transfer fails,
    // so all three end in the one failure message below, each with its own errorText_.
    bool ok = false;
    CorvaDriver* driver = TheDriver.load();
    // The path is taken from the text field at this moment, so an edit made there by hand after
    // choosing a file counts. The check comes before any driver use, so a refused file sends
    // nothing to the module.
    if (CheckFile(path_->GetValue().utf8_string())) {
        if (!driver) {
            errorText_ = "Communication problem or power lost";
        } else {
            // moduleInfo is read without a test here. This relies on Update being enabled only
            // while moduleValid_ is set, which ShowModuleInfo does from an existing record.
            LogMessage(LogUserWarning, "PodUpdate: updating module %s", FormatMac(moduleInfo->mac).c_str());
            // The bar's range is the image size in bytes, because the callback below reports an
            // address within the image as its progress. There is no abort button, so the operator
            // cannot stop a transfer halfway from here. The bar lives only in this block and is
            // gone before the result is shown.
            wxProgressDialog progress(Tr("Firmware Update"), Tr("Performing update..."),
                                      static_cast<int>(FirmwareImageBytes), this, wxPD_APP_MODAL | wxPD_AUTO_HIDE);
            ok = TransferFirmware(*driver, moduleId_, *image_, NewFirmwareSeed(),
                                  [&](int address) { progress.Update(address); }, errorText_);
        }
    }
    if (ok) {
        LogMessage(LogUserWarning, "PodUpdate: the module took the image");
        wxMessageDialog done(this,
                             Tr("Please wait until the hardware module stops blinking\nwith both LEDs alternating or "
                                "simply wait for 10 seconds.\nThen cycle the power and wait again for at least 5\n"
                                "seconds. After that, press OK."),
                             Tr("Update successful"), wxOK);
        done.ShowModal();
        // Reached only after the operator has confirmed the instructions above, so the caller sees
        // UpdateDone after the requested power cycle and not directly after the transfer.
        EndModal(UpdateDone);
        return;
    }
    // The log gets errorText_ in English, while the message box shows its translation. The text
    // therefore has to stay untranslated until this point.
    LogMessage(LogUserWarning, "PodUpdate: update failed: %s", errorText_.c_str());
    wxMessageDialog failed(this, Tr(errorText_), Tr("Update failed"), wxOK);
    failed.ShowModal();
}
