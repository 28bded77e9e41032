#include "users/UserManagement.h"

#include "core/FillText.h"
#include "core/Folders.h"
#include "core/Language.h"
#include "core/Logging.h"
#include "core/OperatorMessage.h"
#include "core/ParaFile.h"
#include "import/DrawingImport.h"
#include "users/PasswordHash.h"
#include "users/UserPrompts.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string_view>
#include <sys/stat.h>

UserManagement* TheUserManagement = nullptr;

namespace {

// Ids below this one (group 0, levels 99.99.99) name no guarded action.
constexpr int kUngroupedLimit = 999999;

// Three wrong passwords lock an account for half an hour.
constexpr int kMaxFailedLogins = 3;
constexpr std::int64_t kLockSeconds = 1800;

// Only the owner may read the users file: it holds the password hashes.
constexpr int kUsersFileMode = S_IRUSR | S_IWUSR;

// The installation's setting of the two built-in accounts with fixed passwords: their
// hashes, one "name=hash" line each, in the resources folder. A missing or malformed
// hash leaves the account without a usable password.
constexpr const char* kBuiltInPasswordsFile = "BuiltInPasswords.txt";
constexpr const char* kUnusablePassword = "*";

struct BuiltInPasswords {
    std::string superuser = kUnusablePassword;
    std::string clientAdmin = kUnusablePassword;
};

BuiltInPasswords ReadBuiltInPasswords()
{
    BuiltInPasswords passwords;
    std::ifstream in(GetResourcesDir() + "/" + kBuiltInPasswordsFile);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (PasswordHash::Classify(value) != PasswordHash::Form::Hash) {
            LogMessage(LogUserMessage, "UserManagement: no valid password hash for %s", key.c_str());
            continue;
        }
        if (key == "Superuser") passwords.superuser = std::move(value);
        if (key == "Client-Admin") passwords.clientAdmin = std::move(value);
    }
    return passwords;
}

std::string LockKey(std::int32_t userId) { return "LockUntil" + std::to_string(userId); }

// The user records kept without a place, under a key of their own ("UnplacedUser_NN"): no
// start reads them as users, so none becomes a user when another goes.
constexpr const char* kUnplacedUserKey = "UnplacedUser";

// The records of one kind in the users file: the lines whose key is the name, an
// underscore and something more ("User_07").
struct StoredRecords {
    // The values of those whose key ends in a number, as the program writes them, in the
    // order of their numbers (one number that stands twice, in the order of its lines),
    // however many numbers are missing between them: a record is never lost for a gap
    // before it, nor for another under its number.
    std::vector<std::string> numbered;
    // The others ("User_-7", a line without a value), each line as it stands.
    std::vector<std::string> others;
};

// The key of a line, cut to a length a log line holds (the value may be a password's hash).
std::string KeyOf(std::string_view line)
{
    return std::string(line.substr(0, std::min<size_t>(line.find('='), 40)));
}

StoredRecords ReadRecords(const ParaFile& file, std::string_view name)
{
    const std::string prefix = std::string(name) + "_";
    std::vector<std::pair<std::uint64_t, std::string>> numbered;
    StoredRecords records;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const std::string_view line = file.GetLine(i);
        if (!line.starts_with(prefix)) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            records.others.emplace_back(line);
            continue;
        }
        const std::string_view digits = line.substr(prefix.size(), equals - prefix.size());
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || end != digits.data() + digits.size()) {
            records.others.emplace_back(line);
            continue;
        }
        if (error != std::errc()) number = UINT64_MAX;
        numbered.emplace_back(number, std::string(line.substr(equals + 1)));
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    records.numbered.reserve(numbered.size());
    for (auto& entry : numbered) records.numbered.push_back(std::move(entry.second));
    return records;
}

// Whether the file is one a first start may find: nothing but empty lines and the drawing
// import's entry. Anything else was written by a save of the users, or is damage.
bool IsFirstStartFile(const ParaFile& file)
{
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const std::string_view line = file.GetLine(i);
        if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
        if (line.substr(0, line.find('=')) != SpecialGuiModeKey) return false;
    }
    return true;
}

