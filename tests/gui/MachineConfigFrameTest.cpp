// "Configuration > Machine..." in the main window on the simulated machine (demo mode):
// plasma cutter chosen on the General page enables the torch-height control at once, and
// Save relabels the window, hides the trajectory button, sets V and writes the file; the
// language notice comes before the backup advice, which comes after every Save while no
// full backup exists; the command checks the right and the running machine itself.
#include "FrameFixture.h"

#include "app/FrameIds.h"
#include "config/ConfigDialog.h"
#include "coregui/DontAnoyMsgBox.h"
#include "core/Language.h"
#include "core/MachineTypes.h"
#include "io/IoMapping.h"
#include "users/UserManagement.h"

#include "DialogOperator.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

using namespace FrameIds;

namespace {

class MachineConfigFrameTest : public Corvanto2FrameTest {
protected:
    void ConfigureMachine() override
    {
        Apply();
        // Demo mode, as a start without hardware leaves it, with the mapping file read.
        TheGeneralConfig.DemoMode = 1;
        TheGeneralConfig.ThcMinVolt = 20;
        TheGeneralConfig.ThcMaxVolt = 180;
        TheIoMapping.ReadMapping(MappingTableFile);
    }
    void TearDown() override
    {
        Corvanto2FrameTest::TearDown();
        LoadLanguageCatalog("");
        TheIoMapping.ClearSignals();
        TheIoMapping.AddDefaultSignals();
    }

    void OpenMachineConfiguration()
    {
        wxCommandEvent command(wxEVT_MENU, ID_MENU_MACHINE);
        frame->ProcessWindowEvent(command);
    }

    static const ConfigDialog::Controls& C(wxDialog& d) { return dynamic_cast<ConfigDialog&>(d).GetControls(); }
    // Picks the entry of a choice of the configuration dialog with the arrow keys.
    static DialogOperator::Step Choose(wxChoice* ConfigDialog::Controls::*choice, int entry)
    {
        return {[=](wxDialog& d) {
            wxChoice* c = C(d).*choice;
            if (c->GetSelection() == entry) return true;
            if (wxWindow::FindFocus() != c) {
                c->SetFocus();
                return false;
            }
            wxUIActionSimulator().Char(c->GetSelection() >= 0 && c->GetSelection() < entry ? WXK_DOWN : WXK_UP);
            return false;
        }};
    }
    static DialogOperator::Step ClickSave()
    {
        return DialogOperator::ClosingClick([](wxDialog& d) -> wxWindow* { return C(d).save; });
    }
    // OK in the backup advice, after ticking its "Don't display this message again".
    static DialogOperator::Step AnswerAdvice(bool tick)
    {
        return {[=](wxDialog& d) {
                    auto* box = dynamic_cast<DontAnoyMsgBox*>(&d);
                    if (!box) return false;
                    if (tick && !box->IsDontShowAgainChecked()) {
                        DialogOperator::ClickOn(box->GetDontShowAgainBox());
                        return false;
                    }
                    DialogOperator::ClickOn(d.FindWindow(wxID_OK));
                    return false;
                },
                true};
    }
    wxString ToolsLabel() const { return frame->GetKeptMenuBar()->GetLabel(ID_MENU_TOOLS); }
};

} // namespace

