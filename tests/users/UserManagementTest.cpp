/*
 * Checks how the user management answers a rights question for the current user, and when it tells
 * the operator about a refusal. Each test gets a fresh default-constructed UserManagement, shapes
 * the entries or switches the user, and then calls CheckRight. Messages that would open a box land
 * in one file-level list instead, so a test can tell a silent refusal from one said aloud.
 */
#include "users/UserManagement.h"

#include "core/OperatorMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<OperatorMessage> shown;

void CaptureBox(const OperatorMessage& message) { shown.push_back(message); }

class UserRightsTest : public ::testing::Test {
protected:
    // The list outlives a single test, so it is emptied before the hook goes in; otherwise a
    // message of an earlier test would count here.
    void SetUp() override {
        shown.clear();
        previous_ = SetOperatorMessageBox(&CaptureBox);
    }
    void TearDown() override { SetOperatorMessageBox(previous_); }

    // A user of level 3 that holds only the given rights.
    void OnlyRights(std::initializer_list<int> rights) {
        // The built-in rights go first: a default user may already jog, which would hide a wrong
        // refusal or grant in the cases.
        rights_.RemoveRightsOfUser(kUserDefault);
        for (int right : rights)
            rights_.AddEntry(kUserDefault, right);
        rights_.SetCurrentUser(kUserDefault);
    }

    UserManagement rights_;
    OperatorMessageBox previous_ = nullptr;
};

TEST_F(UserRightsTest, MakeRightIdJoinsGroupAndLevels) {
    EXPECT_EQ(MakeRightId(11, 1, 3, 0), SECURITY::ActionJogZ);
    // The last three arguments take two decimal digits each, so 99, 99, 99 fill 999999, the
    // highest id in group 0.
    EXPECT_EQ(MakeRightId(0, 99, 99, 99), 999999);
}

TEST_F(UserRightsTest, SuperuserPassesEveryIdWithoutAMessage) {
    rights_.SetCurrentUser(kUserSuperuser);
    // The list mixes catalogue ids with ids such as 500, which an ordinary user is refused as
    // unsupported. Asking aloud makes the empty message list meaningful.
    for (int id : {0, 500, 999998, SECURITY::ActionHomingZ, 10010800, SECURITY::SetupDXFFilter})
        EXPECT_TRUE(rights_.CheckRight(id, false)) << id;
    EXPECT_TRUE(shown.empty());
}

TEST_F(UserRightsTest, UngroupedIdIsNotSupported) {
    // The second argument true asks silently; the same question with false must then add exactly
    // one message.
    EXPECT_FALSE(rights_.CheckRight(500, true));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(rights_.CheckRight(500, false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Function not supported.");
}

TEST_F(UserRightsTest, AnEntryGrantsItsSubtreeOnly) {
    struct Case {
        std::initializer_list<int> held;
        int asked;
        bool granted;
    };
    // A held right reaches its descendants, not its siblings or its parent: jogging covers jogging
    // Z, but neither homing Z nor all actions.
    const Case cases[] = {
        {{SECURITY::ActionJog}, SECURITY::ActionJogZ, true},
        {{SECURITY::ActionJog}, SECURITY::ActionHomingZ, false},
        {{SECURITY::ActionJog}, SECURITY::Actions, false},
        {{SECURITY::MenuFile}, 10010800, true}, // no catalogue entry, granted by its parent
        {{SECURITY::MenuFileOpenNC}, SECURITY::MenuFileOpenNC, true},
        {{SECURITY::MenuFileOpenNC}, SECURITY::OpenNCFiles, false}, // downwards only
    };
    for (const Case& c : cases) {
        OnlyRights(c.held);
        EXPECT_EQ(rights_.CheckRight(c.asked, true), c.granted) << c.asked;
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(UserRightsTest, RefusalAloudTellsTheOperator) {
    OnlyRights({SECURITY::ActionJog});
    EXPECT_FALSE(rights_.CheckRight(SECURITY::ActionHoming, false));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "User management");
    EXPECT_EQ(shown[0].text, "You have no rights for this operation. Please tryto login as "
                             "different user or administrator.");
}

TEST_F(UserRightsTest, DefaultRightsOfTheBuiltInUsers) {
    // The Default User is current after construction: it may jog and open MDI, not set up
    // the machine.
    EXPECT_EQ(rights_.GetUserId(), kUserDefault);
    EXPECT_TRUE(rights_.CheckRight(SECURITY::ActionJogX, true));
    EXPECT_TRUE(rights_.CheckRight(SECURITY::SpecialOpenMDI, true));
    EXPECT_FALSE(rights_.CheckRight(SECURITY::MenuConfigMachine, true));

    rights_.SetCurrentUser(kUserLoggedOut);
    // Logged out: every interaction of the catalogue is refused.
    int interactions = 0;
    for (const RightRecord& right : rights_.Catalogue())
        if (right.group == SECURITY::ACTIONGROUP) {
            ++interactions;
            EXPECT_FALSE(rights_.CheckRight(right.GetId(), true)) << right.key;
        }
    // The count keeps the loop from passing on an empty group; a right added to or taken from this
    // group changes the number.
    EXPECT_EQ(interactions, 39);
    EXPECT_TRUE(rights_.CheckRight(SECURITY::MenuConfigOffsets, true));

    rights_.SetCurrentUser(kUserAdministrator);
    EXPECT_TRUE(rights_.CheckRight(SECURITY::MenuConfigMachine, true));
    EXPECT_FALSE(rights_.CheckRight(SECURITY::SuperuserRights, true));
}

TEST_F(UserRightsTest, RemovingAUsersRightsKeepsTheOthersInOrder) {
    rights_.AddEntry(kUserDefault, SECURITY::ActionJog);
    rights_.AddEntry(7, SECURITY::Special);
    // With user 7's entry between two of the default user's, removal has to cope with a gap and
    // with a match at the very end.
    rights_.AddEntry(kUserDefault, SECURITY::ActionJog); // the last entry of the list
    std::vector<SecurityEntry> expected;
    for (const SecurityEntry& entry : rights_.Entries())
        if (entry.userId != kUserDefault)
            expected.push_back(entry);
    rights_.RemoveRightsOfUser(kUserDefault);
    ASSERT_EQ(rights_.Entries().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rights_.Entries()[i].userId, expected[i].userId);
        EXPECT_EQ(rights_.Entries()[i].rightId, expected[i].rightId);
    }
}

TEST_F(UserRightsTest, WithoutUserManagementEveryRightIsGranted) {
    // The fixture's own object does not set the global pointer, so this call runs with no user
    // management at all.
    ASSERT_EQ(TheUserManagement, nullptr);
    EXPECT_TRUE(CheckUserRight(SECURITY::ActionHoming, false));
}

} // namespace

TEST_F(UserRightsTest, ChangingTheUserTellsTheMainWindow) {
    int refreshed = 0;
    rights_.SetUserChangedHandler([&] { ++refreshed; });
    rights_.SetCurrentUser(kUserLoggedOut);
    EXPECT_EQ(refreshed, 1);
    rights_.NotifyUserChanged();
    EXPECT_EQ(refreshed, 2);
    // Clearing the handler ends the notifications, so the last user change leaves the count at 2.
    rights_.SetUserChangedHandler(nullptr);
    rights_.SetCurrentUser(kUserDefault);
    EXPECT_EQ(refreshed, 2);
}
