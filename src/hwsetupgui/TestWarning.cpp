/*
 * Lays out a fixed notice above a row with OK and Cancel. It has no handlers and no state: the
 * buttons carry standard ids, which wxDialog itself answers by ending the modal run with that id.
 */
#include "hwsetupgui/TestWarning.h"

#include "core/Language.h"
#include "core/WxString.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;

wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

} // namespace

TestWarning::TestWarning(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("Warning"), wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, id)
{
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(panel, wxID_ANY, Tr("Untested Alpha Version!"), wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL);
    // The size is in points, twice that of the paragraph below. The family asks for a sans-serif
    // face of the platform, so no particular font has to be installed.
    title->SetFont(wxFont(wxFontInfo(20).Family(wxFONTFAMILY_SWISS)));
    // Only the title has a proportion, so spare height in the column goes to it and the texts
    // below stay together.
    column->Add(title, 1, wxALL | wxALIGN_CENTER, Border);
    // The adjacent literals join into one string before Tr sees it, so Translate gets the whole
    // paragraph with its line breaks.
    auto* intro = new wxStaticText(panel, wxID_ANY,
                                   Tr("This software release should be used with great care \nonly and at your own "
                                      "risk. Larger parts of the trajectory\nplanner have been re-written so there's a "
                                      "considerable\nchance that errors of all kinds will show up."));
    intro->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS).Bold()));
    column->Add(intro, 0, wxALL, Border);
    // Commas separate the entries, and literals without one between them join: the servo drive
    // warning is a single entry written as three literals. A lost comma would merge two warnings
    // into one text. Each entry is translated by itself.
    for (const char* line :
         {"* Be prepared for unexpected movements at any time.",
          "* Do not use this software for potentially dangerous machines\nor with servo drives strong enough to self "
          "destruct in the case\nof a crash.",
          "* Test all CNC programs with a dry run (\"milling air\") and \nconservative speed, first.",
          "* Do not run the machine unattended.",
          "* Insert a dummy tip (toothpick or similar) into the 3D probe \nwhen using it for the first time.",
          "* Do not use expensive tools or workpieces."})
        column->Add(new wxStaticText(panel, wxID_ANY, Tr(line)), 0, wxALL, Border);
    panel->SetSizer(column);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    // Without a label wxWidgets supplies the stock text for the id. Realize must follow both
    // buttons, as it puts them in the platform's order.
    buttons->AddButton(new wxButton(this, wxID_OK));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    FinishLayout(top, Placement::OnParent);
}
