// The program page of the main window: the view column (3D view, camera view, program box
// with its six buttons and the program list), the side panels (feed, spindle or torch
// voltage, jog speed, tool, functions, status) and the coordinates column with the
// operator message list. Built once by the constructor (BuildPages), in this order.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/PageParts.h"
#include "coregui/MessageList.h"
#include "coregui/PageLayout.h"
#include "dialogsgui/wxImagePanel.h"
#include "view3d/GCodeGrafic.h"
#include "widgets/wxLed.h"

#include <wx/bmpbuttn.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

using namespace FrameIds;
using namespace PageParts;

namespace {

// The status picture's size (pixels) and the message lists' smallest size.
constexpr int StatusPictureSize = 64;
// A small lower bound lets the lists give way when the window shrinks; their real size comes from
// the share the sizers assign to them.
const wxSize MessageListMinSize(120, 60);
const wxSize ProgramListMinSize(120, 60);
// Widths of the value displays and of the head row's spacer (dialog units).
constexpr int ValueWidthDu = 65;
constexpr int ToolWidthDu = 30;
// Dialog units scale with the font, so the spacer keeps its proportion to the controls around it.
constexpr int HeadSpacerDu = 21;

// A section of the side column: its caption, then a static box sizer added to the column.
wxStaticBoxSizer* Section(wxPanel* page, wxBoxSizer* column, std::vector<wxStaticText*>& captions, int captionId,
                          const char* captionName, const wxString& title, int orientation, int boxBorders)
{
    // The caption is a separate text above the box, and the box has an empty label. Collecting the
    // captions in the vector lets the frame treat them together later.
    wxStaticText* caption = Caption(page, captionId, captionName, title);
    captions.push_back(caption);
    column->Add(caption, 0, wxLEFT, 5);
    auto* box = new wxStaticBoxSizer(orientation, page, wxEmptyString);
    // Proportion 0 keeps each section at its natural height, and wxEXPAND gives the sections a
    // common width.
    column->Add(box, 0, wxEXPAND | boxBorders, 5);
    return box;
}

// A panel of a section with its own horizontal row, sized to it.
wxPanel* RowPanel(wxPanel* page, int id, const char* name)
{
    auto* panel = new wxPanel(page, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name);
    panel->SetBackgroundColour(MenuColour());
    return panel;
}

// Call this after the row has its controls, because the panel's size and minimum size are taken
// from the row's content. The panel owns the row from here on.
void FitPanel(wxPanel* panel, wxSizer* row)
{
    panel->SetSizer(row);
    row->Fit(panel);
    row->SetSizeHints(panel);
}

} // namespace

