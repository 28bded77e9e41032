// The login, password and user-name dialogs in real windows, answered with real keys and
// clicks: what each shows at first, which keys end it with which code, the password
// dialog's checks and messages in its three set-ups, and what the caller reads back.
#include "usersgui/ChgPwdDialog.h"
#include "usersgui/ChgUsrnameDialog.h"
#include "usersgui/LoginDialog.h"

#include "DialogOperator.h"
#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Finder = DialogOperator::Finder;

// A cast to a reference throws std::bad_cast where a pointer would be null, so a step that meets
// another kind of dialog fails at once. The finders below ask the dialog for the field anew each
// time a step uses them.
ChgPwdDialog& Pwd(wxDialog& d) { return dynamic_cast<ChgPwdDialog&>(d); }
const Finder Old = [](wxDialog& d) -> wxWindow* { return Pwd(d).GetOldField(); };
const Finder New = [](wxDialog& d) -> wxWindow* { return Pwd(d).GetNewField(); };
const Finder Repeat = [](wxDialog& d) -> wxWindow* { return Pwd(d).GetRepeatField(); };

// Presses Enter in the field until a message box has come (the dialog stays open); the key
// goes again when no box came within a second (the first keys after a dialog opens may be
// lost).
DialogOperator::Step EnterUntilBox(DialogOperator& op, Finder field)
{
    // Counted when the step is built, not when it runs. Both callers build their list before
    // ShowModal, so this is 0 and the step waits for the first box. A second such step in the same
    // list would also start from 0, find that box already counted and end without pressing a key.
    const size_t before = op.boxes.size();
    // Shared because the lambda is not mutable and cannot assign to its own copy. It starts at the
    // clock's epoch, so the first Enter normally goes out without the wait of a second.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return {[&op, field, before, last](wxDialog& d) {
        // Asked before any key is sent: once the box has been counted, a further Enter would set
        // off the dialog's check again.
        if (op.boxes.size() > before) return true;
        if (!DialogOperator::FocusForKeys(field(d))) return false;
        // Holds back a repeat, so that a slow box is not answered with a second Enter on the same
        // input.
        if (std::chrono::steady_clock::now() - *last < std::chrono::seconds(1)) return false;
        *last = std::chrono::steady_clock::now();
        wxUIActionSimulator().Char(WXK_RETURN);
        return false;
    }};
}

// A step that checks the dialog's state once.
DialogOperator::Step Expect(std::function<void(wxDialog&)> check)
{
    return DialogOperator::Do(std::move(check));
}

} // namespace

TEST(ChgPwdDialogTest, ResetModeAsksOnlyForTheNewPasswordTwice)
{
    // The flags say, in this order, that the current password is empty, that an empty new one is
    // allowed, and that this is a reset. The check function stays empty, as no old password is
    // asked for.
    ChgPwdDialog dialog(nullptr, {}, false, false, true);
    EXPECT_EQ(dialog.GetTitle(), "Reset Password");
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_FALSE(Pwd(d).GetOldField()->IsShown());
        EXPECT_FALSE(Pwd(d).GetOldLabel()->IsShown());
        EXPECT_TRUE(Pwd(d).GetNewField()->IsEnabled());
        EXPECT_TRUE(Pwd(d).GetRepeatField()->IsEnabled());
    };
    // Enter in the first field may only move on; it is Enter in the repeat field that ends the
    // dialog. Closing already at the first one would leave the later steps undone.
    op.steps = {DialogOperator::Type(New, "n3w pw"), DialogOperator::KeyMovesFocus(New, WXK_RETURN, Repeat),
                DialogOperator::Type(Repeat, "n3w pw"), DialogOperator::ClosingKey(Repeat, WXK_RETURN)};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetNewPassword(), "n3w pw");
    EXPECT_TRUE(op.boxes.empty());
}

