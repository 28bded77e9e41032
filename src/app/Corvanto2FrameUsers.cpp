// The main window's user commands: the user dialog of the Configuration menu, and the
// login and logout of the User menu. The user management holds the rules and asks the
// operator through the dialogs the window offers it (UserDialogs); the window pauses its
// input devices around each command and brings its controls in line with the user
// afterwards.
#include "app/Corvanto2Frame.h"

#include "core/Logging.h"
#include "users/UserManagement.h"

namespace {

constexpr int32_t LogUserAction = 19;

} // namespace

void Corvanto2Frame::MenuUsers(wxCommandEvent&)
{
    LogMessage(LogUserAction, "UserAction: MenuUsers");
    if (IsMachineRunning() || !TheUserManagement) return;
    SuspendInputDevices();
    TheUserManagement->ShowUserDialog();
    ResumeInputDevices();
    // The logged-in user's own rights may have changed.
    ApplyMenuRights();
    EnableJogging();
}

void Corvanto2Frame::MenuLogin(wxCommandEvent&)
{
    LogMessage(LogUserAction, "UserAction: Login");
    if (!TheUserManagement) return;
    SuspendInputDevices();
    TheUserManagement->Login(-1);
    OnUserChanged();
    ResumeInputDevices();
}

void Corvanto2Frame::MenuLogout(wxCommandEvent&)
{
    LogMessage(LogUserAction, "UserAction: Logout");
    if (!TheUserManagement) return;
    SuspendInputDevices();
    TheUserManagement->Logout();
    OnUserChanged();
    ResumeInputDevices();
}