bool IsBuiltIn(std::int32_t userId) { return userId >= kUserSuperuser && userId <= kUserClientAdmin; }

void Tell(const char* caption, const std::string& text)
{
    ShowOperatorMessage({Translate(caption), text});
}

// The stored form of a password typed into the password dialog; the operator is told
// when no salt can be made.
bool StorePassword(const std::string& typed, std::string& stored)
{
    std::optional<std::string> form = PasswordHash::Store(typed);
    if (!form) {
        LogMessage(LogUserMessage, "UserManagement: no random salt, password not stored");
        Tell("User management", Translate("The password could not be stored."));
        return false;
    }
    stored = std::move(*form);
    return true;
}

} // namespace

// --- Construction and the users file ---

UserManagement::UserManagement(ParaFile& file, Clock now, Tables tables)
    : file_(file), now_(std::move(now)), tables_(tables)
{
    InitSecurity();
}

UserManagement::UserManagement() : UserManagement(UsersFile) {}

void UserManagement::InitSecurity()
{
    LogMessage(LogUserMessage, "UserManagement InitSecurity() start");
    catalogue_ = BuildRightsCatalogue();
    ReadUserdb();
    LogMessage(LogUserMessage, "UserManagement ReadUserdb() completed");
    ReadSecuritydb();
    LogMessage(LogUserMessage, "UserManagement ReadSecuritydb() completed");
    TellKeptEntries();
    MakeCurrent(kUserDefault);
}