// Nests the layout as page, row, left column and view column, then lets BuildSidePanels and
// BuildCoordinatesColumn append to the same row. The call order is therefore the order from left
// to right, and also the order in which the keyboard focus moves.
void Corvanto2Frame::BuildProgramPage(wxPanel* page)
{
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    auto* pageRow = new wxBoxSizer(wxHORIZONTAL);
    leftColumn_ = new wxBoxSizer(wxVERTICAL);
    viewColumn_ = new wxBoxSizer(wxVERTICAL);

    view_ = new GCodeGrafic(page, ID_GLCANVAS1, wxDefaultPosition, wxDefaultSize, 0, "GLCanvas",
                            GCodeGrafic::MainAttributes());
    viewColumn_->Add(view_, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
    // The camera view: shows the camera picture when the camera view is on.
    imagePanel_ = new wxImagePanel(page, ID_IMAGEPANEL1, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN,
                                   "ID_IMAGEPANEL1");
    // The picture at its own size from the top left corner: the camera fits it to the view.
    imagePanel_->SetScaleMode(false);
    // A hidden window takes no room in a sizer. The camera panel has the same proportion and
    // borders as the 3D view, so either can fill the place when the other is hidden.
    imagePanel_->Hide();
    viewColumn_->Add(imagePanel_, 1, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
    programTitle_ = new wxStaticText(page, ID_STATICTEXT36, _("Program"), wxDefaultPosition, wxDefaultSize, 0,
                                     "ID_STATICTEXT36");
    viewColumn_->Add(programTitle_, 0, wxLEFT, 5);

    // The box and the button row are kept as members because they are needed after building:
    // InstallProgramList exchanges the list inside this box.
    programBox_ = new wxStaticBoxSizer(wxVERTICAL, page, wxEmptyString);
    buttonRow_ = new wxBoxSizer(wxHORIZONTAL);
    // This spacer and its twin after the loop share the spare width equally, which keeps the
    // buttons in the middle.
    buttonRow_->AddStretchSpacer(1);
    const struct {
        const wxWindowID* id;
        const char* name;
        const char* picture;
        // wxTRANSLATE only marks the text for the translation catalogue. The translation itself
        // happens in the loop through wxGetTranslation.
        const char* tooltip;
        // Only "load" starts enabled: the other buttons act on a program, and none is there while
        // the page is being built.
        bool enabled;
    } buttons[] = {
        {&ID_BITMAPBUTTON4, "ID_BITMAPBUTTON4", "start", wxTRANSLATE("Starts the actual program"), false},
        {&ID_BITMAPBUTTON5, "ID_BITMAPBUTTON5", "runfrom", wxTRANSLATE("Run from the actual selected program line"), false},
        {&ID_BITMAPBUTTON6, "ID_BITMAPBUTTON6", "rewind", wxTRANSLATE("Rewind the program"), false},
        {&ID_BITMAPBUTTON7, "ID_BITMAPBUTTON7", "stop", wxTRANSLATE("Stop the program"), false},
        {&ID_BITMAPBUTTON8, "ID_BITMAPBUTTON8", "load", wxTRANSLATE("Load a NC program"), true},
        {&ID_BITMAPBUTTON9, "ID_BITMAPBUTTON9", "edit", wxTRANSLATE("Edit the actual program"), false},
    };
    for (const auto& b : buttons) {
        wxBitmapButton* button =
            PictureButton(page, *b.id, b.name, b.picture, wxGetTranslation(b.tooltip), NormalPressedDisabled);
        button->Enable(b.enabled);
        buttonRow_->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    }
    buttonRow_->AddStretchSpacer(1);
    programBox_->Add(buttonRow_, 0, wxEXPAND);
    // The program list until run control installs its program text view here.
    programList_ = new wxListCtrl(page, ID_LISTCTRL4, wxDefaultPosition, wxDefaultSize,
                                  wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL, wxDefaultValidator,
                                  "ID_LISTCTRL4");
    // Report mode needs a column to show rows in. Its title stays empty because the list has no
    // header.
    programList_->InsertColumn(0, wxString());
    programList_->SetBackgroundColour(ListGrey);
    programList_->SetMinSize(ProgramListMinSize);
    programBox_->Add(programList_, 1, wxEXPAND | wxALL, 5);
    viewColumn_->Add(programBox_, 1, wxEXPAND | wxTOP | wxRIGHT, 2);

    // The proportion 4 has an effect only against other items of the left column. While the view
    // column is alone there, it receives the full height.
    leftColumn_->Add(viewColumn_, 4, wxEXPAND);
    pageRow->Add(leftColumn_, 1, wxEXPAND);
    BuildSidePanels(page, pageRow);
    BuildCoordinatesColumn(page, pageRow);
    pageSizer->Add(pageRow, 1, wxEXPAND);
    page->SetSizer(pageSizer);
    // Comes after all columns have been added, as the page's size and minimum size are calculated
    // from the complete content.
    pageSizer->Fit(page);
    pageSizer->SetSizeHints(page);
}

// Exchanges the present list for another one in the same place. Null or the list already installed
// changes nothing. The new list must have the same parent as the old one, because the sizer places
// windows within that parent.
void Corvanto2Frame::InstallProgramList(wxListCtrl* list)
{
    if (!list || list == programList_) return;
    wxListCtrl* old = programList_;
    // Replace keeps the sizer item with its proportion and borders, so the new list takes over the
    // old one's place below the buttons.
    programBox_->Replace(old, list);
    programList_ = list;
    list->SetBackgroundColour(ListGrey);
    list->SetMinSize(ProgramListMinSize);
    // The old list is destroyed only after the sizer and programList_ point to the new one, so
    // neither keeps a pointer to a dead window.
    old->Destroy();
    // The new list takes over the current G-code visibility. This comes before the layout, which
    // has to know whether the list needs room.
    programBox_->Show(list, showGCode_);
    if (wxWindow* page = FindWindow(ID_PANEL2)) LayOutPage(page);
}

// Stacks the sections in the order they are created. The column is added to the page row with
// proportion 0, so it keeps its natural width and the view beside it takes the spare room.
void Corvanto2Frame::BuildSidePanels(wxPanel* page, wxBoxSizer* pageRow)
{
    pageRow->Add(Divider(page, ID_PANEL8, "ID_PANEL8"), 0, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // No top border: the caption placed directly above each box provides the distance.
    const int sides = wxLEFT | wxRIGHT | wxBOTTOM;

    // Feed.
    wxStaticBoxSizer* feed = Section(page, column, sectionCaptions_, ID_STATICTEXT30, "ID_STATICTEXT30", _("Feed"),
                                     wxHORIZONTAL, sides);
    // The feed controls are children of this panel and not of the page, because the row that
    // places them becomes the panel's own sizer.
    wxPanel* feedPanel = RowPanel(page, ID_PANEL6, "ID_PANEL6");
    auto* feedRow = new wxBoxSizer(wxHORIZONTAL);
    feedRow->Add(PictureButton(feedPanel, ID_BITMAPBUTTON13, "ID_BITMAPBUTTON13", "fm", _("Decrement the feed-Override")),
                 0, wxALIGN_CENTER_VERTICAL);
    // The start text goes through the same percent formatting the GUI handler offers. Proportion 1
    // gives the display the width left over by the buttons.
    feedRow->Add(ValueDisplay(feedPanel, ID_TEXTCTRL8, "ID_TEXTCTRL8", GUI_Handler::PercentText(100.0), ValueWidthDu, false), 1,
                 wxALL | wxALIGN_CENTER_VERTICAL, 5);
    feedRow->Add(PictureButton(feedPanel, ID_BITMAPBUTTON11, "ID_BITMAPBUTTON11", "fp", _("Increment the feed-override")),
                 0, wxALIGN_CENTER_VERTICAL);
    feedRow->Add(PictureButton(feedPanel, ID_BITMAPBUTTON12, "ID_BITMAPBUTTON12", "reset", wxEmptyString), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 4);
    FitPanel(feedPanel, feedRow);
    feed->Add(feedPanel, 1, wxEXPAND);

    // Spindle, or on a plasma cutter the torch voltage.
    wxStaticBoxSizer* spindle = Section(page, column, sectionCaptions_, ID_STATICTEXT31, "ID_STATICTEXT31",
                                        _("Spindle"), wxVERTICAL, sides);
    // The spindle controls share a panel of their own, so they can be shown or hidden as one
    // window.
    wxPanel* spindlePanel = RowPanel(page, ID_PANEL11, "ID_PANEL11");
    auto* spindleRow = new wxBoxSizer(wxHORIZONTAL);
    spindleRow->Add(PictureButton(spindlePanel, ID_BITMAPBUTTON16, "ID_BITMAPBUTTON16", "sm",
                                  _("decrement the spindle speed override")),
                    0, wxALIGN_CENTER_VERTICAL);
    spindleRow->Add(ValueDisplay(spindlePanel, ID_TEXTCTRL9, "ID_TEXTCTRL9", GUI_Handler::PercentText(100.0), ValueWidthDu, false), 1,
                    wxALL | wxALIGN_CENTER_VERTICAL, 5);
    spindleRow->Add(PictureButton(spindlePanel, ID_BITMAPBUTTON14, "ID_BITMAPBUTTON14", "sp",
                                  _("Increment the spindle speed override")),
                    0, wxALIGN_CENTER_VERTICAL);
    spindleRow->Add(PictureButton(spindlePanel, ID_BITMAPBUTTON15, "ID_BITMAPBUTTON15", "reset", wxEmptyString), 0,
                    wxALL | wxALIGN_CENTER_VERTICAL, 4);
    FitPanel(spindlePanel, spindleRow);
    spindle->Add(spindlePanel, 1, wxEXPAND);
    // Unlike the spindle controls, these are direct children of the page. Both rows are created
    // here, one below the other in the same section; which of them applies to the machine is not
    // decided in this method.
    auto* thcRow = new wxBoxSizer(wxHORIZONTAL);
    thcRow->Add(PictureButton(page, ID_BITMAPBUTTON52, "ID_BITMAPBUTTON52", "sm", _("decrement the plasma voltage")), 0,
                wxALIGN_CENTER_VERTICAL);
    thcRow->Add(ValueDisplay(page, ID_TEXTCTRL10, "ID_TEXTCTRL10", GUI_Handler::PercentText(100.0), ValueWidthDu, false), 1,
                wxALL | wxALIGN_CENTER_VERTICAL, 5);
    thcRow->Add(PictureButton(page, ID_BITMAPBUTTON53, "ID_BITMAPBUTTON53", "sp", _("Increment the plasma voltage")), 0,
                wxALIGN_CENTER_VERTICAL);
    thcRow->Add(PictureButton(page, ID_BITMAPBUTTON54, "ID_BITMAPBUTTON54", "reset",
                              _("Reset the plasma voltage to 100%")),
                0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    spindle->Add(thcRow, 0, wxEXPAND);

    // Jog speed.
    wxStaticBoxSizer* jog = Section(page, column, sectionCaptions_, ID_STATICTEXT34, "ID_STATICTEXT34",
                                    _("Jog Speed"), wxHORIZONTAL, sides);
    wxPanel* jogPanel = RowPanel(page, ID_PANEL12, "ID_PANEL12");
    auto* jogRow = new wxBoxSizer(wxHORIZONTAL);
    // The text is a placeholder until the first real jog speed is shown.
    wxTextCtrl* jogSpeed = ValueDisplay(jogPanel, ID_TEXTCTRL6, "ID_TEXTCTRL6", _("1000 mm"), ValueWidthDu, false);
    jogSpeed->SetToolTip(_("Display the actual jog speed"));
    // At least as wide as the longest speed text it shows.
    const int textWidth = jogSpeed->GetSizeFromTextSize(jogSpeed->GetTextExtent("00000 inch/min")).x;
    // The wider of the two widths wins: a minimum of 98 pixels and a text of 120 give 120. The
    // height of -1 sets no minimum for the height.
    jogSpeed->SetMinSize(wxSize(std::max(jogSpeed->GetMinSize().x, textWidth), -1));
    jogRow->Add(jogSpeed, 0, wxALIGN_CENTER_VERTICAL);
    // Takes up the spare width, so the display stays at the left edge and the two buttons at the
    // right.
    jogRow->AddStretchSpacer(1);
    jogRow->Add(PictureButton(jogPanel, ID_BITMAPBUTTON21, "ID_BITMAPBUTTON21", "jm", _("decrement the jog speed")), 0,
                wxALL | wxALIGN_CENTER_VERTICAL, 4);
    jogRow->Add(PictureButton(jogPanel, ID_BITMAPBUTTON22, "ID_BITMAPBUTTON22", "jp", _("Increment the jog speed")), 0,
                wxALL | wxALIGN_CENTER_VERTICAL, 4);
    FitPanel(jogPanel, jogRow);
    jog->Add(jogPanel, 1, wxEXPAND);

    // Tool settings.
    wxStaticBoxSizer* tool = Section(page, column, sectionCaptions_, ID_STATICTEXT32, "ID_STATICTEXT32",
                                     _("Tool Settings"), wxHORIZONTAL, sides);
    // The sizer creates its static box itself; the pointer is kept so that the frame can reach the
    // box later. The box belongs to the window hierarchy and must not be deleted through it.
    toolSectionBox_ = tool->GetStaticBox();
    auto* toolRow = new wxBoxSizer(wxHORIZONTAL);
    wxTextCtrl* toolDisplay = ValueDisplay(page, ID_TEXTCTRL1, "ID_TEXTCTRL1", _("-"), ToolWidthDu, true);
    toolDisplay->SetToolTip(_("Display of the actual tool"));
    toolRow->Add(toolDisplay, 1, wxALIGN_CENTER_VERTICAL);
    // The display and this spacer both have proportion 1, so they share the spare width equally
    // and the buttons end up at the right.
    toolRow->AddStretchSpacer(1);
    toolRow->Add(PictureButton(page, ID_BITMAPBUTTON10, "ID_BITMAPBUTTON10", "tool", _("Perform a tool change"),
                               NormalPressedDisabled),
                 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    toolRow->Add(PictureButton(page, ID_BITMAPBUTTON17, "ID_BITMAPBUTTON17", "traject", _("Trajectory settings")), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 4);
    tool->Add(toolRow, 1, wxEXPAND);

    // Functions: the switches with their lamps, then the function keys, MDI and homing.
    wxStaticBoxSizer* functions = Section(page, column, sectionCaptions_, ID_STATICTEXT33, "ID_STATICTEXT33",
                                          _("Functions:"), wxHORIZONTAL, wxLEFT | wxRIGHT);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    // Five columns with as many rows as needed. The grid fills row by row, so five lamps followed
    // by five buttons put each lamp above its own button.
    auto* switches = new wxFlexGridSizer(0, 5, 0, 0);
    const struct {
        // The element number ties a lamp to its function: it is stored with the lamp in
        // switchLamps_, so the lamp can be found without knowing its column.
        int element;
        const wxWindowID* id;
        const char* name;
        const char* picture;
        const char* tooltip;
    } switchColumns[] = {
        {43, &ID_BITMAPBUTTON23, "ID_BITMAPBUTTON23", "sccw", wxTRANSLATE("Tun on/off the spindle clockcounterwise")},
        {8, &ID_BITMAPBUTTON18, "ID_BITMAPBUTTON18", "sccw", wxTRANSLATE("Tun on/off the spindle clockcounterwise")},
        {9, &ID_BITMAPBUTTON20, "ID_BITMAPBUTTON20", "mist", wxTRANSLATE("Turn on/off mist cooling")},
        {7, &ID_BITMAPBUTTON1, "ID_BITMAPBUTTON1", "scw", wxTRANSLATE("Tun on/off the spindle clockwise")},
        {10, &ID_BITMAPBUTTON19, "ID_BITMAPBUTTON19", "flood", wxTRANSLATE("Turn on/off flood cooling")},
    };
    bool first = true;
    // The lamps need a pass of their own before the buttons. Adding lamp and button together would
    // fill the grid in pairs and break the two rows.
    for (const auto& c : switchColumns) {
        wxLed* lamp = Lamp(page, LampSwitchOn);
        switchLamps_.emplace_back(c.element, lamp);
        if (first)
            switches->Add(lamp, 1, wxALL | wxALIGN_CENTER, 5);
        else
            switches->Add(lamp, 0, wxLEFT | wxTOP | wxBOTTOM | wxFIXED_MINSIZE | wxALIGN_CENTER, 5);
        first = false;
    }
    // The flag is reset so that the first button gets the same stretch and border of 5 as the
    // first lamp. The table is walked in the same order, which keeps the columns matched.
    first = true;
    for (const auto& c : switchColumns) {
        // The clockwise switch keeps the toolkit's default background.
        const bool keep = c.element == 7;
        // The null pointer stands where the G49/G43 button passes a second picture name; these
        // switches have a single picture, and their lamps show the state.
        wxBitmapButton* button = PictureButton(page, *c.id, c.name, c.picture, wxGetTranslation(c.tooltip),
                                               NormalPressed, nullptr, keep);
        switches->Add(button, first ? 1 : 0, wxALL | wxALIGN_CENTER, first ? 5 : 4);
        first = false;
    }
    // The switches and the keys below are both aligned to the right, so the two grids end at the
    // same edge.
    inner->Add(switches, 0, wxALIGN_RIGHT);
    auto* keys = new wxFlexGridSizer(0, 5, 0, 0);
    const struct {
        const wxWindowID* id;
        const char* name;
        const char* picture;
        const char* tooltip;
        // The three user keys start hidden. They are still created and added to the grid, so
        // showing one later takes no more than Show and a new layout.
        bool shown;
        int border;
        // The border and the stretch are given per key because the outer columns differ: the first
        // has no border, and the last has a border of 4 and no stretch.
        int proportion;
    } keyColumns[] = {
        {&ID_BITMAPBUTTON58, "ID_BITMAPBUTTON58", "f1", wxTRANSLATE("User defined function key"), false, 0, 1},
        {&ID_BITMAPBUTTON57, "ID_BITMAPBUTTON57", "f2", wxTRANSLATE("User defined function key"), false, 5, 1},
        {&ID_BITMAPBUTTON56, "ID_BITMAPBUTTON56", "f3", wxTRANSLATE("User defined function key"), false, 5, 1},
        {&ID_BITMAPBUTTON25, "ID_BITMAPBUTTON25", "mdi",
         wxTRANSLATE("Opens the MDI-Input line. This allows execute single G-Code instructions to move the machine."),
         true, 5, 1},
        {&ID_BITMAPBUTTON24, "ID_BITMAPBUTTON24", "homeall", wxTRANSLATE("Performs a referencing with all axis."), true,
         4, 0},
    };
    for (const auto& k : keyColumns) {
        wxBitmapButton* button = PictureButton(page, *k.id, k.name, k.picture, wxGetTranslation(k.tooltip));
        if (!k.shown) button->Hide();
        keys->Add(button, k.proportion, wxALL | wxALIGN_CENTER, k.border);
    }
    inner->Add(keys, 0, wxALIGN_RIGHT);
    functions->Add(inner, 1, wxALIGN_CENTER_VERTICAL);

    // The status block closes the column.
    wxStaticBoxSizer* status = Section(page, column, sectionCaptions_, ID_STATICTEXT29, "ID_STATICTEXT29",
                                       _("Status"), wxHORIZONTAL, sides);
    // Two columns: each pass of the loop below adds a lamp and its text, which makes one row per
    // alarm.
    auto* alarms = new wxFlexGridSizer(0, 2, 0, 0);
    const struct {
        const wxWindowID* id;
        const char* name;
        const char* text;
        // Points to the member that collects the lamps of this alarm. As it is a vector, further
        // lamps for the same alarm can be added and switched together with this one.
        std::vector<wxLed*>* lamps;
    } alarmRows[] = {{&ID_STATICTEXT20, "ID_STATICTEXT20", wxTRANSLATE("Alarm 1"), &alarmLamps1_},
                     {&ID_STATICTEXT21, "ID_STATICTEXT21", wxTRANSLATE("Alarm 2"), &alarmLamps2_}};
    for (const auto& a : alarmRows) {
        wxLed* lamp = Lamp(page, LampAlarmOn);
        a.lamps->push_back(lamp);
        alarms->Add(lamp, 1, wxALL | wxFIXED_MINSIZE | wxALIGN_CENTER, 5);
        alarms->Add(new wxStaticText(page, *a.id, wxGetTranslation(a.text), wxDefaultPosition, wxDefaultSize, 0, a.name),
                    1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }
    status->Add(alarms, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Built directly and not through PictureButton, because its picture comes from
    // LoadStatusPicture. The background therefore has to be set here to match the menu colour.
    auto* power = new wxBitmapButton(page, ID_BITMAPBUTTON62, LoadStatusPicture("aus.png"), wxDefaultPosition,
                                     wxDefaultSize, wxTRANSPARENT_WINDOW, wxDefaultValidator, "ID_BITMAPBUTTON62");
    power->SetBackgroundColour(MenuColour());
    status->Add(power, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    auto* picture = new wxStaticBitmap(page, ID_STATICBITMAP2, LoadStatusPicture("OK_Status.png", StatusPictureSize),
                                       wxDefaultPosition, wxSize(StatusPictureSize, StatusPictureSize), 0,
                                       "ID_STATICBITMAP2");
    // The minimum size holds the place at 64 by 64 pixels, so the layout does not shrink it when
    // room gets short.
    picture->SetMinSize(wxSize(StatusPictureSize, StatusPictureSize));
    picture->SetToolTip(_("Emergency Stop active\nplease release button at the machine"));
    picture->SetBackgroundColour(MenuColour());
    status->Add(picture, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    pageRow->Add(column, 0, wxEXPAND);
}

// Builds the head row of the coordinate grid, the offset buttons and the message list. The
// coordinate box keeps its natural height, and the message block below takes the rest.
void Corvanto2Frame::BuildCoordinatesColumn(wxPanel* page, wxBoxSizer* pageRow)
{
    pageRow->Add(Divider(page, ID_PANEL7, "ID_PANEL7"), 0, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    wxStaticText* coordinates = Caption(page, ID_STATICTEXT35, "ID_STATICTEXT35", _("Coordinates"));
    sectionCaptions_.push_back(coordinates);
    column->Add(coordinates, 0, wxLEFT, 5);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, page, wxEmptyString);
    auto* grid = new wxFlexGridSizer(0, 4, 0, 0);
    grid->Add(PictureButton(page, ID_BITMAPBUTTON2, "ID_BITMAPBUTTON2", "zeroall",
                            _("Set the actual selected offset from all axis to zero.")),
              1, wxALIGN_CENTER);
    // Only the width is converted from dialog units. With a font whose average character is 8
    // pixels wide, 21 units give 42 pixels.
    grid->Add(page->ConvertDialogToPixels(wxSize(HeadSpacerDu, -1)).x, -1, 1, wxALIGN_CENTER);
    // The last argument names the second picture, so the button can show G43 or G49. UpdateOffset
    // sets its checked state from the tool length flag.
    grid->Add(PictureButton(page, ID_BITMAPBUTTON3, "ID_BITMAPBUTTON3", "g49",
                            _("Switch between G49 and G43. G43 is the tool length compensation mode. The actual active "
                              "mode is displayed on the button."),
                            NormalPressed, "g43"),
              1, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    // An empty cell completes the row of four. Without it the next control added to the grid would
    // land at the end of the head row.
    grid->Add(-1, -1, 1, wxALIGN_CENTER);
    // The grid holds just its head row at this point. It is stored with its panel under the page's
    // index, so that rows can be appended later with the right parent window.
    coordGrids_[PageProgram] = grid;
    coordPanels_[PageProgram] = page;
    box->Add(grid, 1, wxEXPAND | wxALL, 5);
    auto* offsets = new wxBoxSizer(wxHORIZONTAL);
    const wxWindowID* offsetIds[] = {&ID_BITMAPBUTTON26, &ID_BITMAPBUTTON27, &ID_BITMAPBUTTON28, &ID_BITMAPBUTTON29,
                                     &ID_BITMAPBUTTON30, &ID_BITMAPBUTTON31, &ID_BITMAPBUTTON32};
    // Index, id, name and picture run in parallel: i = 0 gives ID_BITMAPBUTTON26 with "g53", and i
    // = 6 gives ID_BITMAPBUTTON32 with "g59". The id array must keep this order, since the names
    // and pictures are calculated from i.
    for (int i = 0; i < 7; ++i) {
        const std::string name = "ID_BITMAPBUTTON" + std::to_string(26 + i);
        const std::string picture = "g" + std::to_string(53 + i);
        offsets->Add(PictureButton(page, *offsetIds[i], name.c_str(), picture.c_str(),
                                   _("Changes the actual offset. G53 are the real machine coordinates.")),
                     0, wxALL | wxALIGN_CENTER, 2);
    }
    box->Add(offsets, 0, wxEXPAND | wxALL, 5);
    column->Add(box, 0, wxLEFT | wxRIGHT | wxALIGN_CENTER_HORIZONTAL, 4);

    // The message block.
    wxStaticText* messages = Caption(page, ID_STATICTEXT28, "ID_STATICTEXT28", _("Messages"));
    sectionCaptions_.push_back(messages);
    column->Add(messages, 0, wxLEFT, 5);
    auto* messageBox = new wxStaticBoxSizer(wxHORIZONTAL, page, wxEmptyString);
    // Kept as a member because other code of the frame uses it: OnCoordDoubleClick, for example,
    // moves the keyboard focus here after its dialog.
    messageList_ = new MessageList(page, ID_LISTCTRL2, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                   "ID_LISTCTRL2");
    messageList_->SetBackgroundColour(ListGrey);
    messageList_->SetToolTip(_("Click right to clear"));
    messageList_->SetMinSize(MessageListMinSize);
    messageBox->Add(messageList_, 1, wxEXPAND | wxALL | wxFIXED_MINSIZE, 2);
    // The only item in this column with a proportion above 0, so the messages grow and shrink with
    // the window while the coordinates keep their size.
    column->Add(messageBox, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    pageRow->Add(column, 0, wxEXPAND);
}
