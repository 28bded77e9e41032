/*
 * Builds a launcher form entirely in its constructor. A table of picture names and captions
 * becomes eight pairs of button and text, which a three-column grid then arranges above a Cancel
 * button. All controls are children of one panel, so the toolkit deletes them with the dialog. No
 * event handler is bound here.
 */
#include "camgui/MillWizards.h"

#include "camgui/WizardPicture.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// The size of a button without a picture: that of one around a picture of 64 x 64.
const wxSize PlainWizardButton(76, 76);

} // namespace

MillWizards::MillWizards(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Milling Wizards"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this, NewControlId(), wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    struct Choice {
        const char* picture; // nullptr: a button without picture
        wxString caption;
    };
    // The position in this table decides both the place in the grid and the number in the control
    // names: entry 0 gives "ID_BITMAPBUTTON1" and "ID_STATICTEXT1".
    const Choice choices[8] = {
        // A key with a letter outside ASCII: the source is UTF-8, whatever the locale.
        {"btnplanen.jpg", wxGetTranslation(wxString::FromUTF8("Planfräsen"))},
        {"BtnKreisTasche.jpg", _("Inner circle contour")},
        {nullptr, _("outer circle contour")},
        {nullptr, _("Inner polygon contour")},
        {nullptr, _("outer polygon contour")},
        {nullptr, _("Polygon pocket")},
        {nullptr, _("Drill list")},
        {nullptr, _("Drill figure")},
    };
    // Controls are created pair by pair but placed row by row, so they are held here in between.
    wxWindow* buttons[8] = {};
    wxWindow* captions[8] = {};
    for (int i = 0; i < 8; ++i) {
        const wxBitmap picture = choices[i].picture ? WizardPicture(choices[i].picture) : wxBitmap();
        buttons[i] = new wxBitmapButton(panel, NewControlId(), picture, wxDefaultPosition,
                                        picture.IsOk() ? wxDefaultSize : PlainWizardButton, wxBU_AUTODRAW,
                                        wxDefaultValidator, wxString::Format("ID_BITMAPBUTTON%d", i + 1));
        captions[i] = new wxStaticText(panel, NewControlId(), choices[i].caption, wxDefaultPosition, wxDefaultSize,
                                       wxALIGN_CENTRE_HORIZONTAL, wxString::Format("ID_STATICTEXT%d", i + 1));
    }

    // Three columns, row by row: a row of buttons, then the row of their captions.
    auto* grid = new wxFlexGridSizer(3);
    // The grid fills its cells strictly in the order of the Add calls. In row 2, column 2 the
    // index is 8, past the last choice; without the spacer there, caption 6 would slip into the
    // button row.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int i = row * 3 + col;
            if (i < 8)
                grid->Add(buttons[i], 0, wxALL | wxALIGN_CENTER, 5);
            else
                grid->AddSpacer(0);
        }
        // The last row adds captions 6 and 7 and stops; nothing follows them, so no spacer is
        // needed.
        for (int col = 0; col < 3 && row * 3 + col < 8; ++col)
            grid->Add(captions[row * 3 + col], 0, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER, 5);
    }
    auto* panelBox = new wxBoxSizer(wxVERTICAL);
    panelBox->Add(grid, 0, wxALL, 5);
    auto* cancel = new wxStdDialogButtonSizer();
    cancel->AddButton(new wxButton(panel, wxID_CANCEL));
    // Realize arranges the buttons in the platform's order and has to follow the last AddButton.
    cancel->Realize();
    panelBox->Add(cancel, 0, wxALL | wxALIGN_RIGHT, 5);
    panel->SetSizer(panelBox);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    FinishLayout(top, Placement::OnParent);
}
