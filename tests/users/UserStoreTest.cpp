// The user store: a fresh installation, the start-up login, the login with its lock-out on
// the test's clock, "Users.txt" as it is written (only for its owner, no password that can
// be turned back into text) and read (damaged entries skipped, an older version's file
// logging in and rewritten), the installation's fixed passwords and the status text.
#include "core/ParaFile.h"
#include "core/encryptions.h"
#include "users/PasswordHash.h"
#include "users/UserManagement.h"

#include "ScopedEnv.h"
#include "TempDir.h"
#include "UserStoreFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The stored password of a user as "Users.txt" holds it.
std::string StoredPassword(ParaFile& file, int userId)
{
    // The scan counts up from 0 and stops at the first number GetParaStringAt does not deliver, so
    // a record behind a gap is not found. An entry that does not decode is passed over without
    // ending the scan, and the first record with this id wins.
    std::string stored;
    for (int n = 0; GetParaStringAt(file, "User", n, stored); ++n)
        if (std::optional<UserRecord> record = DecodeUserRecord(stored); record && record->id == userId)
            return record->password;
    // The bracketed text keeps a missing record distinct from a record whose stored password is an
    // empty string.
    return "(none)";
}

// The user records of a used installation with two operators of its own, "alice" (6) and
// "bob" (7), each under the number its list place gives it.
std::string TwoOperatorsRecords()
{
    // EmptyForm() is what a record stores for an account without a password, and such an account
    // logs in with "".
    const std::string empty = PasswordHash::EmptyForm();
    // The Superuser and the Client-Admin carry "*" because their passwords are the installation's
    // and not this file's. The two operators have the level of the Default User, 3.
    const UserRecord records[] = {
        {1, "Superuser", 1, "*", 0, 0, false},     {2, "Administrator", 2, empty, 0, 0, false},
        {3, "Default User", 3, empty, 0, 0, false}, {4, "User logged out", 4, empty, 0, 0, false},
        {5, "Client-Admin", 2, "*", 0, 0, false},  {6, "alice", 3, empty, 0, 0, false},
        {7, "bob", 3, empty, 0, 0, false},
    };
    std::string text;
    // Keys count from 0 and ids from 1, so alice with id 6 is written as User_05 and bob with id 7
    // as User_06. The tests below cut and edit lines by these keys and rely on the CR LF end.
    for (const UserRecord& record : records)
        text += MakeIndexedKey("User", record.id - 1) + "=" + EncodeUserRecord(record) + "\r\n";
    return text;
}

} // namespace

// Compares the full list of accounts with the shorter one the login dialog offers: the Superuser,
// the Client-Admin and the logged-out entry exist but are not offered.
TEST_F(UserStoreTest, AFreshInstallationOffersAdministratorAndDefaultUser)
{
    EXPECT_EQ(Names(), (std::vector<std::string>{"Superuser", "Administrator", "Default User", "User logged out",
                                                 "Client-Admin"}));
    EXPECT_EQ(users->GetUserId(), kUserDefault);
    // No "LastUser": the Default User stays, without a dialog.
    int changed = 0;
    // The handler is set after the store has been built, so the count covers what AutoLogin()
    // reports and nothing from the construction.
    users->SetUserChangedHandler([&] { ++changed; });
    users->AutoLogin();
    EXPECT_EQ(users->GetUserId(), kUserDefault);
    EXPECT_TRUE(prompts.offered.empty());
    EXPECT_EQ(changed, 1) << "the main window refreshes after the start-up login";

    // A scripted answer holds whether the dialog was confirmed, the name and the password. This
    // one is a cancel, so Login() must return false, but the dialog has been shown by then and its
    // offer can be checked.
    prompts.logins.push_back({false, "", ""});
    EXPECT_FALSE(users->Login(-1));
    ASSERT_EQ(prompts.offered.size(), 1u);
    EXPECT_EQ(prompts.offered[0].names, (std::vector<std::string>{"Administrator", "Default User"}));
    EXPECT_EQ(prompts.offered[0].selected, "Default User");
}