void UserManagement::ReadUserdb()
{
    const BuiltInPasswords fixed = ReadBuiltInPasswords();
    const std::string empty = PasswordHash::EmptyForm();
    users_.clear();
    const auto builtIn = [this](std::int32_t id, std::int32_t level, const char* name, const std::string& password) {
        UserRecord user;
        user.id = id;
        user.level = level;
        user.name = Translate(name);
        user.password = password;
        users_.push_back(std::move(user));
    };
    builtIn(kUserSuperuser, kLevelSuperuser, "Superuser", fixed.superuser);
    builtIn(kUserAdministrator, kLevelAdministrator, "Administrator", empty);
    builtIn(kUserDefault, kLevelUser, "Default User", empty);
    builtIn(kUserLoggedOut, kLevelLoggedOut, "User logged out", empty);
    builtIn(kUserClientAdmin, kLevelAdministrator, "Client-Admin", fixed.clientAdmin);

    // Once the file holds records, every save has written one for each built-in user: an
    // account whose record is missing or damaged is not to fall back to its empty
    // password, and the lock times in the records win over edited plain ones. Every record
    // present is read, whatever numbers are missing before it; one that cannot be read is
    // kept as it stands and written back with the others. A file that holds anything but
    // what a first start may find, and not one readable record, is damaged: no account
    // opens with an empty password.
    std::string stored;
    const bool firstStart = IsFirstStartFile(file_) && tables_ == Tables::FirstStart;
    std::vector<std::int32_t> read;
    std::map<std::int32_t, std::int64_t> recordedLocks;
    keptUsers_.clear();
    StoredRecords records = ReadRecords(file_, "User");
    keptLines_ = std::move(records.others);
    // Kept by an earlier start: they stay without a place, as they stand.
    StoredRecords unplaced = ReadRecords(file_, kUnplacedUserKey);
    keptUsers_ = std::move(unplaced.numbered);
    keptLines_.insert(keptLines_.end(), unplaced.others.begin(), unplaced.others.end());
    for (const std::string& line : keptLines_)
        LogMessage(LogUserMessage, "UserManagement: user entry %s without a number, skipped and kept",
                   KeyOf(line).c_str());
    for (size_t n = 0; n < records.numbered.size(); ++n) {
        std::optional<UserRecord> record = DecodeUserRecord(records.numbered[n]);
        if (!record || record->id < kUserSuperuser) {
            LogMessage(LogUserMessage, "UserManagement: user entry %zu damaged, skipped and kept", n);
            keptUsers_.push_back(std::move(records.numbered[n]));
            continue;
        }
        // A second record of one user (two installations merged by hand) has no place
        // beside the first: it is kept, unread.
        if (std::find(read.begin(), read.end(), record->id) != read.end()) {
            LogMessage(LogUserMessage, "UserManagement: user entry %zu is a second one of user %d, skipped and kept", n,
                       record->id);
            keptUsers_.push_back(std::move(records.numbered[n]));
            continue;
        }
        read.push_back(record->id);
        if (record->lockInRecord) recordedLocks[record->id] = record->lockUntil;
        const int index = FindUserIndex(record->id);
        switch (record->id) {
        case kUserAdministrator:
        case kUserDefault:
            users_[static_cast<size_t>(index)].password = record->password;
            users_[static_cast<size_t>(index)].failedLogins = record->failedLogins;
            break;
        case kUserLoggedOut:
        case kUserClientAdmin:
            users_[static_cast<size_t>(index)].name = record->name;
            users_[static_cast<size_t>(index)].password = record->password;
            users_[static_cast<size_t>(index)].failedLogins = record->failedLogins;
            break;
        default:
            // The Superuser's entry changes nothing.
            if (record->id > kUserClientAdmin) users_.push_back(std::move(*record));
            break;
        }
    }
    const auto lock = [this](std::int32_t id) {
        users_[static_cast<size_t>(FindUserIndex(id))].password = kUnusablePassword;
        LogMessage(LogUserMessage, "UserManagement: the entry of user %d is missing or damaged; account locked", id);
    };
    if (!firstStart && read.empty()) {
        for (std::int32_t id : {kUserAdministrator, kUserDefault}) lock(id);
        Tell("User managment",
             FillText(Translate("Users.txt is damaged: it holds no readable user entry, so the entries of the users "
                                "\"%s\" and \"%s\" are missing or damaged.\nThese accounts cannot log in until a "
                                "user with the right to change passwords sets their passwords."),
                      {users_[1].name, users_[2].name}));
    } else if (!firstStart) {
        for (std::int32_t id : {kUserAdministrator, kUserDefault, kUserLoggedOut, kUserClientAdmin}) {
            if (std::find(read.begin(), read.end(), id) != read.end()) continue;
            const std::string& name = users_[static_cast<size_t>(FindUserIndex(id))].name;
            if (id == kUserLoggedOut || id == kUserClientAdmin) {
                LogMessage(LogUserMessage, "UserManagement: the entry of user %d is missing or damaged", id);
                Tell("User managment",
                     FillFirst(Translate("The stored entry of the user \"%s\" in Users.txt is missing or damaged.\n"
                                         "Its name and password are those of a new installation."),
                               "%s", name));
                continue;
            }
            lock(id);
            Tell("User managment",
                 FillFirst(Translate("The stored entry of the user \"%s\" in Users.txt is missing or damaged.\nThe "
                                     "account cannot log in until a user with the right to change passwords sets "
                                     "its password."),
                           "%s", name));
        }
    }
    for (UserRecord& user : users_) {
        user.lockUntil = 0;
        std::int64_t plain = 0;
        bool plainRead = false;
        if (GetParaString(file_, LockKey(user.id), stored)) {
            const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), plain);
            plainRead = error == std::errc() && end == stored.data() + stored.size();
        }
        const auto recorded = recordedLocks.find(user.id);
        if (recorded == recordedLocks.end()) {
            if (plainRead) user.lockUntil = plain;
            continue;
        }
        user.lockUntil = recorded->second;
        if (plainRead && plain == recorded->second) continue;
        LogMessage(LogUserMessage,
                   "UserManagement: lock time of user %d changed outside the program, the stored one kept", user.id);
        Tell("User managment", FillFirst(Translate("The lock time of the user \"%s\" in Users.txt was changed "
                                                   "outside the program. The stored lock is kept."),
                                         "%s", user.name));
    }
}

