// The main window's commands, one row each, in the real window: each writes its log line,
// is refused while the machine runs where it must be (and opens its dialog where it need
// not be), refuses a user without its right with the rights message also when the
// command is posted directly (its menu item is disabled for that user), keeps the input
// devices' suspensions balanced on every path, and Cancel leaves every parameter file as
// it was, byte for byte. A command added to the window is one more row.
#include "app/FrameIds.h"
#include "input/Hotkeys.h"
#include "core/ParaFile.h"
#include "machine/BackEnd.h"
#include "motion/Simulation.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"
#include "FrameFixture.h"
#include "GateClock.h"
#include "UserFrameFixture.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace FrameIds;

namespace {

struct CommandRow {
    const char* name;
    const wxWindowID* id;
    bool button;              // a page button, else a menu item
    const char* logLine;      // nullptr: the command logs nothing
    bool refusedWhileRunning; // else it opens its dialog while the machine runs
    int right;                // 0: none
    bool dialog;              // it opens a modal dialog, which its close box cancels
    bool runsIdle;            // false for Quit: idle, it would end the window
    bool cancelKeepsFiles = true;
    bool suspendsInput = true; // while its dialog stands
    int opens = 1;             // the toolkit's file chooser reports its opening twice
};

const CommandRow CommandRows[] = {
    {"Machine...", &ID_MENU_MACHINE, false, "UserAction: MenuConfigMachine", true, SECURITY::MenuConfigMachine, true, true},
    {"Offsets...", &ID_MENU_OFFSETS, false, "UserAction: MenuOffset", true, SECURITY::MenuConfigOffsets, true, true},
    {"Tools...", &ID_MENU_TOOLS, false, "UserAction: MenuTools", true, SECURITY::MenuConfigTools, true, true},
    {"Trajectory settings", &ID_BITMAPBUTTON17, true, nullptr, true, 0, true, true},
    {"Axis Scale", &ID_MENU_AXIS_SCALE, false, "UserAction: MenuAxisScale", true, SECURITY::MenuConfigAxisScale, true, true},
    {"User...", &ID_MENU_USERS, false, "UserAction: MenuUsers", true, SECURITY::MenuConfigUser, true, true},
    // A cancelled login logs the user out, which the user file keeps.
    {"Login...", &ID_MENU_LOGIN, false, "UserAction: Login", false, SECURITY::MenuUserLogin, true, true, false},
    {"Logout...", &ID_MENU_LOGOUT, false, "UserAction: Logout", false, SECURITY::MenuUserLogout, false, true},
    {"Export settings", &ID_MENU_EXPORT_SETTINGS, false, "UserAction: MenuExport", true, SECURITY::MenuFileExportSettings, true, true},
    // It writes no user-action line; its file chooser's close box cancels it.
    {"Import Drawing", &ID_MENU_IMPORT_DRAWING, false, nullptr, true, SECURITY::MenuFileOpenDrawing, true, true, true, true, 2},
    {"Import settings", &ID_MENU_IMPORT_SETTINGS, false, "UserAction: MenuImport", true, SECURITY::MenuFileImportSettings, true, true},
    // Cancel puts the general settings back and writes them (the test's data folder starts
    // with an empty ParameterTable.txt); the hardware dialog's own test checks the bytes.
    {"Hardware...", &ID_MENU_HARDWARE, false, "UserAction: MenuHardware", true, SECURITY::MenuConfigHardware, true, true, false},
    {"MODBUS...", &ID_MENU_MODBUS, false, "UserAction: MenuModbus", true, SECURITY::MenuConfigHardware, true, true},
    {"PWM output", &ID_MENU_CALIB_PWM, false, "UserAction: MenuCalibPwm", true, SECURITY::MenuConfigPWM, true, true},
    {"Spindle mapping", &ID_MENU_SPINDLE_MAPPING, false, nullptr, true, SECURITY::MenuConfigMapping, true, true},
    {"GUI-Settings", &ID_MENU_GUI_SETTINGS, false, nullptr, true, SECURITY::MenuConfigGUISet, true, true},
    {"Rotation...", &ID_BUTTON1, true, "UserAction: RotateDialog", true, 0, true, true, true, false},
    {"Send Request", &ID_MENU_SUPPORT_REQUEST, false, "UserAction: Support", true, SECURITY::MenuSupportRequest, true, true},
    {"Logfile options...", &ID_MENU_LOGFILE_OPTIONS, false, "UserAction: LogfileOptions", true, SECURITY::MenuSupportLogfile, true, true},
    {"About", &ID_MENU_ABOUT, false, "UserAction: About", false, SECURITY::MenuHelpAbout, true, true, true, false},
    {"Hotkeys...", &ID_MENU_HOTKEYS, false, "UserAction: MenuHotkeys", true, SECURITY::MenuConfigHotKey, true, true},
    {"Language...", &ID_MENU_LANGUAGE, false, "UserAction: MenuLanguage", true, SECURITY::MenuConfigLanguage, true, true},
    // The close handler refuses it while the machine runs.
    {"Quit", &ID_MENU_QUIT, false, "UserAction: Quit", true, SECURITY::MenuFileQuit, false, false},
};

class CommandTableFrameTest : public UserFrameTest {
protected:
    void SetUp() override
    {
        // As the application: the hotkey table exists before the window, which takes it.
        TheHotkeys = new Hotkeys();
        UserFrameTest::SetUp();
    }
    void TearDown() override
    {
        gate_.open = true;
        UserFrameTest::TearDown();
        delete TheHotkeys;
        TheHotkeys = nullptr;
    }
    // A user who holds the rights of every row.
    void LogInWithAllRights()
    {
        users_->RemoveRightsOfUser(kUserDefault);
        for (const CommandRow& row : CommandRows)
            if (row.right) users_->AddEntry(kUserDefault, row.right);
        users_->SetCurrentUser(kUserDefault);
    }
    void Post(const CommandRow& row)
    {
        wxCommandEvent command(row.button ? wxEVT_BUTTON : wxEVT_MENU, *row.id);
        frame->ProcessWindowEvent(command);
    }
    // Every file of the data root with its bytes, but the log and the run-time counters
    // (the machine timer saves them whatever the operator does).
    std::map<std::string, std::string> ParameterFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == "log.txt" || name == "storage.txt" || name == "SysRun.txt") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().lexically_relative(root_.Path()).string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return files;
    }
    // The names of the files that differ.
    static std::string Changed(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after)
    {
        std::string names;
        for (const auto& [name, bytes] : after)
            if (!before.contains(name) || before.at(name) != bytes) names += name + " ";
        for (const auto& [name, bytes] : before)
            if (!after.contains(name)) names += name + "(gone) ";
        return names;
    }

    // The command run with a dialog operator that cancels its dialog by its close box; the
    // window's modal depth while the dialog stood (-1: no dialog came).
    int RunCancelled(const CommandRow& row, DialogOperator& op)
    {
        int depthInDialog = -1;
        op.onOpen = [&](wxDialog&) {
            if (depthInDialog < 0) depthInDialog = frame->GetModalDepth();
        };
        op.steps = {DialogOperator::Do([](wxDialog& d) { d.Close(); }, true)};
        Post(row);
        return depthInDialog;
    }
    // The simulated machine dwells until the gate opens.
    void KeepMachineBusy()
    {
        frame->GetSimulation()->SetClock(&gate_);
        ActiveBackEnd.load()->RunText("G4 P100000");
        ASSERT_TRUE(ActiveBackEnd.load()->IsBusy());
    }
    void LetMachineEnd()
    {
        gate_.open = true;
        ASSERT_TRUE(PumpUntil([] { return !ActiveBackEnd.load()->IsBusy(); }, std::chrono::seconds(30)));
        frame->GetSimulation()->SetClock(nullptr);
    }

    // Outlives the window, whose machine may still use it.
    GateClock gate_;
};

} // namespace

