// The Jog/Setup page of the main window: the jog block (a press-and-hold button per axis
// direction, the jog-speed and jog-step lists, the free step, "round position", the
// jog-speed display with its spin button, the rotation button) and the functions column
// (switches with lamps, homing, tool change, MDI, door override, function keys, camera,
// the direct moves and their axis choice). The side column follows (BuildSideColumn).
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/PageParts.h"
#include "coregui/PageLayout.h"
#include "widgets/wxLed.h"

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>

using namespace FrameIds;
using namespace PageParts;

namespace {

// Point size of the letters between the plus and minus jog buttons. Points follow the screen's
// resolution, unlike the pixel sizes below.
constexpr int AxisLetterPoints = 12;
// Side in pixels of the white square in the middle cell of the X/Y block.
constexpr int CentrePictureSize = 32;
// Pixels between neighbouring cells of the X/Y block, used for rows and columns alike. It comes on
// top of the border each cell adds itself.
constexpr int XyGap = 5;

// One jog button as a table row. A null id stands for the cell without a button in the middle of
// the X/Y block; the loop over that table must catch it, because JogButton reads the id through
// the pointer unchecked.
struct JogButtonEntry {
    const wxWindowID* id;
    const char* name;
    // The starting state, in two independent flags: A starts visible but greyed (false, true), B
    // and C start greyed and hidden (false, false).
    bool enabled;
    bool shown;
};

// Makes a jog button with no picture yet (wxNullBitmap) and returns it without placing it; the
// caller adds it to a sizer. The entry is read during the call and not kept, so a temporary will
// do, as the U/V cross passes. entry.id must not be null.
wxBitmapButton* JogButton(wxPanel* page, const JogButtonEntry& entry)
{
    auto* button = new wxBitmapButton(page, *entry.id, wxNullBitmap, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                      wxDefaultValidator, entry.name);
    button->SetToolTip(_("By clicking on this button moves the machine in the corresponding direction. You can also "
                         "add a hotkey to use a remote control or keyboard."));
    if (!entry.enabled) button->Disable();
    if (!entry.shown) button->Hide();
    return button;
}

// The text is shown as passed, without translation, since axis letters are the same in any
// language. The shown flag has to agree with the buttons of the same axis: one visible item is
// enough to keep a grid column open.
wxStaticText* AxisLetter(wxPanel* page, wxWindowID id, const char* name, const char* text, bool shown)
{
    auto* letter = new wxStaticText(page, id, text, wxDefaultPosition, wxDefaultSize, 0, name);
    letter->SetFont(wxFont(AxisLetterPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    if (!shown) letter->Hide();
    return letter;
}

} // namespace

// Fills the page from left to right into one horizontal sizer: the jog column, then the functions
// column, then the side column. The order of the Add calls and of the two builder calls is the
// order on screen. The controls are children of the page, while the sizers only arrange them; the
// nested sizers belong to the one they are added to, and the outermost goes to the page at the
// end.
void Corvanto2Frame::BuildJogPage(wxPanel* page)
{
    page->SetToolTip(_("Changes the actual offset. G53 are the real machine coordinates."));
    auto* pageRow = new wxBoxSizer(wxHORIZONTAL);
    auto* jogColumn = new wxBoxSizer(wxVERTICAL);
    jogColumn->Add(new wxStaticText(page, ID_STATICTEXT43, _("Jog"), wxDefaultPosition, wxDefaultSize, 0,
                                    "ID_STATICTEXT43"),
                   0, wxLEFT, 5);
    auto* jogBox = new wxStaticBoxSizer(wxVERTICAL, page, wxEmptyString);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // Borders in dialog units grow with the page's font, where the plain 5 used elsewhere stays 5
    // pixels. Just the x value is taken, and it serves for all four sides.
    const int du2 = page->ConvertDialogToPixels(wxSize(2, 2)).x;
    const int du1 = page->ConvertDialogToPixels(wxSize(1, 1)).x;

    // X/Y: the eight directions around the axis symbol.
    auto* xy = new wxGridSizer(3, XyGap, XyGap);
    // The grid has three columns and fills row by row, so the place in this table is the place on
    // screen. The fifth entry (index 4) lands in row 1, column 1, counted from 0: the centre.
    // Adding, dropping or swapping an entry shifts the directions after it.
    const JogButtonEntry xyButtons[] = {
        {&ID_XDOWNYUP, "ID_XDOWNYUP", true, true},     {&ID_JOGYUP, "ID_JOGYUP", true, true},
        {&ID_XUPYUP, "ID_XUPYUP", true, true},         {&ID_JOGXDOWN, "ID_JOGXDOWN", true, true},
        {nullptr, nullptr, true, true},                {&ID_JOGXUP, "ID_JOGXUP", true, true},
        {&ID_XDOWNYDOWN, "ID_XDOWNYDOWN", true, true}, {&ID_JOGYDOWN, "ID_JOGYDOWN", true, true},
        {&ID_XUPYDOWN, "ID_XUPYDOWN", true, true},
    };
    for (const JogButtonEntry& entry : xyButtons) {
        if (!entry.id) {
            // A new wxImage is black, so the square is painted white before it becomes a bitmap.
            wxImage white(CentrePictureSize, CentrePictureSize);
            white.SetRGB(wxRect(0, 0, CentrePictureSize, CentrePictureSize), 255, 255, 255);
            auto* centre = new wxStaticBitmap(page, ID_STATICBITMAP6, wxBitmap(white), wxDefaultPosition,
                                              wxDefaultSize, 0, "ID_STATICBITMAP6");
            xy->Add(centre, 1, wxALL | wxALIGN_CENTER, 5);
            // Leaves before JogButton, which would read through the null id.
            continue;
        }
        xy->Add(JogButton(page, entry), 1, wxALL | wxALIGN_CENTER, du2);
    }
    buttonRow->Add(xy, 0, wxALL, du2);

    // Z, A, B, C and W: plus buttons, letters, minus buttons. The columns of axes that
    // are not configured (hidden) take no room.
    auto* axes = new wxFlexGridSizer(5, 0, 0);
    // Entry i of this table, the letter added i-th and entry i of the minus table form one column,
    // in the order Z, A, B, C, W. A change of order has to be made in the three places together.
    const JogButtonEntry plus[] = {{&ID_JOGZUP, "ID_JOGZUP", true, true},
                                  {&ID_JOGACCW, "ID_JOGACCW", false, true},
                                  {&ID_JOGBCCW, "ID_JOGBCCW", false, false},
                                  {&ID_JOGCCCW, "ID_JOGCCCW", false, false},
                                  {&ID_JOGWUP, "ID_JOGWUP", true, true}};
    // Mind the similar names: ID_JOGCCW is the minus button of the C column, while ID_JOGACCW is
    // the plus button of the A column.
    const JogButtonEntry minus[] = {{&ID_JOGZDOWN, "ID_JOGZDOWN", true, true},
                                   {&ID_JOGACW, "ID_JOGACW", false, true},
                                   {&ID_JOGBCW, "ID_JOGBCW", false, false},
                                   {&ID_JOGCCW, "ID_JOGCCW", false, false},
                                   {&ID_JOGWDOWN, "ID_JOGWDOWN", true, true}};
    // Five items fill the first of the grid's three rows. The border is du2 for Z, A, B and C (i
    // from 0 to 3) and a fixed 5 pixels for W (i = 4); the minus row repeats this so that the
    // columns line up.
    for (int i = 0; i < 5; ++i) axes->Add(JogButton(page, plus[i]), 1, wxALL | wxALIGN_CENTER, i < 4 ? du2 : 5);
    axes->Add(AxisLetter(page, ID_STATICTEXT2, "ID_STATICTEXT2", "Z", true), 1, wxALL | wxALIGN_CENTER, 5);
    axes->Add(AxisLetter(page, ID_STATICTEXT13, "ID_STATICTEXT13", "A", true), 1, wxALL | wxALIGN_CENTER, 5);
    // B and C are hidden here just as their buttons are in both tables, which lets the two columns
    // collapse. Showing such an axis means showing its letter and both its buttons.
    axes->Add(AxisLetter(page, ID_STATICTEXT12, "ID_STATICTEXT12", "B", false), 1, wxALL | wxALIGN_CENTER, 5);
    axes->Add(AxisLetter(page, ID_STATICTEXT3, "ID_STATICTEXT3", "C", false), 1, wxALL | wxALIGN_CENTER, 5);
    axes->Add(AxisLetter(page, ID_STATICTEXT24, "ID_STATICTEXT24", "W", true), 1, wxALL | wxALIGN_CENTER, 5);
    for (int i = 0; i < 5; ++i) axes->Add(JogButton(page, minus[i]), 1, wxALL | wxALIGN_CENTER, i < 4 ? du2 : 5);
    buttonRow->Add(axes, 1, wxALL | wxALIGN_CENTER_VERTICAL, du1);

    // U and V as a cross.
    auto* uv = new wxGridBagSizer(0, 0);
    // Positions are row, then column: V up at (0, 1), U down at (1, 0), the letters at (1, 1), U
    // up at (1, 2) and V down at (2, 1). The corners stay empty. The four buttons start visible
    // but greyed.
    uv->Add(JogButton(page, {&ID_JOGVUP, "ID_JOGVUP", false, true}), wxGBPosition(0, 1), wxDefaultSpan,
            wxALL | wxALIGN_CENTER, 5);
    uv->Add(JogButton(page, {&ID_JOGUDOWN, "ID_JOGUDOWN", false, true}), wxGBPosition(1, 0), wxDefaultSpan,
            wxALL | wxALIGN_CENTER, 5);
    uv->Add(AxisLetter(page, ID_STATICTEXT25, "ID_STATICTEXT25", "U/V", true), wxGBPosition(1, 1), wxDefaultSpan,
            wxALL | wxALIGN_CENTER, 5);
    uv->Add(JogButton(page, {&ID_JOGUUP, "ID_JOGUUP", false, true}), wxGBPosition(1, 2), wxDefaultSpan,
            wxALL | wxALIGN_CENTER, 5);
    uv->Add(JogButton(page, {&ID_JOGVDOWN, "ID_JOGVDOWN", false, true}), wxGBPosition(2, 1), wxDefaultSpan,
            wxALL | wxALIGN_CENTER, 5);
    buttonRow->Add(uv, 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    jogBox->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL);

    // Speed and step settings.
    auto* settings = new wxFlexGridSizer(0, 2, 0, 0);
    // Two columns, filled row by row: the two headings, the speed list beside the step column, the
    // jog-speed caption beside an empty cell, and the speed line beside the rotation button. A
    // control added or removed in between moves the later ones to the other column.
    settings->Add(new wxStaticText(page, ID_STATICTEXT5, _("Speed"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT5"),
                  1, wxTOP | wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    settings->Add(new wxStaticText(page, ID_STATICTEXT4, _("Step size"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT4"),
                  1, wxTOP | wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 10);
    auto* speeds = new wxListBox(page, ID_LISTBOX1, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                                 wxDefaultValidator, "ID_LISTBOX1");
    speeds->SetMinSize(page->ConvertDialogToPixels(wxSize(60, 40)));
    speeds->SetBackgroundColour(ListGrey);
    settings->Add(speeds, 1, wxALL | wxEXPAND, 5);
    auto* stepColumn = new wxBoxSizer(wxVERTICAL);
    auto* freeStep = new wxBoxSizer(wxHORIZONTAL);
    // The box has no text of its own; the entry field to its right takes the place of a label.
    auto* freeBox = new wxCheckBox(page, ID_CHECKBOX4, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_CHECKBOX4");
    freeBox->SetBackgroundColour(ListGrey);
    freeStep->Add(freeBox, 1, wxALL | wxALIGN_BOTTOM, 5);
    auto* freeField = new wxTextCtrl(page, ID_TEXTCTRL5, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                     wxDefaultValidator, "ID_TEXTCTRL5");
    freeField->SetBackgroundColour(ListGrey);
    freeStep->Add(freeField, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    stepColumn->Add(freeStep, 0, wxEXPAND);
    auto* round = new wxCheckBox(page, ID_CHECKBOX3, _("round position"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_CHECKBOX3");
    // Ticked from the start. Setting the value from code sends no checkbox event, so no handler
    // runs while the page is being built.
    round->SetValue(true);
    stepColumn->Add(round, 0, wxTOP | wxLEFT | wxRIGHT, 5);
    auto* steps = new wxListBox(page, ID_LISTBOX2, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                                wxDefaultValidator, "ID_LISTBOX2");
    steps->SetBackgroundColour(ListGrey);
    stepColumn->Add(steps, 0, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 5);
    settings->Add(stepColumn, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    settings->Add(new wxStaticText(page, ID_STATICTEXT15, _("selected JogSpeed:"), wxDefaultPosition, wxDefaultSize,
                                   0, "ID_STATICTEXT15"),
                  0, wxLEFT | wxRIGHT | wxALIGN_BOTTOM, 5);
    // Holds the cell to the right of the caption empty. Without it the speed line would slip into
    // the right column, and the rotation button into the left one a row lower.
    settings->Add(-1, -1);
    auto* speedLine = new wxBoxSizer(wxHORIZONTAL);
    auto* speedField = new wxTextCtrl(page, ID_TEXTCTRL7, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxTE_READONLY, wxDefaultValidator, "ID_TEXTCTRL7");
    speedField->SetBackgroundColour(ListGrey);
    // The width is measured from a sample of five digits with a unit, so the field fits such a
    // speed in whatever font is in use. The -1 leaves the height to the control.
    speedField->SetMinSize(wxSize(speedField->GetSizeFromTextSize(speedField->GetTextExtent("00000 inch/min")).x, -1));
    speedLine->Add(speedField, 1, wxALL, 1);
    auto* spin = new wxSpinButton(page, ID_SPINBUTTON1, wxDefaultPosition, wxDefaultSize,
                                  wxSP_VERTICAL | wxSP_ARROW_KEYS, "ID_SPINBUTTON1");
    // It stands in the middle of its range, so that both arrows answer (see ShowSpinStep).
    spin->SetRange(0, 1000000);
    // The range has to be set before this: a new spin button runs from 0 to 100 and could not take
    // 500000. From here there are 500000 single steps in either direction before an arrow reaches
    // its end.
    spin->SetValue(500000);
    // At least as high as GTK measures the button (its entry's minimum).
    spin->SetMinSize(wxSize(-1, std::max(ToolkitMinimumHeight(spin), page->ConvertDialogToPixels(wxSize(-1, 10)).y)));
    speedLine->Add(spin, 0, wxALL | wxEXPAND, 1);
    settings->Add(speedLine, 1, wxALL | wxEXPAND, 5);
    settings->Add(new wxButton(page, ID_BUTTON1, _("Rotation..."), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON1"),
                  1, wxALL | wxEXPAND, 5);
    jogBox->Add(settings, 0);
    jogColumn->Add(jogBox, 1, wxLEFT | wxRIGHT | wxEXPAND, 5);
    pageRow->Add(jogColumn, 0, wxEXPAND);
    pageRow->AddStretchSpacer(1);

    // Adds its own divider and column to pageRow, so it has to stand between the two stretch
    // spacers. Both spacers have weight 1 and get equal shares of the spare width, one ahead of
    // the functions column and one after the divider that follows it.
    BuildFunctionsColumn(page, pageRow);
    pageRow->Add(Divider(page, ID_PANEL10, "ID_PANEL10"), 0, wxEXPAND);
    pageRow->AddStretchSpacer(1);
    BuildSideColumn(PageJogSetup, page, pageRow);
    // Comes after the three columns are in place, because Fit and SetSizeHints measure what the
    // sizer holds at that moment. A column added later would not count towards the page's minimum
    // size.
    page->SetSizer(pageRow);
    pageRow->Fit(page);
    pageRow->SetSizeHints(page);
}

// Stacks three boxes in one column: switches with lamps, function keys with the camera, and the
// direct moves. It appends to switchLamps_ without clearing it, so a second call would enter the
// lamps twice.
void Corvanto2Frame::BuildFunctionsColumn(wxPanel* page, wxBoxSizer* pageRow)
{
    pageRow->Add(Divider(page, ID_PANEL9, "ID_PANEL9"), 0, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* switchBox = new wxStaticBoxSizer(wxHORIZONTAL, page, wxEmptyString);
    auto* grid = new wxFlexGridSizer(5, 3, 0, 0);
    // One row of the switch grid: a lamp, its switch and, where thirdId is set, a further button
    // that has no lamp. The tool tips are merely marked for translation here with wxTRANSLATE;
    // wxGetTranslation in the loop looks them up.
    const struct {
        int element;
        const wxWindowID* id;
        const char* name;
        const char* picture;
        const char* tooltip;
        const wxWindowID* thirdId;
        const char* thirdName;
        const char* thirdPicture;
        const char* thirdTooltip;
        // Whether the third button also gets a picture for its greyed state. The tool change and
        // door buttons do; homing and MDI have the normal and pressed pictures alone.
        bool thirdDisabledImage;
    } rows[] = {
        {43, &ID_BITMAPBUTTON51, "ID_BITMAPBUTTON51", "scw", wxTRANSLATE("Tun on/off the spindle clockwise"), nullptr,
         nullptr, nullptr, nullptr, false},
        {7, &ID_BITMAPBUTTON47, "ID_BITMAPBUTTON47", "scw", wxTRANSLATE("Tun on/off the spindle clockwise"),
         &ID_BITMAPBUTTON44, "ID_BITMAPBUTTON44", "homeall", wxTRANSLATE("Performs a referencing with all axis."), false},
        {8, &ID_BITMAPBUTTON48, "ID_BITMAPBUTTON48", "sccw", wxTRANSLATE("Tun on/off the spindle clockcounterwise"),
         &ID_BITMAPBUTTON45, "ID_BITMAPBUTTON45", "tool", wxTRANSLATE("Performs a tool change"), true},
        {10, &ID_BITMAPBUTTON49, "ID_BITMAPBUTTON49", "flood", wxTRANSLATE("Turn on/off flood cooling"),
         &ID_BITMAPBUTTON46, "ID_BITMAPBUTTON46", "mdi",
         wxTRANSLATE("Opens the MDI-Input line. This allows execute single G-Code instructions to move the machine."),
         false},
        {9, &ID_BITMAPBUTTON50, "ID_BITMAPBUTTON50", "mist", wxTRANSLATE("Turn on/off mist cooling"),
         &ID_BITMAPBUTTON55, "ID_BITMAPBUTTON55", "maint",
         wxTRANSLATE("Allows moving the machine while the door is open."), true},
    };
    // Each pass has to add exactly three cells, since the grid has three columns and knows no row
    // ends.
    for (const auto& r : rows) {
        wxLed* lamp = Lamp(page, LampSwitchOn);
        // Ties the lamp to its element number. The list follows the table from top to bottom (43,
        // 7, 8, 10, 9), so a lamp's position in it says nothing about its number.
        switchLamps_.emplace_back(r.element, lamp);
        wxBitmapButton* button = PictureButton(page, *r.id, r.name, r.picture, wxGetTranslation(r.tooltip));
        if (!r.thirdId) {
            grid->Add(lamp, 1, wxALL | wxALIGN_CENTER, 5);
            grid->Add(button, 1, wxALL | wxALIGN_CENTER, 5);
            // Stands in for the missing third button. Without it the next row's lamp would move up
            // into this cell, and the rows below would be one column off.
            grid->Add(-1, -1, 1, wxALL | wxALIGN_CENTER, 5);
            continue;
        }
        // wxFIXED_MINSIZE keeps the lamp at the size it was created with, instead of asking it for
        // a best size at each layout.
        grid->Add(lamp, 1, wxLEFT | wxTOP | wxBOTTOM | wxFIXED_MINSIZE | wxALIGN_CENTER, 5);
        grid->Add(button, 1, wxALL | wxALIGN_CENTER, 5);
        wxBitmapButton* third = PictureButton(page, *r.thirdId, r.thirdName, r.thirdPicture,
                                              wxGetTranslation(r.thirdTooltip),
                                              r.thirdDisabledImage ? NormalPressedDisabled : NormalPressed);
        // The 1 or 0 makes no difference to the layout: a flex grid sizes its cells by column and
        // row and ignores an item's proportion.
        grid->Add(third, *r.thirdId == ID_BITMAPBUTTON55 ? 1 : 0, wxALL | wxALIGN_CENTER, 5);
    }
    switchBox->Add(grid, 0);
    column->Add(switchBox, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);

    auto* keyBox = new wxStaticBoxSizer(wxVERTICAL, page, wxEmptyString);
    auto* keys = new wxFlexGridSizer(0, 2, 0, 0);
    const struct {
        const wxWindowID* id;
        const char* name;
        const char* picture;
    } keyButtons[] = {{&ID_BITMAPBUTTON59, "ID_BITMAPBUTTON59", "f1"},
                      {&ID_BITMAPBUTTON60, "ID_BITMAPBUTTON60", "f2"},
                      {&ID_BITMAPBUTTON61, "ID_BITMAPBUTTON61", "f3"}};
    for (const auto& k : keyButtons) {
        wxBitmapButton* key = PictureButton(page, *k.id, k.name, k.picture, _("User defined function key"));
        // Starts hidden, as no assignment has been looked up yet. UpdateFunctionKeys later goes
        // through the three keys, passes on the label of the command or user macro assigned to
        // each, and lays the page out again. A hidden key keeps its grid cell, so the camera
        // button stays in the second row, second column.
        key->Hide();
        keys->Add(key, 1, wxALL | wxALIGN_CENTER, 5);
    }
    auto* camera = new wxBitmapButton(page, ID_BITMAPBUTTON33, LoadButtonPicture("normal", "cam"), wxDefaultPosition,
                                      wxDefaultSize, wxBU_AUTODRAW | wxTRANSPARENT_WINDOW, wxDefaultValidator,
                                      "ID_BITMAPBUTTON33");
    // Needed from the start, because the button is disabled a few lines on and shows this picture
    // until it is enabled.
    camera->SetBitmapDisabled(LoadButtonPicture("disabled", "cam"));
    camera->SetBitmapPressed(LoadButtonPicture("pressed", "cam"));
    camera->SetToolTip(_("Open the camera window"));
    camera->SetBackgroundColour(MenuColour());
    camera->Disable();
    keys->Add(camera, 0, wxALL | wxALIGN_CENTER, 4);
    keyBox->Add(keys, 1, wxALL | wxEXPAND, 5);
    column->Add(keyBox, 0, wxALL | wxEXPAND, 5);

    auto* moveBox = new wxStaticBoxSizer(wxHORIZONTAL, page, wxEmptyString);
    auto* moves = new wxBoxSizer(wxVERTICAL);
    // A toggle button stays down after a click until it is clicked again or its value is set back
    // from code, so it can show a state as well as take the click.
    auto* park = new wxToggleButton(page, ID_TOGGLEBUTTON4, _("to park position"), wxDefaultPosition, wxDefaultSize,
                                    0, wxDefaultValidator, "ID_TOGGLEBUTTON4");
    park->SetToolTip(_("Performes a move to the programmed park position. You can change the park position in "
                       "Menu->Configuration->Offsets"));
    moves->Add(park, 0, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 5);
    auto* zero = new wxToggleButton(page, ID_TOGGLEBUTTON5, _("to zero position"), wxDefaultPosition, wxDefaultSize,
                                    0, wxDefaultValidator, "ID_TOGGLEBUTTON5");
    zero->SetToolTip(_("Performes a move to the zero position of the actual offset with the selected axis from the "
                       "lower drop down menu "));
    moves->Add(zero, 0, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 5);
    auto* axisChoice = new wxChoice(page, ID_CHOICE5, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                    wxDefaultValidator, "ID_CHOICE5");
    // Append returns the index of the new entry, here 0, which makes "all Axes" the starting
    // choice. The entries are translated, so their index is what tells them apart: 0 for all axes,
    // 1 for X and Y.
    axisChoice->SetSelection(axisChoice->Append(_("all Axes")));
    axisChoice->Append(_("XY only"));
    axisChoice->SetToolTip(_("Select the axis for the \"to zero position\" move"));
    moves->Add(axisChoice, 0, wxALL | wxEXPAND, 5);
    moveBox->Add(moves, 1, wxALIGN_CENTER_VERTICAL);
    column->Add(moveBox, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    // Takes up the spare height below the boxes, so they stay at the top when the column is
    // stretched to the height of the page.
    column->AddStretchSpacer(1);
    pageRow->Add(column, 0, wxEXPAND);
}
