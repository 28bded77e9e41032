// The rules behind the user dialog's buttons: who may delete, rename, copy and set the
// password of whom, the names refused (a comma, a name in use), a copy's level and
// password (an administrator's copy needs one first), and the rights that guard each
// command and the dialog itself.
#include "users/PasswordHash.h"

#include "UserStoreFixture.h"

#include <gtest/gtest.h>

namespace {

const char* const NoRights =
    "You have no rights for this operation. Please tryto login as different user or administrator.";

class UserDialogRulesTest : public UserStoreTest {
protected:
    void SetUp() override
    {
        UserStoreTest::SetUp();
        ASSERT_TRUE(LogIn("Administrator"));
        boxes.clear();
    }
    std::vector<int> RightsOf(int userId) const
    {
        std::vector<int> rights;
        for (const SecurityEntry& e : users->Entries())
            if (e.userId == userId) rights.push_back(e.rightId);
        return rights;
    }
};

} // namespace

TEST_F(UserDialogRulesTest, CopiesTakeLevelRightsAndAPasswordWhereTheyNeedOne)
{
    struct Case {
        const char* source;
        std::optional<std::string> password; // the password dialog's answer; unset: not asked
        bool copied;
        int level;
        bool emptyPassword;
    };
    const Case cases[] = {
        {"Default User", {}, true, kLevelUser, true},
        {"User logged out", {}, true, kLevelUser, true}, // an ordinary user with the logged-out rights
        {"Administrator", std::nullopt, false, 0, false}, // Cancel in the password dialog: no copy
        {"Administrator", std::string("adm-2"), true, kLevelAdministrator, false},
    };
    int nextId = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.password ? " with a password" : ""));
        const int source = users->Users()[static_cast<size_t>(IndexOf(c.source))].id;
        const bool asks = std::string(c.source) == "Administrator";
        if (asks) prompts.passwords.push_back(c.password);
        prompts.askedPasswords.clear();
        const size_t before = users->Users().size();
        EXPECT_EQ(users->CopyUser(IndexOf(c.source)), c.copied);
        EXPECT_EQ(prompts.askedPasswords, asks ? std::vector<bool>{false} : std::vector<bool>{})
            << "asked, without allowing an empty password";
        if (!c.copied) {
            EXPECT_EQ(users->Users().size(), before);
            continue;
        }
        const UserRecord& copy = users->Users().back();
        EXPECT_EQ(copy.id, nextId++);
        EXPECT_EQ(copy.name, std::string(c.source) + " (Copy)");
        EXPECT_EQ(copy.level, c.level);
        EXPECT_EQ(PasswordHash::IsEmpty(copy.password), c.emptyPassword);
        if (c.password) {
            EXPECT_TRUE(PasswordHash::Check(copy.password, *c.password));
        }
        EXPECT_EQ(RightsOf(copy.id), RightsOf(source));
    }
    EXPECT_TRUE(boxes.empty());
    // Copying twice gives two users of one name, as before.
    EXPECT_TRUE(users->CopyUser(IndexOf("Default User")));
    EXPECT_EQ(users->Users().back().name, "Default User (Copy)");
}