// With the mouse alone: OK takes the new password as Enter in the last field does,
// Cancel leaves.
TEST(ChgPwdDialogTest, ResetModeHasOkAndCancel)
{
    const Finder OkButton = [](wxDialog& d) -> wxWindow* { return d.FindWindow(wxID_OK); };
    const Finder CancelButton = [](wxDialog& d) -> wxWindow* { return d.FindWindow(wxID_CANCEL); };
    {
        ChgPwdDialog dialog(nullptr, {}, false, false, true);
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            // A failed ASSERT leaves just this lambda, not the test. It keeps the IsShown calls
            // below from going through a null pointer.
            ASSERT_NE(OkButton(d), nullptr);
            ASSERT_NE(CancelButton(d), nullptr);
            EXPECT_TRUE(OkButton(d)->IsShown());
            EXPECT_TRUE(CancelButton(d)->IsShown());
        };
        // No Enter is sent here, so the result can come from the OK button alone.
        op.steps = {DialogOperator::Type(New, "n3w pw"), DialogOperator::Type(Repeat, "n3w pw"),
                    DialogOperator::ClosingClick(OkButton)};
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(dialog.GetNewPassword(), "n3w pw");
        EXPECT_TRUE(op.boxes.empty());
    }
    {
        // OK with two different passwords is refused as Enter refuses it.
        ChgPwdDialog dialog(nullptr, {}, false, false, true);
        DialogOperator op;
        // The answer for the one message box that the refusal brings.
        op.boxAnswers = {wxID_OK};
        op.steps = {DialogOperator::Type(New, "one"), DialogOperator::Type(Repeat, "two"),
                    DialogOperator::Click(OkButton, [&op](wxDialog&) { return !op.boxes.empty(); }),
                    DialogOperator::ClosingClick(CancelButton)};
        // Cancel as the result shows that the refused OK left the dialog open: had OK ended it,
        // ShowModal would have returned wxID_OK.
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        // An ASSERT, because the next line reads the first box and must not run on an empty list.
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_NE(op.boxes[0].message.find("match"), std::string::npos) << op.boxes[0].message;
    }
}

TEST(ChgPwdDialogTest, TheOldPasswordIsCheckedByTheCaller)
{
    // Declared before the dialog, whose check function writes to it by reference, so it outlives
    // the dialog.
    std::vector<std::string> asked;
    // The dialog gets no password to compare with, just this function and its yes or no. The flags
    // after it mean a current password that is not empty, an empty new one allowed, and no reset.
    ChgPwdDialog dialog(nullptr, [&](const std::string& typed) {
        asked.push_back(typed);
        return typed == "0ld";
    }, false, true, false);
    EXPECT_EQ(dialog.GetTitle(), "Change Password");
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    // The order matters: the new fields are disabled until the old password is accepted, so they
    // can be used only after "0ld". The wrong attempt comes first to show that it unlocks nothing.
    op.steps = {
        Expect([](wxDialog& d) {
            EXPECT_TRUE(Pwd(d).GetOldField()->IsShown());
            EXPECT_FALSE(Pwd(d).GetNewField()->IsEnabled());
            EXPECT_FALSE(Pwd(d).GetRepeatField()->IsEnabled());
        }),
        DialogOperator::Type(Old, "wrong"),
        EnterUntilBox(op, Old),
        Expect([](wxDialog& d) {
            EXPECT_TRUE(Pwd(d).GetOldField()->IsEmpty()) << "a wrong password is emptied";
            EXPECT_FALSE(Pwd(d).GetNewField()->IsEnabled());
        }),
        DialogOperator::Type(Old, "0ld"),
        DialogOperator::KeyMovesFocus(Old, WXK_RETURN, New),
        Expect([](wxDialog& d) {
            EXPECT_TRUE(Pwd(d).GetNewField()->IsEnabled());
            EXPECT_TRUE(Pwd(d).GetRepeatField()->IsEnabled());
            EXPECT_TRUE(Pwd(d).GetOldField()->IsShown()) << "the old row stays, accepted";
        }),
        DialogOperator::ClosingKey(Repeat, WXK_RETURN), // an empty one is allowed here
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "The entered password is wrong.");
    // Exactly two calls, one for each Enter in the old field. Typing does not ask, and the closing
    // Enter in the repeat field does not ask again.
    EXPECT_EQ(asked, (std::vector<std::string>{"wrong", "0ld"}));
    EXPECT_EQ(dialog.GetNewPassword(), "");
}