// Each case builds its history with real logins, restarts the store and then lets AutoLogin() work
// from what was saved. The table pairs that history with the dialog expected, the resulting user
// and the stored "LastUser".
TEST_F(UserStoreTest, AutoLoginFollowsTheLastUser)
{
    struct Case {
        const char* name;
        const char* lastUserName; // logged in before the restart; empty: none
        bool defaultHasPassword;
        std::vector<ScriptedPrompts::LoginAnswer> answers;
        const char* offeredSelected; // the login dialog's first choice; empty: no dialog
        int current;
        int lastUserAfter; // "LastUser" after the start-up login; 0: unchanged
    };
    // An answer with an empty name keeps the user the dialog has preselected. So {true, "", "pw3"}
    // logs in the Default User, and {true, "", ""} the Administrator, who has no password here.
    const Case cases[] = {
        {"no LastUser", "", false, {}, "", kUserDefault, 0},
        {"Default User without a password", "Default User", false, {}, "", kUserDefault, 0},
        {"Default User with a password", "Default User", true, {{true, "", "pw3"}}, "Default User", kUserDefault,
         kUserDefault},
        {"Administrator, cancelled", "Administrator", false, {{false, "", ""}}, "Administrator", kUserLoggedOut,
         kUserLoggedOut},
        {"Administrator, logged in", "Administrator", false, {{true, "", ""}}, "Administrator", kUserAdministrator,
         kUserAdministrator},
        {"logged out", "", false, {}, "", kUserDefault, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the file gives every case a fresh installation; otherwise the password "pw3" or
        // the last user of the case before would carry over.
        WriteParameterFile("Users.txt", "");
        Restart();
        // The Administrator has to be logged in to give the Default User a password. That makes
        // the Administrator the last user, so the login of the case's own user has to come after
        // this block.
        if (c.defaultHasPassword) {
            ASSERT_TRUE(LogIn("Administrator"));
            prompts.passwords.push_back("pw3");
            ASSERT_TRUE(users->ChangePassword(IndexOf("Default User")));
        }
        if (*c.lastUserName) {
            ASSERT_TRUE(LogIn(c.lastUserName, c.defaultHasPassword ? "pw3" : ""));
        }
        // Nobody has logged in here in this case, so the logout starts from the Default User, and
        // the next start must return to that user without asking.
        if (std::string(c.name) == "logged out") users->Logout();
        // The logins of the preparation may have used the dialog as well. Clearing here leaves
        // just the offers made by the start-up login.
        prompts.offered.clear();
        Restart();
        for (const auto& answer : c.answers) prompts.logins.push_back(answer);
        users->AutoLogin();
        EXPECT_EQ(users->GetUserId(), c.current);
        if (*c.offeredSelected) {
            ASSERT_EQ(prompts.offered.size(), 1u);
            EXPECT_EQ(prompts.offered[0].selected, c.offeredSelected);
        } else {
            EXPECT_TRUE(prompts.offered.empty());
        }
        if (c.lastUserAfter != 0) {
            int last = 0;
            // A second ParaFile reads the file from the disk, so the check covers what was really
            // written and not what the store still holds in memory.
            ParaFile reread(ParaFile::KeyFile);
            reread.Open("Users.txt");
            ASSERT_TRUE(GetParaInt(reread, "LastUser", last));
            EXPECT_EQ(last, c.lastUserAfter);
        }
        // An answer left in the queue would mean that an expected dialog was never shown, and it
        // would also be taken by the next case.
        EXPECT_TRUE(prompts.logins.empty());
    }
    // After the cancelled administrator login the next start takes the Default User.
    WriteParameterFile("Users.txt", "");
    Restart();
    ASSERT_TRUE(LogIn("Administrator"));
    Restart();
    // The cancel stores kUserLoggedOut as "LastUser", as the table above checks. The start after
    // it must not ask for the Administrator again.
    prompts.logins.push_back({false, "", ""});
    users->AutoLogin();
    Restart();
    prompts.offered.clear();
    users->AutoLogin();
    EXPECT_EQ(users->GetUserId(), kUserDefault);
    EXPECT_TRUE(prompts.offered.empty());
}

// Drives one account through refusal, lock, waiting and expiry. The variable "now" is the store's
// clock in seconds, so the half hour passes by adding to it: 600 + 1 + 1199 = 1800.
TEST_F(UserStoreTest, ThreeWrongPasswordsLockTheAccountForHalfAnHourAcrossRestartsAndNoneTypedIsNoAttempt)
{
    // A password is needed first, since without one the Default User would log in with nothing
    // typed. The messages of this preparation are cleared so that they do not count below.
    ASSERT_TRUE(LogIn("Administrator"));
    prompts.passwords.push_back("right");
    ASSERT_TRUE(users->ChangePassword(IndexOf("Default User")));
    boxes.clear();

    // Clearing the boxes before the login ties every check that follows to the messages of a
    // single attempt.
    const auto attempt = [&](const std::string& password) {
        boxes.clear();
        const bool ok = LogIn("Default User", password);
        return ok;
    };
    // Nothing typed is told, and is no attempt.
    EXPECT_FALSE(attempt(""));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Login failed");
    EXPECT_EQ(boxes[0].text, "No password was typed. User was logged out.");
    EXPECT_EQ(users->GetFailedLogins(kUserDefault), 0);
    // The first two wrong passwords report their count, "1 of 3" and "2 of 3". The third gets a
    // different message, so it is checked after the loop.
    for (int n = 1; n <= 2; ++n) {
        EXPECT_FALSE(attempt("wrong"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Login failed");
        EXPECT_EQ(boxes[0].text, "Username or Password wrong. User was logged out.\n(" + std::to_string(n) +
                                     " of 3 attempts used)");
        EXPECT_EQ(users->GetUserId(), kUserLoggedOut) << "a wrong password logs out";
    }
    EXPECT_FALSE(attempt("wrong"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Login blocked");
    EXPECT_EQ(boxes[0].text, "Username or Password wrong.\nToo many failed attempts - login blocked for 30 minutes.");

    // The lock is stored: ten minutes later, after a restart, even the right password waits
    // 20 minutes, and the attempt does not count.
    Restart();
    // Of the 1800 seconds 600 are gone, which leaves 1200, exactly 20 minutes. The count must stay
    // at 3, because an attempt during the lock is turned away before it is counted.
    now += 600;
    EXPECT_FALSE(attempt("right"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Login blocked");
    EXPECT_EQ(boxes[0].text, "Too many failed login attempts.\nPlease wait 20 minute(s) before trying again.");
    EXPECT_EQ(users->GetFailedLogins(kUserDefault), 3);
    // Now 1199 seconds remain, a little under 20 minutes. Rounding down would announce 19 minutes,
    // and a user returning then would still be locked out.
    now += 1;
    EXPECT_FALSE(attempt("right"));
    EXPECT_EQ(boxes.at(0).text, "Too many failed login attempts.\nPlease wait 20 minute(s) before trying again.")
        << "the remaining time is rounded up to whole minutes";

    // Thirty minutes after the lock it has expired: counting starts again at 0.
    now += 1199;
    // The wrong password after the expiry counts as 1 and not as 4, so it does not lock again at
    // once. The right one then sets the count back to 0.
    EXPECT_FALSE(attempt("wrong"));
    EXPECT_EQ(boxes.at(0).text, "Username or Password wrong. User was logged out.\n(1 of 3 attempts used)");
    EXPECT_TRUE(attempt("right"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(users->GetUserId(), kUserDefault);
    EXPECT_EQ(users->GetFailedLogins(kUserDefault), 0);
}

TEST_F(UserStoreTest, UsersFileIsForItsOwnerAndHoldsNoPasswordThatTurnsBackIntoText)
{
    // An older file readable by everyone.
    WriteParameterFile("Users.txt", "");
    // The file starts out wider than allowed, so the test shows that saving narrows the mode of an
    // existing file and not just that of a newly created one.
    ASSERT_EQ(::chmod(ParameterPath("Users.txt").c_str(), 0644), 0);
    Restart();
    ASSERT_TRUE(LogIn("Administrator"));
    prompts.passwords.push_back("Geheim-1");
    ASSERT_TRUE(users->ChangePassword(IndexOf("Administrator")));
    // CopyUser() asks for a password for the copy. The copy gets the first free number, 6, and the
    // name "Administrator (Copy)", both used below.
    prompts.passwords.push_back("operator pw");
    ASSERT_TRUE(users->CopyUser(IndexOf("Administrator")));

    struct stat st {};
    ASSERT_EQ(::stat(ParameterPath("Users.txt").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string text = UsersFileText();
    // Each password is looked for as typed and in the form EncodeString() gives it. The records
    // are encoded as a whole, so the checks on the decoded passwords further down are needed as
    // well.
    for (const char* secret : {"Geheim-1", "operator pw"}) {
        EXPECT_EQ(text.find(secret), std::string::npos);
        EXPECT_EQ(text.find(encryptions::EncodeString(secret)), std::string::npos) << secret;
    }
    ParaFile reread(ParaFile::KeyFile);
    reread.Open("Users.txt");
    EXPECT_EQ(PasswordHash::Classify(StoredPassword(reread, kUserAdministrator)), PasswordHash::Form::Hash);
    EXPECT_EQ(PasswordHash::Classify(StoredPassword(reread, 6)), PasswordHash::Form::Hash);
    // The Default User was given no password here, and saving must keep that state instead of
    // turning it into a hash.
    EXPECT_TRUE(PasswordHash::IsEmpty(StoredPassword(reread, kUserDefault)));

    // And the hashes log in after a restart.
    Restart();
    EXPECT_TRUE(LogIn("Administrator (Copy)", "operator pw"));
    // The copy takes over the level of the user it was made from, along with a password of its
    // own.
    EXPECT_EQ(users->GetLevel(), kLevelAdministrator);
}

// Mixes intact and unreadable entries in one file, with an intact one behind the unreadable ones,
// so a reader that stopped at the first failure would lose "Smith, John" and the right of user 9.
TEST_F(UserStoreTest, ADamagedEntryIsSkippedAndTheNextOnesAreRead)
{
    const std::string empty = PasswordHash::EmptyForm();
    std::string damaged = EncodeUserRecord({7, "Broken", 3, empty, 0, 0, false});
    // The exchange always yields a different character: an A becomes a B, anything else becomes an
    // A. The length stays the same, so the damage has to be noticed from the content.
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    // User_02 is not an encoded record at all, and User_03 decodes to two fields, too few for a
    // user. User_04 is in the older comma-separated form, where the comma inside "Smith, John"
    // must not be taken as a field border. Secure_00 has lost its first two characters, while
    // Secure_01 is intact.
    const std::string text =
        "User_00=" + EncodeUserRecord({6, "First", 3, empty, 0, 0, false}) + "\r\n" + "User_01=" + damaged + "\r\n" +
        "User_02=" + "short" + "\r\n" + "User_03=" + encryptions::EncodeString("8,3") + "\r\n" + "User_04=" +
        encryptions::EncodeString("9,3,Smith, John," + empty + ",0") + "\r\n" + "LockUntil6=0\r\n" +
        "Secure_00=" + encryptions::EncodeString("6,11000000").substr(2) + "\r\n" +
        "Secure_01=" + EncodeSecurityEntry({9, SECURITY::ActionJog}) + "\r\n";
    WriteParameterFile("Users.txt", text);
    Restart();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Superuser", "Administrator", "Default User", "User logged out",
                                                 "Client-Admin", "First", "Smith, John"}))
        << "an older record whose name holds a comma reads whole";
    // The truncated entry must grant nothing to user 6, and the entry behind it must still reach
    // user 9.
    EXPECT_FALSE(users->HasRightForUser(SECURITY::Actions, 6));
    EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionJog, 9));
}

TEST_F(UserStoreTest, AnOlderVersionsFileLogsInAndIsRewrittenAsHashes)
{
    // The fixture is copied into the parameter folder, so the rewriting during the test works on a
    // copy and leaves the fixture as it is.
    WriteParameterFile("Users.txt", ReadFixture("users/legacy-Users.txt"));
    Restart();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Superuser", "Administrator", "Default User", "User logged out",
                                                 "Client-Admin", "Operator", "Setter"}));
    EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionJog, 6));
    // The count of failed logins comes across from the older file too; otherwise an update would
    // hand out fresh attempts.
    EXPECT_EQ(users->GetFailedLogins(7), 1);
    // The Superuser's stored entry changes nothing: its password is the installation's.
    EXPECT_EQ(PasswordHash::Classify(users->GetUserPassword(kUserSuperuser)), PasswordHash::Form::Unusable);

    // The wrong spelling comes first, while the password is still in its older form, so this
    // checks the comparison against that form. The hash gets the same kind of check after the
    // restart.
    EXPECT_FALSE(LogIn("Operator", "Secret")) << "case matters";
    // A hash is made from the typed password, so the conversion has to wait for a successful
    // login. That is why users 6 and 2 are converted below and user 7, who has not logged in, is
    // not.
    EXPECT_TRUE(LogIn("Operator", "secret"));
    EXPECT_TRUE(LogIn("Administrator", "admin1"));
    {
        ParaFile reread(ParaFile::KeyFile);
        reread.Open("Users.txt");
        EXPECT_EQ(PasswordHash::Classify(StoredPassword(reread, 6)), PasswordHash::Form::Hash);
        EXPECT_EQ(PasswordHash::Classify(StoredPassword(reread, kUserAdministrator)), PasswordHash::Form::Hash);
        EXPECT_EQ(PasswordHash::Classify(StoredPassword(reread, 7)), PasswordHash::Form::Legacy)
            << "a user who has not logged in keeps the old form until then";
        EXPECT_TRUE(PasswordHash::IsEmpty(StoredPassword(reread, kUserDefault)));
    }
    // The older encoding of the password must be gone from the file once the hash has taken its
    // place.
    EXPECT_EQ(UsersFileText().find(encryptions::EncodeString("secret")), std::string::npos);
    Restart();
    EXPECT_TRUE(LogIn("Operator", "secret")) << "the hash logs in";
    EXPECT_FALSE(LogIn("Operator", "secreT"));
    // The file has been saved several times by now, and the older form of user 7 must have
    // survived that unchanged to log in here.
    EXPECT_TRUE(LogIn("Setter", "Setter-2"));
}

// Runs the store against two versions of BuiltInPasswords.txt, one with hashes and one without,
// and restarts after each change so that the file is read anew.
TEST_F(UserStoreTest, TheFixedPasswordsComeFromTheInstallation)
{
    TempDir resources;
    // A fixed salt makes both hashes the same on every run, so the stored strings can be compared
    // directly.
    const std::vector<unsigned char> salt(PasswordHash::SaltBytes, 7);
    const std::string superuser = PasswordHash::HashWith("super!", salt, 1000);
    const std::string client = PasswordHash::HashWith("client!", salt, 1000);
    // The variable leads the store to the temporary folder, so it has to be in place before the
    // first Restart() below.
    ScopedEnv env("CORVANTO_RESOURCES", resources.Path().string());
    {
        // The first line ends in CR LF and the second in LF alone, so both line ends are covered:
        // a CR left on the value would make the comparison with the hash fail.
        resources.Write("BuiltInPasswords.txt", "Superuser=" + superuser + "\r\nClient-Admin=" + client + "\n");
        // Users.txt's entry for the Superuser cannot replace it.
        WriteParameterFile("Users.txt",
                           "User_00=" + EncodeUserRecord({1, "Superuser", 1, PasswordHash::EmptyForm(), 0, 0, false}) +
                               "\r\n");
        Restart();
        EXPECT_EQ(users->GetUserPassword(kUserSuperuser), superuser);
        EXPECT_EQ(users->GetUserPassword(kUserClientAdmin), client);
        EXPECT_TRUE(PasswordHash::Check(users->GetUserPassword(kUserSuperuser), "super!"));
    }
    {
        // Anything but a hash is no password.
        resources.Write("BuiltInPasswords.txt", "Superuser=super!\nClient-Admin=\n");
        Restart();
        for (int id : {kUserSuperuser, kUserClientAdmin}) {
            EXPECT_EQ(PasswordHash::Classify(users->GetUserPassword(id)), PasswordHash::Form::Unusable) << id;
            EXPECT_FALSE(PasswordHash::Check(users->GetUserPassword(id), "super!"));
            EXPECT_FALSE(PasswordHash::Check(users->GetUserPassword(id), ""));
        }
    }
}

// The rank follows in brackets for the Administrator and the Superuser. An ordinary user has none,
// and the logged-out state drops the "User: " in front as well.
TEST_F(UserStoreTest, StatusTextNamesTheUserAndItsRank)
{
    const struct {
        int user;
        const char* text;
    } cases[] = {
        {kUserDefault, "User: Default User"},
        {kUserAdministrator, "User: Administrator (Admin)"},
        {kUserSuperuser, "User: Superuser (Superuser)"},
        {kUserLoggedOut, "User logged out"},
    };
    for (const auto& c : cases) {
        // Setting the user directly avoids the login, which the Superuser could not pass without
        // an installed password.
        users->SetCurrentUser(c.user);
        EXPECT_EQ(GetUserStatusText(*users), c.text);
    }
}

// The users' file also carries an entry that belongs to another part of the program. Saving the
// users must neither drop it nor add a second one.
TEST_F(UserStoreTest, TheWindowsHorseshoeModeOutlivesLoginsAndLogouts)
{
    // The drawing import's entry beside the users'.
    WriteParameterFile("Users.txt", "SpecialGUIMode=HorseShoe\n");
    Restart();
    ASSERT_TRUE(LogIn("Administrator"));
    users->Logout();
    Restart();
    ASSERT_TRUE(LogIn("Default User"));
    ParaFile reread(ParaFile::KeyFile);
    reread.Open("Users.txt");
    std::string mode;
    EXPECT_TRUE(GetParaText(reread, "SpecialGUIMode", mode)) << UsersFileText();
    EXPECT_EQ(mode, "HorseShoe");
    // The second search starts one character behind the first hit, so any result other than npos
    // would be a duplicate entry.
    EXPECT_EQ(UsersFileText().find("SpecialGUIMode", UsersFileText().find("SpecialGUIMode") + 1), std::string::npos)
        << "written once";
}

// Saves one good file and derives every damaged one from it. An account that had a password must
// never come back as one without, and a lock must not end because somebody edited its time.
TEST_F(UserStoreTest, ADamagedOrEditedEntryNeverOpensAnAccount)
{
    // A used installation: the Administrator has a password, the Default User is locked
    // after three wrong ones.
    ASSERT_TRUE(LogIn("Administrator"));
    // Both passwords are set before the wrong attempts, because a wrong password logs the current
    // user out and the Administrator is needed for the changes.
    prompts.passwords.push_back("Admin-1");
    ASSERT_TRUE(users->ChangePassword(IndexOf("Administrator")));
    prompts.passwords.push_back("user-1");
    ASSERT_TRUE(users->ChangePassword(IndexOf("Default User")));
    for (int n = 0; n < 3; ++n) EXPECT_FALSE(LogIn("Default User", "wrong"));
    // This text holds both hashes and the lock of the Default User. Each variation starts from it
    // again, so the damage of one case does not reach the next.
    const std::string saved = UsersFileText();

    // The text with the line of this key replaced (an empty replacement drops it).
    const auto withLine = [&](const std::string& key, const std::function<std::string(std::string)>& change) {
        // The callback gets the line with its key but without the line end. The replaced range is
        // 2 longer to take in the CR LF, so dropping a line leaves no blank one behind.
        std::string text = saved;
        const size_t start = text.find(key + "=");
        EXPECT_NE(start, std::string::npos) << key;
        const size_t end = text.find("\r\n", start);
        const std::string changed = change(text.substr(start, end - start));
        text.replace(start, end - start + 2, changed.empty() ? std::string() : changed + "\r\n");
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    const Case damaged[] = {
        {"one changed character", withLine("User_01", [](std::string line) {
             // "User_01=" takes 8 characters, so index 12 is the fifth character of the record.
             // The key stays readable and just the value is damaged.
             line[12] = line[12] == 'A' ? 'B' : 'A';
             return line;
         })},
        {"a truncated record", withLine("User_01", [](std::string line) { return line.substr(0, line.size() / 2); })},
        {"no Administrator record", withLine("User_01", [](const std::string&) { return std::string(); })},
        {"no user record, the lock times kept", [&] {
             // Copies the file line by line and leaves out those starting with "User_". The
             // remaining lock times show that users once existed, which sets this file apart from
             // that of a new installation.
             std::string text;
             for (size_t at = 0; at < saved.size();) {
                 const size_t end = saved.find("\r\n", at) + 2;
                 if (saved.compare(at, 5, "User_") != 0) text += saved.substr(at, end - at);
                 at = end;
             }
             EXPECT_NE(text.find("LockUntil2="), std::string::npos) << text;
             return text;
         }()},
        {"a rights entry alone", "Secure_00=" + EncodeSecurityEntry({6, SECURITY::MenuFile}) + "\r\n"},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        WriteParameterFile("Users.txt", c.text);
        boxes.clear();
        Restart();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].text.find("\"Administrator\""), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("missing or damaged"), std::string::npos) << boxes[0].text;
        EXPECT_FALSE(LogIn("Administrator", "")) << "the empty password no longer opens it";
        EXPECT_FALSE(PasswordHash::IsEmpty(users->GetUserPassword(kUserAdministrator)));
        // Read back from the disk, because the closed state has to be stored. If the file held an
        // empty password, the next start would open the account, which the second restart checks.
        ParaFile reread(ParaFile::KeyFile);
        reread.Open("Users.txt");
        const std::string stored = StoredPassword(reread, kUserAdministrator);
        EXPECT_EQ(PasswordHash::Classify(stored), PasswordHash::Form::Unusable) << "and is not saved empty";
        Restart();
        EXPECT_FALSE(LogIn("Administrator", ""));
    }

    // The plain lock time set back to 0: the lock in the record holds, and it is said.
    WriteParameterFile("Users.txt", withLine("LockUntil3", [](const std::string&) { return "LockUntil3=0"; }));
    boxes.clear();
    Restart();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The lock time of the user \"Default User\" in Users.txt was changed outside the "
                             "program. The stored lock is kept.");
    boxes.clear();
    // The password is right and the clock has not moved since the lock, so the refusal can come
    // from the stored lock alone.
    EXPECT_FALSE(LogIn("Default User", "user-1"));
    EXPECT_EQ(boxes.at(0).caption, "Login blocked");
    // Deleting the key shows too.
    WriteParameterFile("Users.txt", withLine("LockUntil3", [](const std::string&) { return std::string(); }));
    boxes.clear();
    Restart();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(LogIn("Default User", "user-1"));
    // The untouched file: no notice, and the right password logs the Administrator in.
    WriteParameterFile("Users.txt", saved);
    boxes.clear();
    Restart();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(LogIn("Administrator", "Admin-1"));
}

