#pragma once

#include "core/encryptions.h"
#include "users/RightsCatalogue.h"
#include "users/RightsTree.h"
#include "users/UserRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ParaFile;
class UserPrompts;

// The user accounts and their access rights. Every guarded action (menu commands, display
// pages, jogging and homing, program start, overrides, outputs, user management, special
// functions) has a right id of the catalogue (RightsCatalogue.h); a user holds rights
// through security entries, and an entry for a node grants its whole subtree. Callers ask
// `TheUserManagement` before an action: silently to enable or disable a control, aloud
// when the operator triggers it (a refusal is then shown and logged).
//
// The accounts: five built-in users (the Superuser, the Administrator, the Default User,
// the logged-out user that is current while nobody is logged in, and Client-Admin), then
// the users made by copying, all kept in "Users.txt" with their rights entries, the lock
// times and the last user. Passwords are stored as salted slow hashes (PasswordHash.h);
// the Superuser's and Client-Admin's come from the installation ("BuiltInPasswords.txt"
// in the resources folder), which no dialog writes. Three wrong passwords lock an account
// for 30 minutes, across restarts. Users.txt is replaced whole at every change and only
// its owner may read it.
//
// The dialogs (login, user name, password, the user dialog with its rights tree) are
// asked through UserPrompts, which the main window installs; the rules behind them live
// here. Time comes from an injected clock.
//
// GUI thread only: nothing here is locked.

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

class UserManagement : public encryptions {
public:
    // Calendar time in whole seconds since 1970; the system clock by default.
    using Clock = std::function<std::int64_t()>;

    // The state of the user dialog's four buttons for one user.
    struct Buttons {
        bool changePassword = false;
        bool rename = false;
        bool copy = false;
        bool remove = false;
    };

    // What the users file stands beside at the start: the tables a first start has just
    // made, or those of an earlier start. Every start writes the users' records (a first
    // start at once): beside an earlier start's tables, a users file without one readable
    // record is damage, an empty one too.
    enum class Tables { FirstStart, Earlier };

    // Builds the catalogue, reads the users and their entries from `file` (open, key
    // mode) and makes the Default User current. What the file holds that cannot be read
    // or placed is told once and kept for the next save.
    explicit UserManagement(ParaFile& file, Clock now = {}, Tables tables = Tables::FirstStart);
    // The same on the users file of the program, "Users.txt".
    UserManagement();

    // --- Rights ---

    // The rights gate: the superuser passes everything; an id below the first group is
    // "Function not supported."; otherwise the right itself or an ancestor below the root
    // must be held. When not silent a refusal is shown to the operator and logged.
    bool CheckRight(int rightId, bool silent);

    bool HasRight(int rightId) const;
    bool HasRightForUser(int rightId, int userId) const;
    void RemoveRightsOfUser(int userId);
    // Replaces the security list by the built-in users' default entries.
    void SetDefaultRights();
    void AddEntry(int userId, int rightId) { entries_.push_back({userId, rightId}); }
    const std::vector<SecurityEntry>& Entries() const { return entries_; }
    const std::vector<RightRecord>& Catalogue() const { return catalogue_; }

    // The developer exports of the catalogue into the working folder ("secure_ids.h",
    // "secureID.txt"); false when the file cannot be written. Nothing in the program
    // calls them.
    [[nodiscard]] bool WriteRightsHeader() const;
    [[nodiscard]] bool WriteRightsList() const;

    // --- Users, login and logout ---

    int GetLevel() const { return current_.level; }
    int GetUserId() const { return current_.id; }
    const UserRecord& GetCurrentUser() const { return current_; }
    const std::vector<UserRecord>& Users() const { return users_; }

    int FindUserIndex(int userId) const;
    std::string GetUserName(int userId) const;
    std::string GetUserPassword(int userId) const;
    int GetUserLevel(int userId) const;
    int GetFailedLogins(int userId) const;
    bool IsValidUserIndex(int index) const;