void UserManagement::ReadSecuritydb()
{
    SetDefaultRights();
    keptEntries_.clear();
    StoredRecords stored = ReadRecords(file_, "Secure");
    for (std::string& line : stored.others) {
        LogMessage(LogUserMessage, "UserManagement: security entry %s without a number, skipped and kept",
                   KeyOf(line).c_str());
        keptLines_.push_back(std::move(line));
    }
    for (size_t n = 0; n < stored.numbered.size(); ++n) {
        const std::optional<SecurityEntry> entry = DecodeSecurityEntry(stored.numbered[n]);
        if (!entry) {
            LogMessage(LogUserMessage, "UserManagement: security entry %zu damaged, skipped and kept", n);
            keptEntries_.push_back(std::move(stored.numbered[n]));
        } else if (entry->userId <= kUserClientAdmin) {
            // The built-in users hold the default rights at every start; no entry of the
            // file changes them.
            LogMessage(LogUserMessage, "UserManagement: security entry %zu is one of built-in user %d, skipped and kept",
                       n, entry->userId);
            keptEntries_.push_back(std::move(stored.numbered[n]));
        } else {
            entries_.push_back(*entry);
        }
    }
}

void UserManagement::TellKeptEntries()
{
    const size_t kept = keptUsers_.size() + keptEntries_.size() + keptLines_.size();
    if (kept == 0) return;
    LogMessage(LogUserMessage, "UserManagement: %zu entries of Users.txt cannot be read or placed; kept as they stand",
               kept);
    Tell("User management",
         FillFirst(Translate("Users.txt holds %d entries that cannot be read or have no place (damaged, a second one "
                             "of a user, a rights entry of a built-in user, a key without its number).\nThey are not "
                             "used, and are kept in the file as they stand."),
                   "%d", std::to_string(kept)));
}

void UserManagement::SaveConfig(bool clearFirst, ParaFile& file)
{
    LogMessage(LogUserInfo, "UserManagement::SaveConfig() start");
    // The window's special GUI mode shares the file and outlives its rewrite.
    std::string guiMode;
    const bool keepGuiMode = clearFirst && GetParaText(file, SpecialGuiModeKey, guiMode);
    if (clearFirst) file.ClearLines();
    if (keepGuiMode) SetParaText(file, SpecialGuiModeKey, guiMode);
    int n = 0;
    for (const UserRecord& user : users_) {
        SetParaStringAt(file, "User", n++, EncodeUserRecord(user));
        SetParaString(file, LockKey(user.id), std::to_string(user.lockUntil));
    }
    // What could not be read or placed stays as it stood, for whoever mends it, under a
    // key no start places: a record beside a user stays unplaced when that user goes.
    int u = 0;
    for (const std::string& record : keptUsers_) SetParaStringAt(file, kUnplacedUserKey, u++, record);
    int k = 0;
    for (const SecurityEntry& entry : entries_)
        if (entry.userId > kUserClientAdmin) SetParaStringAt(file, "Secure", k++, EncodeSecurityEntry(entry));
    for (const std::string& record : keptEntries_) SetParaStringAt(file, "Secure", k++, record);
    for (const std::string& line : keptLines_) {
        // A save into the file as it stands finds them there already.
        bool present = false;
        for (size_t i = 0; !clearFirst && !present && i < file.GetLineCount(); ++i) present = file.GetLine(i) == line;
        if (!present) file.AddLine(line);
    }
    SetParaInt(file, "LastUser", current_.id);
    file.SetAccessMode(kUsersFileMode);
    if (!file.Write()) TellFailedWrite(Translate("User management"), file);
    LogMessage(LogUserInfo, "UserManagement::SaveConfig() completed");
}

void UserManagement::Save() { SaveConfig(true, file_); }

// --- Rights ---

void UserManagement::SetDefaultRights()
{
    using namespace SECURITY;
    entries_.clear();
    const auto grant = [this](int user, std::initializer_list<int> rights) {
        for (int right : rights) entries_.push_back({user, right});
    };
    grant(kUserSuperuser, {SuperuserRights, Menu, Actions, UserManagment, Special});
    grant(kUserAdministrator, {Menu, Actions, UserManagment, Special});
    grant(kUserClientAdmin, {Menu, Actions, UserManagment, Special});
    grant(kUserDefault, {MenuFile, MenuUser, MenuSupport, MenuHelp, Screen, MenuConfigOffsets, MenuConfigTools,
                         MenuConfigHardware, MenuConfigUser, MenuConfigLanguage, MenuConfigGUISet, Actions,
                         SpecialOpenMDI, SpecialSoftLimits, SpecialManualToolChange, SpecialResetTimer,
                         SpecialResetPartCounter, SpecialMoveToPark, SpecialMoveToZero, SpecialChangeOffsets,
                         SpecialStartMacros});
    grant(kUserLoggedOut, {MenuFile, MenuUser, MenuSupport, MenuHelp, Screen, MenuConfigOffsets, MenuConfigTools,
                           MenuConfigHardware, MenuConfigLanguage, MenuConfigGUISet});
}