// Removes one record at a time without renumbering the rest, so the reader meets a hole in the
// sequence. Names and rights behind the hole must be found, and must still be there after the next
// save.
TEST_F(UserStoreTest, AGapInTheUsersFileLosesNoAccount)
{
    // A used installation with two operators of their own, saved by a logout.
    WriteParameterFile("Users.txt", TwoOperatorsRecords() + "Secure_00=" + EncodeSecurityEntry({7, SECURITY::ActionJog}) + "\r\n");
    Restart();
    // The logout makes the store write the file itself, so the cases cut lines from its own output
    // and not from the text built by hand.
    users->Logout();
    const std::string saved = UsersFileText();
    ASSERT_NE(saved.find("User_06="), std::string::npos) << saved;
    const std::vector<std::string> everyone{"Superuser",    "Administrator", "Default User", "User logged out",
                                            "Client-Admin", "alice",         "bob"};

    struct Case {
        const char* removed;
        const char* told; // the user named by the notice; empty: none
        bool locked;      // the Administrator or the Default User no longer opens empty
    };
    // The key is one less than the id, so User_01 is the Administrator and User_02 the Default
    // User. Those two could open without a password, so a missing record closes them. The other
    // built-in users are restored, and alice, who is not built in, is simply gone.
    const Case cases[] = {
        {"User_00", "", false},
        {"User_01", "Administrator", true},
        {"User_02", "Default User", true},
        {"User_03", "User logged out", false},
        {"User_04", "Client-Admin", false},
        {"User_05", "", false}, // alice's own: bob behind her stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        std::string text = saved;
        const size_t start = text.find(std::string(c.removed) + "=");
        ASSERT_NE(start, std::string::npos);
        // The 2 takes the CR LF along with the record, so the line vanishes completely.
        text.erase(start, text.find("\r\n", start) + 2 - start);
        WriteParameterFile("Users.txt", text);
        boxes.clear();
        Restart();
        std::vector<std::string> expected = everyone;
        if (std::string(c.removed) == "User_05") std::erase(expected, "alice");
        EXPECT_EQ(Names(), expected);
        EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionJog, 7)) << "bob's right, past the gap too";
        if (*c.told) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find("\"" + std::string(c.told) + "\""), std::string::npos) << boxes[0].text;
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.at(0).text;
        }
        // The two rows marked as locked expect the empty password to be refused; a restored
        // account must not start out without a password.
        EXPECT_EQ(LogIn(c.told, ""), !c.locked || !*c.told);
        // Nothing is lost at the close: the next start finds every account.
        users->Logout();
        Restart();
        EXPECT_EQ(Names(), expected);
        EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionJog, 7));
    }

    // A record that cannot be read is kept for whoever mends it.
    std::string text = saved;
    // The 8 skips "User_05=", so the change below hits the fourth character of alice's record and
    // leaves the key intact.
    const size_t at = text.find("User_05=") + 8;
    text[at + 3] = text[at + 3] == 'A' ? 'B' : 'A';
    WriteParameterFile("Users.txt", text);
    Restart();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Superuser", "Administrator", "Default User", "User logged out",
                                                 "Client-Admin", "bob"}));
    users->Logout();
    const std::string rewritten = UsersFileText();
    const size_t line = text.find("User_05=");
    // The search is for the damaged value without its key, as the store may write it back under
    // another number. The length is the line's less the 8 characters of the key.
    EXPECT_NE(rewritten.find(text.substr(line + 8, text.find("\r\n", line) - line - 8)), std::string::npos)
        << rewritten;
}

