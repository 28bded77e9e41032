#include "import/HPGL_ImportFilter.h"

#include "core/Logging.h"
#include "core/NumberFormat.h"

#include <cmath>
#include <utility>

namespace {

constexpr int32_t LogSummary = 0x404;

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
    detected = elementCount >= 2;
    return detected ? 100 : 0;
}

bool importhpgl::Convert(wxWindow* parent)
{
    if (!detected) return false;
    const HPGL_ImportDialog& dialog = InstalledHpglDialog();
    HPGL_ImportSettings settings;
    if (!dialog) {
        LogMessage(LogSummary, "HPGL import: no import dialog, %s is not converted", path.c_str());
        detected = false;
    } else if (dialog(parent, *this, settings)) {
        offsetSelection = settings.offsetSelection;
        corelMode = settings.corelMode;
        constVelocity = settings.constVelocity;
        metricUnits = settings.metricUnits;
        lineNumbers = settings.lineNumbers;
        double z = 0.0;
        safeZ = ParseDouble(settings.safeZText, z) && std::isfinite(z) ? z : 0.0;
    } else {
        detected = false;
    }
    if (!detected || !WriteProgram(path)) return false;
    path += ".nc";
    return true;
}

std::string importhpgl::GetOutputFile() const
{
    return path;
}
