/*
 * Builds and runs a modal dialog with three notebook pages beside a drawn preview, in which a file
 * is chosen for an east and a west side. The choices live in cut_, and the handlers keep the radio
 * boxes, buttons and name labels in step with it. Both open buttons end in ChooseFile, which asks
 * for the path, stores it in the side and shows it. Painting goes the other way: the preview panel
 * draws through this dialog, whose Render hands the entities of cut_ and the current view_ to the
 * contour renderer.
 */
#include "camgui/HotwireDialog.h"

#include "coregui/myTextCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// The choices of a side's "File type" box, in the order of its types.
wxArrayString TypeChoices(const HotwireSide& side)
{
    // The position of a string here is the radio box selection, which goes back to the side as a
    // plain index through SelectType or SelectWestType. The strings must therefore keep the order
    // of Types(), with one string for each type; a type without a case would shift those after it.
    wxArrayString choices;
    for (ContourFileType type : side.Types()) {
        switch (type) {
        case ContourFileType::None: choices.Add(_("none")); break;
        case ContourFileType::Dxf: choices.Add(_("dxf")); break;
        case ContourFileType::Dat: choices.Add(_("dat")); break;
        }
    }
    return choices;
}

// A side's box on the "Files" page: the type at the left, the button above the file name
// at the right.
wxStaticBoxSizer* FileBox(wxWindow* page, const wxString& title, wxRadioBox* type, wxButton* open, wxStaticText* name)
{
    // The caller creates the three controls as children of the page; the sizers only arrange them.
    // The right column has proportion 1 and so takes the width the radio box leaves.
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, page, title);
    box->Add(type, 0, wxALL | wxALIGN_TOP, 5);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(open, 0, wxALL | wxALIGN_LEFT, 5);
    right->Add(name, 0, wxALL | wxALIGN_LEFT, 5);
    box->Add(right, 1, wxALL | wxEXPAND, 0);
    return box;
}