// Tells damage from a first start by two signs, the content of the file and whether the other
// tables were there before. Unreadable content is damage even at a first start, while an empty
// file is damage only beside earlier tables.
TEST_F(UserStoreTest, AUsersFileWithoutOneReadableRecordIsDamageNotAFirstStart)
{
    std::string binary;
    // The factor 131 is odd, so every run of 256 bytes holds each byte value once, zeros and line
    // ends included. The formula gives the same bytes on every run: 7, 138, 13 and so on.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
    // Beside an earlier start's tables, an emptied file too (or one that holds only the
    // window's mode): the first start has written the users' records.
    const struct {
        std::string text;
        UserManagement::Tables beside;
    } cases[] = {
        {binary, UserManagement::Tables::FirstStart},
        {"garbage without an entry\r\n", UserManagement::Tables::FirstStart},
        {"", UserManagement::Tables::Earlier},
        {"SpecialGUIMode=HorseShoe\r\n", UserManagement::Tables::Earlier},
    };
    for (const auto& c : cases) {
        WriteParameterFile("Users.txt", c.text);
        // The state of the tables has to be set before Restart(), since the decision between
        // damage and first start falls while the store is built.
        tables = c.beside;
        boxes.clear();
        Restart();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("Users.txt is damaged"), std::string::npos) << boxes[0].text;
        EXPECT_FALSE(LogIn("Administrator", "")) << "no empty password opens the Administrator";
        EXPECT_FALSE(LogIn("Default User", ""));
    }
}

