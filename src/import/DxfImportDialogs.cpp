/*
 * Holds the one dialog function of the program, which SetDxfImportDialogs swaps and
 * RunDxfImportDialogs calls.
 */
#include "import/DxfImportDialogs.h"

#include <utility>

namespace {

DxfImportDialogs& InstalledDxfDialogs()
{
    // Made on first use, so it also exists for an install during static initialisation.
    static DxfImportDialogs dialogs;
    return dialogs;
}

} // namespace

DxfImportDialogs SetDxfImportDialogs(DxfImportDialogs dialogs)
{
    return std::exchange(InstalledDxfDialogs(), std::move(dialogs));
}

bool RunDxfImportDialogs(wxWindow* parent, PostProcessor& pp, const std::string& drawingPath)
{
    const DxfImportDialogs& dialogs = InstalledDxfDialogs();
    return dialogs ? dialogs(parent, pp, drawingPath) : false;
}
