/*
 * Builds the whole about box in its constructor. A grid of two columns holds labels on the left
 * and texts on the right: rows 0 and 1 for heading and credits, 2 and 3 for web and mail, 4 for
 * the subheading and 5 to 8 for the value fields. The maker's texts are set last, just before the
 * finished sizer goes to FinishLayout, while the value fields are left for the caller to reach
 * through the getters.
 */
#include "dialogsgui/AboutDialog.h"

#include "core/GeneralConfig.h"
#include "coregui/myTextCtrl.h"
#include "dialogsgui/DialogText.h"

#include <wx/artprov.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

constexpr int kBorder = 5;
constexpr int kHeadingPoints = 12;
constexpr int kInfoPoints = 10;
constexpr const char* MakerSite = "https://www.talvesk.example";
constexpr const char* MakerMail = "users@talvesk.example";

} // namespace

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("About this program"),
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP, id)
{
    // The controls are children of the dialog, which destroys them with itself, so the plain
    // pointers need no delete.
    auto* grid = new wxGridBagSizer(0, 0);
    const auto centred = wxALL | wxALIGN_CENTER_VERTICAL;
    // The icon spans rows 0 and 1 of column 0, beside the heading and the credits. wxGridBagSizer
    // does not let two items share a cell, so nothing else may go there.
    grid->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_OTHER)),
              wxGBPosition(0, 0), wxGBSpan(2, 1), wxALL | wxALIGN_CENTER, kBorder);
    heading_ = new wxStaticText(this, wxID_ANY, Tr("CNC Controller"));
    heading_->SetFont(wxFont(kHeadingPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    grid->Add(heading_, wxGBPosition(0, 1), wxDefaultSpan, centred, kBorder);
    auto* credits = new wxStaticText(this, wxID_ANY, wxString());
    grid->Add(credits, wxGBPosition(1, 1), wxDefaultSpan, centred, kBorder);
    grid->Add(new wxStaticText(this, wxID_ANY, Tr("Internet:")), wxGBPosition(2, 0), wxDefaultSpan, centred, kBorder);
    auto* site = new wxStaticText(this, wxID_ANY, wxString());
    grid->Add(site, wxGBPosition(2, 1), wxDefaultSpan, centred, kBorder);
    grid->Add(new wxStaticText(this, wxID_ANY, Tr("Email:")), wxGBPosition(3, 0), wxDefaultSpan, centred, kBorder);
    auto* mail = new wxStaticText(this, wxID_ANY, wxString());
    grid->Add(mail, wxGBPosition(3, 1), wxDefaultSpan, centred, kBorder);
    auto* info = new wxStaticText(this, wxID_ANY, Tr("System Information:"));
    info->SetFont(wxFont(kInfoPoints, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    grid->Add(info, wxGBPosition(4, 0), wxDefaultSpan, centred, kBorder);

    const wxFont valueFont(kInfoPoints, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                           "Consolas");
    auto addValue = [&](int row, const char* label) {
        grid->Add(new wxStaticText(this, wxID_ANY, Tr(label)), wxGBPosition(row, 0), wxDefaultSpan, centred, kBorder);
        auto* field = new myTextCtrl(this, wxID_ANY);
        field->SetFont(valueFont);
        // Disabling stops typing only; the program can still set the text, which is how the caller
        // fills the field.
        field->Disable();
        grid->Add(field, wxGBPosition(row, 1), wxDefaultSpan, wxALL | wxEXPAND, kBorder);
        return field;
    };
    userName_ = addValue(5, "Username:");
    address_ = addValue(6, "Address:");
    email_ = addValue(7, "Email:");
    version_ = addValue(8, "Software version:");
    // Extra width goes to column 1, where the value fields expand, while the label column keeps
    // its width.
    grid->AddGrowableCol(1);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, kBorder);
    top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, kBorder);
    // OK is the only button: Esc and the close box end the box as it does.
    SetEscapeId(wxID_OK);

    // A translation of this format and the next has to keep the single %s, which takes
    // ProgramName.
    heading_->SetLabel(wxString::Format(Tr("%s CNC Controller"), ProgramName));
    credits->SetLabel(wxString::Format(Tr("%s is made by Talvesk Electronics.\nWritten by the Talvesk Electronics controller team."),
                                       ProgramName));
    site->SetLabel(MakerSite);
    mail->SetLabel(MakerMail);
    FinishLayout(top);
}