TEST_F(UserStoreTest, AFirstStartsEmptyFileOpensTheNewAccountsAndItsFirstSaveHoldsThem)
{
    // What a first start finds beside the tables it has just made.
    for (const std::string& text : {std::string(), std::string("SpecialGUIMode=HorseShoe\r\n")}) {
        WriteParameterFile("Users.txt", text);
        tables = UserManagement::Tables::FirstStart;
        boxes.clear();
        Restart();
        EXPECT_TRUE(boxes.empty()) << boxes.at(0).text;
        EXPECT_TRUE(LogIn("Administrator", "")) << "a new installation's Administrator has no password yet";
    }
    // The records the first start writes at once: the next start asks nothing.
    WriteParameterFile("Users.txt", "");
    Restart();
    // Without this save the file would still be empty at the next start, and beside tables that
    // are now earlier ones that would be reported as damage.
    users->SaveConfig(true, *file);
    tables = UserManagement::Tables::Earlier;
    boxes.clear();
    Restart();
    EXPECT_TRUE(boxes.empty()) << boxes.at(0).text;
    EXPECT_TRUE(LogIn("Administrator", ""));
}

// A record kept without a place stays without one: when the administrator deletes
// "alice" (6), the second record of user 6 that was kept beside hers ("carol", with a
// password of its own) does not become user 6 at the next start, nor does a new user
// made since take its place.
TEST_F(UserStoreTest, AKeptRecordStaysWithoutAPlaceWhenTheUserItStoodBesideIsDeleted)
{
    const std::string empty = PasswordHash::EmptyForm();
    // Store() returns an optional, so success is asserted before the value goes into carol's
    // record.
    const std::optional<std::string> carolsPassword = PasswordHash::Store("carols");
    ASSERT_TRUE(carolsPassword);
    // Carol has alice's number 6 but level 2, the Administrator's. If her record moved up after
    // the deletion, an account of higher rank would appear unnoticed.
    const std::string carol = EncodeUserRecord({6, "carol", 2, *carolsPassword, 0, 0, false});
    // Alice stands at User_05 and carol at User_07, so alice's record comes first and gets the
    // number. The lock times of 0 match those in the records, which keeps the lock notice out of
    // this test.
    std::string text = TwoOperatorsRecords() + "User_07=" + carol + "\r\nLastUser=3\r\n";
    for (int id = 1; id <= 7; ++id) text += "LockUntil" + std::to_string(id) + "=0\r\n";
    WriteParameterFile("Users.txt", text);
    tables = UserManagement::Tables::Earlier;
    Restart();
    ASSERT_EQ(users->GetUserName(6), "alice");
    ASSERT_TRUE(LogIn("Administrator"));
    // This frees the number 6 in the list while carol's record still claims it in the file.
    ASSERT_TRUE(users->DeleteUser(IndexOf("alice")));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "after the deletion" : "after a copy and another start");
        Restart();
        EXPECT_EQ(Names(), (std::vector<std::string>{"Superuser", "Administrator", "Default User", "User logged out",
                                                     "Client-Admin", "bob"}));
        EXPECT_EQ(users->FindUserIndex(6), -1) << users->GetUserName(6);
        EXPECT_NE(UsersFileText().find(carol), std::string::npos) << "kept as it stood";
        // Name and password are both right for the kept record, so the refusal shows that a record
        // without a place cannot be used to log in.
        prompts.logins.push_back({true, "carol", "carols"});
        EXPECT_FALSE(users->Login(-1));
        if (start == 0) {
            // A new user takes a number of its own.
            ASSERT_TRUE(LogIn("Administrator"));
            ASSERT_TRUE(users->CopyUser(IndexOf("Default User")));
            // Bob holds 7 and the kept record still claims 6, so the new user has to be numbered
            // above both. With 6 it would share its number with carol's record.
            EXPECT_GT(users->Users().back().id, 7);
            // The new user was appended at the end, so its index is the size less one. Deleting it
            // lets the second round expect the same names as the first.
            ASSERT_TRUE(users->DeleteUser(static_cast<int>(users->Users().size()) - 1));
        }
    }
}

