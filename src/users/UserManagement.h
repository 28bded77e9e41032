#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Access rights of the logged-in user. Every guarded action (menu commands, display pages,
// jogging and homing, program start, overrides, outputs, special functions) has a numeric
// right id made of a group and three levels; a user holds rights through security entries,
// and an entry for a node grants its whole subtree. Callers ask `TheUserManagement` before
// an action: silently to enable or disable a control, aloud when the operator triggers it
// (a refusal is then shown and logged).
//
// This is the rights check with the built-in users and their default rights; the stored
// users, the login and the rights editor build on it. GUI thread only: the list of
// entries has no lock.

// The right ids, named as the rights catalogue names them.
namespace SECURITY {
inline constexpr int GLOBAL = 0;
inline constexpr int SUPERUSER = 1;
inline constexpr int MENUGROUP = 10;
inline constexpr int ACTIONGROUP = 11;
inline constexpr int USERMANAGMENTGROUP = 12;
inline constexpr int SPECIALGROUP = 13;
inline constexpr int GlobalRights = 0;
inline constexpr int SuperuserRights = 1000000;
inline constexpr int Menu = 10000000;
inline constexpr int MenuFile = 10010000;
inline constexpr int OpenNCFiles = 10010100;
inline constexpr int MenuFileOpenNC = 10010101;
inline constexpr int MenuFileEditNC = 10010102;
inline constexpr int MenuFileCreateNC = 10010103;
inline constexpr int MenuFileRescentNC = 10010104;
inline constexpr int MenuFileOpenDrawing = 10010200;
inline constexpr int MenuFileOpenJob = 10010300;
inline constexpr int MenuFileSaveJob = 10010400;
inline constexpr int MenuFileImportSettings = 10010500;
inline constexpr int MenuFileExportSettings = 10010600;
inline constexpr int MenuFileQuit = 10010700;
inline constexpr int MenuConfig = 10020000;
inline constexpr int MenuConfigMachine = 10020100;
inline constexpr int MenuConfigOffsets = 10020200;
inline constexpr int MenuConfigTools = 10020300;
inline constexpr int MenuConfigHardware = 10020400;
inline constexpr int MenuConfigCamera = 10020500;
inline constexpr int MenuConfigHotKey = 10020600;
inline constexpr int MenuConfigMacros = 10020700;
inline constexpr int MenuConfigUser = 10020800;
inline constexpr int MenuConfigLanguage = 10021000;
inline constexpr int MenuConfigPWM = 10021100;
inline constexpr int MenuConfigAxisScale = 10021200;
inline constexpr int MenuConfigMapping = 10021300;
inline constexpr int MenuConfigCheckPol = 10021400;
inline constexpr int MenuConfigGUISet = 10021500;
inline constexpr int MenuUser = 10030000;
inline constexpr int MenuUserLogin = 10030100;
inline constexpr int MenuUserLogout = 10030200;
inline constexpr int MenuSupport = 10040000;
inline constexpr int MenuSupportUpdates = 10040100;
inline constexpr int MenuSupportRequest = 10040200;
inline constexpr int MenuSupportLogfile = 10040300;
inline constexpr int MenuHelp = 10050000;
inline constexpr int MenuHelpUsermanual = 10050100;
inline constexpr int MenuHelpReferenzmanual = 10050200;
inline constexpr int MenuHelpAbout = 10050300;
inline constexpr int Screen = 10060000;
inline constexpr int ScreenSetup = 10060100;
inline constexpr int ScreenDiagnose = 10060200;
inline constexpr int ScreenCustom = 10060300;
inline constexpr int Actions = 11000000;
inline constexpr int ActionJog = 11010000;
inline constexpr int ActionJogX = 11010100;
inline constexpr int ActionJogY = 11010200;
inline constexpr int ActionJogZ = 11010300;
inline constexpr int ActionJogA = 11010400;
inline constexpr int ActionJogB = 11010500;
inline constexpr int ActionJogC = 11010600;
inline constexpr int ActionJogU = 11010700;
inline constexpr int ActionJogV = 11010800;
inline constexpr int ActionJogW = 11010900;
inline constexpr int ActionHoming = 11020000;
inline constexpr int ActionHomingX = 11020100;
inline constexpr int ActionHomingY = 11020200;
inline constexpr int ActionHomingZ = 11020300;
inline constexpr int ActionHomingA = 11020400;
inline constexpr int ActionHomingB = 11020500;
inline constexpr int ActionHomingC = 11020600;
inline constexpr int ActionHomingU = 11020700;
inline constexpr int ActionHomingV = 11020800;
inline constexpr int ActionHomingW = 11020900;
inline constexpr int ActionExecuteProg = 11030000;
inline constexpr int ActionTrajectory = 11040000;
inline constexpr int ActionTrajectoryActivateDrum = 11040100;
inline constexpr int ActionTrajectoryCV = 11040200;
inline constexpr int ActionTrajectoryReplaceF = 11040300;
inline constexpr int ActionTrajectoryReplaceS = 11040400;
inline constexpr int ActionTrajectoryChangeToolAssign = 11040500;
inline constexpr int ActionOverride = 11050000;
inline constexpr int ActionOverrideFeed = 11050100;
inline constexpr int ActionOverrideSpindle = 11050200;
inline constexpr int ActionOverrideOffsets = 11050300;
inline constexpr int ActionOverrideJogSpeed = 11050400;
inline constexpr int ActionOutputs = 11060000;
inline constexpr int ActionOutputsSpindleCW = 11060100;
inline constexpr int ActionOutputsSpindleCCW = 11060200;
inline constexpr int ActionOutputsFlood = 11060300;
inline constexpr int ActionOutputsMist = 11060400;
inline constexpr int ActionOutputsChangeOutputs = 11060500;
inline constexpr int UserManagment = 12000000;
inline constexpr int UserManagmentDelete = 12010000;
inline constexpr int UserManagmentCopy = 12020000;
inline constexpr int UserManagmentChangePassword = 12030000;
inline constexpr int UserManagmentEdit = 12040000;
inline constexpr int Special = 13000000;
inline constexpr int SpecialOpenMDI = 13010000;
inline constexpr int SpecialSoftLimits = 13020000;
inline constexpr int SpecialManualToolChange = 13030000;
inline constexpr int SpecialResetTimer = 13040000;
inline constexpr int SpecialResetPartCounter = 13050000;
inline constexpr int SpecialMoveToPark = 13060000;
inline constexpr int SpecialMoveToZero = 13070000;
inline constexpr int SpecialChangeOffsets = 13080000;
inline constexpr int SpecialStartMacros = 13090000;
inline constexpr int Maintenance = 13100000;
inline constexpr int SetupDXFFilter = 13110000;
} // namespace SECURITY

