#pragma once

// The rules behind the main window's rights, modal sections and small operations, kept
// apart from the widgets so that they can be checked without a display: which right each
// menu item and page asks, where a refused page change lands, when the soft limits are
// locked on, which rows of a list are in view and which views the program page shows.
// Pure functions over their arguments (the rights check is handed in); GUI thread, like
// the window that calls them.

#include <wx/defs.h>

#include <functional>
#include <vector>

namespace MainWindowRules {

// A rights check: (right id, silent) -> granted. Silent false tells the operator about a
// refusal.
using RightCheck = std::function<bool(int right, bool silent)>;

// One menu item whose enabling follows the logged-in user's rights. `right` is the node
// of the rights tree that names the item's command; Quit is disabled outright while the
// power button stands in its place.
struct MenuRight {
    const wxWindowID* id;
    const char* label;
    int right;
};
// The rows in the order the window applies them.
const std::vector<MenuRight>& MenuRights();
// Whether the row's item is enabled for the rights that `check` grants (silently).
bool IsMenuItemGranted(const MenuRight& row, bool powerButtonShown, const RightCheck& check);

// The right a notebook page asks (0 for the pages that need none).
int PageRight(int page);
// The page a page change lands on: the requested one when it needs no right or the user
// holds it (asked aloud, once); otherwise the previous page when the user may see it
// (asked silently), else the "Program" page, which needs no right. So a refusal never
// hands over to another refused page and the operator is asked only once.
int ResolvePageChange(int requested, int previous, const RightCheck& check);

// The soft-limit switch: locked when the configuration enforces the soft limits or the
// user lacks the right to switch them off; the limits are on when asked for or locked.
struct SoftLimitState {
    bool locked = true;
    bool on = true;
};
SoftLimitState SoftLimitLock(bool enforced, bool mayTurnOff, bool forceOn);

// The rows of a list in view: from the scroll position on, as many whole rows as the
// client height holds, cut to the rows that exist (last < first when the list is empty).
struct RowRange {
    int first = 0;
    int last = -1;
};
RowRange VisibleRows(int scrollPos, int clientHeight, int rowHeight, int rowCount);

// The views of the program page: the camera view needs a camera, and at least the
// program text is always shown.
struct ViewFlags {
    bool gcode = true;
    bool view3d = true;
    bool cam = false;
};
ViewFlags ResolveViews(ViewFlags wanted, bool cameraAvailable);

} // namespace MainWindowRules