bool UserManagement::HasRightForUser(int rightId, int userId) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const SecurityEntry& entry) { return entry.userId == userId && entry.rightId == rightId; });
}

bool UserManagement::HasRight(int rightId) const { return HasRightForUser(rightId, current_.id); }

void UserManagement::RemoveRightsOfUser(int userId)
{
    std::erase_if(entries_, [userId](const SecurityEntry& entry) { return entry.userId == userId; });
}

bool UserManagement::CheckRight(int rightId, bool silent)
{
    if (current_.level == kLevelSuperuser) return true;
    if (rightId < kUngroupedLimit) {
        if (!silent) {
            LogMessage(LogUserMessage, "Right %d refused: not supported", rightId);
            ShowOperatorMessage({Translate("Message"), Translate("Function not supported.")});
        }
        return false;
    }
    // The right itself or one of its ancestors below the root, in one pass over the
    // entries (the poll and the hotkeys ask often).
    const int level2 = rightId / 100 * 100;
    const int level1 = rightId / 10000 * 10000;
    const int group = rightId / 1000000 * 1000000;
    const int user = current_.id;
    for (const SecurityEntry& entry : entries_)
        if (entry.userId == user &&
            (entry.rightId == rightId || entry.rightId == level2 || entry.rightId == level1 || entry.rightId == group))
            return true;
    if (!silent) {
        LogMessage(LogUserMessage, "Right %d refused for user %d", rightId, current_.id);
        ShowOperatorMessage({Translate("User management"),
                             Translate("You have no rights for this operation. Please tryto login "
                                       "as different user or administrator.")});
    }
    return false;
}

bool UserManagement::WriteRightsHeader() const
{
    std::error_code error;
    return WriteRightsHeaderFile(catalogue_, std::filesystem::current_path(error));
}

bool UserManagement::WriteRightsList() const
{
    std::error_code error;
    return WriteRightsListFile(catalogue_, std::filesystem::current_path(error));
}

bool CheckUserRight(int rightId, bool silent)
{
    return TheUserManagement == nullptr || TheUserManagement->CheckRight(rightId, silent);
}

// --- Users ---

int UserManagement::FindUserIndex(int userId) const
{
    for (size_t i = 0; i < users_.size(); ++i)
        if (users_[i].id == userId) return static_cast<int>(i);
    return -1;
}

std::string UserManagement::GetUserName(int userId) const
{
    const int index = FindUserIndex(userId);
    return index < 0 ? std::string() : users_[static_cast<size_t>(index)].name;
}

std::string UserManagement::GetUserPassword(int userId) const
{
    const int index = FindUserIndex(userId);
    return index < 0 ? std::string() : users_[static_cast<size_t>(index)].password;
}

int UserManagement::GetUserLevel(int userId) const
{
    const int index = FindUserIndex(userId);
    return index < 0 ? kLevelLoggedOut : users_[static_cast<size_t>(index)].level;
}

int UserManagement::GetFailedLogins(int userId) const
{
    const int index = FindUserIndex(userId);
    return index < 0 ? 0 : users_[static_cast<size_t>(index)].failedLogins;
}

bool UserManagement::IsValidUserIndex(int index) const
{
    return index >= 0 && index < static_cast<int>(users_.size());
}

void UserManagement::MakeCurrent(int userId)
{
    const int index = FindUserIndex(userId);
    if (index >= 0) current_ = users_[static_cast<size_t>(index)];
}

void UserManagement::SetCurrentUser(int userId)
{
    if (FindUserIndex(userId) < 0) return;
    MakeCurrent(userId);
    NotifyUserChanged();
}

void UserManagement::NotifyUserChanged()
{
    if (userChanged_) userChanged_();
}