TEST_F(UserDialogRulesTest, NamesWithACommaOrInUseAreRefused)
{
    ASSERT_TRUE(users->CopyUser(IndexOf("Default User")));
    const int copy = IndexOf("Default User (Copy)");
    const struct {
        const char* typed;
        const char* message; // nullptr: renamed
    } cases[] = {
        {"Smith, John", "A user name must not contain a comma."},
        {"Default User (Copy)", "Username exists already"}, // its own present name
        {"Administrator", "Username exists already"},
        {"Night shift", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        prompts.names.push_back(std::string(c.typed));
        const std::string before = users->Users()[static_cast<size_t>(copy)].name;
        EXPECT_EQ(users->RenameUser(copy), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "User management");
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(users->Users()[static_cast<size_t>(copy)].name, before);
        }
    }
    EXPECT_EQ(users->Users()[static_cast<size_t>(copy)].name, "Night shift");
    EXPECT_EQ(prompts.askedNames.back(), "Default User (Copy)") << "the dialog shows the present name";
    // Cancel renames nothing; the built-in users keep their names.
    prompts.names.push_back(std::nullopt);
    EXPECT_FALSE(users->RenameUser(copy));
    EXPECT_FALSE(users->RenameUser(IndexOf("Default User")));

    // A name of an older version with a comma is not copied.
    users->SetUserName(users->Users()[static_cast<size_t>(copy)].id, "Smith, John");
    boxes.clear();
    EXPECT_FALSE(users->CopyUser(copy));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A user name must not contain a comma.");
}

