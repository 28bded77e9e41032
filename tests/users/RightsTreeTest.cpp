// The rights editor's model: the tree of one user's rights, ticking and unticking with
// the partial marks, the smallest set of entries it stores, what an operator may change
// (only their own rights; the built-in users the Superuser alone), the question before
// another user is chosen, and a commit after a user in the middle was deleted.
#include "UserStoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class RightsTreeTest : public UserStoreTest {
protected:
    void SetUp() override
    {
        UserStoreTest::SetUp();
        ASSERT_TRUE(LogIn("Administrator"));
    }
    // A new ordinary user without rights of its own, chosen in the dialog.
    int NewUser()
    {
        EXPECT_TRUE(users->CopyUser(IndexOf("Default User")));
        const int id = users->Users().back().id;
        users->RemoveRightsOfUser(id);
        users->SelectUser(static_cast<int>(users->Users().size()) - 1);
        return id;
    }
    int Node(int rightId) const { return users->GetRightsTree().FindNodeById(rightId); }
    const RightsTreeNode& At(int rightId) const
    {
        return users->GetRightsTree().Nodes().at(static_cast<size_t>(Node(rightId)));
    }
    std::vector<int> Stored(int userId) const
    {
        std::vector<int> rights;
        for (const SecurityEntry& e : users->Entries())
            if (e.userId == userId) rights.push_back(e.rightId);
        std::sort(rights.begin(), rights.end());
        return rights;
    }
    // What the file holds for the user after a restart.
    std::vector<int> StoredAfterRestart(int userId)
    {
        Restart();
        return Stored(userId);
    }
};

} // namespace

TEST_F(RightsTreeTest, TickingAGroupStoresOneEntryAndUntickingALeafStoresItsSiblings)
{
    const int id = NewUser();
    users->AddEntry(id, SECURITY::MenuFile);
    users->AddEntry(id, SECURITY::SpecialOpenMDI);
    users->SelectUser(IndexOf("Default User (Copy)"));
    EXPECT_TRUE(At(SECURITY::MenuFileQuit).checked) << "granted through its ancestor";
    EXPECT_TRUE(At(SECURITY::Menu).partial);
    EXPECT_FALSE(At(SECURITY::Menu).checked);

    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::Actions), true));
    for (int right : {SECURITY::Actions, SECURITY::ActionJog, SECURITY::ActionJogZ, SECURITY::ActionOutputsMist})
        EXPECT_TRUE(At(right).checked) << right;
    users->SaveIfModified(false);
    EXPECT_EQ(StoredAfterRestart(id), (std::vector<int>{SECURITY::MenuFile, SECURITY::Actions, SECURITY::SpecialOpenMDI}))
        << "one entry for the group; the rights elsewhere are still stored";

    ASSERT_TRUE(LogIn("Administrator"));
    users->SelectUser(IndexOf("Default User (Copy)"));
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::ActionJogZ), false));
    EXPECT_FALSE(At(SECURITY::ActionJogZ).checked);
    EXPECT_TRUE(At(SECURITY::ActionJog).partial);
    EXPECT_FALSE(At(SECURITY::ActionJog).checked);
    EXPECT_TRUE(At(SECURITY::Actions).partial);
    EXPECT_TRUE(At(SECURITY::ActionHoming).checked) << "a sibling's subtree keeps its state";
    EXPECT_FALSE(At(SECURITY::Special).checked);
    EXPECT_TRUE(At(SECURITY::Special).partial) << "marks outside the subtree and its ancestors stay";
    users->SaveIfModified(false);
    const std::vector<int> expected = {
        SECURITY::MenuFile,         SECURITY::ActionJogX,        SECURITY::ActionJogY,    SECURITY::ActionJogA,
        SECURITY::ActionJogB,       SECURITY::ActionJogC,        SECURITY::ActionJogU,    SECURITY::ActionJogV,
        SECURITY::ActionJogW,       SECURITY::ActionHoming,      SECURITY::ActionExecuteProg,
        SECURITY::ActionTrajectory, SECURITY::ActionOverride,    SECURITY::ActionOutputs, SECURITY::SpecialOpenMDI};
    EXPECT_EQ(StoredAfterRestart(id), expected);

    // Ticking the leaf again makes the group whole, stored as one entry again.
    ASSERT_TRUE(LogIn("Administrator"));
    users->SelectUser(IndexOf("Default User (Copy)"));
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::ActionJogZ), true));
    EXPECT_TRUE(At(SECURITY::Actions).checked);
    EXPECT_FALSE(At(SECURITY::Actions).partial);
    users->SaveIfModified(false);
    EXPECT_EQ(Stored(id), (std::vector<int>{SECURITY::MenuFile, SECURITY::Actions, SECURITY::SpecialOpenMDI}));
}

