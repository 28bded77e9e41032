/*
 * Shows the global tool table and turns the buttons into table changes, CSV exports or a machine
 * command. Edit and Add follow one path: the handler takes number and place of the selected row, a
 * table function runs with two callbacks (the modal editor and the overwrite question), and a true
 * result refills the list and marks the table as modified. The row buttons follow the list's
 * selection events. Moving the ATC needs an active machine state and a command runner set by the
 * owner.
 */
#include "tooltablegui/ToolListDialog.h"

#include "core/FillText.h"
#include "core/Folders.h"
#include "core/GeneralConfig.h"
#include "core/NumberFormat.h"
#include "machine/MachineState.h"
#include "machine/ToolDescription.h"
#include "machine/ToolListEdit.h"
#include "machine/ToolTable.h"
#include "machinegui/ToolTypeImages.h"
#include "tooltablegui/ToolDialog.h"
#include "tooltablegui/ToolListCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

constexpr int Border = 5;
constexpr int ListMinWidthDu = 300;
constexpr int ListMinHeightDu = 200;
constexpr const char* MoveAtcMacro = "M61";

// The macro "M61.txt" of the macro folder can be read.
bool HasMoveAtcMacro()
{
    // Opening the file is the test, so a macro that exists but cannot be read counts as absent.
    std::ifstream macro(std::filesystem::path(GetMacroDir()) / (std::string(MoveAtcMacro) + ".txt"));
    return macro.is_open();
}

OverwriteAnswer AskOverwrite(wxWindow* parent, const wxString& title)
{
    // The question is a constant, not a literal at this place, so it is translated at run time.
    // Anything but yes or no, such as closing the box, counts as Cancel.
    switch (wxMessageBox(wxGetTranslation(OverwriteToolQuestion), title, wxYES_NO | wxCANCEL, parent)) {
    case wxYES: return OverwriteAnswer::Yes;
    case wxNO: return OverwriteAnswer::No;
    default: return OverwriteAnswer::Cancel;
    }
}

} // namespace

ToolListDialog::ToolListDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Tool List"), wxDEFAULT_DIALOG_STYLE | wxMAXIMIZE_BOX | wxRESIZE_BORDER, id)
{
    auto* panel = new wxPanel(this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The windows created here belong to their wx parents, which delete them; the member pointers
    // only give access.
    list_ = new ToolListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                             wxDefaultValidator, "ToolList");
    list_->SetMinSize(panel->ConvertDialogToPixels(wxSize(ListMinWidthDu, ListMinHeightDu)));
    // AssignImageList hands the images over to the list control, which deletes them. The picture
    // numbers of the rows are indexes into this image list.
    list_->AssignImageList(CreateToolTypeImageList(), wxIMAGE_LIST_SMALL);
    row->Add(list_, 1, wxALL | wxEXPAND, Border);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    usedOnly_ = new wxCheckBox(panel, wxID_ANY, _("used tools only"));
    buttons->Add(usedOnly_, 0, wxALL, Border);
    buttons->AddStretchSpacer(1);
    // Buttons appear in the order of these calls, pushed to the lower end by the stretch spacer
    // above.
    const auto addButton = [&](const wxString& label) {
        auto* button = new wxButton(panel, wxID_ANY, label);
        buttons->Add(button, 0, wxALL | wxEXPAND, Border);
        return button;
    };
    edit_ = addButton(_("Edit"));
    add_ = addButton(_("Add"));
    remove_ = addButton(_("Remove"));
    wxButton* csv = addButton(_("Save as .csv"));
    wxButton* estlCam = addButton(_("Save as .csv\n(EstlCam)"));
    wxButton* smartWop = addButton(_("Save as .csv\n(SmartWop)"));
    moveAtc_ = addButton(_("Move ATC\nto tool"));
    row->Add(buttons, 0, wxEXPAND);
    panel->SetSizer(row);
    EnableRowButtons(false);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    auto* bottom = new wxStdDialogButtonSizer();
    bottom->AddButton(new wxButton(this, wxID_OK, _("Save")));
    bottom->AddButton(new wxButton(this, wxID_CANCEL));
    bottom->Realize();
    outer->Add(bottom, 0, wxALL | wxEXPAND, Border);

    // Skip is essential here: wx calls the handler bound last first, so this one runs before the
    // one ToolRowList bound in its constructor. Without Skip that handler would never store the
    // selected row, and GetSelectedTool would find none.
    list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        EnableRowButtons(event.GetIndex() >= 0);
        event.Skip();
    });
    list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
        EnableRowButtons(false);
        event.Skip();
    });
    // The sort column has to be stored first, because Refill reads it.
    list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) {
        list_->SetSortColumn(event.GetColumn());
        list_->Refill();
    });
    // A double click on a row edits its tool.
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { OnEdit(); }); });
    usedOnly_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        list_->SetUsedOnly(usedOnly_->GetValue());
        list_->Refill();
    });
    edit_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEdit(); });
    add_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    remove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); });
    csv->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ExportCsv(ToolCsvMode::Plain); });
    estlCam->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ExportCsv(ToolCsvMode::EstlCam); });
    smartWop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ExportCsv(ToolCsvMode::SmartWop); });
    moveAtc_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveAtc(); });

    toolKind_ = GetConfiguredToolKind();
    if (toolKind_ != 0) SetTitle(_("Material List"));
    exportDialog_ = new wxFileDialog(this, _("Select file"), wxEmptyString, wxEmptyString, _("*.csv"),
                                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Hidden windows take no room in a sizer, so visibility is settled before the layout is
    // finished. The macro is looked up once per dialog: one added while the dialog is open shows
    // the button only at the next opening.
    moveAtc_->Show(HasMoveAtcMacro());
    FinishLayout(outer);
}