// group × 1000000 + level1 × 10000 + level2 × 100 + level3.
int MakeRightId(int group, int level1, int level2, int level3);

struct SecurityEntry {
    std::int32_t userId = 0;
    std::int32_t rightId = 0;
};

// The built-in users and their levels (a lower level is more privileged).
enum BuiltInUser : std::int32_t {
    kUserSuperuser = 1,
    kUserAdministrator = 2,
    kUserDefault = 3,
    kUserLoggedOut = 4,
    kUserClientAdmin = 5,
};

enum UserLevel : std::int32_t {
    kLevelSuperuser = 1,
    kLevelAdministrator = 2,
    kLevelUser = 3,
    kLevelLoggedOut = 4,
};

class UserManagement {
public:
    // Fills the default entries of the built-in users and makes the Default User current.
    UserManagement();

    // The rights gate: the superuser passes everything; an id below the first group is
    // "Function not supported."; otherwise the right itself or an ancestor below the root
    // must be held. When not silent a refusal is shown to the operator and logged.
    bool CheckRight(int rightId, bool silent);

    bool HasRight(int rightId) const;
    bool HasRightForUser(int rightId, int userId) const;
    void RemoveRightsOfUser(int userId);

    int GetLevel() const { return currentLevel_; }
    int GetUserId() const { return currentUserId_; }
    // Makes a built-in or stored user current, with its level, and tells the main window
    // (the user-changed handler), which enables its controls by the new user's rights.
    void SetCurrentUser(int userId, int level);
    // The main window's refresh after a change of user; an empty handler removes it.
    void SetUserChangedHandler(std::function<void()> handler) { userChanged_ = std::move(handler); }
    // Runs the user-changed handler for the current user (the start-up login).
    void NotifyUserChanged();

    // Replaces the security list by the built-in users' default entries.
    void SetDefaultRights();
    void AddEntry(int userId, int rightId) { entries_.push_back({userId, rightId}); }
    const std::vector<SecurityEntry>& Entries() const { return entries_; }

private:
    std::vector<SecurityEntry> entries_;
    int currentUserId_ = kUserDefault;
    int currentLevel_ = kLevelUser;
    std::function<void()> userChanged_;
};

// The one object, created at start-up and kept until the main window goes; null before
// and after. Callers that may run without it (tests of other parts) treat null as "no
// user management": every right granted.
extern UserManagement* TheUserManagement;

// CheckRight on TheUserManagement, granting when it does not exist.
bool CheckUserRight(int rightId, bool silent);
