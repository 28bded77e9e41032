// The main window's modal sections and the rights of the logged-in user: the pausing of
// the input devices around a command's dialogs, the enabling of menu items and page
// controls by rights, the soft-limit switch and the page rights of the notebook.
#include "app/Corvanto2Frame.h"

#include "app/FrameIds.h"
#include "app/GUI_Handler.h"
#include "app/KeyEventFilter.h"
#include "app/MainWindowRules.h"
#include "core/Assert.h"
#include "core/GeneralConfig.h"
#include "core/GuiParameters.h"
#include "core/Logging.h"
#include "coregui/WindowPlacement.h"
#include "machine/BackEnd.h"
#include "machine/MachineState.h"
#include "runctl/RunControl.h"
#include "users/UserManagement.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/toolbar.h>

using namespace FrameIds;
using namespace MainWindowRules;

namespace {

// The main window's entry in the stored window placements.
constexpr int MainWindowPlacement = 0;
// GUI elements enabled again after a change of user, each by its own right: the offset
// buttons G53..G59, then the override and jog-speed steps, the length compensation, the
// homing button and the camera button.
constexpr int OffsetElementsFirst = 23;
constexpr int OffsetElementsLast = 29;
constexpr int OverrideElementsFirst = 14;
constexpr int OverrideElementsLast = 21;
// (The camera button, element 51, follows them only where a camera object exists.)
constexpr int CameraElement = 51;
constexpr int LaterElements[] = {11, 40};
// Page controls that the rights only disable: their own state enables them (the run
// button follows the selected user macro).
const wxWindowID* const StateEnabledControls[] = {&ID_BITMAPBUTTON42};

bool IsStateEnabled(wxWindowID id)
{
    for (const wxWindowID* control : StateEnabledControls)
        if (*control == id) return true;
    return false;
}

const RightCheck UserRightCheck = [](int right, bool silent) { return CheckUserRight(right, silent); };

} // namespace

// --- Modal sections ---

void Corvanto2Frame::SuspendInputDevices()
{
    if (modalDepth_++ != 0) return;
    // The outermost section ends a handwheel jog and pauses the hotkeys (the handwheel's
    // with them) and the pendant's events to the window.
    if (manualMove_ == ManualHandwheel) {
        if (BackEnd* backEnd = ActiveBackEnd.load()) backEnd->HandWheelJog(false, 0, 0.0, 0.0, true);
        manualMove_ = ManualNone;
    }
    if (hotkeys_) hotkeys_->Enable(false);
    EnablePendantEvents(false);
}

void Corvanto2Frame::ResumeInputDevices()
{
    CORVA_ASSERT_MSG(modalDepth_ > 0, "ResumeInputDevices without SuspendInputDevices");
    if (modalDepth_ <= 0) return;
    if (--modalDepth_ != 0) return;
    if (hotkeys_) hotkeys_->Enable(true);
    EnablePendantEvents(true);
}

// --- Rights ---

void Corvanto2Frame::OnUserChanged()
{
    // The menus and controls of the new user's rights, the progress display reset (and
    // with it the user's name in the status bar), and the manual controls.
    ApplyMenuRights();
    UpdateProgress(0, 0, 0);
    EnableJogging();
}