// A side's box on the "Setting sides" page: scale, offsets Z and X, rotation, then the
// hide switch. `first` numbers its first field and label.
wxStaticBoxSizer* SideBox(wxWindow* page, const wxString& title, int first, const wxString& hide, int hideNumber)
{
    // The window names run on across both sides: first = 1 gives fields ID_TEXTCTRL1 to 4 and
    // labels ID_STATICTEXT3 to 6, first = 5 gives fields 5 to 8 and labels 7 to 10. The labels are
    // two ahead because numbers 1 and 2 belong to the file names, and the "Workpiece" page
    // continues with field 9 and label 11.
    auto* box = new wxStaticBoxSizer(wxVERTICAL, page, title);
    auto* grid = new wxFlexGridSizer(2);
    const wxString labels[4] = {_("Scale:"), _("Offset Z:"), _("Offset X:"), _("Rotation:")};
    for (int i = 0; i < 4; ++i) {
        grid->Add(new wxStaticText(page, wxWindow::NewControlId(), labels[i], wxDefaultPosition, wxDefaultSize, 0,
                                   wxString::Format("ID_STATICTEXT%d", first + 2 + i)),
                  0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        grid->Add(new myTextCtrl(page, wxWindow::NewControlId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, wxString::Format("ID_TEXTCTRL%d", first + i)),
                  1, wxALL | wxEXPAND, 5);
    }
    // An empty cell under the labels, so that the hide switch lands in the column of the fields.
    grid->AddSpacer(0);
    auto* hideBox = new wxCheckBox(page, wxWindow::NewControlId(), hide, wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, wxString::Format("ID_CHECKBOX%d", hideNumber));
    hideBox->SetValue(false);
    grid->Add(hideBox, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    box->Add(grid, 1, wxALL | wxEXPAND, 0);
    return box;
}

} // namespace

HotwireDialog::HotwireDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Hotwire cutting cam"), wxDEFAULT_DIALOG_STYLE, id)
{
    // Runs before the preview panel is created, which is why ResetView tests preview_ before it
    // paints.
    ResetView();
    SetName("id");

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // Notebook | preview | a spacer that keeps the preview 400 high; below, the buttons.
    // The preview takes the width the notebook leaves in the 800 pixels, so that it is
    // seen whole with the toolkit's wide controls.
    auto* grid = new wxFlexGridSizer(3);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(0);
    auto* notebook = new wxNotebook(this, NewControlId(), wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");

    // "Files"
    auto* files = new wxPanel(notebook, NewControlId(), wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    eastType_ = new wxRadioBox(files, NewControlId(), _("File type"), wxDefaultPosition, wxDefaultSize,
                               TypeChoices(cut_.East), 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX1");
    // The box starts on the type the side already holds, so control and model agree before the
    // first event.
    eastType_->SetSelection(cut_.East.TypeIndex());
    auto* eastOpen = new wxButton(files, NewControlId(), _("Open file"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_BUTTON1");
    eastName_ = new wxStaticText(files, NewControlId(), _("filename"), wxDefaultPosition, wxDefaultSize, 0,
                                 "ID_STATICTEXT1");
    westType_ = new wxRadioBox(files, NewControlId(), _("File type"), wxDefaultPosition, wxDefaultSize,
                               TypeChoices(cut_.West), 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX2");
    westType_->SetSelection(cut_.West.TypeIndex());
    westOpen_ = new wxButton(files, NewControlId(), _("Open file"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTON2");
    westName_ = new wxStaticText(files, NewControlId(), _("filename"), wxDefaultPosition, wxDefaultSize, 0,
                                 "ID_STATICTEXT2");
    auto* filesBox = new wxBoxSizer(wxVERTICAL);
    filesBox->Add(FileBox(files, _("East side"), eastType_, eastOpen, eastName_), 0, wxALL | wxEXPAND, 5);
    filesBox->Add(FileBox(files, _("West side"), westType_, westOpen_, westName_), 0, wxALL | wxEXPAND, 5);
    files->SetSizer(filesBox);

    // "Setting sides"
    auto* sides = new wxPanel(notebook, NewControlId(), wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* sidesBox = new wxBoxSizer(wxVERTICAL);
    sidesBox->Add(SideBox(sides, _("East side"), 1, _("Hide east side"), 1), 0, wxALL | wxEXPAND, 5);
    sidesBox->Add(SideBox(sides, _("West side"), 5, _("Hide west side"), 2), 0, wxALL | wxEXPAND, 5);
    sides->SetSizer(sidesBox);

    // "Workpiece"
    auto* workpiece = new wxPanel(notebook, NewControlId(), wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* workGrid = new wxFlexGridSizer(2);
    const wxString workLabels[3] = {_("Offset from East side:"), _("Offset from North side:"), _("Workpiece length:")};
    const wxString workTips[3] = {
        wxString(), _("The offset from the origin of the machine, the north side."),
        _("Length beween east side and west side. The length of the finished workpiece.")};
    for (int i = 0; i < 3; ++i) {
        workGrid->Add(new wxStaticText(workpiece, NewControlId(), workLabels[i], wxDefaultPosition, wxDefaultSize, 0,
                                       wxString::Format("ID_STATICTEXT%d", 11 + i)),
                      0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        auto* field = new wxTextCtrl(workpiece, NewControlId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, wxString::Format("ID_TEXTCTRL%d", 9 + i));
        // The first field has an empty tip and gets no tooltip.
        if (!workTips[i].empty()) field->SetToolTip(workTips[i]);
        workGrid->Add(field, 1, wxALL | wxEXPAND, 5);
    }
    workpiece->SetSizer(workGrid);

    notebook->AddPage(files, _("Files"), true);
    notebook->AddPage(sides, _("Setting sides"), false);
    notebook->AddPage(workpiece, _("Workpiece"), false);

    // The file names are shown greyed for good; west waits for a type.
    eastName_->Disable();
    westName_->Disable();
    westOpen_->Enable(cut_.West.CanChooseFile());
    westType_->SetToolTip(_("If \"none\" is selected, the same file as for East side was used for West side."));

    auto* previewCell = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(notebook, 1, wxALL | wxEXPAND, 5);
    grid->Add(previewCell, 1, wxALL | wxEXPAND, 5);
    // Third cell of the first row: 10 wide and 400 high, it sets the least height of the row that
    // notebook and preview share.
    grid->Add(10, 400);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Realize puts the added buttons into the platform's usual order, so it has to follow the last
    // AddButton.
    buttons->Realize();
    grid->Add(buttons, 1, wxALL | wxALIGN_RIGHT, 5);
    grid->AddSpacer(0);
    top->Add(grid, 1, wxALL | wxEXPAND, 0);

    // One file dialog serves both sides; ChooseFile sets its wildcard before each showing. As a
    // child of this dialog it is destroyed along with it.
    fileDialog_ = new wxFileDialog(this, _("Select file"), wxString(), wxString(), wxFileSelectorDefaultWildcardStr,
                                   wxFD_DEFAULT_STYLE);
    SetSizer(top);
    // The dialog style has no resize border, so this size stays, and the growable column and row
    // share out what the fixed parts leave of it.
    SetClientSize(800, 500);
    Layout();
    if (auto* ok = wxDynamicCast(FindWindow(wxID_OK), wxButton)) ok->SetDefault();

    // The east type box has no handler: its selection is read when the east file is opened. The
    // west type is followed at once, because it decides whether the west button is enabled.
    eastOpen->Bind(wxEVT_BUTTON, &HotwireDialog::OnEastOpenFile, this);
    westType_->Bind(wxEVT_RADIOBOX, &HotwireDialog::OnWestFileType, this);
    westOpen_->Bind(wxEVT_BUTTON, &HotwireDialog::OnWestOpenFile, this);

    preview_ = new BasicDrawPanel(this, this);
    previewCell->Add(preview_, 1, wxEXPAND);
    // The panel joined its cell after the first layout, so a second one is needed to give it its
    // place and size.
    Layout();
}

// Left to the base class, the panel would be destroyed only after the members of this dialog, such
// as cut_ and view_, which Render uses.
HotwireDialog::~HotwireDialog()
{
    // The panel draws through this dialog: it goes first.
    preview_->Destroy();
}

int HotwireDialog::LoadDxfContour(const std::string&) { return 0; }

int HotwireDialog::LoadDatContour(const std::string&) { return 0; }

void HotwireDialog::Render(wxDC& dc)
{
    // The painter wraps the given device context for this one call, so nothing of it is kept
    // between paints.
    DcPainter painter(dc);
    RenderContours(painter, cut_.Entities(), view_);
}

void HotwireDialog::ResetView()
{
    view_.Reset();
    if (view_.Drawn && preview_) preview_->PaintNow();
}

void HotwireDialog::OnEastOpenFile(wxCommandEvent&)
{
    // The label is emptied before the file dialog opens, so a cancelled choice leaves no name on
    // show. The type has to be selected before ChooseFile, which picks the loader by it.
    cut_.BeginChoice(cut_.East);
    eastName_->SetLabel(wxString());
    cut_.East.SelectType(eastType_->GetSelection());
    ChooseFile(cut_.East, eastName_);
}

void HotwireDialog::OnWestOpenFile(wxCommandEvent&)
{
    cut_.BeginChoice(cut_.West);
    westName_->SetLabel(wxString());
    // The type is not read from the box here, since OnWestFileType has already passed it on. A
    // west side that takes no file ends here, with its label emptied.
    if (!cut_.West.CanChooseFile()) return;
    ChooseFile(cut_.West, westName_);
}

void HotwireDialog::OnWestFileType(wxCommandEvent&)
{
    // The type goes in first because CanChooseFile is asked about the new selection. The label is
    // emptied so that a name picked under the former type does not stay beside the new one.
    cut_.SelectWestType(westType_->GetSelection());
    westOpen_->Enable(cut_.West.CanChooseFile());
    westName_->SetLabel(wxString());
}

void HotwireDialog::ChooseFile(HotwireSide& side, wxStaticText* label)
{
    fileDialog_->SetWildcard(wxString::FromUTF8(side.Filter()));
    // On cancel neither the path nor the label is touched here; both callers have already begun a
    // new choice and emptied the label.
    if (fileDialog_->ShowModal() != wxID_OK) return;
    side.SetPath(fileDialog_->GetPath().utf8_string());
    label->SetLabel(fileDialog_->GetPath());
    // The type was settled before the file dialog opened, so the loader follows the selected type
    // and not the extension of the file. With type None neither loader is called.
    if (side.Type() == ContourFileType::Dxf)
        LoadDxfContour(side.Name());
    else if (side.Type() == ContourFileType::Dat)
        LoadDatContour(side.Name());
}

void ShowHotwireDialog(wxWindow* parent)
{
    // The dialog lives on the stack: ShowModal returns once it is closed, and the dialog is
    // destroyed on leaving. The return value is not used, so OK and Cancel look the same to the
    // caller.
    HotwireDialog dialog(parent, wxID_ANY);
    dialog.ShowModal();
}