ToolListDialog::~ToolListDialog() = default;

// wxCheckBox::SetValue sends no event, so the checkbox handler does not run and the list must be
// filtered and refilled here as well.
void ToolListDialog::SetUsedToolsOnly(bool usedOnly)
{
    usedOnly_->SetValue(usedOnly);
    list_->SetUsedOnly(usedOnly);
    list_->Refill();
}

// Add stays enabled throughout, since it works without a selected row.
void ToolListDialog::EnableRowButtons(bool enable)
{
    edit_->Enable(enable);
    remove_->Enable(enable);
}

// The editing step of both OnEdit and OnAdd. On Cancel it returns before GetTool, so the record
// passed in stays unchanged.
bool ToolListDialog::EditTool(ToolRecord& tool)
{
    ToolDialog editor(this, tool);
    if (editor.ShowModal() != wxID_OK) return false;
    editor.GetTool(tool);
    return true;
}

void ToolListDialog::OnEdit()
{
    int number = 0;
    int place = 0;
    if (!list_->GetSelectedTool(number, place)) return;
    const ToolEditSteps steps{[this](ToolRecord& tool) { return EditTool(tool); },
                              [this] { return AskOverwrite(this, _("Edit Tool")); }};
    // The leading :: selects the table function; without it the name would resolve to the member
    // EditTool, which takes a single record. A false result leaves the list and the modified flag
    // alone.
    if (!::EditTool(GlobalToolTable, number, place, steps)) return;
    list_->Refill();
    modified_ = true;
}

void ToolListDialog::OnAdd()
{
    int number = 0;
    int place = 0;
    ToolRecord selected;
    // Without a selection both numbers stay 0 and a null pointer is passed below instead of the
    // record. With one, the record carries just number and place as filled in here.
    const bool haveSelection = list_->GetSelectedTool(number, place);
    selected.numT = number;
    selected.numP = place;
    const ToolRecord start =
        MakeNewToolRecord(GlobalToolTable, haveSelection ? &selected : nullptr, TheGeneralConfig.MachineType);
    const ToolEditSteps steps{[this](ToolRecord& tool) { return EditTool(tool); },
                              [this] { return AskOverwrite(this, _("Add Tool")); }};
    if (!AddTool(GlobalToolTable, start, steps)) return;
    list_->Refill();
    modified_ = true;
}

void ToolListDialog::OnRemove()
{
    int number = 0;
    int place = 0;
    if (!list_->GetSelectedTool(number, place)) return;
    // Number and place together name the record to remove.
    GlobalToolTable.Remove(number, place);
    list_->Refill();
    modified_ = true;
}

void ToolListDialog::OnMoveAtc()
{
    int number = 0;
    int place = 0;
    if (!list_->GetSelectedTool(number, place)) {
        wxMessageBox(_("No tool selected."), wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        return;
    }
    // Tool 12 at place 3 gives target 3; tool 12 at place 0 gives target 12.
    const int target = place != 0 ? place : number;
    // The pointer is loaded once, so the check and the use see the same state. State and runner
    // must both be present before #0 is written; if either is missing, the variable keeps its
    // value.
    MachineState* state = ActiveMachineState.load();
    if (!state || !runCommand_) return;
    // #0 has to hold the target before the macro starts.
    state->SetVar(0, target);
    runCommand_(MoveAtcMacro);
}

void ToolListDialog::ExportCsv(ToolCsvMode mode)
{
    if (exportDialog_->ShowModal() != wxID_OK) return;
    const std::string path = exportDialog_->GetPath().utf8_string();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The complete text is built in memory first, with the local time and the configured decimal
    // separator passed in; writing it is a separate step that can fail on its own.
    const std::string text = MakeToolCsv(GlobalToolTable, mode, TheGeneralConfig.MachineType, local,
                                         GetDecimalSeparator());
    std::string error;
    if (WriteToolCsv(path, text, error)) return;
    // The path fills the %s of the translated message, and the reason reported by the writer
    // follows on a second line.
    wxMessageBox(wxString::FromUTF8(FillText(std::string(_("Could not write file %s").utf8_str()), {path}) + "\n" +
                                    error),
                 wxMessageBoxCaptionStr, wxOK | wxCENTRE);
}