TEST_F(RightsTreeTest, AnOperatorChangesOnlyRightsOfTheirOwn)
{
    // The Administrator sees the built-in users' nodes all locked; the Superuser may change
    // them until the program ends.
    users->SelectUser(IndexOf("Default User"));
    for (const RightsTreeNode& node : users->GetRightsTree().Nodes())
        if (node.depth > 0) {
            EXPECT_TRUE(node.locked) << node.rightId;
        }
    EXPECT_FALSE(users->ToggleRight(Node(SECURITY::MenuConfigMachine), true));

    users->SetCurrentUser(kUserSuperuser);
    users->SelectUser(IndexOf("Default User"));
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::MenuConfigMachine), true));
    users->SaveIfModified(false);
    EXPECT_TRUE(users->HasRightForUser(SECURITY::MenuConfigMachine, kUserDefault));
    Restart();
    EXPECT_FALSE(users->HasRightForUser(SECURITY::MenuConfigMachine, kUserDefault)) << "gone after a restart";

    // An administrator without the superuser functions finds that node locked, the rest
    // open; without "Edit User" every node is locked.
    ASSERT_TRUE(LogIn("Administrator"));
    NewUser();
    EXPECT_TRUE(At(SECURITY::SuperuserRights).locked);
    EXPECT_FALSE(At(SECURITY::ActionJogZ).locked);
    users->RemoveRightsOfUser(kUserAdministrator);
    for (int right : {SECURITY::Menu, SECURITY::Actions, SECURITY::Special}) users->AddEntry(kUserAdministrator, right);
    users->SelectUser(users->GetSelectedIndex());
    for (const RightsTreeNode& node : users->GetRightsTree().Nodes())
        if (node.depth > 0) {
            EXPECT_TRUE(node.locked) << node.rightId;
        }
}

TEST_F(RightsTreeTest, TheEditorNeverGrantsARightItLacks)
{
    // An administrator copy holding the nine jog rights one by one, not "Jog" itself, which
    // would also grant the ids below it that the catalogue does not name.
    prompts.passwords.push_back("pw");
    ASSERT_TRUE(users->CopyUser(IndexOf("Administrator")));
    const int editor = users->Users().back().id;
    users->RemoveRightsOfUser(editor);
    users->AddEntry(editor, SECURITY::UserManagment);
    for (int axis = 0; axis < 9; ++axis) users->AddEntry(editor, SECURITY::ActionJogX + axis * 100);
    ASSERT_TRUE(LogIn("Administrator (Copy)", "pw"));
    const int id = NewUser();
    EXPECT_TRUE(At(SECURITY::ActionJog).locked);
    for (int axis = 0; axis < 9; ++axis) ASSERT_TRUE(users->ToggleRight(Node(SECURITY::ActionJogX + axis * 100), true));
    EXPECT_TRUE(At(SECURITY::ActionJog).checked) << "shown whole";
    users->SaveIfModified(false);
    std::vector<int> expected;
    for (int axis = 0; axis < 9; ++axis) expected.push_back(SECURITY::ActionJogX + axis * 100);
    EXPECT_EQ(Stored(id), expected);
    EXPECT_FALSE(users->HasRightForUser(SECURITY::ActionJog, id));

    // An editor who holds "Jog" stores it as one entry.
    users->AddEntry(editor, SECURITY::ActionJog);
    users->SelectUser(users->GetSelectedIndex());
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::ActionJogZ), false));
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::ActionJogZ), true));
    users->SaveIfModified(false);
    EXPECT_EQ(Stored(id), std::vector<int>{SECURITY::ActionJog});
}

TEST_F(RightsTreeTest, ChoosingAnotherUserAsksBeforeTheChangesAreStored)
{
    const int first = NewUser();
    const int firstIndex = users->GetSelectedIndex();
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::Special), true));
    questionAnswers = {false};
    users->SaveIfModified(true);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "Save changes?");
    EXPECT_EQ(questions[0].text, "Selected user was modified. You want to save the changes?");
    EXPECT_TRUE(Stored(first).empty()) << "No keeps the stored rights";
    EXPECT_TRUE(users->Users()[static_cast<size_t>(firstIndex)].modified);

    questionAnswers = {true};
    users->SaveIfModified(true);
    EXPECT_EQ(Stored(first), std::vector<int>{SECURITY::Special});
    // A list refresh drops the marks: nothing more is asked.
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::Special), false));
    users->RefreshUserList();
    users->SaveIfModified(true);
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(RightsTreeTest, AfterDeletingAUserInTheMiddleALaterUserKeepsItsOwnRights)
{
    const int a = NewUser();
    users->AddEntry(a, SECURITY::MenuHelp);
    const int b = NewUser();
    users->AddEntry(b, SECURITY::ActionHoming);
    const int c = NewUser();
    users->AddEntry(c, SECURITY::Special);
    ASSERT_TRUE(users->DeleteUser(IndexOf("Default User (Copy)") + 1));
    EXPECT_EQ(users->GetSelectedIndex(), -1) << "no user is shown after a deletion";
    EXPECT_TRUE(users->GetRightsTree().Empty());
    users->SaveIfModified(false);

    const int indexOfC = static_cast<int>(users->Users().size()) - 1;
    ASSERT_EQ(users->Users()[static_cast<size_t>(indexOfC)].id, c);
    users->SelectUser(indexOfC);
    EXPECT_TRUE(At(SECURITY::Special).checked);
    EXPECT_FALSE(At(SECURITY::ActionHoming).checked);
    ASSERT_TRUE(users->ToggleRight(Node(SECURITY::MenuFile), true));
    users->SaveIfModified(false);
    EXPECT_EQ(StoredAfterRestart(c), (std::vector<int>{SECURITY::MenuFile, SECURITY::Special}));
    EXPECT_EQ(Stored(a), std::vector<int>{SECURITY::MenuHelp});
    EXPECT_TRUE(Stored(b).empty());
}
