/*
 * Builds an input form entirely in its constructor: a picture on the left, a two-column grid of
 * labels, fields and choices on the right, OK and Cancel below. Two small helpers create and
 * number the labels and text fields, and the grid takes them in the order they are added. The
 * enabled state of the tool and G43 controls is set once, to match the initial selections, and no
 * event handler is bound here.
 */
#include "camgui/WizPlanen.h"

#include "camgui/WizardPicture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// The frame in the picture's place when the picture is missing.
const wxSize EmptyPlanenPicture(240, 300);

} // namespace

// The position and size arguments are unnamed because they are not used; the sizers decide the
// size.
WizPlanen::WizPlanen(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Wizard Planen"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this, NewControlId(), wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    const wxBitmap picture = WizardPicture("planen.jpg");
    auto* bitmap = new wxStaticBitmap(panel, NewControlId(), picture, wxDefaultPosition,
                                      picture.IsOk() ? wxDefaultSize : EmptyPlanenPicture, wxSIMPLE_BORDER,
                                      "ID_STATICBITMAP1");

    // Both counters are shared with the helpers by reference, so a control's name follows from its
    // order of creation. A field inserted in the middle renumbers all text fields after it.
    int labels = 0;
    int fields = 0;
    auto label = [&](const wxString& text) {
        return new wxStaticText(panel, NewControlId(), text, wxDefaultPosition, wxDefaultSize, 0,
                                wxString::Format("ID_STATICTEXT%d", ++labels));
    };
    auto field = [&] {
        return new wxTextCtrl(panel, NewControlId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, wxString::Format("ID_TEXTCTRL%d", ++fields));
    };
    const int centred = wxALL | wxALIGN_CENTER_VERTICAL;
    // wxEXPAND stretches a field to the width of its column; no column is marked growable, so the
    // columns themselves keep their natural width.
    const int filled = wxALL | wxEXPAND;

    // Cells are filled left to right, two to a row. A row with a single control needs a spacer, or
    // every later label would end up in the wrong column.
    auto* grid = new wxFlexGridSizer(2);
    grid->Add(label(_("Wizard Planen:")), 0, centred, 5);
    grid->AddSpacer(0);
    grid->Add(label(_("Overlapping A:")), 0, centred, 5);
    grid->Add(field(), 1, filled, 5);
    // wxRB_GROUP starts the group that "define own Tool parameter" joins below, so the two exclude
    // each other.
    grid->Add(new wxRadioButton(panel, NewControlId(), _("Select tool from Toollist"), wxDefaultPosition,
                                wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "ID_RADIOBUTTON1"),
              0, centred, 5);
    grid->AddSpacer(0);
    wxTextCtrl* tool = field();
    // The tool field and its button start disabled because the form opens with the other radio
    // button selected.
    tool->Disable();
    grid->Add(tool, 1, filled, 5);
    auto* selectTool = new wxButton(panel, NewControlId(), _("Select tool"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "ID_BUTTON1");
    selectTool->Disable();
    grid->Add(selectTool, 0, wxALL | wxALIGN_CENTER, 5);
    auto* ownTool = new wxRadioButton(panel, NewControlId(), _("define own Tool parameter"), wxDefaultPosition,
                                      wxDefaultSize, 0, wxDefaultValidator, "ID_RADIOBUTTON2");
    // Selecting this one also clears the first radio button of the group.
    ownTool->SetValue(true);
    grid->Add(ownTool, 0, centred, 5);
    grid->AddSpacer(0);
    grid->Add(label(_("Tool diameter D:")), 0, centred, 5);
    grid->Add(field(), 1, filled, 5);
    auto* useG43 = new wxCheckBox(panel, NewControlId(), _("Use G43"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_CHECKBOX1");
    useG43->SetValue(false);
    grid->Add(useG43, 0, centred, 5);
    wxTextCtrl* g43 = field();
    // Disabled to agree with the unticked "Use G43" box.
    g43->Disable();
    grid->Add(g43, 1, filled, 5);
    // These four take the names "ID_TEXTCTRL5" to "ID_TEXTCTRL8", after the fields for overlap,
    // tool, diameter and G43.
    for (const wxString& text : {_("Length of Workpiece L:"), _("Width of Workpiece B:"), _("Offset X1:"), _("Offset X2:")}) {
        grid->Add(label(text), 0, centred, 5);
        grid->Add(field(), 1, filled, 5);
    }
    grid->Add(label(_("Offset to use:")), 0, centred, 5);
    wxArrayString offsets;
    for (const wxString& text : {_("no Offset (temp. Offset)"), _("G53 (Machine Coordinates)"), _("G54"), _("G55"),
                                 _("G56"), _("G57"), _("G58"), _("G59")})
        offsets.Add(text);
    auto* offset = new wxChoice(panel, NewControlId(), wxDefaultPosition, wxDefaultSize, offsets, 0,
                                wxDefaultValidator, "ID_CHOICE1");
    // Entries count from 0, so 2 is "G54"; an entry inserted before it would change the default.
    offset->SetSelection(2);
    grid->Add(offset, 0, wxALL | wxALIGN_CENTER, 5);
    // Stands alone in the last row, so no spacer has to follow it.
    grid->Add(new wxButton(panel, NewControlId(), _("Create Code"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_BUTTON2"),
              0, wxALL | wxALIGN_CENTER, 5);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(bitmap, 0, wxALL | wxALIGN_TOP, 5);
    row->Add(grid, 1, wxALL | wxEXPAND, 5);
    auto* panelBox = new wxBoxSizer(wxVERTICAL);
    panelBox->Add(row, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(panel, wxID_OK));
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    buttons->Realize();
    panelBox->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    panel->SetSizer(panelBox);

    // Laid out by its sizers where the toolkit puts it: the form does not centre itself.
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(top);
    // The fitted size becomes the lower limit, so the controls cannot be squeezed.
    SetMinSize(GetSize());
    // FindWindow searches the children recursively, which matters because OK belongs to the panel
    // and not to the dialog itself.
    if (auto* ok = wxDynamicCast(FindWindow(wxID_OK), wxButton)) ok->SetDefault();
}
