/*
 * Shows the size of a tool path along X, Y and Z in three text fields. They hold a placeholder
 * until ShowExtents is called with the lowest and highest corner of the path, and that call
 * replaces all three together.
 */
#include "dialogsgui/ShowInfoDlg.h"

#include "core/Coordinates.h"
#include "core/NumberFormat.h"
#include "dialogsgui/DialogText.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int kBorder = 5;
constexpr int kHeadingPoints = 18;
constexpr int kMinWidth = 250;

} // namespace

ShowInfoDlg::ShowInfoDlg(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, Tr("NC File Info"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, wxID_ANY, Tr("NC File Info"));
    heading->SetFont(wxFont(kHeadingPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    top->Add(heading, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, kBorder);
    // Keeps the dialog at least this wide.
    top->Add(kMinWidth, 0);
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    const char* const labels[3] = {"X-Size", "Y-Size", "Z-Height"};
    for (int axis = 0; axis < 3; ++axis) {
        grid->Add(new wxStaticText(this, wxID_ANY, Tr(labels[axis])), 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
        fields_[axis] = new wxTextCtrl(this, wxID_ANY, Tr("Text"));
        grid->Add(fields_[axis], 1, wxALL | wxEXPAND, kBorder);
    }
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxALL | wxEXPAND, kBorder);
    top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, kBorder);
    // There is no cancel button, so Esc is made to act as OK.
    SetEscapeId(wxID_OK);
    FinishLayout(top);
}

void ShowInfoDlg::ShowExtents(const Point3D& min, const Point3D& max)
{
    // A minimum above its maximum on one axis, such as 10 and 4, counts as no path and empties all
    // three fields. Equal values are valid: a flat path shows a height of zero.
    const bool hasPath = min.x <= max.x && min.y <= max.y && min.z <= max.z;
    const Point3D size = Point3DDifference(max, min);
    for (int axis = 0; axis < 3; ++axis)
        fields_[axis]->ChangeValue(hasPath ? wxString::FromUTF8(DoubleToString(size[axis], 9, true)) : wxString());
}