    // The dialogs; null removes them (a login then counts as cancelled).
    void SetPrompts(UserPrompts* prompts) { prompts_ = prompts; }
    // The main window's refresh after a change of user; an empty handler removes it.
    void SetUserChangedHandler(std::function<void()> handler) { userChanged_ = std::move(handler); }
    // Runs the user-changed handler.
    void NotifyUserChanged();
    // Makes a copy of the user with this id current and tells the main window; nothing
    // for an unknown id.
    void SetCurrentUser(int userId);

    // At start: the last user logs in again, an ordinary user without a password at once,
    // others through the login dialog; then the main window is told.
    void AutoLogin();
    // The login dialog with the user of this id chosen at first (-1: the Default User).
    // True when a user logged in; a cancelled or failed login logs the user out.
    bool Login(int preselectedId);
    void Logout();

    // Writes the users, their lock times, the custom users' entries and the last user into
    // `file`, emptied first when asked. A failed save is told to the operator.
    void SaveConfig(bool clearFirst, ParaFile& file);

    // --- The user dialog ---

    // Runs the user dialog for the users; refused aloud without the right of the
    // Configuration menu's "User...".
    bool ShowUserDialog();
    // Every user unmodified (the dialog refills its list).
    void RefreshUserList();
    // The user the dialog shows (-1 none) and the rights tree for it.
    void SelectUser(int index);
    int GetSelectedIndex() const { return selected_; }
    Buttons GetButtons(int index);
    const RightsTree& GetRightsTree() const { return tree_; }
    void BuildRightsTree();
    // The operator ticked or unticked a node; false when it may not change.
    bool ToggleRight(int node, bool checked);
    // Commits the selected user's edited rights (after a question when `ask` is set).
    void SaveIfModified(bool ask);

    // The dialog's buttons; each true when something changed and was saved.
    bool DeleteUser(int index);
    bool RenameUser(int index);
    bool CopyUser(int index);
    bool ChangePassword(int index);

    bool OutranksCurrentUser(int userId) const;
    int NextUserId() const;
    bool IsUserNameFree(const std::string& name) const;
    void SetUserName(int userId, const std::string& name);

private:
    void InitSecurity();
    void ReadUserdb();
    void ReadSecuritydb();
    // One notice for all that the two readers kept.
    void TellKeptEntries();
    void Save();
    void MakeCurrent(int userId);
    // The outcome of one password at the login; the entry is changed as the lock-out
    // says, its password rewritten when it was of an older form.
    bool TryPassword(UserRecord& user, const std::string& typed);

    ParaFile& file_;
    Clock now_;
    Tables tables_ = Tables::FirstStart;
    UserPrompts* prompts_ = nullptr;
    std::vector<UserRecord> users_;
    // What the file holds that cannot be read or has no place, as it stood, written back at
    // every save: user records (under "UnplacedUser_NN", which no start places, so that
    // none takes the place of a user deleted later), rights entries (under numbers after
    // the others') and lines of either kind whose key has no number.
    std::vector<std::string> keptUsers_;
    std::vector<std::string> keptEntries_;
    std::vector<std::string> keptLines_;
    std::vector<RightRecord> catalogue_;
    std::vector<SecurityEntry> entries_;
    UserRecord current_;
    std::function<void()> userChanged_;
    RightsTree tree_;
    int selected_ = -1;
};

// The status bar's text for the logged-in user: "User: " and the name, with " (Superuser)"
// or " (Admin)" for those levels, or "User logged out".
std::string GetUserStatusText(const UserManagement& users);

// The one object, created at start-up and kept until the main window goes; null before
// and after. Callers that may run without it (tests of other parts) treat null as "no
// user management": every right granted.
extern UserManagement* TheUserManagement;

// CheckRight on TheUserManagement, granting when it does not exist.
bool CheckUserRight(int rightId, bool silent);
