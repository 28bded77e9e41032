/*
 * Carries window rectangles between real windows and the geometry table in GuiParameters. Both
 * loaders fetch their entry through ApplicableEntry, and saving makes the same id and null checks,
 * so a bad id or missing window leaves everything untouched.
 */
#include "coregui/WindowPlacement.h"

#include "core/Assert.h"

#include <wx/display.h>
#include <wx/toplevel.h>

namespace {

bool CheckWindowId(int id, const char* operation)
{
    // The range is tested again for the return value, so callers still stop where the assertion
    // lets execution continue.
    CORVA_ASSERT_MSG(id >= 0 && id < NumWindowSizeIDs, operation);
    return id >= 0 && id < NumWindowSizeIDs;
}

// The entry to apply to a window, or nullptr when there is none to apply.
const WindowGeometry* ApplicableEntry(const wxWindow* window, int id, const GuiParameters& params,
                                      const char* operation)
{
    if (!CheckWindowId(id, operation) || !window) return nullptr;
    return &params.GetWindowGeometry(id);
}

} // namespace

void UseToolkitScreens()
{
    WindowGeometry::SetScreenLocator([](int x, int y) {
        // GetFromPoint gives wxNOT_FOUND, which is negative, for a point on no display.
        const int index = wxDisplay::GetFromPoint(wxPoint(x, y));
        return index >= 0 && index < static_cast<int>(wxDisplay::GetCount());
    });
}

void SaveWindowPosAndSize(const wxTopLevelWindow* window, int id, GuiParameters& params)
{
    if (!CheckWindowId(id, "GuiParameters::SaveWindowPosAndSize") || !window) return;
    const wxRect rect = window->GetRect();
    // For a maximised window this rectangle is the maximised one, not the size it would restore
    // to.
    params.SetWindowGeometry(id, rect.width, rect.height, rect.x, rect.y, window->IsMaximized());
}

void LoadWindowPos(wxWindow* window, int id, const GuiParameters& params)
{
    const WindowGeometry* entry = ApplicableEntry(window, id, params, "GuiParameters::LoadWindowPos");
    if (!entry || !entry->valid) return;
    if (window->IsShownOnScreen() && entry->maximised) return;
    window->Move(entry->x, entry->y);
}

void LoadWindowPosAndSize(wxTopLevelWindow* window, int id, const GuiParameters& params)
{
    const WindowGeometry* entry =
        ApplicableEntry(window, id, params, "GuiParameters::LoadWindowPosAndSize");
    if (!entry) return;
    if (entry->valid && !(window->IsShownOnScreen() && entry->maximised)) {
        // A maximised entry's size is skipped because it was recorded from the maximised window.
        if (!entry->maximised) window->SetSize(entry->width, entry->height);
        window->Move(entry->x, entry->y);
    }
    if (entry->maximised) window->Maximize();
}
