/*
 * Builds the whole form in the constructor. Small lambdas put captions, number fields and sliders
 * into numbered rows of one grid, and the axis choice, operation choice and display stay in
 * members for the getters. The two arrow pictures are drawn in memory, collected in an image list
 * and handed from there to the bitmap buttons. Texts are translated once, while the controls are
 * created.
 */
#include "hwsetupgui/CalibAxisDialog.h"

#include "core/Language.h"
#include "core/WxString.h"
#include "coregui/myTextCtrl.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
// Used both for the drawn bitmaps and for the image list, which needs pictures of its own size.
constexpr int ArrowSize = 32;
constexpr int DisplayPoints = 22;

wxString Tr(const char* english)
{
    return ToWxString(Translate(english));
}

// A 32 x 32 arrow to the left or right in dark grey with a white rim, its sign (minus or
// plus) above it, on a masked background.
wxBitmap ArrowPicture(bool right)
{
    // The inner block ends the life of the memory DC, which releases the bitmap. The mask can only
    // be built and set once no DC holds the bitmap.
    wxBitmap bitmap(ArrowSize, ArrowSize);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // Tip and base are mirrored by x to 31 - x: 29 and 6 for the right arrow, 2 and 25 for the
        // left one. The back of the head stays at column 16 in both.
        const int tip = right ? ArrowSize - 3 : 2;
        const int base = right ? 6 : ArrowSize - 7;
        // The outline runs from the tip over the upper barb and shaft to the base and back below.
        // It is symmetric about row 20 (11 and 29, 16 and 24), and DrawPolygon closes it.
        const wxPoint arrow[] = {{tip, 20}, {ArrowSize / 2, 11}, {ArrowSize / 2, 16}, {base, 16},
                                 {base, 24}, {ArrowSize / 2, 24}, {ArrowSize / 2, 29}};
        dc.SetPen(wxPen(*wxWHITE, 1));
        // Must not be pure black, since black is the mask colour and the arrow would turn
        // transparent.
        dc.SetBrush(wxBrush(wxColour(0x19, 0x19, 0x19)));
        dc.DrawPolygon(7, arrow);
        dc.SetPen(wxPen(wxColour(0x19, 0x19, 0x19), 3));
        // wx does not count the end point as part of a line, so 11 to 22 centres the bar on column
        // 16. The upright of the plus, 0 to 11, is centred on row 5 in the same way.
        dc.DrawLine(ArrowSize / 2 - 5, 5, ArrowSize / 2 + 6, 5);
        if (right) dc.DrawLine(ArrowSize / 2, 0, ArrowSize / 2, 11);
    }
    // Every pixel left black by Clear becomes transparent. The bitmap takes ownership of the mask.
    bitmap.SetMask(new wxMask(bitmap, *wxBLACK));
    return bitmap;
}

} // namespace

// The position and size arguments are not used; the size comes from the sizers and the place from
// FinishLayout. The title is empty.
CalibAxisDialog::CalibAxisDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, wxString(), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxGridBagSizer(0, 0);
    const int cell = wxALL | wxALIGN_CENTER_VERTICAL;
    const auto label = [&](const char* caption, const char* name, int row, int column) {
        grid->Add(new wxStaticText(panel, wxID_ANY, Tr(caption), wxDefaultPosition, wxDefaultSize, 0, name),
                  wxGBPosition(row, column), wxDefaultSpan, cell, Border);
    };
    // Fields sit in column 1, the one that grows, so wxEXPAND lets them take up extra width.
    const auto field = [&](const char* name, int row) {
        auto* text = new myTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                    wxDefaultValidator, name);
        grid->Add(text, wxGBPosition(row, 1), wxDefaultSpan, cell | wxEXPAND, Border);
    };
    // Spans all three columns in a row of its own, with a range of 0 to 100 starting at 0.
    const auto slider = [&](const char* name, int row) {
        grid->Add(new wxSlider(panel, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL,
                               wxDefaultValidator, name),
                  wxGBPosition(row, 0), wxGBSpan(1, 3), cell | wxEXPAND, Border);
    };

    // The arrows are kept in a picture list of the dialog's own.
    wxImageList pictures(ArrowSize, ArrowSize, true);
    // The order of adding fixes the indexes used below: 0 is the left arrow with the minus, 1 the
    // right one with the plus. The list is local to the constructor, but GetBitmap returns a
    // bitmap of its own for each button.
    pictures.Add(ArrowPicture(false));
    pictures.Add(ArrowPicture(true));

    label("Axis", "ID_STATICTEXT6", 0, 0);
    axis_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                         "ID_CHOICE2");
    for (const char* name : {"X", "Y", "Z"}) axis_->Append(Tr(name));
    // Without a selection the choice would start blank and report wxNOT_FOUND.
    axis_->SetSelection(0);
    grid->Add(axis_, wxGBPosition(0, 1), wxDefaultSpan, cell, Border);
    grid->Add(new wxBitmapButton(panel, wxID_ANY, pictures.GetBitmap(0), wxDefaultPosition, wxDefaultSize,
                                 wxBU_AUTODRAW, wxDefaultValidator, "ID_IMAGEBUTTON1"),
              wxGBPosition(1, 0), wxDefaultSpan, cell, Border);
    display_ = new wxTextCtrl(panel, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_RIGHT,
                              wxDefaultValidator, "ID_TEXTCTRL3");
    display_->SetFont(wxFont(wxFontInfo(DisplayPoints).FaceName("Arial Black").Bold()));
    display_->SetForegroundColour(wxColour(255, 255, 128));
    display_->SetBackgroundColour(wxColour(0, 0, 160));
    grid->Add(display_, wxGBPosition(1, 1), wxDefaultSpan, cell | wxEXPAND, Border);
    grid->Add(new wxBitmapButton(panel, wxID_ANY, pictures.GetBitmap(1), wxDefaultPosition, wxDefaultSize,
                                 wxBU_AUTODRAW, wxDefaultValidator, "ID_IMAGEBUTTON2"),
              wxGBPosition(1, 2), wxDefaultSpan, cell, Border);
    label("Operation", "ID_STATICTEXT1", 2, 0);
    operation_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                              "ID_CHOICE1");
    for (const char* name : {"Pitch calibration", "Backlash calibration", "Servo tuning"}) operation_->Append(Tr(name));
    operation_->SetSelection(0);
    grid->Add(operation_, wxGBPosition(2, 1), wxDefaultSpan, cell, Border);
    grid->Add(new wxButton(panel, wxID_ANY, Tr("Start"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON1"),
              wxGBPosition(2, 2), wxDefaultSpan, cell, Border);
    label("Velocity", "ID_STATICTEXT2", 3, 0);
    field("ID_TEXTCTRL1", 3);
    label("mm/min", "ID_STATICTEXT3", 3, 2);
    slider("ID_SLIDER1", 4);
    label("Acceleration", "ID_STATICTEXT4", 5, 0);
    field("ID_TEXTCTRL2", 5);
    label("mm/s^2", "ID_STATICTEXT5", 5, 2);
    slider("ID_SLIDER2", 6);
    label("Distance", "ID_STATICTEXT7", 7, 0);
    field("ID_TEXTCTRL4", 7);
    label("mm", "ID_STATICTEXT8", 7, 2);
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, Tr("Save")));
    // An empty label on a standard id makes wx supply its stock text.
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString()));
    // Must follow the last AddButton: it puts the buttons into the sizer in the order the platform
    // expects.
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, Border);
    FinishLayout(top, Placement::OnParent);
}
