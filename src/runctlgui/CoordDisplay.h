#pragma once

// One block of axis rows on a page of the main window: per shown axis a row button (zero
// or home), the axis name, the work position and its unit; on the Diagnostics block four
// lamps per row (limit minus, home, limit plus, ready); on the blocks of the first two
// pages rows for the path feed (F), the spindle speed (S), the torch voltage (V) and the
// spindle load. The block is no window: it puts its controls on the page panel the frame
// gives it, as cells of the frame's coordinate grid, before the grid's own row of
// buttons (after the head row on the Diagnostics page).
//
// The frame makes four blocks (kinds 0..3, one per page), the display settings build them
// (Build) and choose the extra rows, the 40 ms poll writes the values of the block in
// view, and the row buttons and the double clicks on a value go to the two frame handlers
// given at construction, which find the axis with GetAxisOfControl: every block uses the
// same ids for the controls of one axis. GUI thread only.

#include "core/Coordinates.h"

#include <wx/colour.h>
#include <wx/font.h>

#include <array>
#include <functional>

class wxBitmapButton;
class wxCommandEvent;
class wxFlexGridSizer;
class wxGauge;
class wxLed;
class wxMouseEvent;
class wxSizerItem;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

class CoordDisplay {
public:
    // Kinds: 0 Program page, 1 Jog/Setup page (both with extra rows), 2 Diagnostics (home
    // buttons and lamps, 8 grid columns), 3 Custom.
    enum Kind { KindProgram = 0, KindJog = 1, KindDiagnostics = 2, KindCustom = 3 };
    // Colour modes of the axis values (SetMode): machine coordinates, work offset, work
    // offset with a rotating, scaling or mapping transformation.
    enum Mode { ModeMachine = 0, ModeOffset = 1, ModeTransformed = 2 };
    // Lamp sets: "L-", "H", "L+", "R".
    enum LampSet { LampLimitMinus = 0, LampHome = 1, LampLimitPlus = 2, LampReady = 3, NumLampSets = 4 };
    static constexpr int LoadGaugeRange = 150;

    // The colours of the values.
    static const wxColour ValueText;        // at creation and in mode 1
    static const wxColour ValueBackground;  // at creation and in mode 1; F and S normally
    static const wxColour ReplacedBackground;
    static const wxColour MachineBackground; // mode 0
    static const wxColour TransformedBackground; // mode 2
    static const wxColour LoadOk;
    static const wxColour LoadOver;

    using RowButtonHandler = std::function<void(wxCommandEvent&)>;
    using DoubleClickHandler = std::function<void(wxMouseEvent&)>;
    using AxisTest = std::function<bool(int axis)>;

    // Keeps the arguments; makes no control yet.
    CoordDisplay(wxFlexGridSizer* grid, wxWindow* parent, RowButtonHandler onRowButton, DoubleClickHandler onDoubleClick,
                 int kind);
    virtual ~CoordDisplay();
    CoordDisplay(const CoordDisplay&) = delete;
    CoordDisplay& operator=(const CoordDisplay&) = delete;

    // First call: chooses the fonts and makes the extra rows. Every call: shows the rows of
    // the present axes X..V for which `shown` holds, with their names and units, and hides
    // the others. An axis row's controls are made the first time it is shown (a block has
    // rows only for the axes it has shown).
    void Build(const AxisTest& shown);
    // Writes the work position; false when it equals the last one written (nothing
    // written then). Only changed values of shown rows are formatted and written.
    bool SetValues(const AxisVector& position);
    void SetFeed(double value);
    void SetSpindleSpeed(double value);
    void SetVoltage(double value);
    void SetLoad(double percent);
    // Shows or hides the four extra rows (blocks with extra rows only).
    void ShowExtraRows(bool f, bool s, bool v, bool load);
    void SetFeedReplaced(bool replaced);
    void SetSpindleReplaced(bool replaced);
    void SetMode(int mode);
    // The lamps follow the limit, home and ready inputs of the active machine (the
    // Diagnostics block only).
    void UpdateInputLamps();
    void EnableButtons(bool enable);

    // The logical axis 0..8 whose row button or value field has this id, else -1.
    static int GetAxisOfControl(int id);
    // The row button id of axis 0..8, else -1.
    static int GetAxisButtonId(int axis);

    // What the block shows (for the frame and its tests).
    int GetKind() const { return kind_; }
    int GetMode() const { return mode_; }
    bool IsBuilt() const { return built_; }
    bool HasLamps() const { return hasLamps_; }
    bool HasExtraRows() const { return feedValue_ != nullptr; }
    int GetFontSize() const { return fontSize_; }
    int GetUnitFontSize() const { return unitFontSize_; }
    bool IsRowShown(int axis) const;
    wxTextCtrl* GetValueField(int axis) const;
    wxStaticText* GetAxisLabel(int axis) const;
    wxStaticText* GetUnitLabel(int axis) const;
    wxBitmapButton* GetRowButton(int axis) const;
    wxLed* GetLamp(int set, int axis) const;
    wxTextCtrl* GetFeedField() const { return feedValue_; }
    wxTextCtrl* GetSpindleField() const { return spindleValue_; }
    wxTextCtrl* GetVoltageField() const { return voltageValue_; }
    wxGauge* GetLoadGauge() const { return loadGauge_; }
    wxStaticText* GetLoadText() const { return loadText_; }

private:
    struct AxisRow {
        wxStaticText* label = nullptr;
        wxTextCtrl* value = nullptr;
        wxStaticText* unit = nullptr;
        wxBitmapButton* button = nullptr;
        std::array<wxLed*, NumLampSets> lamps{};
    };
    // One extra row's cells: spacer, label, value field, unit (the load row: text, gauge,
    // percent text, spacer).
    struct ExtraRow {
        std::array<wxSizerItem*, 4> cells{};
    };

    void Init();
    void ChooseRowFonts(int fontSize, int unitFontSize);
    // Makes the controls of axis k's row, in its place among the rows that exist.
    void CreateRow(int k);
    void CreateExtraRows();
    wxTextCtrl* AddExtraValueRow(ExtraRow& row, const char* name, const char* unit);
    void ShowRow(const ExtraRow& row, bool show);
    void ApplyModeColours();
    void ApplyModeColours(wxTextCtrl* value) const;
    static void WriteValue(wxTextCtrl* field, double value, int decimals);

    wxFlexGridSizer* grid_;
    wxWindow* parent_;
    RowButtonHandler onRowButton_;
    DoubleClickHandler onDoubleClick_;
    int kind_;
    int mode_ = ModeOffset;
    std::array<AxisRow, NumAxes> rows_{};
    ExtraRow feedRow_, spindleRow_, voltageRow_, loadRow_;
    wxTextCtrl* feedValue_ = nullptr;
    wxTextCtrl* spindleValue_ = nullptr;
    wxTextCtrl* voltageValue_ = nullptr;
    wxGauge* loadGauge_ = nullptr;
    wxStaticText* loadText_ = nullptr;
    AxisVector lastShown_;
    // The next SetValues writes every shown row (set by Build).
    bool rewrite_ = false;
    wxFont valueFont_;
    wxFont unitFont_;
    wxFont labelFont_;
    // EnableButtons' last state: rows made later take it.
    bool buttonsEnabled_ = true;
    int fontSize_ = 20;
    int unitFontSize_ = 20;
    bool built_ = false;
    bool hasLamps_ = false;
};
