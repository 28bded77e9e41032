#pragma once

// The records of "Users.txt": one scrambled text per user ("User_NN") and one per stored
// security entry ("Secure_NN"). The scrambler's length and checksum test finds damaged or
// hand-edited entries, which the reader then skips.
//
// A user record is the text "id,level,name,password,failed;lock": the id, the level, the
// count of failed logins and the lock time in decimal, the password in its stored form
// (PasswordHash.h), which never holds a comma. The lock time stands in the record, under
// its checksum, as well as in plain text beside it ("LockUntil<id>"), so that an edited
// lock shows; records of older versions end with the failed count. A security entry is "userId,rightId". Names are refused
// when they hold a comma; a record of an older version whose name does, still reads
// whole, since the fields around the name are found from both ends.
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The built-in users (ids 1 to 5, in this order at the head of the user list).
enum BuiltInUser : std::int32_t {
    kUserSuperuser = 1,
    kUserAdministrator = 2,
    kUserDefault = 3,
    kUserLoggedOut = 4,
    kUserClientAdmin = 5,
};

// User levels: a lower level outranks a higher one.
enum UserLevel : std::int32_t {
    kLevelSuperuser = 1,
    kLevelAdministrator = 2,
    kLevelUser = 3,
    kLevelLoggedOut = 4,
};

struct UserRecord {
    std::int32_t id = 0;
    std::string name;
    std::int32_t level = kLevelUser;
    std::string password;           // the stored form
    std::int32_t failedLogins = 0;  // wrong passwords since the last good login
    std::int64_t lockUntil = 0;     // seconds since 1970 until which logins are refused; 0 none
    bool modified = false;          // rights edited in the user dialog, not yet committed
    bool lockInRecord = false;      // read: the record carried its lock time (not stored)
};

// One right held by one user; an entry for a node of the rights tree grants its subtree.
struct SecurityEntry {
    std::int32_t userId = 0;
    std::int32_t rightId = 0;
};

// "id,level,name,password,failed;lock"; modified is not part of it.
std::string UserRecordText(const UserRecord& user);
// The same scrambled, as "Users.txt" holds it.
std::string EncodeUserRecord(const UserRecord& user);
// The user of a stored record; nothing when it fails the scrambler's test or lacks a
// field. Numbers that are no numbers read as 0.
std::optional<UserRecord> DecodeUserRecord(std::string_view stored);
// The unscrambled text split into its fields.
std::optional<UserRecord> SplitUserRecord(std::string_view text);

std::string EncodeSecurityEntry(const SecurityEntry& entry);
std::optional<SecurityEntry> DecodeSecurityEntry(std::string_view stored);

// Whether a name can be stored: it holds no comma.
bool IsStorableUserName(std::string_view name);
