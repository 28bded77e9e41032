/*
 * Fills a grid sizer given from outside with rows of controls and keeps their texts, colours and
 * lamps current. Build decides which axes are shown: it makes a row's controls on first need,
 * later only hides or shows them, and marks all values for rewriting. SetValues then compares each
 * position with the last one and touches only the fields that differ. Modes and the button state
 * are stored as well as applied, so rows made later start out right. The control ids live in
 * file-level arrays shared by all blocks and filled by the first constructor, so the static id
 * lookups find nothing before that.
 */
#include "runctlgui/CoordDisplay.h"

#include "core/AxisAssignment.h"
#include "core/Language.h"
#include "core/NumberFormat.h"
#include "machine/BackEnd.h"
#include "runctl/CoordFormat.h"
#include "widgets/wxLed.h"

#include <wx/bmpbuttn.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <cmath>

const wxColour CoordDisplay::ValueText(255, 255, 255);
const wxColour CoordDisplay::ValueBackground(28, 133, 169);
const wxColour CoordDisplay::ReplacedBackground(169, 255, 255);
const wxColour CoordDisplay::MachineBackground(165, 255, 165);
const wxColour CoordDisplay::TransformedBackground(255, 166, 255);
const wxColour CoordDisplay::LoadOk(0, 218, 0);
const wxColour CoordDisplay::LoadOver(255, 0, 0);