TEST_F(UserDialogRulesTest, DeletingKeepsTheDefaultUsersAndTheCurrentOne)
{
    ASSERT_TRUE(users->CopyUser(IndexOf("Default User")));
    const struct {
        const char* name;
        bool deleted;
        const char* message;
    } cases[] = {
        {"Administrator", false, "The default users can't be deleted."},
        {"Default User", false, "The default users can't be deleted."},
        {"User logged out", false, "The default users can't be deleted."},
        {"Default User (Copy)", true, nullptr},
        {"Client-Admin", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const int id = users->Users()[static_cast<size_t>(IndexOf(c.name))].id;
        EXPECT_EQ(users->DeleteUser(IndexOf(c.name)), c.deleted);
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "User management");
            EXPECT_EQ(boxes[0].text, c.message);
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(IndexOf(c.name), -1);
            EXPECT_TRUE(RightsOf(id).empty());
        }
    }
    // The logged-in user is not deleted; Client-Admin comes back at the next start.
    prompts.passwords.push_back("pw");
    ASSERT_TRUE(users->CopyUser(IndexOf("Administrator")));
    ASSERT_TRUE(LogIn("Administrator (Copy)", "pw"));
    boxes.clear();
    EXPECT_FALSE(users->DeleteUser(IndexOf("Administrator (Copy)")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The current user can't be deleted.");
    Restart();
    EXPECT_NE(IndexOf("Client-Admin"), -1);
    EXPECT_EQ(IndexOf("Default User (Copy)"), -1);
    // The copy made after Client-Admin was deleted has an id of its own, not Client-Admin's.
    ASSERT_NE(IndexOf("Administrator (Copy)"), -1);
    EXPECT_EQ(users->Users()[static_cast<size_t>(IndexOf("Administrator (Copy)"))].id, 6);
}

TEST_F(UserDialogRulesTest, PasswordsAreResetAndAdministratorsKeepOne)
{
    // An ordinary user may have an empty password; the dialog is told so.
    prompts.passwords.push_back(std::string());
    EXPECT_TRUE(users->ChangePassword(IndexOf("Default User")));
    prompts.passwords.push_back(std::string("admin"));
    EXPECT_TRUE(users->ChangePassword(IndexOf("Administrator")));
    EXPECT_EQ(prompts.askedPasswords, (std::vector<bool>{true, false}));
    EXPECT_TRUE(PasswordHash::Check(users->GetCurrentUser().password, "admin"))
        << "the logged-in user's own copy follows";
    // An empty answer for an administrator changes nothing, nor does Cancel.
    prompts.passwords.push_back(std::string());
    EXPECT_FALSE(users->ChangePassword(IndexOf("Administrator")));
    prompts.passwords.push_back(std::nullopt);
    EXPECT_FALSE(users->ChangePassword(IndexOf("Administrator")));
    EXPECT_TRUE(PasswordHash::Check(users->GetUserPassword(kUserAdministrator), "admin"));
    // The Superuser's password is the installation's.
    EXPECT_FALSE(users->ChangePassword(IndexOf("Superuser")));
    EXPECT_EQ(prompts.askedPasswords.size(), 4u);
}

TEST_F(UserDialogRulesTest, EachCommandChecksItsRightAndTheRankOfTheUser)
{
    // An ordinary user holding the Configuration menu's "User..." and nothing of the user
    // management: every command refuses aloud.
    ASSERT_TRUE(users->CopyUser(IndexOf("Default User")));
    const int plain = users->Users().back().id;
    ASSERT_TRUE(users->CopyUser(IndexOf("Default User")));
    ASSERT_TRUE(LogIn(users->Users()[static_cast<size_t>(IndexOf("Default User (Copy)"))].name));
    ASSERT_EQ(users->GetUserId(), plain);
    const int other = IndexOf("Default User (Copy)") + 1;
    const struct {
        const char* command;
        std::function<bool()> run;
    } commands[] = {
        {"delete", [&] { return users->DeleteUser(other); }},
        {"rename", [&] { return users->RenameUser(other); }},
        {"copy", [&] { return users->CopyUser(other); }},
        {"password", [&] { return users->ChangePassword(other); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        boxes.clear();
        EXPECT_FALSE(c.run());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, NoRights);
    }
    EXPECT_EQ(prompts.userDialogs, 0);
    EXPECT_TRUE(prompts.names.empty());

    // With the whole user management, an ordinary user still cannot touch an administrator:
    // refused without a message.
    users->AddEntry(plain, SECURITY::UserManagment);
    const int admin = IndexOf("Administrator");
    boxes.clear();
    EXPECT_FALSE(users->DeleteUser(IndexOf("Client-Admin")));
    EXPECT_FALSE(users->RenameUser(IndexOf("Client-Admin")));
    EXPECT_FALSE(users->CopyUser(admin));
    EXPECT_FALSE(users->ChangePassword(admin));
    EXPECT_TRUE(boxes.empty());

    // The dialog itself needs its menu's right.
    users->RemoveRightsOfUser(plain);
    EXPECT_FALSE(users->ShowUserDialog());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, NoRights);
    EXPECT_EQ(prompts.userDialogs, 0);
    users->AddEntry(plain, SECURITY::MenuConfigUser);
    EXPECT_FALSE(users->ShowUserDialog());
    EXPECT_EQ(prompts.userDialogs, 1);
}

TEST_F(UserDialogRulesTest, ButtonsFollowTheSelectedUserAndTheRights)
{
    ASSERT_TRUE(users->CopyUser(IndexOf("Default User")));
    struct Case {
        const char* name;
        UserManagement::Buttons expected;
    };
    // As Administrator: the built-in users up to the logged-out one are neither renamed
    // nor deleted.
    const Case admin[] = {
        {"Administrator", {true, false, true, false}},
        {"Default User", {true, false, true, false}},
        {"Client-Admin", {true, true, true, true}},
        {"Default User (Copy)", {true, true, true, true}},
    };
    for (const Case& c : admin) {
        const UserManagement::Buttons b = users->GetButtons(IndexOf(c.name));
        EXPECT_EQ(b.changePassword, c.expected.changePassword) << c.name;
        EXPECT_EQ(b.rename, c.expected.rename) << c.name;
        EXPECT_EQ(b.copy, c.expected.copy) << c.name;
        EXPECT_EQ(b.remove, c.expected.remove) << c.name;
    }
    // The copy itself without rights of the user management: its own password and name.
    ASSERT_TRUE(LogIn("Default User (Copy)"));
    const UserManagement::Buttons self = users->GetButtons(IndexOf("Default User (Copy)"));
    EXPECT_TRUE(self.changePassword);
    EXPECT_TRUE(self.rename);
    EXPECT_FALSE(self.copy);
    EXPECT_FALSE(self.remove);
    const UserManagement::Buttons other = users->GetButtons(IndexOf("Client-Admin"));
    EXPECT_FALSE(other.changePassword || other.rename || other.copy || other.remove);
}
