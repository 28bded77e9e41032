/*
 * Works out what the main window may enable or show from the arguments alone; the only thing kept
 * between calls is a constant table. For menus, IsMenuItemGranted judges one row of MenuRights at
 * a time. For pages, ResolvePageChange looks up rights through PageRight and picks the page to
 * land on. The check passed in must hold a callable, since an empty std::function throws when
 * called.
 */
#include "app/MainWindowRules.h"

#include "app/FrameIds.h"
#include "users/UserManagement.h"

#include <algorithm>

using namespace FrameIds;

namespace MainWindowRules {

namespace {

constexpr int PageProgram = 0;
constexpr int PageJogSetup = 1;
constexpr int PageDiagnostics = 2;
constexpr int PageCustom = 3;

} // namespace

// Rows hold the address of each id, so its value is read only when a row is used. The table is
// built on the first call and shared afterwards.
const std::vector<MenuRight>& MenuRights()
{
    // Each item asks the node of the rights tree that names its command.
    static const std::vector<MenuRight> rows = {
        {&ID_MENU_OPEN_NC, "Open NC-File...", SECURITY::MenuFileOpenNC},
        {&ID_MENU_RECENT_FILES, "Recent files", SECURITY::MenuFileRescentNC},
        {&ID_MENU_CREATE_NC, "Create NC-File", SECURITY::MenuFileCreateNC},
        {&ID_MENU_IMPORT_DRAWING, "Import Drawing", SECURITY::MenuFileOpenDrawing},
        {&ID_MENU_IMPORT_SETTINGS, "Import settings", SECURITY::MenuFileImportSettings},
        {&ID_MENU_EXPORT_SETTINGS, "Export settings", SECURITY::MenuFileExportSettings},
        {&ID_MENU_QUIT, "Quit\tAlt-F4", SECURITY::MenuFileQuit},
        {&ID_MENU_TOOLS, "Tools...", SECURITY::MenuConfigTools},
        {&ID_MENU_MACROS, "Macros...", SECURITY::MenuConfigMacros},
        {&ID_MENU_USERS, "User...", SECURITY::MenuConfigUser},
        {&ID_MENU_HARDWARE, "Hardware...", SECURITY::MenuConfigHardware},
        {&ID_MENU_MODBUS, "MODBUS...", SECURITY::MenuConfigHardware},
        {&ID_MENU_HOTKEYS, "Hotkeys...", SECURITY::MenuConfigHotKey},
        {&ID_MENU_MACHINE, "Machine...", SECURITY::MenuConfigMachine},
        {&ID_MENU_OFFSETS, "Offsets...", SECURITY::MenuConfigOffsets},
        {&ID_MENU_CALIB_PWM, "PWM output", SECURITY::MenuConfigPWM},
        {&ID_MENU_AXIS_SCALE, "Axis Scale", SECURITY::MenuConfigAxisScale},
        {&ID_MENU_CAMERAS, "Cameras...", SECURITY::MenuConfigCamera},
        {&ID_MENU_LANGUAGE, "Language...", SECURITY::MenuConfigLanguage},
        {&ID_MENU_LOGIN, "Login...", SECURITY::MenuUserLogin},
        {&ID_MENU_LOGOUT, "Logout...", SECURITY::MenuUserLogout},
        {&ID_MENU_UPDATE, "Update", SECURITY::MenuSupportUpdates},
        {&ID_MENU_USER_MANUAL, "User Manual", SECURITY::MenuHelpUsermanual},
        {&ID_MENU_ABOUT, "About\tF1", SECURITY::MenuHelpAbout},
        {&ID_MENU_GUI_SETTINGS, "GUI-Settings", SECURITY::MenuConfigGUISet},
        {&ID_MENU_LOGFILE_OPTIONS, "Logfile options...", SECURITY::MenuSupportLogfile},
        {&ID_MENU_REFERENCE_MANUAL, "Reference Manual", SECURITY::MenuHelpReferenzmanual},
        {&ID_MENU_SPINDLE_MAPPING, "Spindle mapping", SECURITY::MenuConfigMapping},
        {&ID_MENU_SUPPORT_REQUEST, "Send Request", SECURITY::MenuSupportRequest},
    };
    return rows;
}

bool IsMenuItemGranted(const MenuRight& row, bool powerButtonShown, const RightCheck& check)
{
    // Comparing addresses picks out the Quit row. Returning before the check means no right can
    // enable it.
    if (row.id == &ID_MENU_QUIT && powerButtonShown) return false;
    return check(row.right, true);
}

// Any unlisted number gives 0, a negative one included, so callers must rule out "no page"
// themselves.
int PageRight(int page)
{
    switch (page) {
    case PageJogSetup: return SECURITY::ScreenSetup;
    case PageDiagnostics: return SECURITY::ScreenDiagnose;
    case PageCustom: return SECURITY::ScreenCustom;
    default: return 0;
    }
}

int ResolvePageChange(int requested, int previous, const RightCheck& check)
{
    const int asked = PageRight(requested);
    if (asked == 0 || check(asked, false)) return requested;
    const int before = PageRight(previous);
    // Without the test for a negative page, -1 would pass as a page needing no right. Going from
    // page 1 to 2 with neither right held asks aloud for 2, silently for 1, and lands on 0.
    if (previous >= 0 && (before == 0 || check(before, true))) return previous;
    return PageProgram;
}

SoftLimitState SoftLimitLock(bool enforced, bool mayTurnOff, bool forceOn)
{
    SoftLimitState state;
    state.locked = enforced || !mayTurnOff;
    // A lock forces the limits on, but forceOn alone leaves the switch unlocked.
    state.on = forceOn || state.locked;
    return state;
}

RowRange VisibleRows(int scrollPos, int clientHeight, int rowHeight, int rowCount)
{
    RowRange range;
    range.first = scrollPos;
    // Position 5, height 100 and row height 18 give 5 + 5 - 1 = 9, as the division drops the
    // partly shown row. The minimum of 1 prevents a division by zero.
    range.last = scrollPos + clientHeight / std::max(rowHeight, 1) - 1;
    // Compared unsigned, so a negative end is cut to the list too.
    if (static_cast<unsigned>(range.last) >= static_cast<unsigned>(rowCount)) range.last = rowCount - 1;
    return range;
}

ViewFlags ResolveViews(ViewFlags wanted, bool cameraAvailable)
{
    if (!cameraAvailable) wanted.cam = false;
    // Must follow the camera test: a request for the camera alone, with none available, then ends
    // as program text.
    if (!wanted.gcode && !wanted.view3d && !wanted.cam) wanted.gcode = true;
    return wanted;
}

} // namespace MainWindowRules