TEST(ChgPwdDialogTest, EmptyOrDifferentNewPasswordsAreRefusedAndEmptied)
{
    struct Case {
        const char* name;
        bool allowEmpty;
        const char* typed;
        const char* repeated;
        const char* message;
    };
    // The messages are compared whole, so their spelling must stay that of the dialog. In the last
    // row "abc" is not empty but differs from "", so the mismatch is reported although empty
    // passwords are not allowed.
    const Case cases[] = {
        {"empty where not allowed", false, "", "", "The passwort must not be empty."},
        {"different", true, "abc", "abd", "The new passwort don\u00b4t match."},
        {"different, one empty", false, "abc", "", "The new passwort don\u00b4t match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty current password: the old row is hidden, the title stays.
        ChgPwdDialog dialog(nullptr, {}, true, c.allowEmpty, false);
        EXPECT_EQ(dialog.GetTitle(), "Change Password");
        DialogOperator op;
        // One answer for one box: the second attempt with "ok1" twice is valid in all three cases
        // and must bring no further message.
        op.boxAnswers = {wxID_OK};
        op.steps = {
            Expect([](wxDialog& d) { EXPECT_FALSE(Pwd(d).GetOldField()->IsShown()); }),
            DialogOperator::Type(New, c.typed),
            DialogOperator::Type(Repeat, c.repeated),
            EnterUntilBox(op, Repeat),
            Expect([](wxDialog& d) {
                EXPECT_TRUE(Pwd(d).GetNewField()->IsEmpty());
                EXPECT_TRUE(Pwd(d).GetRepeatField()->IsEmpty());
                // Focus returns to the first field because both were emptied and the pair has to
                // be typed again from the start.
                EXPECT_EQ(wxWindow::FindFocus(), Pwd(d).GetNewField());
            }),
            DialogOperator::Type(New, "ok1"),
            DialogOperator::Type(Repeat, "ok1"),
            DialogOperator::ClosingKey(Repeat, WXK_RETURN),
        };
        EXPECT_EQ(dialog.ShowModal(), wxID_OK) << "the dialog stayed open after the message";
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, c.message);
        EXPECT_EQ(dialog.GetNewPassword(), "ok1");
    }
    // The close box cancels, whatever was typed.
    ChgPwdDialog dialog(nullptr, {}, false, true, true);
    DialogOperator op;
    // The two entries match and would be accepted by OK, so the cancel below comes from closing
    // alone.
    op.steps = {DialogOperator::Type(New, "x"), DialogOperator::Type(Repeat, "x"),
                DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)};
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
}

TEST(LoginDialogTest, EnterOrLoginEndsWithTheChosenKeyAndThePasswordAsTyped)
{
    const Finder Choice = [](wxDialog& d) -> wxWindow* { return dynamic_cast<LoginDialog&>(d).GetUserChoice(); };
    const Finder Password = [](wxDialog& d) -> wxWindow* { return dynamic_cast<LoginDialog&>(d).GetPasswordField(); };
    // Found by its window name, unlike the OK and Cancel buttons of the password dialog, which are
    // found by their standard ids.
    const Finder Login = [](wxDialog& d) { return d.FindWindow("ID_BUTTON1"); };
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Login" : "Enter");
        LoginDialog dialog(nullptr);
        EXPECT_EQ(dialog.GetTitle(), "Login");
        // AddUser returns the position in the list, while its second argument is the key that
        // GetLogin hands back. The keys differ from the positions so that mixing them up shows:
        // "Night shift" is at 2 with key 7.
        EXPECT_EQ(dialog.AddUser("Administrator", 1), 0);
        EXPECT_EQ(dialog.AddUser("Default User", 2), 1);
        EXPECT_EQ(dialog.AddUser("Night shift", 7), 2);
        // Takes the position, not the key: 1 is "Default User", whose key is 2.
        dialog.SelectUser(1);
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            EXPECT_EQ(wxWindow::FindFocus(), Password(d));
            EXPECT_EQ(dynamic_cast<LoginDialog&>(d).GetUserChoice()->GetStringSelection(), "Default User");
        };
        op.steps = {DialogOperator::Do([&](wxDialog& d) {
                        auto* choice = dynamic_cast<wxChoice*>(Choice(d));
                        // SetSelection sends no event in wxWidgets, so the choice event is made
                        // and processed by hand. Without it the dialog would not notice the choice
                        // and the focus would not move.
                        choice->SetSelection(2);
                        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
                        event.SetEventObject(choice);
                        choice->ProcessWindowEvent(event);
                    }),
                    Expect([&](wxDialog& d) { EXPECT_EQ(wxWindow::FindFocus(), Password(d)) << "choosing moves on"; })};
        if (byButton) {
            op.steps.push_back(DialogOperator::Type(Password, "Pass Word"));
            op.steps.push_back(DialogOperator::ClosingClick(Login));
        } else {
            // Enter with an empty field ends the dialog too.
            op.steps.push_back(DialogOperator::ClosingKey(Password, WXK_RETURN));
        }
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        std::intptr_t key = 0;
        wxString password;
        dialog.GetLogin(key, password);
        // The key of the user chosen in the dialog, not 2, the key of the one preselected by
        // SelectUser.
        EXPECT_EQ(key, 7);
        EXPECT_EQ(password, byButton ? "Pass Word" : "");
    }
    LoginDialog dialog(nullptr);
    dialog.AddUser("Administrator", 1);
    dialog.SelectUser(0);
    DialogOperator op;
    op.steps = {DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)};
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
}