namespace {

// Lamp colours of the four sets, and the disabled one.
const wxColour LampColours[CoordDisplay::NumLampSets] = {
    wxColour(255, 0, 0), wxColour(255, 218, 16), wxColour(255, 0, 0), wxColour(0, 218, 0)};
const wxColour LampDisabled(128, 128, 128);
// The machine inputs the lamps show, each plus the motor number.
constexpr int LampInputBase[CoordDisplay::NumLampSets] = {20, 30, 40, 10};
// Axis ids X..V, the ones that get rows.
constexpr int FirstShownId = 1;
// Eight ids get rows although there are nine logical axes: an axis whose id lies outside 1..8 gets
// none, whatever the test given to Build says.
constexpr int LastShownId = 8;
// The grid cells before the first axis row on the block with lamps (its head row).
constexpr int LampHeadCells = 8;
constexpr int CellBorder = 5;
constexpr int ValueWidthDu = 85;
// Added to the font size to give the field height in dialog units: a font size of 20 gives 23.
constexpr int ValueExtraHeightDu = 3;
constexpr int GaugeHeightDu = 8;
constexpr int ExtraDecimals = 1;

// Shared by every block: the row-button and value-field ids of the nine axes.
bool idsDrawn = false;
// Both arrays are indexed by logical axis and hold zeros until the first block is constructed.
int buttonIds[NumAxes];
int valueIds[NumAxes];

// Gives an invalid bitmap when the file is absent or unreadable, so the button is still made, only
// without its picture. The path is relative, so it depends on the working directory.
wxBitmap LoadPicture(const char* face, const char* name)
{
    wxImage image;
    // Silences wx's own error messages until the function returns, so a damaged picture raises no
    // message box.
    wxLogNull quiet;
    const wxString path = wxString::Format("images_cr/%s/%s.png", face, name);
    if (wxFileExists(path)) image.LoadFile(path, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

// The cell of a name takes its size in the name's font (measured while shown: a label
// sized while hidden keeps the width of its first text).
void FitLabel(wxStaticText* label)
{
    // The cached best size has to go first, or the size of an earlier text would be used again.
    // IncTo takes the larger value per direction: a best size of 18x30 and a text of 24x28 give
    // 24x30.
    label->InvalidateBestSize();
    wxSize size = label->GetBestSize();
    size.IncTo(label->GetTextExtent(label->GetLabel()));
    label->SetMinSize(size);
}

// Integer division rounds down: (255, 218, 16) becomes (63, 54, 4).
wxColour Quarter(const wxColour& c) { return wxColour(c.Red() / 4, c.Green() / 4, c.Blue() / 4); }

// Because of the NaN rule, a position that holds a NaN is never taken as unchanged: SetValues
// returns true on every such call and writes that field again if its row is shown.
bool SameValue(double a, double b)
{
    // A NaN is never the same as anything.
    return a == b;
}

} // namespace

// Only the first block draws the ids. Later blocks reuse them, which lets one pair of handlers
// serve the same axis on every page.
CoordDisplay::CoordDisplay(wxFlexGridSizer* grid, wxWindow* parent, RowButtonHandler onRowButton,
                           DoubleClickHandler onDoubleClick, int kind)
    : grid_(grid), parent_(parent), onRowButton_(std::move(onRowButton)), onDoubleClick_(std::move(onDoubleClick)),
      kind_(kind)
{
    Init();
    fontSize_ = 20;
    built_ = false;
    hasLamps_ = kind == KindDiagnostics;
    if (!idsDrawn) {
        for (int i = 0; i < NumAxes; ++i) {
            buttonIds[i] = wxWindow::NewControlId();
            valueIds[i] = wxWindow::NewControlId();
        }
        idsDrawn = true;
    }
}

// Deletes no control: they are children of parent_, and wx destroys them with it. The handlers
// bound in CreateRow capture this block, so it must live as long as those controls can still send
// events.
CoordDisplay::~CoordDisplay() = default;

// Only forgets the pointers and destroys nothing, so calling it on a built block would leave its
// controls in the grid with no way to reach them.
void CoordDisplay::Init()
{
    rows_ = {};
    feedRow_ = spindleRow_ = voltageRow_ = loadRow_ = ExtraRow{};
    feedValue_ = spindleValue_ = voltageValue_ = nullptr;
    loadGauge_ = nullptr;
    loadText_ = nullptr;
}

int CoordDisplay::GetAxisOfControl(int id)
{
    // Before the ids are drawn the arrays hold zeros, and an id of 0 would wrongly match axis 0.
    if (!idsDrawn) return -1;
    for (int i = 0; i < NumAxes; ++i)
        if (buttonIds[i] == id || valueIds[i] == id) return i;
    return -1;
}

int CoordDisplay::GetAxisButtonId(int axis)
{
    // The failure value -1 equals wxID_ANY, so test for it before using the result to bind or find
    // a control.
    return idsDrawn && axis >= 0 && axis < NumAxes ? buttonIds[axis] : -1;
}

void CoordDisplay::Build(const AxisTest& shown)
{
    // The count serves only the choice of the font sizes below.
    int count = 0;
    for (int a = 0; a < NumAxes; ++a) count += shown(a) ? 1 : 0;
    // Runs once per block: the fonts follow the parent's height and the number of axes at the
    // first Build and stay the same afterwards. They must be chosen before any row is made,
    // because the controls take their font and height at creation.
    if (!built_) {
        const CoordFontSizes sizes = ChooseCoordFontSizes(parent_->GetSize().GetHeight(), count);
        ChooseRowFonts(sizes.value, sizes.unit);
        if (kind_ == KindProgram || kind_ == KindJog) CreateExtraRows();
    }
    // Everything is hidden first, so an axis that has left the assignment or fails the test needs
    // no case of its own. The button stands for the whole row, since CreateRow makes all its
    // controls together. A flexible grid gives no height to a row whose cells are all hidden.
    for (AxisRow& row : rows_) {
        if (!row.button) continue;
        row.button->Hide();
        row.label->Hide();
        row.value->Hide();
        row.unit->Hide();
        for (wxLed* lamp : row.lamps)
            if (lamp) lamp->Hide();
    }
    built_ = true;
    // The loop runs over axis ids, but rows_ is indexed by the logical axis. CreateRow also places
    // rows by logical axis, so the order on screen does not depend on the order of this loop.
    for (int id = FirstShownId; id <= LastShownId; ++id) {
        const int a = TheAxisAssignment.GetAxisOfId(id);
        if (a < 0 || !shown(a)) continue;
        AxisRow& row = rows_[static_cast<size_t>(a)];
        if (!row.button) CreateRow(a);
        row.button->Show();
        row.label->SetLabel(wxString::FromUTF8(TheAxisAssignment.GetAxisName(a)));
        row.label->Show();
        FitLabel(row.label);
        row.value->Show();
        row.unit->SetLabel(wxString::FromUTF8(AxisUnitText(a)));
        row.unit->Show();
        for (wxLed* lamp : row.lamps)
            if (lamp) lamp->Show();
    }
    // The rows, names and units may have changed (inch display): every shown value is
    // written again by the next refresh.
    rewrite_ = true;
}

// Sets the members only; controls that already exist keep their fonts.
void CoordDisplay::ChooseRowFonts(int fontSize, int unitFontSize)
{
    fontSize_ = fontSize;
    unitFontSize_ = unitFontSize;
    // Faces that the system lacks fall back to its swiss family in the same weight.
    valueFont_ = wxFont(fontSize_, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial Black");
    unitFont_ = wxFont(unitFontSize_, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial Narrow");
    // The axis names in the swiss family's own bold face at the value size.
    labelFont_ = wxFont(fontSize_, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
}

void CoordDisplay::CreateRow(int k)
{
    // The row's cells go after the head row and the rows of the axes before it that exist.
    const size_t cellsPerRow = hasLamps_ ? 4 + NumLampSets : 4;
    // Counts hidden rows too, as their cells stay in the grid. Without lamps, if rows 0 and 2
    // exist and row 1 is made, p becomes 4 and the new cells go between them. With lamps the same
    // case gives 8 + 8 = 16.
    size_t p = hasLamps_ ? LampHeadCells : 0;
    for (int before = 0; before < k; ++before)
        if (rows_[static_cast<size_t>(before)].button) p += cellsPerRow;
    const wxSize valueSize = parent_->ConvertDialogToPixels(wxSize(ValueWidthDu, fontSize_ + ValueExtraHeightDu));
    AxisRow& row = rows_[static_cast<size_t>(k)];
    const char* picture = hasLamps_ ? "home" : "zero";
    row.button = new wxBitmapButton(parent_, buttonIds[k], LoadPicture("normal", picture), wxDefaultPosition,
                                    wxDefaultSize, wxBORDER_NONE | wxTRANSPARENT_WINDOW);
    row.button->SetBitmapPressed(LoadPicture("pressed", picture));
    row.button->SetToolTip(hasLamps_ ? _("referencing axis") : _("Reset axis to 0"));
    row.button->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    row.button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        if (onRowButton_) onRowButton_(event);
    });
    // Each Insert moves p on by one, so the order here is the column order, and the number of
    // inserted cells must equal cellsPerRow or later rows land in wrong columns.
    grid_->Insert(p++, row.button, 1, wxALL | wxALIGN_CENTER, CellBorder);

    // "X", like "mm" below, is a placeholder: Build sets the real name and unit right after this
    // method returns.
    row.label = new wxStaticText(parent_, wxID_ANY, "X");
    row.label->SetFont(labelFont_);
    grid_->Insert(p++, row.label, 1, wxALL | wxALIGN_CENTER, CellBorder);

    row.value = new wxTextCtrl(parent_, valueIds[k], "0.000", wxDefaultPosition, valueSize,
                               wxTE_READONLY | wxTE_RIGHT);
    ApplyModeColours(row.value);
    row.value->SetFont(valueFont_);
    row.value->SetToolTip(_("Double click to enter value or offset"));
    // Mouse events do not travel up to the parent window, so the handler is bound to the field
    // itself. The field's own double click action follows only if the handler calls Skip.
    row.value->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        if (onDoubleClick_) onDoubleClick_(event);
    });
    grid_->Insert(p++, row.value, 1, wxALL | wxALIGN_CENTER, 1);

    row.unit = new wxStaticText(parent_, wxID_ANY, "mm");
    row.unit->SetFont(unitFont_);
    grid_->Insert(p++, row.unit, 1, wxALL | wxALIGN_CENTER_VERTICAL, CellBorder);

    row.button->Enable(buttonsEnabled_);
    // Blocks without lamps keep null pointers in row.lamps, which is why the other methods test
    // them.
    if (!hasLamps_) return;
    for (int set = 0; set < NumLampSets; ++set) {
        auto* lamp = new wxLed(parent_, wxID_ANY, LampDisabled, LampColours[set], Quarter(LampColours[set]));
        lamp->SwitchOff();
        row.lamps[static_cast<size_t>(set)] = lamp;
        grid_->Insert(p++, lamp, 1, wxALL | wxALIGN_CENTER | wxFIXED_MINSIZE, CellBorder);
    }
}

// Appends at the end of the grid, whereas CreateRow inserts near its start; axis rows made later
// therefore still come above these. Exactly four cells are added, one full line of a four-column
// grid. Returns the value field for the caller to keep.
wxTextCtrl* CoordDisplay::AddExtraValueRow(ExtraRow& row, const char* name, const char* unit)
{
    // A spacer under the row buttons, the letter, the value (no id: no double click) and
    // the unit.
    row.cells[0] = grid_->Add(0, 0, 1, wxALL | wxALIGN_CENTER, CellBorder);
    auto* label = new wxStaticText(parent_, wxID_ANY, name);
    label->SetFont(labelFont_);
    FitLabel(label);
    row.cells[1] = grid_->Add(label, 1, wxALL | wxALIGN_CENTER, CellBorder);
    auto* value = new wxTextCtrl(parent_, wxID_ANY, "0.0", wxDefaultPosition,
                                 parent_->ConvertDialogToPixels(wxSize(ValueWidthDu, fontSize_ + ValueExtraHeightDu)),
                                 wxTE_READONLY | wxTE_RIGHT);
    value->SetForegroundColour(ValueText);
    value->SetBackgroundColour(ValueBackground);
    value->SetFont(valueFont_);
    row.cells[2] = grid_->Add(value, 1, wxALL | wxALIGN_CENTER, 1);
    auto* unitText = new wxStaticText(parent_, wxID_ANY, wxGetTranslation(unit));
    unitText->SetFont(unitFont_);
    row.cells[3] = grid_->Add(unitText, 1, wxALL | wxALIGN_CENTER_VERTICAL, CellBorder);
    return value;
}

// The order of the calls is the order of the rows on screen. All four rows are made together, so a
// non-null feedValue_ tells that every one of them exists.
void CoordDisplay::CreateExtraRows()
{
    // After the frame's own row of buttons: F, S, the load, V.
    feedValue_ = AddExtraValueRow(feedRow_, "F", "/min");
    spindleValue_ = AddExtraValueRow(spindleRow_, "S", "/min");
    auto* load = new wxStaticText(parent_, wxID_ANY, _("Load"));
    loadRow_.cells[0] = grid_->Add(load, 1, wxALL | wxALIGN_CENTER, CellBorder);
    loadGauge_ = new wxGauge(parent_, wxID_ANY, LoadGaugeRange, wxDefaultPosition,
                             wxSize(-1, parent_->ConvertDialogToPixels(wxSize(0, GaugeHeightDu)).y),
                             wxGA_HORIZONTAL | wxGA_SMOOTH);
    loadRow_.cells[1] = grid_->Add(loadGauge_, 1, wxALL | wxEXPAND | wxALIGN_CENTER_VERTICAL, CellBorder);
    loadText_ = new wxStaticText(parent_, wxID_ANY, "%");
    loadRow_.cells[2] = grid_->Add(loadText_, 1, wxALL | wxALIGN_CENTER_VERTICAL, CellBorder);
    loadRow_.cells[3] = grid_->Add(0, 0, 1, wxALL, CellBorder);
    voltageValue_ = AddExtraValueRow(voltageRow_, "V", "V");
}

// IsShown reports the control's own flag, not whether it can be seen: a row on a page that is not
// in front still counts as shown.
bool CoordDisplay::IsRowShown(int axis) const
{
    return axis >= 0 && axis < NumAxes && built_ && rows_[static_cast<size_t>(axis)].value &&
           rows_[static_cast<size_t>(axis)].value->IsShown();
}

wxTextCtrl* CoordDisplay::GetValueField(int axis) const
{
    return axis >= 0 && axis < NumAxes ? rows_[static_cast<size_t>(axis)].value : nullptr;
}

wxStaticText* CoordDisplay::GetAxisLabel(int axis) const
{
    return axis >= 0 && axis < NumAxes ? rows_[static_cast<size_t>(axis)].label : nullptr;
}

wxStaticText* CoordDisplay::GetUnitLabel(int axis) const
{
    return axis >= 0 && axis < NumAxes ? rows_[static_cast<size_t>(axis)].unit : nullptr;
}

wxBitmapButton* CoordDisplay::GetRowButton(int axis) const
{
    return axis >= 0 && axis < NumAxes ? rows_[static_cast<size_t>(axis)].button : nullptr;
}

wxLed* CoordDisplay::GetLamp(int set, int axis) const
{
    if (axis < 0 || axis >= NumAxes || set < 0 || set >= NumLampSets) return nullptr;
    return rows_[static_cast<size_t>(axis)].lamps[static_cast<size_t>(set)];
}

// A call before Build finds no fields and only records the position; Build then sets rewrite_, so
// the same position is still written at the next call.
bool CoordDisplay::SetValues(const AxisVector& position)
{
    bool same = !rewrite_;
    for (int i = 0; i < NumAxes && same; ++i) same = SameValue(position[i], lastShown_[i]);
    if (same) return false;
    for (int i = 0; i < NumAxes; ++i) {
        wxTextCtrl* field = rows_[static_cast<size_t>(i)].value;
        if (!field || !field->IsShown() || (!rewrite_ && SameValue(position[i], lastShown_[i]))) continue;
        // ChangeValue, unlike SetValue, sends no text event.
        field->ChangeValue(wxString::FromUTF8(FormatAxisValue(i, position[i])));
    }
    // Hidden rows keep their value too, so that an unchanged position is recognised as a
    // whole.
    lastShown_ = position;
    rewrite_ = false;
    return true;
}

// A null field means a block without extra rows, so the setters below may be called on any block.
// There is no comparison with the old value here: each call writes.
void CoordDisplay::WriteValue(wxTextCtrl* field, double value, int decimals)
{
    if (field) field->ChangeValue(wxString::FromUTF8(DoubleToString(value, decimals, false)));
}

void CoordDisplay::SetFeed(double value) { WriteValue(feedValue_, value, ExtraDecimals); }
void CoordDisplay::SetSpindleSpeed(double value) { WriteValue(spindleValue_, value, ExtraDecimals); }
void CoordDisplay::SetVoltage(double value) { WriteValue(voltageValue_, value, ExtraDecimals); }

void CoordDisplay::SetLoad(double percent)
{
    // The gauge and its text are made together, so one test covers both.
    if (!loadGauge_) return;
    const LoadRowState state = ShowLoad(percent, LoadGaugeRange);
    loadGauge_->SetForegroundColour(state.overload ? LoadOver : LoadOk);
    // wxGauge takes positions from 0 to its range only, so ShowLoad is given the same range the
    // gauge was made with.
    loadGauge_->SetValue(state.gaugePosition);
    loadText_->SetLabel(wxString::FromUTF8(state.text));
}

// Works on the sizer items and not on the windows, because a spacer cell has no window to hide.
void CoordDisplay::ShowRow(const ExtraRow& row, bool show)
{
    for (wxSizerItem* cell : row.cells)
        if (cell) cell->Show(show);
}

void CoordDisplay::ShowExtraRows(bool f, bool s, bool v, bool load)
{
    if (!HasExtraRows()) return;
    ShowRow(feedRow_, f);
    ShowRow(spindleRow_, s);
    ShowRow(voltageRow_, v);
    ShowRow(loadRow_, load);
}

// Changes only the background, which stays until the next call. Setting a colour does not repaint
// the field by itself, hence the Refresh.
void CoordDisplay::SetFeedReplaced(bool replaced)
{
    if (!feedValue_) return;
    feedValue_->SetBackgroundColour(replaced ? ReplacedBackground : ValueBackground);
    feedValue_->Refresh();
}

void CoordDisplay::SetSpindleReplaced(bool replaced)
{
    if (!spindleValue_) return;
    spindleValue_->SetBackgroundColour(replaced ? ReplacedBackground : ValueBackground);
    spindleValue_->Refresh();
}

// The mode is stored even when no row exists yet; CreateRow reads it when it colours a new field.
void CoordDisplay::SetMode(int mode)
{
    mode_ = mode;
    ApplyModeColours();
}

void CoordDisplay::ApplyModeColours()
{
    for (AxisRow& row : rows_) {
        if (!row.value) continue;
        ApplyModeColours(row.value);
        row.value->Refresh();
    }
}

// A mode outside the three known ones gets the normal background with black text; white text
// belongs to ModeOffset alone.
void CoordDisplay::ApplyModeColours(wxTextCtrl* value) const
{
    value->SetBackgroundColour(mode_ == ModeMachine       ? MachineBackground
                               : mode_ == ModeTransformed ? TransformedBackground
                                                          : ValueBackground);
    value->SetForegroundColour(mode_ == ModeOffset ? ValueText : *wxBLACK);
}

void CoordDisplay::UpdateInputLamps()
{
    if (!hasLamps_ || !built_) return;
    // The pointer is read once, so the null test and the calls below use the same back end.
    BackEnd* backEnd = ActiveBackEnd.load();
    if (!backEnd) return;
    for (int i = 0; i < NumAxes; ++i) {
        AxisRow& row = rows_[static_cast<size_t>(i)];
        // The four lamps of a row are made, shown and hidden together, so the first one speaks for
        // all.
        if (!row.lamps[0] || !row.lamps[0]->IsShown()) continue;
        // The inputs are numbered by motor, not by axis. For motor 2 the four sets read inputs 22,
        // 32, 42 and 12. An axis without a motor is skipped and its lamps keep their last state.
        const int motor = TheAxisAssignment.GetSlaveMotor(i);
        if (motor < 0) continue;
        for (int set = 0; set < NumLampSets; ++set)
            row.lamps[static_cast<size_t>(set)]->Switch(backEnd->GetInput(LampInputBase[set] + motor));
    }
}

void CoordDisplay::EnableButtons(bool enable)
{
    buttonsEnabled_ = enable;
    for (AxisRow& row : rows_)
        if (row.button) row.button->Enable(enable);
}
