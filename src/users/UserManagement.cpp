#include "users/UserManagement.h"

#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"

#include <algorithm>
#include <initializer_list>

UserManagement* TheUserManagement = nullptr;

namespace {

// Ids below this one (group 0, levels 99.99.99) name no guarded action.
constexpr int kUngroupedLimit = 999999;

// Log word of the user management.
constexpr std::int32_t kLogUsers = 19;

} // namespace

int MakeRightId(int group, int level1, int level2, int level3) {
    return group * 1000000 + level1 * 10000 + level2 * 100 + level3;
}

UserManagement::UserManagement() {
    LogMessage(kLogUsers, "UserManagement InitSecurity() start");
    SetDefaultRights();
}

void UserManagement::SetDefaultRights() {
    using namespace SECURITY;
    entries_.clear();
    const auto grant = [this](int user, std::initializer_list<int> rights) {
        for (int right : rights)
            entries_.push_back({user, right});
    };
    grant(kUserSuperuser, {SuperuserRights, Menu, Actions, UserManagment, Special});
    grant(kUserAdministrator, {Menu, Actions, UserManagment, Special});
    grant(kUserClientAdmin, {Menu, Actions, UserManagment, Special});
    grant(kUserDefault, {MenuFile, MenuUser, MenuSupport, MenuHelp, Screen, MenuConfigOffsets,
                         MenuConfigTools, MenuConfigHardware, MenuConfigUser, MenuConfigLanguage,
                         MenuConfigGUISet, Actions, SpecialOpenMDI, SpecialSoftLimits,
                         SpecialManualToolChange, SpecialResetTimer, SpecialResetPartCounter,
                         SpecialMoveToPark, SpecialMoveToZero, SpecialChangeOffsets,
                         SpecialStartMacros});
    grant(kUserLoggedOut, {MenuFile, MenuUser, MenuSupport, MenuHelp, Screen, MenuConfigOffsets,
                           MenuConfigTools, MenuConfigHardware, MenuConfigLanguage,
                           MenuConfigGUISet});
}

void UserManagement::SetCurrentUser(int userId, int level) {
    currentUserId_ = userId;
    currentLevel_ = level;
    NotifyUserChanged();
}

void UserManagement::NotifyUserChanged() {
    if (userChanged_)
        userChanged_();
}

bool UserManagement::HasRightForUser(int rightId, int userId) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const SecurityEntry& entry) {
        return entry.userId == userId && entry.rightId == rightId;
    });
}

bool UserManagement::HasRight(int rightId) const {
    return HasRightForUser(rightId, currentUserId_);
}

void UserManagement::RemoveRightsOfUser(int userId) {
    std::erase_if(entries_, [userId](const SecurityEntry& entry) { return entry.userId == userId; });
}

bool UserManagement::CheckRight(int rightId, bool silent) {
    if (currentLevel_ == kLevelSuperuser)
        return true;
    if (rightId < kUngroupedLimit) {
        if (!silent) {
            LogMessage(kLogUsers, "Right %d refused: not supported", rightId);
            ShowOperatorMessage({Translate("Message"), Translate("Function not supported.")});
        }
        return false;
    }
    for (int id : {rightId, rightId / 100 * 100, rightId / 10000 * 10000,
                   rightId / 1000000 * 1000000}) {
        if (HasRight(id))
            return true;
    }
    if (!silent) {
        LogMessage(kLogUsers, "Right %d refused for user %d", rightId, currentUserId_);
        ShowOperatorMessage({Translate("User managment"),
                             Translate("You have no rights for this operation. Please tryto login "
                                       "as different user or administrator.")});
    }
    return false;
}

bool CheckUserRight(int rightId, bool silent) {
    return TheUserManagement == nullptr || TheUserManagement->CheckRight(rightId, silent);
}