TEST_F(MachineConfigFrameTest, APlasmaCutterSavedRelabelsTheWindowAndSetsV)
{
    ASSERT_EQ(ToolsLabel(), "Tools...");
    ASSERT_TRUE(frame->FindWindow(ID_BITMAPBUTTON17)->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
    PumpPending();
    EXPECT_TRUE(SaveScreenshot(frame, "before"));
    DialogOperator op;
    op.steps = {
        Choose(&ConfigDialog::Controls::machineType, MachineTypePlasma),
        DialogOperator::Do([](wxDialog& d) {
            C(d).notebook->SetSelection(ConfigDialog::PageSpecial);
            EXPECT_TRUE(C(d).thcDivider.GetCtrl()->IsEnabled()) << "at once";
            EXPECT_TRUE(C(d).thcUseLimits->IsEnabled());
            EXPECT_FALSE(C(d).tanStopAngle.GetCtrl()->IsEnabled());
        }),
        DialogOperator::Do([](wxDialog& d) {
            EXPECT_TRUE(SaveScreenshot(&d, "special"));
        }),
        ClickSave(),
        AnswerAdvice(false),
    };
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 2) << "the dialog and the backup advice";
    EXPECT_EQ(TheGeneralConfig.MachineType, MachineTypePlasma);
    EXPECT_EQ(ToolsLabel(), "Materials...");
    EXPECT_FALSE(frame->FindWindow(ID_BITMAPBUTTON17)->IsShown());
    EXPECT_FALSE(frame->FindWindow(ID_PANEL4)->IsEnabled());
    EXPECT_DOUBLE_EQ(RealState->GetLetterVar('V'), 100.0);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("MachineType=5\r\n"), std::string::npos);
    EXPECT_TRUE(messages.empty());
    PumpPending();
    EXPECT_TRUE(SaveScreenshot(frame, "window"));

    // A milling machine again: every label comes back.
    op.steps = {Choose(&ConfigDialog::Controls::machineType, MachineTypeMilling), ClickSave(), AnswerAdvice(false)};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(ToolsLabel(), "Tools...");
    EXPECT_TRUE(frame->FindWindow(ID_BITMAPBUTTON17)->IsShown());
    EXPECT_TRUE(frame->FindWindow(ID_PANEL4)->IsEnabled());
}

TEST_F(MachineConfigFrameTest, TheLanguageNoticeComesFirstAndTheAdviceAfterEverySaveUntilABackup)
{
    TheGuiParameters.FullBackupDone = false;
    size_t boxesWhenAdviceCame = 0;
    DialogOperator op;
    op.onOpen = [&](wxDialog& d) {
        if (dynamic_cast<DontAnoyMsgBox*>(&d)) boxesWhenAdviceCame = op.boxes.size();
    };
    op.boxAnswers = {wxID_OK};
    // The build's catalog "English" is chosen; the stored language is the built-in one.
    op.steps = {Choose(&ConfigDialog::Controls::language, 0), ClickSave(), AnswerAdvice(true)};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].caption, "Language selection");
    EXPECT_EQ(boxesWhenAdviceCame, 1u) << "the notice came before the advice";
    EXPECT_EQ(TheGeneralConfig.Language.Get(), "English");
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(BackupSettingsMsgId)) << "on again: no full backup yet";

    // Ticked off once more: the advice still comes at the next Save, and no notice.
    op.opened = 0;
    op.steps = {ClickSave(), AnswerAdvice(true)};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 2);
    EXPECT_EQ(op.boxes.size(), 1u);

    // With a full backup made, the operator's choice holds.
    TheGuiParameters.FullBackupDone = true;
    op.opened = 0;
    op.steps = {ClickSave(), AnswerAdvice(true)};
    OpenMachineConfiguration();
    EXPECT_EQ(op.opened, 2);
    op.opened = 0;
    op.steps = {ClickSave()};
    OpenMachineConfiguration();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 1) << "the advice is off";
}

TEST_F(MachineConfigFrameTest, TheCommandChecksTheRightAndTheRunningMachineItself)
{
    UserManagement users;
    TheUserManagement = &users;
    users.RemoveRightsOfUser(kUserDefault);
    users.SetCurrentUser(kUserDefault);
    DialogOperator op;
    // A posted command, as a menu item that the rights left enabled would send.
    OpenMachineConfiguration();
    PumpPending();
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "User managment");
    TheUserManagement = nullptr;

    messages.clear();
    ActiveBackEnd.load()->RunText("G1 X100 F60");
    ASSERT_TRUE(PumpUntil([] { return ActiveBackEnd.load()->IsBusy(); }));
    OpenMachineConfiguration();
    EXPECT_EQ(op.opened, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Machine running");
    ActiveBackEnd.load()->Break(false);
    EXPECT_TRUE(PumpUntil(RunEnded));
}
