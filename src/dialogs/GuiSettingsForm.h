#pragma once

// What the "Grafic", "ToolTips" and "Screen/ Editor" pages of the GUI settings show, as
// their controls hold it: the sliders in their own units (micrometres, milliseconds,
// thousands of lines) and within their ranges, the cut-off mode as the choice's index,
// the three delays as the texts of their fields. FromParameters fills it from the GUI
// settings (a value outside a slider's range shows at the nearest end), ApplyTo writes it
// back (the dialog's Save, before the whole record is saved).
//
// A stored cut-off mode outside the choice shows no entry selected (-1) and is kept as it
// is unless the operator picks an entry.

#include <string>

class GuiParameters;

struct SliderRange {
    int minimum;
    int maximum;
};

struct GuiSettingsForm {
    static constexpr SliderRange ResolutionUm{1, 2000};
    static constexpr SliderRange RefreshCutMs{100, 1500};
    static constexpr SliderRange PreviewLinesK{10, 10000};
    static constexpr SliderRange ToolPathLinesK{10, 1000};
    static constexpr int NumCutModes = 3;
    static constexpr int NoCutMode = -1;
    // The delay fields' range, milliseconds.
    static constexpr int DelayMin = 100;
    static constexpr int DelayMax = 20000;

    static GuiSettingsForm FromParameters(const GuiParameters& params);
    void ApplyTo(GuiParameters& params) const;

    // The auto box is enabled while optimisation is on; the resolution slider while it is
    // on and the auto box (enabled or not) is off.
    bool IsAutoOptEnabled() const { return optFlag; }
    bool IsResolutionEnabled() const { return optFlag && !autoOpt; }

    bool optFlag = true;
    bool autoOpt = true;
    int resolutionUm = 300;
    int refreshCutMs = 500;
    int previewLinesK = 100;
    int cutMode = 0;
    int toolPathLinesK = 100;
    bool toolTips = true;
    std::string toolDelay = "1000";
    std::string toolAutoPop = "3000";
    std::string toolReShow = "1000";
    bool powerButton = false;
    bool externalEditor = false;
    std::string editorPath;
};

// The names of the cut-off modes, in the order of the choice (English).
const char* GetCutModeName(int mode);
