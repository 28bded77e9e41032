// The main window's rights and small rules without a display: which menu items a user's
// rights enable (the parent rule of the rights tree), where a refused page change lands,
// the soft-limit lock, the rows of a list in view and which views the program page shows.
#include "app/MainWindowRules.h"

#include "core/OperatorMessage.h"
#include "users/UserManagement.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace MainWindowRules;

namespace {

// Refusal messages land here instead of in a dialog. The list outlives a single test, so SetUp
// empties it.
std::vector<OperatorMessage> shown;
void CaptureBox(const OperatorMessage& message) { shown.push_back(message); }

// Gives each test its own user management and swaps the operator message box for the capture while
// the test runs. The usual path is Hold to set the rights, then a rule called with Check, then a
// look at the result and at the captured messages.
class MainWindowRightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown.clear();
        previous_ = SetOperatorMessageBox(&CaptureBox);
    }
    // Puts back the box found in SetUp, so that later tests in the same program do not write into
    // this capture.
    void TearDown() override { SetOperatorMessageBox(previous_); }

    // An ordinary user holding exactly these rights.
    void Hold(std::initializer_list<int> rights)
    {
        // The old rights go first, as otherwise the cases of a table would add up: the Quit case
        // would still hold the File menu right of the first case.
        users_.RemoveRightsOfUser(kUserDefault);
        for (int right : rights) users_.AddEntry(kUserDefault, right);
        users_.SetCurrentUser(kUserDefault);
    }
    RightCheck Check()
    {
        // The callback refers to the fixture's users_, so it follows later changes of user or
        // rights and must not outlive the fixture.
        return [this](int right, bool silent) { return users_.CheckRight(right, silent); };
    }
    // Walks the whole menu table and collects the labels of the granted rows. As a set it ignores
    // the order of the table, and two rows with the same label would count once.
    std::set<std::string> EnabledItems(bool powerButton = false)
    {
        std::set<std::string> items;
        for (const MenuRight& row : MenuRights())
            if (IsMenuItemGranted(row, powerButton, Check())) items.insert(row.label);
        return items;
    }

    UserManagement users_;
    OperatorMessageBox previous_ = nullptr;
};

const std::set<std::string> FileItems = {"Open NC-File...",  "Recent files",    "Create NC-File", "Import Drawing",
                                         "Import settings", "Export settings", "Quit\tAlt-F4"};

} // namespace

// Each case compares the complete set of enabled labels, so an item granted too much fails as well
// as a missing one. A right on a node reaches the items below it, but a right on a leaf does not
// reach its siblings: MenuFileOpenNC enables opening, while OpenNCFiles also enables the recent
// files and creating.
TEST_F(MainWindowRightsTest, MenuItemsFollowTheRightsTreeWithTheParentRule)
{
    struct Case {
        const char* what;
        std::initializer_list<int> held;
        std::set<std::string> enabled;
    };
    const Case cases[] = {
        {"the File menu grants every File item", {SECURITY::MenuFile}, FileItems},
        {"Open Drawing grants Import Drawing only", {SECURITY::MenuFileOpenDrawing}, {"Import Drawing"}},
        {"Import Settings guards the settings import", {SECURITY::MenuFileImportSettings}, {"Import settings"}},
        {"Export Settings guards the export", {SECURITY::MenuFileExportSettings}, {"Export settings"}},
        {"Quit has its own node", {SECURITY::MenuFileQuit}, {"Quit\tAlt-F4"}},
        {"the NC-file node grants open, recent and create",
         {SECURITY::OpenNCFiles},
         {"Open NC-File...", "Recent files", "Create NC-File"}},
        {"a leaf grants downwards only", {SECURITY::MenuFileOpenNC}, {"Open NC-File..."}},
        {"the camera item has its node", {SECURITY::MenuConfigCamera}, {"Cameras..."}},
        {"rights of other groups enable no menu item", {SECURITY::Actions, SECURITY::Special}, {}},
    };
    for (const Case& c : cases) {
        Hold(c.held);
        EXPECT_EQ(EnabledItems(), c.enabled) << c.what;
    }
    Hold({SECURITY::Menu});
    // Comparing sizes is enough here, since the set is built from these same rows; it also
    // requires every label in the table to be different.
    EXPECT_EQ(EnabledItems().size(), MenuRights().size()) << "the menu group grants every item";
    // Covers all the cases above too, because the captured list is not emptied within this test.
    EXPECT_TRUE(shown.empty()) << "enabling asks silently";
}

