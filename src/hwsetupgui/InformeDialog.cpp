/*
 * Builds a notice about a lost connection and turns its one button into a flag. Nothing here
 * closes the window or ends the connection: OnCancel sets abortRequested_, and the owner has to
 * read it through IsAbortRequested and act on it.
 */
#include "hwsetupgui/InformeDialog.h"

#include "core/Language.h"
#include "core/WxString.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr int HeadingPoints = 12;

} // namespace

InformeDialog::InformeDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    // A caption and a system menu, but no close box: only the poll or "Cancel" end it.
    : DialogBase(parent, ToWxString(Translate("Connection Problem")), wxCAPTION | wxSYSTEM_MENU | wxSTAY_ON_TOP, id)
{
    // Esc must not hide it behind the poll's back.
    SetEscapeId(wxID_NONE);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(panel, wxID_ANY, ToWxString(Translate("Attention!")));
    heading->SetFont(wxFont(HeadingPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    column->Add(heading, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    // The whole English text, with its line breaks and the spaces before some of them, is what
    // Translate receives, so even a small edit here changes what is looked up.
    auto* message = new wxStaticText(
        panel, wxID_ANY,
        ToWxString(Translate("The system has detected a problem with the communication\n"
                             "to the machine hardware. The software continues trying to \n"
                             "re-establish the connection. This warning will dissapear \n"
                             "automatically as soon as the problem is gone. Press the \n"
                             "cancel button below, only if you want to abort.")),
        wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    column->Add(message, 1, wxALL | wxALIGN_CENTER, Border);
    panel->SetSizer(column);
    top->Add(panel, 1, wxEXPAND);
    // An ordinary button: pressing it keeps the notice open.
    auto* cancel = new wxButton(this, wxID_ANY, ToWxString(Translate("Cancel")));
    // The handler is bound to the button itself, so presses arrive there directly.
    cancel->Bind(wxEVT_BUTTON, &InformeDialog::OnCancel, this);
    top->Add(cancel, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    FinishLayout(top, Placement::OnScreen);
}

void InformeDialog::OnCancel(wxCommandEvent&)
{
    // Nothing sets this back, so further presses change nothing and a request made between two
    // reads by the owner is not lost. A new problem needs a new dialog object.
    abortRequested_ = true;
}
