/*
 * Converts between the GUI settings record and the values the dialog's controls hold.
 * FromParameters scales and clamps on the way in; ApplyTo reverses the scaling but does not clamp,
 * so it relies on the form's numbers already being in range.
 */
#include "dialogs/GuiSettingsForm.h"

#include "core/Coordinates.h"
#include "core/GuiParameters.h"
#include "core/NumberFormat.h"

#include <algorithm>

namespace {

constexpr int UmPerMm = 1000;
constexpr int LinesPerK = 1000;

int Clamp(int value, SliderRange range)
{
    return std::clamp(value, range.minimum, range.maximum);
}

} // namespace

GuiSettingsForm GuiSettingsForm::FromParameters(const GuiParameters& params)
{
    GuiSettingsForm form;
    form.optFlag = params.Opt_Flag;
    form.autoOpt = params.Auto_Opt;
    // Millimetres become whole micrometres before clamping: 0.3 gives 300, while 2.5 gives 2500
    // and is held at 2000.
    form.resolutionUm = Clamp(RoundToInt(params.Opt_Dist * UmPerMm), ResolutionUm);
    form.refreshCutMs = Clamp(params.RefreshCut, RefreshCutMs);
    // Integer division drops the remainder: 123456 lines show as 123, and ApplyTo then writes
    // 123000 even if the slider was not moved.
    form.previewLinesK = Clamp(params.PreviewMaxLines / LinesPerK, PreviewLinesK);
    form.cutMode = params.PreviewCutMode >= 0 && params.PreviewCutMode < NumCutModes ? params.PreviewCutMode : NoCutMode;
    form.toolPathLinesK = Clamp(params.ToolPathMaxLines / LinesPerK, ToolPathLinesK);
    form.toolTips = params.Tool_Enable;
    form.toolDelay = IntToString(params.Tool_Delay);
    form.toolAutoPop = IntToString(params.Tool_AutoPop);
    form.toolReShow = IntToString(params.Tool_ReShow);
    form.powerButton = params.PowerButtonShow;
    form.externalEditor = params.ExternerEditor;
    form.editorPath = params.ExternEditorPath;
    return form;
}

void GuiSettingsForm::ApplyTo(GuiParameters& params) const
{
    params.Opt_Flag = optFlag;
    params.Auto_Opt = autoOpt;
    // The cast keeps the fraction; dividing the integers 300 and 1000 would store 0.
    params.Opt_Dist = static_cast<double>(resolutionUm) / UmPerMm;
    params.RefreshCut = refreshCutMs;
    params.PreviewMaxLines = previewLinesK * LinesPerK;
    // NoCutMode stands for a stored value the choice cannot show, so writing it would overwrite
    // that value with -1.
    if (cutMode != NoCutMode) params.PreviewCutMode = cutMode;
    params.ToolPathMaxLines = toolPathLinesK * LinesPerK;
    params.Tool_Enable = toolTips;
    // A field emptied and not left yet holds no number: it reads as 0.
    params.Tool_Delay = StringToInt(toolDelay);
    params.Tool_AutoPop = StringToInt(toolAutoPop);
    params.Tool_ReShow = StringToInt(toolReShow);
    params.PowerButtonShow = powerButton;
    params.ExternerEditor = externalEditor;
    params.ExternEditorPath = editorPath;
}

const char* GetCutModeName(int mode)
{
    switch (mode) {
    case 0: return "cut at end (display only first x lines)";
    case 1: return "cut out middle (display start + end)";
    case 2: return "interleaved (display every x-th line)";
    // NoCutMode and other values outside the choice get an empty name, not a null pointer.
    default: return "";
    }
}