TEST_F(MainWindowRightsTest, PowerButtonDisablesQuitEvenForTheSuperuser)
{
    users_.SetCurrentUser(kUserSuperuser);
    EXPECT_EQ(EnabledItems(true).count("Quit\tAlt-F4"), 0u);
    EXPECT_EQ(EnabledItems(false).count("Quit\tAlt-F4"), 1u);
    // One item fewer than the full table shows that the power button takes away Quit and nothing
    // else.
    EXPECT_EQ(EnabledItems(true).size(), MenuRights().size() - 1);
}

// Checks samples from both sides of the default rights, not the full set, so a new menu item does
// not by itself break this test.
TEST_F(MainWindowRightsTest, BuiltInUsersSeeTheirDefaultMenus)
{
    // The Default User may configure offsets, tools, hardware, users, language and GUI,
    // not the machine, macros, hotkeys or calibration.
    users_.SetDefaultRights();
    users_.SetCurrentUser(kUserDefault);
    const std::set<std::string> items = EnabledItems();
    for (const char* granted : {"Offsets...", "Tools...", "Hardware...", "User...", "Language...", "GUI-Settings",
                                "Login...", "Update", "User Manual", "Import settings"})
        EXPECT_EQ(items.count(granted), 1u) << granted;
    for (const char* refused : {"Machine...", "Macros...", "Hotkeys...", "PWM output", "Cameras...", "Spindle mapping"})
        EXPECT_EQ(items.count(refused), 0u) << refused;
    users_.SetCurrentUser(kUserLoggedOut);
    EXPECT_EQ(EnabledItems().count("User..."), 0u);
}

TEST_F(MainWindowRightsTest, PageRightsOfTheFourPages)
{
    EXPECT_EQ(PageRight(0), 0);
    EXPECT_EQ(PageRight(1), SECURITY::ScreenSetup);
    EXPECT_EQ(PageRight(2), SECURITY::ScreenDiagnose);
    EXPECT_EQ(PageRight(3), SECURITY::ScreenCustom);
    // A page number outside the four gives 0, the same answer as page 0, which needs no right.
    EXPECT_EQ(PageRight(7), 0);
}

// The landing page is the requested one if granted, else the previous one if that is granted, else
// page 0. With only ScreenSetup held, a request for page 2 from page 1 lands on 1, but from page 3
// on 0. That last case still expects a single message, so trying the previous page must be silent.
TEST_F(MainWindowRightsTest, RefusedPageChangeLandsOnAnAllowedPageAndAsksOnce)
{
    struct Case {
        const char* what;
        std::initializer_list<int> held;
        int requested, previous, lands;
        size_t refusals;
    };
    const Case cases[] = {
        {"granted page", {SECURITY::ScreenDiagnose}, 2, 0, 2, 0},
        {"page 0 needs nothing", {}, 0, 2, 0, 0},
        {"refused, back to the previous page", {SECURITY::ScreenSetup}, 2, 1, 1, 1},
        {"refused, previous refused too: Program", {SECURITY::ScreenSetup}, 2, 3, 0, 1},
        {"refused with no previous page: Program", {}, 3, -1, 0, 1},
        {"the whole Screen node grants every page", {SECURITY::Screen}, 3, 1, 3, 0},
    };
    for (const Case& c : cases) {
        Hold(c.held);
        // Empties the list for each case, so that the count below belongs to one page change.
        shown.clear();
        EXPECT_EQ(ResolvePageChange(c.requested, c.previous, Check()), c.lands) << c.what;
        // Must stop the test on a mismatch, since the text check below reads the first message.
        ASSERT_EQ(shown.size(), c.refusals) << c.what;
        if (c.refusals > 0) {
            EXPECT_EQ(shown[0].text,
                      "You have no rights for this operation. Please tryto login as different user or administrator.");
        }
    }
}