TEST_F(CommandTableFrameTest, EveryCommandLogsRefusesAsItMustAndCancelChangesNoFile)
{
    // As on a machine in use, the hotkey table is on disk in its current layout.
    ASSERT_TRUE(TheHotkeys->WriteFile(true, HotkeysFile));
    // Idle, with every right: the log line, the dialog in a modal section, and Cancel
    // writes nothing.
    for (const CommandRow& row : CommandRows) {
        if (!row.runsIdle) continue;
        SCOPED_TRACE(row.name);
        LogInWithAllRights();
        PumpPending();
        const auto before = ParameterFiles();
        const int logged = row.logLine ? LogCount(row.logLine) : 0;
        messages.clear();
        DialogOperator op;
        const int depthInDialog = RunCancelled(row, op);
        if (row.logLine) {
            EXPECT_EQ(LogCount(row.logLine), logged + 1);
        }
        EXPECT_TRUE(messages.empty()) << messages.front().text;
        EXPECT_EQ(frame->GetModalDepth(), 0) << "input devices resumed";
        if (!row.dialog) continue;
        EXPECT_EQ(op.opened, row.opens);
        if (row.suspendsInput) {
            EXPECT_GE(depthInDialog, 1) << "input devices suspended while the dialog stands";
        } else {
            EXPECT_EQ(depthInDialog, 0) << "input devices stay on";
        }
        if (row.cancelKeepsFiles) {
            EXPECT_EQ(Changed(before, ParameterFiles()), "") << "Cancel writes no parameter file";
        }
    }

    // While the machine runs: refused with the running message, or the dialog opens.
    LogInWithAllRights();
    KeepMachineBusy();
    for (const CommandRow& row : CommandRows) {
        SCOPED_TRACE(row.name);
        const int logged = row.logLine ? LogCount(row.logLine) : 0;
        messages.clear();
        DialogOperator op;
        RunCancelled(row, op);
        PumpPending();
        if (row.logLine) {
            EXPECT_EQ(LogCount(row.logLine), logged + 1) << "logged before the refusal";
        }
        EXPECT_EQ(frame->GetModalDepth(), 0);
        EXPECT_FALSE(frame->IsBeingDeleted());
        if (row.refusedWhileRunning) {
            EXPECT_EQ(op.opened, 0);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].caption, "Machine running");
            EXPECT_EQ(messages[0].text, "Please stop the machine, first.");
        } else {
            EXPECT_EQ(op.opened, row.dialog ? row.opens : 0);
            EXPECT_TRUE(messages.empty());
        }
        LogInWithAllRights(); // after a logout
    }
    LetMachineEnd();

    // A user without the right: its menu item is disabled, and the command posted
    // directly is refused with the rights message.
    for (const CommandRow& row : CommandRows) {
        // The About box's right lies under the Help menu's, which this user keeps; it is
        // checked without it in the settings dialogs' window test.
        if (!row.right || row.right == SECURITY::MenuHelpAbout) continue;
        SCOPED_TRACE(row.name);
        LogInWith({SECURITY::MenuHelp});
        PumpPending();
        EXPECT_FALSE(frame->GetKeptMenuBar()->IsEnabled(*row.id));
        const auto before = ParameterFiles();
        messages.clear();
        DialogOperator op;
        RunCancelled(row, op);
        PumpPending();
        EXPECT_EQ(op.opened, 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, NoRights);
        EXPECT_EQ(frame->GetModalDepth(), 0);
        EXPECT_FALSE(frame->IsBeingDeleted());
        EXPECT_EQ(Changed(before, ParameterFiles()), "");
    }
}
