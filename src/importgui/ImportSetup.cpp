/*
 * Shows what a DXF conversion is about to work on and ends with one of two answers. The owner
 * fills the texts through SetDrawing and SetResult, unlocks the setup button through EnableSetup
 * and then runs the dialog modally. Both buttons end it with wxID_OK, so the owner has to read
 * setupRequested afterwards to know which one was pressed.
 */
#include "importgui/ImportSetup.h"

#include "coregui/PageLayout.h"
#include "coregui/myTextCtrl.h"
#include "importgui/ImportText.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

ImportSetup::ImportSetup(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ImportTr("DXF-Import Settings"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(panel, wxID_ANY, ImportTr("DXF-Filename:"), wxDefaultPosition, wxDefaultSize, 0,
                               "ID_STATICTEXT2"),
              0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // SetDrawing overwrites this initial text. The field wraps at any character, so a long path
    // without spaces still breaks across lines.
    fileName = new myTextCtrl(panel, wxID_ANY, ImportTr("Text"), wxDefaultPosition, wxSize(254, 35),
                              wxTE_MULTILINE | wxTE_CHARWRAP, wxDefaultValidator, "ID_TEXTCTRL1");
    // 35 pixels, or as high as its scroll bar needs where the toolkit asks for more.
    fileName->SetMinSize(wxSize(254, std::max(35, ToolkitMinimumHeight(fileName))));
    grid->Add(fileName, 1, wxALL | wxEXPAND, 5);
    grid->Add(new wxStaticText(panel, wxID_ANY, ImportTr("Layer count:"), wxDefaultPosition, wxDefaultSize, 0,
                               "ID_STATICTEXT3"),
              0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    layerCount = new wxStaticText(panel, wxID_ANY, ImportTr("5"), wxDefaultPosition, wxDefaultSize, 0,
                                  "ID_STATICTEXT5");
    grid->Add(layerCount, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(grid, 1, wxEXPAND);
    drawingUnit = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "ID_SetupUnit");
    resultSize = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "ID_SetupSize");
    column->Add(drawingUnit, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    column->Add(resultSize, 0, wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    setupButton = new wxButton(panel, wxID_ANY, ImportTr("Setup Importfilter"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON1");
    // Starts disabled, so setup stays closed until the owner calls EnableSetup(true).
    setupButton->Disable();
    startButton = new wxButton(panel, wxID_ANY, ImportTr("Start conversation"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON2");
    buttons->Add(setupButton, 0, wxALL, 5);
    buttons->Add(startButton, 0, wxALL, 5);
    column->Add(buttons, 0, wxALIGN_RIGHT);

    auto* hint = new wxStaticText(panel, wxID_ANY,
                                  ImportTr("Hint: Setup is only possible with correct\nuser rights, like Administrador."),
                                  wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1");
    hint->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_NORMAL, false, "Arial"));
    column->Add(hint, 0, wxALL, 5);
    panel->SetSizer(column);

    setupButton->Bind(wxEVT_BUTTON, &ImportSetup::OnSetupClick, this);
    startButton->Bind(wxEVT_BUTTON, &ImportSetup::OnStartClick, this);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    FinishLayout(top);
}

ImportSetup::~ImportSetup() = default;

// The path is taken as UTF-8, and ChangeValue, unlike SetValue, sends no text event. Layout makes
// room for the new label, since a count of three digits needs more width than one digit.
void ImportSetup::SetDrawing(const std::string& path, int count)
{
    fileName->ChangeValue(wxString::FromUTF8(path));
    layerCount->SetLabel(wxString::Format("%d", count));
    Layout();
}

void ImportSetup::SetResult(const std::string& unitText, const std::string& sizeText)
{
    drawingUnit->SetLabel(wxString::FromUTF8(unitText));
    resultSize->SetLabel(wxString::FromUTF8(sizeText));
    // An earlier minimum is dropped first; otherwise it would keep the window from shrinking when
    // the new texts are shorter. After the fit the new size becomes the minimum, so that no
    // smaller window cuts the texts off.
    SetMinSize(wxDefaultSize);
    GetSizer()->Fit(this);
    SetMinSize(GetSize());
}

void ImportSetup::EnableSetup(bool on) { setupButton->Enable(on); }

void ImportSetup::OnSetupClick(wxCommandEvent&)
{
    // Set before the modal loop ends, since the owner reads it once ShowModal has returned.
    // Nothing here sets it back to false, so each showing needs a new dialog or a reset by the
    // owner.
    setupRequested = true;
    EndModal(wxID_OK);
}

void ImportSetup::OnStartClick(wxCommandEvent&) { EndModal(wxID_OK); }