void Corvanto2Frame::ApplyMenuRights()
{
    for (const MenuRight& row : MenuRights()) {
        const bool granted = IsMenuItemGranted(row, TheGuiParameters.PowerButtonShow, UserRightCheck);
        menuBar_->Enable(*row.id, granted && IsMenuCommandAvailable(*row.id));
    }
    // The toolbar's "Import" goes with the menu item "Import Drawing".
    if (toolBar_) toolBar_->EnableTool(ID_TOOL_IMPORT, CheckUserRight(SECURITY::MenuFileOpenDrawing, true));
    for (int element = OffsetElementsFirst; element <= OffsetElementsLast; ++element)
        guiHandler_->SetEnabled(element, true);
    if (camera_) guiHandler_->SetEnabled(CameraElement, true);
    const struct {
        const wxWindowID* id;
        int right;
    } controls[] = {
        {&ID_CHOICE2, SECURITY::SpecialChangeOffsets},   {&ID_CHOICE3, SECURITY::SpecialChangeOffsets},
        {&ID_CHOICE4, SECURITY::SpecialChangeOffsets},   {&ID_BITMAPBUTTON42, SECURITY::SpecialStartMacros},
        {&ID_BITMAPBUTTON40, SECURITY::SpecialResetTimer}, {&ID_BITMAPBUTTON41, SECURITY::SpecialResetPartCounter},
        {&ID_BITMAPBUTTON25, SECURITY::SpecialOpenMDI},  {&ID_BITMAPBUTTON46, SECURITY::SpecialOpenMDI},
    };
    for (const auto& c : controls)
        if (wxWindow* control = FindWindow(*c.id)) {
            const bool granted = CheckUserRight(c.right, true);
            if (!granted || !IsStateEnabled(*c.id)) control->Enable(granted);
        }
    for (int element = OverrideElementsFirst; element <= OverrideElementsLast; ++element)
        guiHandler_->SetEnabled(element, true);
    for (int element : LaterElements) guiHandler_->SetEnabled(element, true);
    LoadWindowPosAndSize(this, MainWindowPlacement);
    if (BackEnd* backEnd = ActiveBackEnd.load(); backEnd && runControl_) runControl_->UpdateEstop(*backEnd);
}

void Corvanto2Frame::RefreshUserRights(bool forceOn)
{
    const SoftLimitState state = SoftLimitLock(TheGeneralConfig.EnforceSoftLimits.Get(),
                                               CheckUserRight(SECURITY::SpecialSoftLimits, true), forceOn);
    for (const wxWindowID* id : {&ID_CHECKBOX1, &ID_CHECKBOX2}) {
        auto* box = dynamic_cast<wxCheckBox*>(FindWindow(*id));
        if (!box) continue;
        box->Enable(!state.locked);
        box->SetValue(state.on);
    }
    guiHandler_->UpdateFeedSpindleDisplay(GUI_Handler::SoftLimitPicture, state.on ? 1.0 : 0.0);
    if (MachineState* machine = ActiveMachineState.load()) machine->SetSoftLimitsOn(state.on);
}

void Corvanto2Frame::OnSoftLimits(wxCommandEvent& event)
{
    LogMessage(LogUserMessage, "UserAction: SoftLimits");
    // A user who may not switch them off finds the boxes disabled; should the event come
    // anyway, the lock keeps the limits on.
    RefreshUserRights(event.IsChecked());
}

void Corvanto2Frame::OnNotebookPageChange(wxBookCtrlEvent& event)
{
    const int page = event.GetSelection();
    // A refused page is not shown: the notebook goes to a page the user may see, which
    // raises this event once more for that page.
    const int lands = ResolvePageChange(page, event.GetOldSelection(), UserRightCheck);
    if (lands != page) {
        notebook_->SetSelection(static_cast<size_t>(lands));
        return;
    }
    const struct {
        wxWindowID id;
        int page;
    } tools[] = {{ID_TOOL_HOME, PageProgram}, {ID_TOOL_JOG, PageJogSetup}, {ID_TOOL_DIAG, PageDiagnostics}, {ID_TOOL_CUSTOM, PageCustom}};
    for (const auto& t : tools) toolBar_->ToggleTool(t.id, t.page == page);
    UpdateToolbarImages();
    LogMessage(LogUserMessage, "UserAction: NotbookPageChange");
    diagRefresh_ = false;
    switch (page) {
    case PageProgram:
        // Returning to the program page always switches the soft limits on again.
        if (MachineState* machine = ActiveMachineState.load()) machine->SetSoftLimitsOn(true);
        RefreshUserRights(true);
        break;
    case PageDiagnostics:
        StartTimer1();
        diagRefresh_ = true;
        ShowRunTimes();
        UpdatePartCounter();
        break;
    case PageCustom: RefreshUserRights(true); break;
    default: break;
    }
    SelectCoordDisplay(page);
}