// --- Login and logout ---

void UserManagement::AutoLogin()
{
    int last = 0;
    const int index = GetParaInt(file_, "LastUser", last) ? FindUserIndex(last) : -1;
    LogMessage(LogUserMessage, "AutoLogin last user %d", index < 0 ? 0 : last);
    if (index < 0) {
        MakeCurrent(kUserDefault);
    } else {
        const UserRecord& user = users_[static_cast<size_t>(index)];
        switch (user.level) {
        case kLevelSuperuser:
        case kLevelAdministrator: Login(last); break;
        case kLevelUser:
            if (PasswordHash::IsEmpty(user.password))
                MakeCurrent(last);
            else
                Login(last);
            break;
        case kLevelLoggedOut: MakeCurrent(kUserDefault); break;
        default: break;
        }
    }
    NotifyUserChanged();
}

bool UserManagement::Login(int preselectedId)
{
    // Everyone but the Superuser, the logged-out user and Client-Admin, with the list
    // index as key; the preselected user chosen, else the Default User.
    std::vector<UserPrompts::LoginChoice> choices;
    int preselected = -1;
    int defaultUser = 0;
    for (size_t i = 0; i < users_.size(); ++i) {
        const int id = users_[i].id;
        if (id == kUserSuperuser || id == kUserLoggedOut || id == kUserClientAdmin) continue;
        if (id == preselectedId) preselected = static_cast<int>(choices.size());
        if (id == kUserDefault) defaultUser = static_cast<int>(choices.size());
        choices.push_back({users_[i].name, static_cast<int>(i)});
    }
    const int selected = preselected >= 0 ? preselected : defaultUser;

    int key = -1;
    std::string typed;
    if (!prompts_ || !prompts_->AskLogin(choices, selected, key, typed)) {
        LogMessage(LogUserMessage, "Login cancelled");
        Logout();
        return false;
    }
    const bool offered = std::any_of(choices.begin(), choices.end(), [key](const auto& c) { return c.key == key; });
    if (!offered) {
        Logout();
        return false;
    }
    UserRecord& user = users_[static_cast<size_t>(key)];
    const std::int64_t now = now_ ? now_() : static_cast<std::int64_t>(std::time(nullptr));
    if (user.lockUntil > 0) {
        if (now < user.lockUntil) {
            const std::int64_t minutes = (user.lockUntil - now + 59) / 60;
            LogMessage(LogUserMessage, "Login of user %d blocked", user.id);
            Tell("Login blocked", FillFirst(Translate("Too many failed login attempts.\nPlease wait %ld minute(s) "
                                                      "before trying again."),
                                            "%ld", std::to_string(minutes)));
            Logout();
            return false;
        }
        user.failedLogins = 0;
        user.lockUntil = 0;
    }
    bool ok = false;
    const bool matches = PasswordHash::Check(user.password, typed);
    if (!matches && typed.empty()) {
        // Nothing typed (an Enter meant for something else) is no attempt at the password.
        LogMessage(LogUserMessage, "Login of user %d: no password typed", user.id);
        Tell("Login failed", Translate("No password was typed. User was logged out."));
        Logout();
        return false;
    }
    if (matches) {
        if (PasswordHash::Classify(user.password) == PasswordHash::Form::Legacy) {
            // An older version's scrambled password gives way to a hash now.
            if (std::optional<std::string> hash = PasswordHash::Store(typed)) {
                user.password = std::move(*hash);
                LogMessage(LogUserMessage, "Login: password of user %d stored as a hash", user.id);
            }
        }
        current_ = user;
        user.failedLogins = 0;
        user.lockUntil = 0;
        LogMessage(LogUserMessage, "Login user %d", user.id);
        ok = true;
    } else {
        ++user.failedLogins;
        LogMessage(LogUserMessage, "Login of user %d failed (%d)", user.id, user.failedLogins);
        if (user.failedLogins < kMaxFailedLogins) {
            Tell("Login failed", FillFirst(Translate("Username or Password wrong. User was logged out.\n(%d of 3 "
                                                     "attempts used)"),
                                           "%d", std::to_string(user.failedLogins)));
        } else {
            user.lockUntil = now + kLockSeconds;
            Tell("Login blocked",
                 Translate("Username or Password wrong.\nToo many failed attempts - login blocked for 30 minutes."));
        }
        Logout();
    }
    Save();
    return ok;
}