// The Enter that closed the dialog before is still held down when the login comes, and
// the X server repeats it there: it does not log in. Released and pressed again, Enter
// does.
TEST(LoginDialogTest, AnEnterHeldFromTheDialogBeforeDoesNotEndIt)
{
    const Finder Password = [](wxDialog& d) -> wxWindow* { return dynamic_cast<LoginDialog&>(d).GetPasswordField(); };
    // Counts the presses of Enter that reach the program.
    struct EnterCount : wxEventFilter {
        // A filter sees events before their handlers do. It is registered for as long as the
        // object lives and must be removed before it goes, as wxWidgets keeps the bare pointer.
        EnterCount() { wxEvtHandler::AddFilter(this); }
        ~EnterCount() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            // The type is tested first, since the cast to a key event is valid only for such an
            // event.
            if (event.GetEventType() == wxEVT_CHAR_HOOK && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_RETURN)
                ++presses;
            // Lets the event go on as usual, so counting does not change what the login does with
            // the key.
            return Event_Skip;
        }
        int presses = 0;
    } enter;
    LoginDialog dialog(nullptr);
    dialog.AddUser("Default User", 2);
    dialog.SelectUser(0);
    wxUIActionSimulator keys;
    // Pressed before the dialog is shown and not released, so what arrives there are repeats of a
    // key that was already down.
    keys.KeyDown(WXK_RETURN);
    DialogOperator op;
    // The release waits for two counted presses. Released earlier, the key might not have reached
    // the login at all, and the test would pass without having tried anything.
    op.steps = {{[&](wxDialog& d) {
                    // Held until the server's repeats of it have reached the login.
                    if (!DialogOperator::FocusForKeys(Password(d)) || enter.presses < 2) return false;
                    keys.KeyUp(WXK_RETURN);
                    return true;
                }},
                DialogOperator::Type(Password, "x"), DialogOperator::ClosingKey(Password, WXK_RETURN)};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Releases the key also when the dialog ended before the first step could, so that it does not
    // stay down for the tests that follow.
    keys.KeyUp(WXK_RETURN);
    std::intptr_t key = 0;
    wxString password;
    dialog.GetLogin(key, password);
    // The field was empty while Enter was held, so a login ended by the held key would give ""
    // here instead of "x".
    EXPECT_EQ(password, "x") << "the held Enter ended the login";
}

TEST(ChgUsrnameDialogTest, ShowsTheNameAndReturnsWhatWasTyped)
{
    const Finder NewName = [](wxDialog& d) -> wxWindow* { return dynamic_cast<ChgUsrnameDialog&>(d).GetNewField(); };
    const Finder Ok = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
    const struct {
        const char* name;
        const char* typed; // nullptr: not edited
        bool ok;
        // The cancelled case expects the typed name too: GetNewName returns the field's text
        // however the dialog ended, so a caller must look at ShowModal's result before using it.
        const char* result;
    } cases[] = {
        {"OK unedited", nullptr, true, "Night shift"},
        {"renamed", "Early shift", true, "Early shift"},
        {"cancelled", "Early shift", false, "Early shift"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChgUsrnameDialog dialog(nullptr, "Night shift");
        EXPECT_EQ(dialog.GetTitle(), "Change Username");
        DialogOperator op;
        op.onOpen = [&](wxDialog& d) {
            auto& r = dynamic_cast<ChgUsrnameDialog&>(d);
            EXPECT_EQ(r.GetOldField()->GetValue(), "Night shift");
            EXPECT_FALSE(r.GetOldField()->IsEnabled());
            EXPECT_EQ(r.GetNewField()->GetValue(), "Night shift");
            // The new name can be typed at once, without a click into the field.
            EXPECT_EQ(wxWindow::FindFocus(), r.GetNewField());
        };
        if (c.typed) op.steps.push_back(DialogOperator::Type(NewName, c.typed));
        if (c.ok)
            op.steps.push_back(DialogOperator::ClosingClick(Ok));
        else
            op.steps.push_back(DialogOperator::ClosingKey(NewName, WXK_ESCAPE));
        EXPECT_EQ(dialog.ShowModal(), c.ok ? wxID_OK : wxID_CANCEL);
        EXPECT_EQ(dialog.GetNewName(), c.result);
    }
}