// Builds a file with repeated keys, a repeated user, a malformed key, a damaged right and a right
// that does not apply, then starts and saves twice. What has a place is used, the rest is kept
// word for word.
TEST_F(UserStoreTest, RecordsWithoutAPlaceAreToldOnceAndWrittenBackAsTheyStood)
{
    // A used installation with two operators of their own, merged by hand with another's.
    const std::string empty = PasswordHash::EmptyForm();
    std::string text = TwoOperatorsRecords();
    std::string damaged = EncodeSecurityEntry({7, SECURITY::ActionOverride});
    damaged[4] = damaged[4] == 'A' ? 'B' : 'A';
    const std::string carol = EncodeUserRecord({6, "carol", 3, empty, 0, 0, false});
    const std::string negative = "User_-7=" + EncodeUserRecord({9, "erin", 3, empty, 0, 0, false});
    const std::string builtInRight = EncodeSecurityEntry({kUserDefault, SECURITY::MenuConfigMachine});
    // A repeated key alone is no reason to set an entry aside: dave shares User_05 but has the
    // free id 8, and both Secure_00 rights count. Four entries find no place: carol, the User_-7
    // line, the damaged right and the right of the Default User.
    text += "User_05=" + carol + "\r\n" +                                                  // a second user 6
            "User_05=" + EncodeUserRecord({8, "dave", 3, empty, 0, 0, false}) + "\r\n" + // one of its own
            negative + "\r\n" +                                                          // a key without its number
            "Secure_00=" + EncodeSecurityEntry({7, SECURITY::ActionJog}) + "\r\n" +
            "Secure_00=" + EncodeSecurityEntry({8, SECURITY::ActionHoming}) + "\r\n" + // repeated key
            "Secure_01=" + damaged + "\r\n" +                                          // damaged
            "Secure_02=" + builtInRight + "\r\n" +                                     // of a built-in user
            "LastUser=3\r\n";
    for (int id = 1; id <= 9; ++id) text += "LockUntil" + std::to_string(id) + "=0\r\n";
    WriteParameterFile("Users.txt", text);
    tables = UserManagement::Tables::Earlier;

    // In the order of their numbers, those of one number in the order of their lines.
    const std::vector<std::string> placed{"Superuser", "Administrator", "Default User", "User logged out",
                                          "Client-Admin", "alice", "dave", "bob"};
    std::string saved;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "as merged" : "after a save");
        boxes.clear();
        Restart();
        EXPECT_EQ(Names(), placed);
        EXPECT_EQ(users->GetUserName(6), "alice") << "the first record of a user stands";
        EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionJog, 7));
        EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionHoming, 8));
        EXPECT_FALSE(users->HasRightForUser(SECURITY::MenuConfigMachine, kUserDefault))
            << "a built-in user's rights are the defaults";
        ASSERT_EQ(boxes.size(), 1u) << boxes[0].text;
        // The count is 4 in both rounds, so the save in between has neither lost one of these
        // entries nor counted it twice.
        EXPECT_NE(boxes[0].text.find("Users.txt holds 4 entries"), std::string::npos) << boxes[0].text;
        users->Logout();
        const std::string written = UsersFileText();
        for (const std::string& kept : {carol, negative, damaged, builtInRight})
            EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
        EXPECT_NE(written.find("\r\n" + negative + "\r\n"), std::string::npos) << "the whole line, as it stood";
        // A second save writes the same: nothing is lost or doubled.
        if (start == 1) {
            // Comparing the whole text also catches an entry that would wander or be copied a
            // little further with each save.
            EXPECT_EQ(written, saved);
        }
        saved = written;
        // The next round starts from exactly what this one saved, so the second round tests the
        // store's own output instead of the merged text.
        WriteParameterFile("Users.txt", saved);
    }
}
