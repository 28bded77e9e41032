// "User Management" in a real window on a user store: the users and the logged-in user's
// rights at the start, the buttons following the chosen user, a copy made with a click
// (an administrator's copy asks for its password in "Reset Password" first), a right
// unticked with a click on its box and stored by "Save", and the box of a locked right
// that does not toggle. (Cancel in the dialog is the main window's test.)
#include "usersgui/UserDialog.h"
#include "usersgui/UserDialogs.h"

#include "users/PasswordHash.h"
#include "widgets/wxCheckTree.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "Screenshot.h"
#include "UserDialogSteps.h"
#include "UserStoreFixture.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <optional>

namespace {

using UserDialogSteps::Choose;
using UserDialogSteps::ClickBox;
using UserDialogSteps::ClickBoxOnce;

UserDialog& Dialog(wxDialog& d) { return UserDialogSteps::Of(d); }

class UserDialogTest : public UserStoreTest {
protected:
    void SetUp() override
    {
        UserStoreTest::SetUp();
        ASSERT_TRUE(LogIn("Administrator"));
        users->SetPrompts(&dialogs_);
        boxes.clear();
    }
    // Clicks the window until a dialog opened from it has come.
    DialogOperator::Step ClickOpening(DialogOperator& op, std::function<wxWindow*(wxDialog&)> target)
    {
        const int before = op.opened;
        auto last = std::make_shared<std::chrono::steady_clock::time_point>();
        return {[&op, target, before, last](wxDialog& d) {
            if (op.opened > before + 1) return true;
            if (std::chrono::steady_clock::now() - *last > std::chrono::seconds(1)) {
                *last = std::chrono::steady_clock::now();
                DialogOperator::ClickOn(target(d));
            }
            return false;
        }};
    }
    static std::filesystem::path Artefacts() { return std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts"; }

    UserDialogs dialogs_{nullptr};
};

} // namespace

TEST_F(UserDialogTest, OpensOnTheLoggedInUserAndItsButtonsFollowTheChoice)
{
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "User Management");
        wxListBox* list = Dialog(d).GetUserList();
        ASSERT_EQ(list->GetCount(), 5u);
        EXPECT_EQ(list->GetStringSelection(), "Administrator");
        // A built-in user is the Superuser's to change: every box disabled.
        const wxTreeItemId jogZ = Dialog(d).FindItem(SECURITY::ActionJogZ);
        ASSERT_TRUE(jogZ.IsOk());
        EXPECT_EQ(Dialog(d).GetRightsTree()->GetItemCheckState(jogZ), wxCheckTree::CheckedDisabled);
        EXPECT_EQ(Dialog(d).GetRightsTree()->GetItemCheckState(Dialog(d).FindItem(SECURITY::SuperuserRights)),
                  wxCheckTree::UncheckedDisabled);
        EXPECT_TRUE(Dialog(d).GetChangePasswordButton()->IsEnabled());
        EXPECT_FALSE(Dialog(d).GetRenameButton()->IsEnabled());
        EXPECT_TRUE(Dialog(d).GetCopyButton()->IsEnabled());
        EXPECT_FALSE(Dialog(d).GetDeleteButton()->IsEnabled());
    };
    op.steps = {
        Choose("Client-Admin"),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_TRUE(Dialog(d).GetRenameButton()->IsEnabled());
            EXPECT_TRUE(Dialog(d).GetDeleteButton()->IsEnabled());
        }),
        // The locked box of the chosen built-in user does not toggle.
        ClickBoxOnce(SECURITY::Menu),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_TRUE(Dialog(d).GetRightsTree()->IsItemChecked(Dialog(d).FindItem(SECURITY::Menu)));
        }),
        DialogOperator::ClosingKey(nullptr, WXK_ESCAPE),
    };
    EXPECT_FALSE(users->ShowUserDialog());
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(users->HasRightForUser(SECURITY::Menu, kUserClientAdmin));
}

TEST_F(UserDialogTest, ACopyLosesARightByAClickAndSaveStoresIt)
{
    DialogOperator op;
    const auto copyButton = [](wxDialog& d) -> wxWindow* { return Dialog(d).GetCopyButton(); };
    const auto newField = [](wxDialog& d) -> wxWindow* { return d.FindWindow("ID_TEXTCTRL2"); };
    const auto repeatField = [](wxDialog& d) -> wxWindow* { return d.FindWindow("ID_TEXTCTRL3"); };
    op.steps = {
        // An administrator's copy asks for its password first.
        ClickOpening(op, copyButton),
        DialogOperator::Do([](wxDialog& d) { EXPECT_EQ(d.GetTitle(), "Reset Password"); }),
        DialogOperator::Type(newField, "Adm1n!"),
        DialogOperator::Type(repeatField, "Adm1n!"),
        DialogOperator::ClosingKey(repeatField, WXK_RETURN),
        // An ordinary user's copy does not.
        Choose("Default User"),
        DialogOperator::Click(copyButton, [](wxDialog& d) { return Dialog(d).GetUserList()->GetCount() == 7; }),
        Choose("Default User (Copy)"),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_TRUE(Dialog(d).GetRightsTree()->IsItemEnabled(Dialog(d).FindItem(SECURITY::ActionJogZ)));
        }),
        ClickBox(SECURITY::ActionJogZ, false),
        DialogOperator::Do([&](wxDialog& d) {
            wxCheckTree* tree = Dialog(d).GetRightsTree();
            EXPECT_FALSE(tree->IsItemChecked(Dialog(d).FindItem(SECURITY::ActionJogZ)));
            EXPECT_TRUE(tree->IsItemPartial(Dialog(d).FindItem(SECURITY::ActionJog)));
            EXPECT_TRUE(tree->IsItemChecked(Dialog(d).FindItem(SECURITY::ActionJog))) << "a partial item shows checked";
            EXPECT_TRUE(tree->IsItemPartial(Dialog(d).FindItem(SECURITY::Actions)));
            EXPECT_TRUE(tree->IsItemChecked(Dialog(d).FindItem(SECURITY::ActionJogX)));
            EXPECT_TRUE(SaveScreenshotIn(&d, Artefacts()));
        }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
    };
    EXPECT_TRUE(users->ShowUserDialog());
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(op.boxes.empty());
    ASSERT_EQ(IndexOf("Administrator (Copy)"), 5);
    EXPECT_TRUE(PasswordHash::Check(users->Users()[5].password, "Adm1n!"));
    const int copy = users->Users()[6].id;
    ASSERT_EQ(users->Users()[6].name, "Default User (Copy)");
    Restart();
    EXPECT_FALSE(users->HasRightForUser(SECURITY::Actions, copy));
    EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionJogX, copy));
    EXPECT_FALSE(users->HasRightForUser(SECURITY::ActionJogZ, copy));
    EXPECT_TRUE(users->HasRightForUser(SECURITY::ActionHoming, copy));
    EXPECT_TRUE(users->HasRightForUser(SECURITY::SpecialOpenMDI, copy)) << "the rights elsewhere stay";
}
