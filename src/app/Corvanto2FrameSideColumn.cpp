// The side column that closes the Jog/Setup, Diagnostics and Custom pages (a divider, the
// coordinate grid under its head row, the status box, the message list), the Diagnostics
// page (inputs, outputs, run-time and part counters), the Custom page (user macros) and the
// notebook that holds the four pages.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/PageParts.h"
#include "coregui/MessageMirror.h"
#include "widgets/wxLed.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

using namespace FrameIds;
using namespace PageParts;

namespace {

// Builds the window parts shared by three notebook pages, along with two complete pages and the
// notebook itself. One builder makes every side column; a table row chosen by page number tells it
// which ids, optional controls and grid width to use, so the pages differ in data rather than in
// code. While building, it collects captions, lamps, message mirrors and coordinate grids in frame
// members, which lets other code reach them without searching by id. Each page builder fills its
// main area first and then has the column appended to the right. The page panels own the controls;
// the frame members only point at them.
constexpr int StatusPictureSize = 64;
// The soft-limit marker's size: the blank marker's.
constexpr int MarkerSize = 32;
// In dialog units, so the gap between the all-axes button and the offset choice follows the font
// size.
constexpr int HeadSpacerDu = 21;
// A value set on the gauge has to lie between 0 and this number, so a buffer level must be scaled
// to it first.
constexpr int GaugeRange = 500;
// Lower bound of the counter fields in dialog units; the measured text below wins when it is
// wider.
constexpr int CounterWidthDu = 45;
// Only measured, never shown. The trailing blanks count towards the width too.
constexpr const char* CounterWidthText = "0000-00:00:00  ";
const wxSize MessageListMinSize(120, 60);

// The members of the side column's family, by page.
struct SideColumnLayout {
    // Ids are held as pointers, so each value is read when the column is built and null can mean
    // that a control is left out. The rows in LayoutOf are filled by position: a new field needs a
    // value at the same place in all three, and two swapped ids of the same type would still
    // compile.
    const wxWindowID* divider;
    const char* dividerName;
    const wxWindowID* coordinatesCaption;
    const char* coordinatesName;
    // Cells are added one after another and wrap at this count, so it must agree with headerRow,
    // which writes exactly eight cells.
    int gridColumns;
    bool headerRow;
    const wxWindowID* allAxes;
    const char* allAxesName;
    // Chooses picture and tooltip of the all-axes button: referencing when true, zeroing the
    // selected offset when false. Whatever handles the button's id has to agree with it.
    bool homeAll;
    const wxWindowID* choice;
    const char* choiceName;
    bool choiceTooltip;
    const wxWindowID* lengthComp;
    const char* lengthCompName;
    const wxWindowID* statusCaption;
    const char* statusName;
    const wxWindowID* alarm1;
    const char* alarm1Name;
    const wxWindowID* alarm2;
    const char* alarm2Name;
    const wxWindowID* softLimits; // null: none in this member
    const char* softLimitsName;
    // Goes together with softLimits: both set or both null. The alarm grid has a third column only
    // when softLimits is set, and the marker fills that column in the second row.
    const wxWindowID* attention;
    const char* attentionName;
    // May be true in one member only, because the gauge and its label use the fixed ids ID_GAUGE1
    // and ID_STATICTEXT9 instead of ids from this table.
    bool gauge;
    const wxWindowID* estop;
    const char* estopName;
    const wxWindowID* messagesCaption;
    const char* messagesName;
    const wxWindowID* list;
    const char* listName;
    // True asks for a vertical scroll bar through the window style; false passes no style at all.
    bool listScrollBar;
};

// Picks the row for a page. Diagnostics and Custom are matched by number and any other value gets
// the Jog/Setup row, so a new page with a side column needs its own case here. The rows are
// function-local statics, set up on the first call, and the returned reference stays valid until
// the program ends.
const SideColumnLayout& LayoutOf(int page)
{
    static const SideColumnLayout jog{&ID_PANEL10,      "ID_PANEL10",      &ID_STATICTEXT37,  "ID_STATICTEXT37",
                                    4,                false,             &ID_BITMAPBUTTON37, "ID_BITMAPBUTTON37",
                                    false,            &ID_CHOICE2,       "ID_CHOICE2",      false,
                                    &ID_BITMAPBUTTON34, "ID_BITMAPBUTTON34", &ID_STATICTEXT38, "ID_STATICTEXT38",
                                    &ID_STATICTEXT18, "ID_STATICTEXT18", &ID_STATICTEXT19,  "ID_STATICTEXT19",
                                    &ID_CHECKBOX1,    "ID_CHECKBOX1",    &ID_STATICBITMAP1, "ID_STATICBITMAP1",
                                    false,            &ID_STATICBITMAP5, "ID_STATICBITMAP5", &ID_STATICTEXT39,
                                    "ID_STATICTEXT39", &ID_LISTCTRL3,    "ID_LISTCTRL3",    false};
    // The widest member: eight columns with a title row, the referencing button and the lookahead
    // gauge.
    static const SideColumnLayout diagnostics{
        &ID_PANEL14,       "ID_PANEL14",      &ID_STATICTEXT46,  "ID_STATICTEXT46",   8,
        true,              &ID_BITMAPBUTTON39, "ID_BITMAPBUTTON39", true,             &ID_CHOICE3,
        "ID_CHOICE3",      true,              &ID_BITMAPBUTTON36, "ID_BITMAPBUTTON36", &ID_STATICTEXT45,
        "ID_STATICTEXT45", &ID_STATICTEXT7,   "ID_STATICTEXT7",  &ID_STATICTEXT8,     "ID_STATICTEXT8",
        &ID_CHECKBOX2,     "ID_CHECKBOX2",    &ID_STATICBITMAP4, "ID_STATICBITMAP4",  true,
        &ID_STATICBITMAP3, "ID_STATICBITMAP3", &ID_STATICTEXT44, "ID_STATICTEXT44",   &ID_LISTCTRL1,
        "ID_LISTCTRL1",    true};
    // The smallest member: the four nulls drop the soft-limit box and its marker, which narrows
    // the alarm grid to two columns.
    static const SideColumnLayout custom{
        &ID_PANEL13,       "ID_PANEL13",       &ID_STATICTEXT49,  "ID_STATICTEXT49",   4,
        false,             &ID_BITMAPBUTTON38, "ID_BITMAPBUTTON38", false,             &ID_CHOICE4,
        "ID_CHOICE4",      true,               &ID_BITMAPBUTTON35, "ID_BITMAPBUTTON35", &ID_STATICTEXT50,
        "ID_STATICTEXT50", &ID_STATICTEXT23,   "ID_STATICTEXT23",  &ID_STATICTEXT22,   "ID_STATICTEXT22",
        nullptr,           nullptr,            nullptr,            nullptr,            false,
        &ID_STATICBITMAP8, "ID_STATICBITMAP8", &ID_STATICTEXT51,   "ID_STATICTEXT51",  &ID_LISTCTRL6,
        "ID_LISTCTRL6",    true};
    return page == Corvanto2Frame::PageDiagnostics ? diagnostics : page == Corvanto2Frame::PageCustom ? custom : jog;
}

// The offset choice's eight entries; the index is the offset number.
const char* const OffsetEntries[] = {
    wxTRANSLATE("G53 (machine coordinates)"), wxTRANSLATE("G54 (workpiece offset)"),
    wxTRANSLATE("G55 (workpiece offset)"),    wxTRANSLATE("G56 (workpiece offset)"),
    wxTRANSLATE("G57 (workpiece offset)"),    wxTRANSLATE("G58 (workpiece offset)"),
    wxTRANSLATE("G59 (workpiece offset)"),    wxTRANSLATE("Temporary offset"),
};

// The text must arrive translated, as nothing is looked up here. The parent window deletes the
// control.
wxStaticText* Text(wxWindow* parent, wxWindowID id, const char* name, const wxString& text)
{
    return new wxStaticText(parent, id, text, wxDefaultPosition, wxDefaultSize, 0, name);
}

} // namespace