void UserManagement::Logout()
{
    LogMessage(LogUserMessage, "Logout");
    MakeCurrent(kUserLoggedOut);
    Save();
}

std::string GetUserStatusText(const UserManagement& users)
{
    const UserRecord& user = users.GetCurrentUser();
    if (user.id == kUserLoggedOut) return Translate("User logged out");
    std::string text = Translate("User: ") + user.name;
    if (user.level == kLevelSuperuser) text += Translate(" (Superuser)");
    if (user.level == kLevelAdministrator) text += Translate(" (Admin)");
    return text;
}

// --- The user dialog ---

bool UserManagement::ShowUserDialog()
{
    if (!CheckRight(SECURITY::MenuConfigUser, false)) return false;
    if (!prompts_) return false;
    RefreshUserList();
    SelectUser(FindUserIndex(current_.id));
    const bool saved = prompts_->RunUserDialog(*this);
    // Cancel drops the uncommitted rights of the selected user; everything else is saved.
    if (saved) SaveIfModified(false);
    tree_.Clear();
    selected_ = -1;
    return saved;
}

void UserManagement::RefreshUserList()
{
    for (UserRecord& user : users_) user.modified = false;
}

void UserManagement::SelectUser(int index)
{
    selected_ = IsValidUserIndex(index) ? index : -1;
    BuildRightsTree();
}

UserManagement::Buttons UserManagement::GetButtons(int index)
{
    Buttons b;
    if (!IsValidUserIndex(index)) return b;
    const int id = users_[static_cast<size_t>(index)].id;
    const bool self = id == current_.id;
    if (id >= kUserClientAdmin) {
        b.remove = CheckRight(SECURITY::UserManagmentDelete, true);
        b.rename = self || CheckRight(SECURITY::UserManagmentEdit, true);
    }
    b.changePassword = self || CheckRight(SECURITY::UserManagmentChangePassword, true);
    b.copy = CheckRight(SECURITY::UserManagmentCopy, true);
    return b;
}

void UserManagement::BuildRightsTree()
{
    if (!IsValidUserIndex(selected_)) {
        tree_.Clear();
        return;
    }
    const int id = users_[static_cast<size_t>(selected_)].id;
    // An operator grants or withdraws only rights of their own; the built-in users' rights
    // are the Superuser's alone to change.
    const bool lockAll = (current_.id != kUserSuperuser && IsBuiltIn(id)) ||
                         !CheckRight(SECURITY::UserManagmentEdit, true);
    tree_.Build(
        catalogue_, [&](int right) { return HasRightForUser(right, id); },
        [&](int right) { return CheckRight(right, true); }, lockAll);
}

bool UserManagement::ToggleRight(int node, bool checked)
{
    if (!IsValidUserIndex(selected_) || !tree_.Toggle(node, checked)) return false;
    users_[static_cast<size_t>(selected_)].modified = true;
    return true;
}

void UserManagement::SaveIfModified(bool ask)
{
    if (!IsValidUserIndex(selected_)) return;
    UserRecord& user = users_[static_cast<size_t>(selected_)];
    if (!user.modified) return;
    if (ask && !AskOperator({Translate("Save changes?"),
                             Translate("Selected user was modified. You want to save the changes?")}))
        return;
    user.modified = false;
    const int id = user.id;
    RemoveRightsOfUser(id);
    for (int right : tree_.CommittedRights([this](int r) { return CheckRight(r, true); })) entries_.push_back({id, right});
    Save();
}

