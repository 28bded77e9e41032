#include "import/HPGL_ImportFilter.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/NumberFormat.h"
#include "import/HpglImportSettings.h"

#include <cmath>
#include <string>
#include <utility>

namespace {

HPGL_ImportDialog& InstalledHpglDialog()
{
    static HPGL_ImportDialog dialog;
    return dialog;
}

} // namespace

HPGL_ImportDialog SetHpglImportDialog(HPGL_ImportDialog dialog)
{
    return std::exchange(InstalledHpglDialog(), std::move(dialog));
}

importhpgl::importhpgl(std::string inputFile) : ImportFilter(inputFile), path(std::move(inputFile)) {}

importhpgl::~importhpgl() = default;

int importhpgl::Detect()
{
    Parse(path);
    // A plot is made of plotter commands: a file of which most two-letter words name none
    // (random bytes, a text) is no plot, whatever elements its letters happened to make.
    detected = elementCount >= 2 && unknownCount <= commandCount;
    if (elementCount >= 2 && !detected)
        LogMessage(LogImportInfo, "HPGL import: %s is no plot: %ld plotter commands, %ld other words", path.c_str(),
                   commandCount, unknownCount);
    return detected ? 100 : 0;
}

std::string importhpgl::LeftOutText() const
{
    return leftOut.Text("These drawing commands of the plot are not converted and are left out of the program:");
}

std::string importhpgl::NothingToCutText() const
{
    std::string text = Translate("The plot has nothing to cut: no program is written.");
    for (const auto& [command, count] : leftOut.Entries())
        if (command == "PE") text += "\n" + Translate(EncodedPolylinesText);
    if (!leftOut.empty()) text += "\n" + LeftOutText();
    return text;
}

bool importhpgl::Convert(wxWindow* parent)
{
    if (!detected) return false;
    const HPGL_ImportDialog& dialog = InstalledHpglDialog();
    if (!refusals.empty()) {
        TellOperator(LogImportInfo, "HPGL import: ", "HPGL Import", refusals.Text("The plot cannot be converted:"));
        detected = false;
        return false;
    }
    // A plot of pen-up moves and commands left out (or encoded polylines) writes nothing.
    if (!HasCut()) {
        TellOperator(LogImportInfo, "HPGL import: ", "HPGL Import", NothingToCutText());
        detected = false;
        return false;
    }
    HPGL_ImportSettings settings;
    // What the program will lack, said before the operator settles it.
    if (!leftOut.empty()) TellOperator(LogImportInfo, "HPGL import: ", "HPGL Import", LeftOutText());
    if (!dialog) {
        LogMessage(LogImportInfo, "HPGL import: no import dialog, %s is not converted", path.c_str());
        detected = false;
    } else if (dialog(parent, *this, settings)) {
        offsetSelection = settings.offsetSelection;
        corelMode = settings.corelMode;
        constVelocity = settings.constVelocity;
        metricUnits = settings.metricUnits;
        lineNumbers = settings.lineNumbers;
        double z = 0.0;
        safeZ = ParseDouble(settings.safeZText, z) && std::isfinite(z) ? z : 0.0;
        if (const std::string scaling = CorelScaleText(*this, corelMode, metricUnits); !scaling.empty())
            LogMessage(LogImportInfo, "HPGL import: %s", scaling.c_str());
    } else {
        detected = false;
    }
    // The dialog may have switched off every pen that cuts.
    if (detected && !HasCut()) {
        TellOperator(LogImportInfo, "HPGL import: ", "HPGL Import", NothingToCutText());
        return false;
    }
    if (!detected || !WriteProgram(path)) return false;
    path += ".nc";
    return true;
}

std::string importhpgl::GetOutputFile() const
{
    return path;
}
