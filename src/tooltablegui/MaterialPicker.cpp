/*
 * Lays out one coloured button per selectable colour number and a further button that previews the
 * current choice. A button's position in buttons_ and colourButtonIds_ is its colour number.
 * Presets (SetSelection) and clicks (OnColourButton) both end in Select, which keeps the number,
 * the preview and the mark in step. The preview button's background also stores the chosen colour,
 * which GetSelection reads back.
 */
#include "tooltablegui/MaterialPicker.h"

#include "machine/MaterialPalette.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

constexpr int Border = 5;
constexpr int GridColumns = 3;
constexpr int SwatchWidth = 48;
constexpr int SwatchHeight = 24;

int PaletteSize()
{
    const MaterialPalette* palette = GetMaterialPalette();
    return palette != nullptr ? palette->GetMaterialCount() : 0;
}

// Black text on light colours, white on dark ones.
wxColour MarkColourOn(const wxColour& background)
{
    // The weights add up to 1000, so the result stays within 0 to 255. Pure green gives 587 * 255
    // / 1000 = 149 and black text, pure red gives 76 and white text.
    const int luminance = (299 * background.Red() + 587 * background.Green() + 114 * background.Blue()) / 1000;
    return luminance > 128 ? *wxBLACK : *wxWHITE;
}

} // namespace

const wxString MaterialPicker::SelectedMark = wxString::FromUTF8("\u2713");

MaterialPicker::MaterialPicker(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : DialogBase(parent, _("Color selection"), wxDEFAULT_DIALOG_STYLE, id)
{
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxGridSizer(GridColumns, Border, Border);
    const int choices = PathColourChoices(PaletteSize());
    for (int n = 0; n < choices; ++n) {
        // Each button gets its own id, by which OnColourButton finds its number. The id and the
        // button must be appended in the same pass, or the two vectors would no longer match.
        const wxWindowID buttonId = NewControlId();
        colourButtonIds_.push_back(buttonId);
        auto* button = new wxButton(panel, buttonId, wxEmptyString, wxDefaultPosition,
                                    panel->FromDIP(wxSize(SwatchWidth, SwatchHeight)));
        button->SetBackgroundColour(ColourOfNumber(n));
        button->SetForegroundColour(MarkColourOn(ColourOfNumber(n)));
        button->Bind(wxEVT_BUTTON, &MaterialPicker::OnColourButton, this);
        grid->Add(button, 0, wxEXPAND);
        buttons_.push_back(button);
    }
    column->Add(grid, 1, wxALL | wxEXPAND, Border);

    auto* current = new wxBoxSizer(wxHORIZONTAL);
    current->Add(new wxStaticText(panel, wxID_ANY, _("current color:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, Border);
    currentColourButton_ = new wxButton(panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                        panel->FromDIP(wxSize(SwatchWidth, SwatchHeight)));
    current->Add(currentColourButton_, 0, wxALL, Border);
    column->Add(current, 0, wxEXPAND);
    panel->SetSizer(column);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    outer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, Border);
    FinishLayout(outer);
    // Comes last because Select writes to the preview button and the colour buttons, which must
    // exist by then.
    SetSelection(0);
}

// Static, so that a caller can paint a colour without opening the picker, as the tool editor does
// for its button.
wxColour MaterialPicker::ColourOfNumber(int n)
{
    const MaterialPalette* palette = GetMaterialPalette();
    if (palette == nullptr) return *wxBLACK;
    const RgbColour c = palette->GetMaterialColour(PathColourEntry(n, palette->GetMaterialCount()));
    return wxColour(c.red, c.green, c.blue);
}

void MaterialPicker::SetSelection(int n)
{
    // With 30 buttons, -1 and 30 both become 0. Without any buttons the number is 0 as well, and
    // only the preview is painted.
    if (n < 0 || n >= static_cast<int>(buttons_.size())) n = 0;
    Select(n, ColourOfNumber(n));
}

wxColour MaterialPicker::GetSelection(int& n) const
{
    n = selection_ >= 0 && selection_ < static_cast<int>(buttons_.size()) ? selection_ : 0;
    return currentColourButton_->GetBackgroundColour();
}

void MaterialPicker::OnColourButton(wxCommandEvent& event)
{
    // Stays 0 if no id matches the event's.
    int n = 0;
    for (size_t i = 0; i < colourButtonIds_.size(); ++i)
        if (colourButtonIds_[i] == event.GetId()) n = static_cast<int>(i);
    auto* clicked = dynamic_cast<wxWindow*>(event.GetEventObject());
    Select(n, clicked != nullptr ? clicked->GetBackgroundColour() : ColourOfNumber(n));
}

void MaterialPicker::Select(int n, const wxColour& colour)
{
    selection_ = n;
    currentColourButton_->SetBackgroundColour(colour);
    currentColourButton_->Refresh();
    // Goes through all buttons, so the previous mark is cleared in the same pass that sets the new
    // one.
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->SetLabel(static_cast<int>(i) == n ? SelectedMark : wxString());
}