bool UserManagement::DeleteUser(int index)
{
    if (!IsValidUserIndex(index)) return false;
    const int id = users_[static_cast<size_t>(index)].id;
    if (id < kUserClientAdmin) {
        Tell("User management", Translate("The default users can't be deleted."));
        return false;
    }
    if (!CheckRight(SECURITY::UserManagmentDelete, false)) return false;
    if (id == current_.id) {
        Tell("User management", Translate("The current user can't be deleted."));
        return false;
    }
    if (OutranksCurrentUser(id)) return false;
    users_.erase(users_.begin() + index);
    RemoveRightsOfUser(id);
    // The dialog shows no user until the operator chooses one: the indexes behind the
    // deleted user have moved.
    selected_ = -1;
    tree_.Clear();
    LogMessage(LogUserMessage, "User deleted");
    Save();
    return true;
}

bool UserManagement::RenameUser(int index)
{
    if (!IsValidUserIndex(index) || !CheckRight(SECURITY::UserManagmentEdit, false)) return false;
    const UserRecord& user = users_[static_cast<size_t>(index)];
    // The built-in users up to the logged-out one keep their names (their button is off).
    if (user.id <= kUserLoggedOut || OutranksCurrentUser(user.id) || !prompts_) return false;
    std::string name;
    if (!prompts_->AskUserName(user.name, name)) return false;
    if (!IsStorableUserName(name)) {
        Tell("User management", Translate("A user name must not contain a comma."));
        return false;
    }
    if (!IsUserNameFree(name)) {
        Tell("User management", Translate("Username exists already"));
        return false;
    }
    SetUserName(user.id, name);
    Save();
    return true;
}

bool UserManagement::CopyUser(int index)
{
    if (!IsValidUserIndex(index) || !CheckRight(SECURITY::UserManagmentCopy, false)) return false;
    const UserRecord source = users_[static_cast<size_t>(index)];
    if (OutranksCurrentUser(source.id)) return false;
    UserRecord copy;
    copy.id = NextUserId();
    copy.name = source.name + Translate(" (Copy)");
    copy.level = source.level == kLevelLoggedOut ? kLevelUser : source.level;
    if (!IsStorableUserName(copy.name)) {
        Tell("User management", Translate("A user name must not contain a comma."));
        return false;
    }
    copy.password = PasswordHash::EmptyForm();
    // An administrator never comes without a password.
    if (copy.level <= kLevelAdministrator) {
        std::string typed;
        if (!prompts_ || !prompts_->AskNewPassword(false, typed) || typed.empty()) return false;
        if (!StorePassword(typed, copy.password)) return false;
    }
    users_.push_back(copy);
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i)
        if (entries_[i].userId == source.id) entries_.push_back({copy.id, entries_[i].rightId});
    LogMessage(LogUserMessage, "User %d copied as %d", source.id, copy.id);
    Save();
    return true;
}

bool UserManagement::ChangePassword(int index)
{
    if (!IsValidUserIndex(index)) return false;
    UserRecord& user = users_[static_cast<size_t>(index)];
    if (OutranksCurrentUser(user.id) || !CheckRight(SECURITY::UserManagmentChangePassword, false) ||
        user.level == kLevelSuperuser || !prompts_)
        return false;
    // Reset mode: a hash cannot be shown, and no old password is asked.
    std::string typed;
    if (!prompts_->AskNewPassword(user.level > kLevelAdministrator, typed)) return false;
    if (typed.empty() && user.level <= kLevelAdministrator) return false;
    std::string stored;
    if (!StorePassword(typed, stored)) return false;
    user.password = stored;
    if (user.id == current_.id) current_.password = stored;
    LogMessage(LogUserMessage, "Password of user %d changed", user.id);
    Save();
    return true;
}

bool UserManagement::OutranksCurrentUser(int userId) const { return GetUserLevel(userId) < current_.level; }

int UserManagement::NextUserId() const
{
    // Never an id of the built-in users: a copy that took Client-Admin's id after its
    // deletion would come back as Client-Admin at the next start, its rights lost.
    int next = kUserClientAdmin + 1;
    for (const UserRecord& user : users_) next = std::max(next, user.id + 1);
    return next;
}

bool UserManagement::IsUserNameFree(const std::string& name) const
{
    return std::none_of(users_.begin(), users_.end(), [&](const UserRecord& user) { return user.name == name; });
}

void UserManagement::SetUserName(int userId, const std::string& name)
{
    const int index = FindUserIndex(userId);
    if (index >= 0) users_[static_cast<size_t>(index)].name = name;
}