TEST(MainWindowRules, SoftLimitLockTruthTable)
{
    struct Case {
        bool enforced, mayTurnOff, forceOn;
        bool locked, on;
    };
    // All eight combinations. The lock holds when the limits are enforced or the user may not turn
    // them off, and a locked limit is always on; forceOn switches it on without locking it, as the
    // second case shows.
    const Case cases[] = {
        {false, true, false, false, false}, {false, true, true, false, true},  {false, false, false, true, true},
        {false, false, true, true, true},   {true, true, false, true, true},   {true, true, true, true, true},
        {true, false, false, true, true},   {true, false, true, true, true},
    };
    for (const Case& c : cases) {
        const SoftLimitState s = SoftLimitLock(c.enforced, c.mayTurnOff, c.forceOn);
        EXPECT_EQ(s.locked, c.locked) << c.enforced << c.mayTurnOff << c.forceOn;
        EXPECT_EQ(s.on, c.on) << c.enforced << c.mayTurnOff << c.forceOn;
    }
}

TEST(MainWindowRules, VisibleRowsAreCutToTheList)
{
    struct Case {
        const char* what;
        int scroll, height, rowHeight, rows, first, last;
    };
    // The last row is the scroll position plus the whole rows that fit, less one, cut to the list:
    // 5 + 250 / 10 - 1 = 29. A last row below the first means that no row is in view, as with 3 +
    // 0 - 1 = 2. With a row height of 0 nothing can be divided, and the whole list is expected.
    const Case cases[] = {
        {"10 rows in a view of 25", 0, 250, 10, 10, 0, 9},
        {"a full view", 5, 250, 10, 100, 5, 29},
        {"a partial row does not count", 0, 259, 10, 100, 0, 24},
        {"empty list", 0, 250, 10, 0, 0, -1},
        {"a view lower than a row", 3, 5, 10, 100, 3, 2},
        {"no row height yet", 0, 250, 0, 4, 0, 3},
    };
    for (const Case& c : cases) {
        const RowRange r = VisibleRows(c.scroll, c.height, c.rowHeight, c.rows);
        EXPECT_EQ(r.first, c.first) << c.what;
        EXPECT_EQ(r.last, c.last) << c.what;
    }
}

TEST(MainWindowRules, ViewsKeepTheProgramTextAndNeedACamera)
{
    struct Case {
        const char* what;
        ViewFlags wanted;
        bool camera;
        ViewFlags shown;
    };
    // The camera view is dropped before the check that something is left to show. That order
    // decides the fourth case: only the camera is wanted, none is there, and the program list
    // takes its place. The last case shows that the list is not forced on while another view
    // remains.
    const Case cases[] = {
        {"all three with a camera", {true, true, true}, true, {true, true, true}},
        {"no camera keeps the camera view off", {true, true, true}, false, {true, true, false}},
        {"all views off keeps the program list", {false, false, false}, true, {true, false, false}},
        {"only the camera, but none: program list", {false, false, true}, false, {true, false, false}},
        {"only the 3D view", {false, true, false}, false, {false, true, false}},
    };
    for (const Case& c : cases) {
        const ViewFlags v = ResolveViews(c.wanted, c.camera);
        EXPECT_EQ(v.gcode, c.shown.gcode) << c.what;
        EXPECT_EQ(v.view3d, c.shown.view3d) << c.what;
        EXPECT_EQ(v.cam, c.shown.cam) << c.what;
    }
}
