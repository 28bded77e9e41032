/*
 * Shows the Gerber dispensing values as a form of text fields and hands the edited texts back to
 * the filter. RunGerberImport is the whole path: it fills the form from the caller's texts, runs
 * it modally and copies the fields back after OK. Labels, fields and texts are tied together by
 * their index alone, so a change of order has to be made in all of them.
 */
#include "importgui/GERBER_Import.h"

#include "core/WxString.h"
#include "coregui/myTextCtrl.h"
#include "importgui/ImportText.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

namespace {
constexpr int Border = 5;
}

GERBER_Import::GERBER_Import(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, ImportTr("Gerber Dispenser Import"), wxDEFAULT_DIALOG_STYLE, id)
{
    // The loop below runs to fields.size(), which is nine, so this table needs a label for each
    // field; a shorter one would be read past its end.
    static const char* const labels[] = {"PCB Height",  "Needle Diameter", "Z-Heigth G1",
                                         "Z-Heigth G0", "Dispenser Dot Size", "Dot Retract",
                                         "Dot Speed",   "Approach",        "Retract"};
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(2);
    for (size_t i = 0; i < fields.size(); ++i) {
        grid->Add(new wxStaticText(panel, wxID_ANY, ImportTr(labels[i])), 0, wxALL | wxALIGN_CENTER_VERTICAL,
                  Border);
        // The names count from 1: fields[0] is ID_TEXTCTRL1 and fields[8] is ID_TEXTCTRL9.
        const std::string name = "ID_TEXTCTRL" + std::to_string(i + 1);
        fields[i] = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, name);
        grid->Add(fields[i], 1, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, Border);
    }
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, Border);
    FinishLayout(top, Placement::OnParent);
}

GERBER_Import::~GERBER_Import() = default;

void GERBER_Import::SetFields(const GerberFieldTexts& texts)
{
    // ChangeValue sets the text without sending a text event, so filling the form does not look
    // like typing.
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->ChangeValue(ToWxString(texts[i]));
}

GerberFieldTexts GERBER_Import::GetFields() const
{
    GerberFieldTexts texts;
    for (size_t i = 0; i < fields.size(); ++i) texts[i] = fields[i]->GetValue().utf8_string();
    return texts;
}

namespace {

// On Cancel texts keeps the values it came with; it is overwritten only after OK.
bool RunGerberImport(wxWindow* parent, GerberFieldTexts& texts)
{
    GERBER_Import dialog(parent);
    dialog.SetFields(texts);
    if (dialog.ShowModal() != wxID_OK) return false;
    texts = dialog.GetFields();
    return true;
}

} // namespace

void InstallGerberImportDialog() { SetGerberImportDialog(&RunGerberImport); }
