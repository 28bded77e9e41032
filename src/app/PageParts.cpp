/*
 * Creates the pages' recurring widgets with colours, fonts and size limits already applied.
 * Pictures are loaded through one helper that gives an empty bitmap instead of an error, so a
 * missing file costs a button its picture but not its function. Each widget is a child of the
 * window passed in, which destroys it; the caller only places it in a sizer.
 */
#include "app/PageParts.h"

#include "widgets/wxLed.h"

#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace PageParts {

namespace {

constexpr int DisplayFontPoints = 14;
constexpr int DividerMinWidth = 2;
constexpr int DividerMaxWidth = 3;

// A size of 0 or less keeps the picture's own dimensions. Otherwise it is forced into a square: a
// 40 x 20 picture with size 16 becomes 16 x 16 and loses its proportions.
wxBitmap LoadFile(const wxString& path, int size)
{
    wxImage image;
    // Silences wxWidgets' own log messages until the function returns, so an unreadable picture
    // brings up no error box.
    wxLogNull quiet;
    if (wxFileExists(path)) image.LoadFile(path, wxBITMAP_TYPE_ANY);
    if (!image.IsOk()) return wxBitmap();
    if (size > 0) image.Rescale(size, size, wxIMAGE_QUALITY_NORMAL);
    return wxBitmap(image);
}

} // namespace

// Asked from the system at each call, unlike the fixed colours of the header, so it follows the
// current desktop theme.
wxColour MenuColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_MENU); }

wxBitmap LoadButtonPicture(const char* face, const char* name)
{
    return LoadFile(wxString::Format("images_cr/%s/%s.png", face, name), 0);
}

wxBitmap LoadStatusPicture(const char* file, int size) { return LoadFile(wxString("images/") + file, size); }

wxBitmapButton* PictureButton(wxWindow* parent, int id, const char* idName, const char* name, const wxString& tooltip,
                              ButtonFaces faces, const char* pressedName, bool keepBackground)
{
    auto* button = new wxBitmapButton(parent, id, LoadButtonPicture("normal", name), wxDefaultPosition, wxDefaultSize,
                                      wxTRANSPARENT_WINDOW, wxDefaultValidator, idName);
    if (faces == NormalPressedDisabled) button->SetBitmapDisabled(LoadButtonPicture("disabled", name));
    button->SetBitmapPressed(LoadButtonPicture("pressed", pressedName ? pressedName : name));
    if (!tooltip.empty()) button->SetToolTip(tooltip);
    if (!keepBackground) button->SetBackgroundColour(MenuColour());
    return button;
}

wxStaticText* Caption(wxWindow* parent, int id, const char* idName, const wxString& text)
{
    auto* caption = new wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, 0, idName);
    // Sizers skip hidden windows, so the caption takes no room until it is shown and the page is
    // laid out again.
    caption->Hide();
    return caption;
}

wxTextCtrl* ValueDisplay(wxWindow* parent, int id, const char* idName, const wxString& text, int minWidthDu,
                         bool centred)
{
    auto* field = new wxTextCtrl(parent, id, text, wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | (centred ? wxTE_CENTRE : 0), wxDefaultValidator, idName);
    // Dialog units depend on the parent's font, hence the conversion through the parent. The -1
    // leaves the height to the control.
    field->SetMinSize(wxSize(parent->ConvertDialogToPixels(wxSize(minWidthDu, -1)).x, -1));
    field->SetBackgroundColour(ListGrey);
    field->SetFont(wxFont(DisplayFontPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                          centred ? wxString() : wxString("Arial")));
    return field;
}

wxLed* Lamp(wxWindow* parent, const wxColour& on)
{
    auto* lamp = new wxLed(parent, wxID_ANY, LampDisabled, on, *wxBLACK);
    lamp->SwitchOff();
    return lamp;
}

wxBoxSizer* Divider(wxWindow* parent, int id, const char* idName)
{
    auto* panel = new wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, idName);
    panel->SetMinSize(wxSize(DividerMinWidth, -1));
    panel->SetMaxSize(wxSize(DividerMaxWidth, -1));
    panel->SetForegroundColour(DividerGrey);
    panel->SetBackgroundColour(DividerGrey);
    auto* box = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 gives the line the full height of the box; its width is governed by the minimum
    // and maximum sizes set above.
    box->Add(panel, 1, wxEXPAND);
    return box;
}

} // namespace PageParts