// Appends the finished column to pageRow, so the caller must have added the page's main area
// before. Call it once for each page: every call pushes another set of captions, lamps and a
// mirror into the frame's lists and replaces the grid and panel stored under this member. The
// caller still has to set pageRow as the page's sizer.
void Corvanto2Frame::BuildSideColumn(int member, wxPanel* page, wxBoxSizer* pageRow)
{
    const SideColumnLayout& s = LayoutOf(member);
    // On the Jog/Setup page its builder adds the divider and the spacer before the column.
    if (member != PageJogSetup) pageRow->Add(Divider(page, *s.divider, s.dividerName), 0, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);

    wxStaticText* coordinates = Caption(page, *s.coordinatesCaption, s.coordinatesName, _("Coordinates"));
    // The frame keeps the section captions of all pages in one list, so they can be treated alike
    // later on.
    sectionCaptions_.push_back(coordinates);
    column->Add(coordinates, 0, wxLEFT, 5);
    auto* coordBox = new wxStaticBoxSizer(wxHORIZONTAL, page, wxEmptyString);
    auto* grid = new wxFlexGridSizer(0, s.gridColumns, 0, 0);
    if (s.headerRow) {
        // Four empty cells fill columns one to four, which puts the titles over columns five to
        // eight and completes the first row.
        for (int i = 0; i < 4; ++i) grid->AddStretchSpacer(1);
        const struct {
            const wxWindowID* id;
            const char* name;
            const char* text;
        } titles[] = {{&ID_STATICTEXT6, "ID_STATICTEXT6", "L-"},
                      {&ID_STATICTEXT14, "ID_STATICTEXT14", "H"},
                      {&ID_STATICTEXT16, "ID_STATICTEXT16", "L+"},
                      {&ID_STATICTEXT17, "ID_STATICTEXT17", "R"}};
        for (const auto& t : titles) grid->Add(Text(page, *t.id, t.name, wxGetTranslation(t.text)), 0, wxALIGN_CENTER);
    }
    wxBitmapButton* allAxes =
        s.homeAll ? PictureButton(page, *s.allAxes, s.allAxesName, "homeall", _("Performs a referencing with all axis."))
                  : PictureButton(page, *s.allAxes, s.allAxesName, "zeroall",
                                  _("Set the actual selected offset from all axis to zero."));
    // This button, the gap, the offset choice and the length compensation button are four cells.
    // In a four-column grid they fill the row and the next cell opens a new one; in the
    // eight-column grid the next cell added lands in column five of the same row. Code that
    // appends rows later has to allow for both.
    grid->Add(allAxes, 0, wxALIGN_CENTER);
    // The height of -1 passes through the conversion unchanged, so only the width is turned into
    // pixels.
    grid->Add(page->ConvertDialogToPixels(wxSize(HeadSpacerDu, -1)).x, -1, 0, wxALIGN_CENTER);
    auto* choice = new wxChoice(page, *s.choice, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                s.choiceName);
    // The table holds the English text and the lookup happens now, so the list takes the language
    // in force when the page is built. Appending in table order is what makes the list index equal
    // the offset number, for example 1 for G54 and 7 for the temporary offset.
    for (const char* entry : OffsetEntries) choice->Append(wxGetTranslation(entry));
    // Starts on index 0, G53, until other code selects the offset really in use.
    choice->SetSelection(0);
    choice->SetBackgroundColour(ListGrey);
    if (s.choiceTooltip) choice->SetToolTip(_("Changes the actual offset. G53 are the real machine coordinates."));
    grid->Add(choice, 0, wxALIGN_CENTER);
    // Two picture names are given, g49 and g43, because the button has to show which of the two
    // modes is active.
    grid->Add(PictureButton(page, *s.lengthComp, s.lengthCompName, "g49",
                            _("Switch between G49 and G43. G43 is the tool length compensation mode. The actual active "
                              "mode is displayed on the button."),
                            NormalPressed, "g43"),
              0, wxALIGN_CENTER);
    // Stored under the page number, the same index that GetCoordGrid and GetCoordPanel take.
    // Further cells need both: the grid to lay them out and the panel as their parent window.
    coordGrids_[member] = grid;
    coordPanels_[member] = page;
    // Equal stretch on both sides keeps the grid in the middle when the column is wider than the
    // grid.
    coordBox->AddStretchSpacer(1);
    coordBox->Add(grid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    coordBox->AddStretchSpacer(1);
    column->Add(coordBox, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);

    // The status box.
    wxStaticText* statusCaption = Caption(page, *s.statusCaption, s.statusName, _("Status"));
    sectionCaptions_.push_back(statusCaption);
    column->Add(statusCaption, 0, wxLEFT, 5);
    // With a gauge the box is vertical and holds one nested horizontal row; without one the box
    // itself is the row.
    auto* statusBox = new wxStaticBoxSizer(s.gauge ? wxVERTICAL : wxHORIZONTAL, page, wxEmptyString);
    auto* statusRow = s.gauge ? new wxBoxSizer(wxHORIZONTAL) : nullptr;
    // The sizer that takes alarms, gauge and stop picture in either case, so the code below needs
    // no second distinction.
    wxSizer* row = statusRow ? static_cast<wxSizer*>(statusRow) : statusBox;
    // With three columns the rows read lamp 1, text, soft-limit box and lamp 2, text, marker. With
    // two columns each row is just lamp and text. The order of the Add calls below produces this,
    // so a cell left out of one row would shift all that follow.
    auto* alarms = new wxFlexGridSizer(0, s.softLimits ? 3 : 2, 0, 0);
    wxLed* lamp1 = Lamp(page, LampAlarmOn);
    alarmLamps1_.push_back(lamp1);
    // The fixed minimum makes the sizer keep the size the lamp has now instead of asking for its
    // best size at each layout.
    alarms->Add(lamp1, 0, wxALL | wxFIXED_MINSIZE | wxALIGN_CENTER, 5);
    alarms->Add(Text(page, *s.alarm1, s.alarm1Name, _("Alarm 1")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    if (s.softLimits) {
        auto* box = new wxCheckBox(page, *s.softLimits, _("Soft limits"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, s.softLimitsName);
        box->SetToolTip(_("Deactivating the softlimits allows to move the machine outside the given limits. This "
                          "means, you can drive over the limit switches. This can produce serious damage on the "
                          "machine."));
        alarms->Add(box, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }
    wxLed* lamp2 = Lamp(page, LampAlarmOn);
    alarmLamps2_.push_back(lamp2);
    alarms->Add(lamp2, 0, wxALL | wxFIXED_MINSIZE | wxALIGN_CENTER, 5);
    alarms->Add(Text(page, *s.alarm2, s.alarm2Name, _("Alarm 2")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    if (s.attention) {
        auto* attention = new wxStaticBitmap(page, *s.attention, LoadStatusPicture("attention.png", MarkerSize), wxDefaultPosition,
                                             wxDefaultSize, wxBORDER_NONE | wxTRANSPARENT_WINDOW, s.attentionName);
        // The picture has no border, so it takes the page's colour to blend in with the area
        // around it.
        attention->SetBackgroundColour(MenuColour());
        alarms->Add(attention, 0, wxALL | wxALIGN_CENTER, 5);
    }
    // The only stretching part of the row: spare width goes to the alarms, and the gauge and stop
    // picture stay at the right edge.
    row->Add(alarms, 1, wxALIGN_CENTER_VERTICAL);
    if (s.gauge) {
        auto* gaugeColumn = new wxBoxSizer(wxVERTICAL);
        gaugeColumn->Add(Text(page, ID_STATICTEXT9, "ID_STATICTEXT9", _("Lookahead Buffer")), 0, wxALL, 5);
        auto* gauge = new wxGauge(page, ID_GAUGE1, GaugeRange, wxDefaultPosition, wxDefaultSize,
                                  wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "ID_GAUGE1");
        // Dialog units again, so the bar grows with the font of the label above it.
        gauge->SetMinSize(page->ConvertDialogToPixels(wxSize(70, 10)));
        gauge->SetBackgroundColour(ListGrey);
        gauge->SetToolTip(_("This gauge shows the buffer level of the connected hardware module."));
        gaugeColumn->Add(gauge, 1, wxALL | wxEXPAND, 5);
        row->Add(gaugeColumn, 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* estop = new wxStaticBitmap(page, *s.estop, LoadStatusPicture("OK_Status.png", StatusPictureSize),
                                     wxDefaultPosition, wxSize(StatusPictureSize, StatusPictureSize), 0, s.estopName);
    // Keeps a square of 64 by 64 pixels reserved in the layout, whatever best size the bitmap
    // would report.
    estop->SetMinSize(wxSize(StatusPictureSize, StatusPictureSize));
    estop->SetBackgroundColour(MenuColour());
    estop->SetToolTip(_("Emergency Stop active\nplease release button at the machine"));
    row->Add(estop, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Only the nested row has to be added. Without a gauge, row is statusBox itself, and a sizer
    // must not be put into itself.
    if (statusRow) statusBox->Add(statusRow, 1, wxEXPAND);
    column->Add(statusBox, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);

    // The message block: a mirror of the operator messages.
    wxStaticText* messages = Caption(page, *s.messagesCaption, s.messagesName, _("Messages"));
    sectionCaptions_.push_back(messages);
    column->Add(messages, 0, wxLEFT, 5);
    auto* messageBox = new wxStaticBoxSizer(wxHORIZONTAL, page, wxEmptyString);
    // A mirror shows messages without being their source, so each page can have its own. The
    // frame's list of mirrors is how other code reaches them.
    auto* mirror = new MessageMirror(page, *s.list, wxDefaultPosition, wxDefaultSize, s.listScrollBar ? wxVSCROLL : 0,
                                     wxDefaultValidator, s.listName);
    mirror->SetBackgroundColour(ListGrey);
    mirror->SetToolTip(_("Click right to clear"));
    mirror->SetMinSize(MessageListMinSize);
    mirrors_.push_back(mirror);
    // The fixed minimum holds the 120 by 60 pixels set above, so the contents of the list do not
    // widen the column.
    messageBox->Add(mirror, 1, wxALL | wxEXPAND | wxFIXED_MINSIZE, 2);
    // The only part of the column with a share of spare height: coordinates and status keep their
    // natural height, and the message list grows with the window.
    column->Add(messageBox, 1, wxLEFT | wxRIGHT | wxEXPAND, 5);
    // Share 0 keeps the column at its natural width, so extra window width goes to the page's main
    // area; wxEXPAND stretches it to the full height.
    pageRow->Add(column, 0, wxEXPAND);
}

// Stacks the two signal lists over the counters and then has the side column added at the right.
// The lists, counter fields and reset buttons are created empty or disabled; filling and enabling
// them is left to code that finds them by id.
void Corvanto2Frame::BuildDiagnosticsPage(wxPanel* page)
{
    auto* pageRow = new wxBoxSizer(wxHORIZONTAL);
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    // The strings are only marked for translation here; the lookup follows in the loop, when the
    // controls are made.
    const struct {
        const wxWindowID* caption;
        const char* captionName;
        const char* title;
        const wxWindowID* list;
        const char* listName;
        const char* tooltip;
    } halves[] = {
        {&ID_STATICTEXT47, "ID_STATICTEXT47", wxTRANSLATE("Inputs"), &ID_CHECKLISTBOX2, "ID_CHECKLISTBOX2",
         wxTRANSLATE("Shows the state of all inputs of the machine. If you are missing a input, you can configure with "
                     "Menu->Configuration->Machine->Inputs/Outputs")},
        {&ID_STATICTEXT48, "ID_STATICTEXT48", wxTRANSLATE("Outputs"), &ID_CHECKLISTBOX1, "ID_CHECKLISTBOX1",
         wxTRANSLATE("Shows the state of all outputs of the machine. By clicking in the box you can change the output "
                     "to test them. If you are missing a output, you can configure with "
                     "Menu->Configuration->Machine->Inputs/Outputs")},
    };
    for (const auto& h : halves) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, wxEmptyString);
        box->Add(Text(page, *h.caption, h.captionName, wxGetTranslation(h.title)), 0, wxALL, 5);
        // Created without entries, since the inputs and outputs depend on the machine's
        // configuration.
        auto* list = new wxCheckListBox(page, *h.list, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                        wxHSCROLL | wxVSCROLL, wxDefaultValidator, h.listName);
        list->SetBackgroundColour(ListGrey);
        list->SetToolTip(wxGetTranslation(h.tooltip));
        box->Add(list, 1, wxALL | wxEXPAND, 5);
        // Both halves have share 1 and so split the width evenly.
        lists->Add(box, 1, wxALL | wxEXPAND, 5);
    }
    main->Add(lists, 1, wxEXPAND);

    auto* countersBox = new wxStaticBoxSizer(wxHORIZONTAL, page, wxEmptyString);
    // Three cells to a row: label, field, reset button. Every row must supply all three, if need
    // be with a spacer.
    auto* counters = new wxFlexGridSizer(0, 3, 0, 0);
    counters->AddGrowableCol(0);
    // Makes a read-only, right-aligned field. The text is measured in the field's own font and
    // enlarged by its borders, then compared with the converted dialog units: if those give 90
    // pixels and the text needs 110, the field gets 110.
    auto counterField = [&](wxWindowID id, const char* name, const wxString& tooltip) {
        auto* field = new wxTextCtrl(page, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxTE_READONLY | wxTE_RIGHT, wxDefaultValidator, name);
        // Wide enough for a run time of four-digit days ("1000-00:00:00  ") with the field's own margins.
        const int width = std::max(page->ConvertDialogToPixels(wxSize(CounterWidthDu, -1)).x,
                                   field->GetSizeFromTextSize(field->GetTextExtent(CounterWidthText).x).x);
        field->SetMinSize(wxSize(width, -1));
        field->SetBackgroundColour(ListGrey);
        field->SetToolTip(tooltip);
        return field;
    };
    // The button starts disabled, so nothing can be reset by a click until other code enables it.
    auto resetButton = [&](wxWindowID id, const char* name, const wxString& tooltip) {
        wxBitmapButton* button = PictureButton(page, id, name, "reset", tooltip);
        button->Disable();
        return button;
    };
    counters->Add(Text(page, ID_STATICTEXT1, "ID_STATICTEXT1", _("User Time")), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    counters->Add(counterField(ID_TEXTCTRL2, "ID_TEXTCTRL2", _("This is a timer of the machine in use. You can reset "
                                                               "this value.")),
                  1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    counters->Add(resetButton(ID_BITMAPBUTTON40, "ID_BITMAPBUTTON40", _("Reset the user timer.")), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, 4);
    counters->Add(Text(page, ID_STATICTEXT10, "ID_STATICTEXT10", _("Total  Time")), 1, wxALL | wxALIGN_CENTER_VERTICAL,
                  5);
    counters->Add(counterField(ID_TEXTCTRL3, "ID_TEXTCTRL3", _("This counts the total running time of the machine. "
                                                               "This value can not be deleted.")),
                  1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Stands in for the reset button, as the total time cannot be reset. Without this empty cell
    // the "Part Count" label would slip into the third column and every later cell with it.
    counters->Add(-1, -1);
    counters->Add(Text(page, ID_STATICTEXT11, "ID_STATICTEXT11", _("Part Count")), 1, wxALL | wxALIGN_CENTER_VERTICAL,
                  5);
    counters->Add(counterField(ID_TEXTCTRL4, "ID_TEXTCTRL4", _("This counts every program start. So you can count the "
                                                               "fabricated parts.")),
                  1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    counters->Add(resetButton(ID_BITMAPBUTTON41, "ID_BITMAPBUTTON41", _("Reset the part counter.")), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, 4);
    countersBox->Add(counters, 0, wxALL, 5);
    main->Add(countersBox, 0, wxALL, 5);
    pageRow->Add(main, 1, wxEXPAND);
    // Comes after main has been added, because the order in pageRow is the order from left to
    // right.
    BuildSideColumn(PageDiagnostics, page, pageRow);
    // Hands pageRow and all nested sizers over to the page, which deletes them. Fit then sizes the
    // page to its contents, and SetSizeHints makes that size the minimum.
    page->SetSizer(pageRow);
    pageRow->Fit(page);
    pageRow->SetSizeHints(page);
}

// Puts the macro list over its run and stop buttons, with the side column at the right as on the
// Diagnostics page. The list is created empty.
void Corvanto2Frame::BuildCustomPage(wxPanel* page)
{
    auto* pageRow = new wxBoxSizer(wxHORIZONTAL);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(Text(page, ID_STATICTEXT52, "ID_STATICTEXT52", _("User Macros")), 0, wxALL, 5);
    auto* macroBox = new wxStaticBoxSizer(wxVERTICAL, page, wxEmptyString);
    // Single selection, so that "the selected macro" of the run button is at most one entry.
    auto* macros = new wxListCtrl(page, ID_LISTCTRL5, wxDefaultPosition, wxDefaultSize,
                                  wxLC_ICON | wxLC_SINGLE_SEL | wxVSCROLL, wxDefaultValidator, "ID_LISTCTRL5");
    macros->SetBackgroundColour(ListGrey);
    macros->SetToolTip(_("This are user macros. You can edit them Menu->Configuration->Macros..."));
    macroBox->Add(macros, 1, wxALL | wxEXPAND, 5);
    main->Add(macroBox, 1, wxLEFT | wxRIGHT | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Takes up the free width and pushes both buttons to the right edge.
    buttons->AddStretchSpacer(1);
    wxBitmapButton* run = PictureButton(page, ID_BITMAPBUTTON42, "ID_BITMAPBUTTON42", "start",
                                        _("Runs the selected macro."), NormalPressedDisabled);
    // Both buttons start disabled: at this point no macro is selected and none is running.
    run->Disable();
    buttons->Add(run, 0, wxALL, 4);
    wxBitmapButton* stop = PictureButton(page, ID_BITMAPBUTTON43, "ID_BITMAPBUTTON43", "stop",
                                         _("Stops the actual running macro"), NormalPressedDisabled);
    stop->Disable();
    buttons->Add(stop, 0, wxALL, 4);
    main->Add(buttons, 0, wxEXPAND | wxRIGHT, 5);
    pageRow->Add(main, 1, wxEXPAND);
    BuildSideColumn(PageCustom, page, pageRow);
    page->SetSizer(pageRow);
    pageRow->Fit(page);
    pageRow->SetSizeHints(page);
}

// Creates the panel, the notebook and the four pages. Each page is filled before it is added, so
// the sizes set by its builder are known when the notebook is fitted into the panel at the end.
void Corvanto2Frame::BuildPages()
{
    auto* panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    panel->SetBackgroundColour(MenuColour());
    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    notebook_ = new wxNotebook(panel, ID_NOTEBOOK1, wxDefaultPosition, wxDefaultSize, wxNB_RIGHT, "ID_NOTEBOOK1");
    notebook_->SetBackgroundColour(MenuColour());

    // The notebook must be the parent of every page it shows, so the panels are created on it and
    // not on the outer panel.
    auto makePage = [&](wxWindowID id, const char* name, long style) {
        auto* page = new wxPanel(notebook_, id, wxDefaultPosition, wxDefaultSize, style, name);
        page->SetBackgroundColour(MenuColour());
        return page;
    };
    // The only page without wxTAB_TRAVERSAL, so this panel does not ask for moving between its
    // controls with the Tab key.
    wxPanel* program = makePage(ID_PANEL2, "ID_PANEL2", 0);
    BuildProgramPage(program);
    wxPanel* jog = makePage(ID_PANEL3, "ID_PANEL3", wxTAB_TRAVERSAL);
    BuildJogPage(jog);
    wxPanel* diagnostics = makePage(ID_PANEL5, "ID_PANEL5", wxTAB_TRAVERSAL);
    BuildDiagnosticsPage(diagnostics);
    wxPanel* custom = makePage(ID_PANEL4, "ID_PANEL4", wxTAB_TRAVERSAL);
    BuildCustomPage(custom);
    // The order of these calls sets the tab indices: Program 0, Jog/Setup 1, Diagnostics 2, Custom
    // 3. Moving a line changes every index taken from the notebook. Program is the page selected
    // at the start.
    notebook_->AddPage(program, _("Program"), true);
    notebook_->AddPage(jog, _("Jog/Setup"), false);
    notebook_->AddPage(diagnostics, _("Diagnostics"), false);
    notebook_->AddPage(custom, _("Custom"), false);

    panelSizer->Add(notebook_, 1, wxEXPAND);
    panel->SetSizer(panelSizer);
    panelSizer->Fit(panel);
    panelSizer->SetSizeHints(panel);
}

// Gives null for an index outside the page range, so callers have to test the result. The grid
// still belongs to its page and must not be deleted.
wxFlexGridSizer* Corvanto2Frame::GetCoordGrid(int index) const
{
    return index >= PageProgram && index <= PageCustom ? coordGrids_[index] : nullptr;
}

// Companion of GetCoordGrid with the same range check: the parent window for controls that go into
// the grid of the same index.
wxPanel* Corvanto2Frame::GetCoordPanel(int index) const
{
    return index >= PageProgram && index <= PageCustom ? coordPanels_[index] : nullptr;
}
