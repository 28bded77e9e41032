// The trajectory settings in a real window: the drum's sizes fill each other, the note
// names the drum's axis, OK stores the settings and the tools while Cancel leaves
// everything (the switches, "Apply permanently", the tools' values, the files) as it was,
// the per-tool dialog shows a tool's feed and speed, and the rights disable what a user
// may not change.
#include "tooltablegui/ToolOvrFSDialog.h"
#include "tooltablegui/TrajectoryDialog.h"

#include "core/MachineConfig.h"
#include "core/ParaFile.h"
#include "users/UserManagement.h"

#include "ToolDialogsFixture.h"

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <memory>

namespace {

class TrajectoryDialogTest : public ToolDialogsTest {
protected:
    void SetUp() override
    {
        ToolDialogsTest::SetUp();
        TheGeneralConfig.MaxS = 24000.0;
        TheGeneralConfig.DefaultFeed = 1500.0;
        TheMachineConfig.DrumAxis = 0;
        ToolRecord two = Tool(2, 0, "E6");
        two.defaultF = 700;
        two.defaultS = 9000;
        Add(two);
        Add(Tool(3, 0, "V"));
    }
    void TearDown() override
    {
        TheUserManagement = nullptr;
        ToolDialogsTest::TearDown();
    }
    // The files as they are on the disk.
    std::string Files() const { return root_.Read("ParameterTable.txt") + "|" + root_.Read("ToolTable.txt"); }

    static TrajectoryDialog& Trajectory(wxDialog& d) { return dynamic_cast<TrajectoryDialog&>(d); }
    static ToolOvrFSDialog& PerTool(wxDialog& d) { return dynamic_cast<ToolOvrFSDialog&>(d); }
    static DialogOperator::Step DoubleClickEntry(int entry)
    {
        // Posted, as the list posts it: the per-tool dialog's loop must not run inside the
        // operator's own step. Done once the per-tool dialog has come, so that the next
        // step finds it (on a busy computer a tick may come before the posted call).
        auto posted = std::make_shared<bool>(false);
        return {[entry, posted](wxDialog& d) {
            if (*posted) return dynamic_cast<ToolOvrFSDialog*>(&d) != nullptr;
            *posted = true;
            Trajectory(d).GetToolList()->SetSelection(entry);
            d.CallAfter([&d] { Trajectory(d).OnToolListDoubleClicked(); });
            return false;
        }};
    }
};

} // namespace

TEST_F(TrajectoryDialogTest, DrumSizesFillEachOther)
{
    TrajectoryDialog dialog(nullptr);
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShownOnScreen(); }));
    EXPECT_FALSE(dialog.IsModified()) << "loading is no change";
    struct Case {
        wxTextCtrl* typed;
        const char* text;
        const char* diameter;
        const char* radius;
        const char* circumference;
    };
    for (const Case& c : {Case{dialog.GetDiameterField(), "100", "100", "50.0", "314.159265359"},
                          Case{dialog.GetCircumferenceField(), "10", "3.183098862", "1.591549431", "10"},
                          Case{dialog.GetRadiusField(), "0.5", "1.0", "0.5", "3.141592654"}}) {
        // The text as typed: the field reports the change.
        c.typed->SetValue(c.text);
        EXPECT_EQ(dialog.GetDiameterField()->GetValue(), c.diameter) << c.text;
        EXPECT_EQ(dialog.GetRadiusField()->GetValue(), c.radius) << c.text;
        EXPECT_EQ(dialog.GetCircumferenceField()->GetValue(), c.circumference) << c.text;
    }
    EXPECT_TRUE(dialog.IsModified());

    // The note names the turning axis while drum engraving is on.
    struct Note {
        bool active;
        int axis;
        const char* text;
    };
    for (const Note& n : {Note{true, 0, "(Y is mapped to A)"}, Note{true, 3, "(X is mapped to B)"},
                          Note{true, -1, ""}, Note{false, 0, ""}}) {
        TheMachineConfig.DrumAxis = n.axis;
        dialog.GetDrumBox()->SetValue(n.active);
        wxCommandEvent toggle(wxEVT_CHECKBOX, dialog.GetDrumBox()->GetId());
        toggle.SetEventObject(dialog.GetDrumBox());
        dialog.GetDrumBox()->GetEventHandler()->ProcessEvent(toggle);
        EXPECT_EQ(dialog.GetDrumNote()->GetLabel(), n.text) << n.axis;
    }
    dialog.Destroy();
}

TEST_F(TrajectoryDialogTest, CancelLeavesEverythingAsItWasAtOpening)
{
    TheGeneralConfig.DoReplaceF = true;
    TheGeneralConfig.ReplacePerm = true;
    TheGeneralConfig.ReplaceFby = 700.0;
    GlobalToolTable.SetOverrideS(3, true);
    ASSERT_TRUE(GlobalToolTable.Write(ToolTableFile));
    TheGeneralConfig.Save(ParameterTableFile, true);
    ASSERT_TRUE(ParameterTableFile.Write());
    const std::string files = Files();

    DialogOperator op;
    op.steps = {
        // As the settings stand.
        {[](wxDialog& d) {
            EXPECT_TRUE(Trajectory(d).GetReplaceFBox()->GetValue());
            EXPECT_EQ(Trajectory(d).GetReplaceFField()->GetValue(), "700.0");
            EXPECT_EQ(Trajectory(d).GetPermanentChoice()->GetSelection(), 0) << "Apply permanently";
            EXPECT_EQ(Trajectory(d).GetToolList()->GetString(1), "T3 V  S=0");
            return true;
        }},
        DialogOperator::Do([](wxDialog& d) {
            Trajectory(d).GetReplaceFBox()->SetValue(false);
            Trajectory(d).GetPermanentChoice()->SetSelection(1);
            Trajectory(d).GetToolList()->Check(0, false);
        }),
        DoubleClickEntry(0),
        DialogOperator::Enter([](wxDialog& d) -> wxWindow* { return PerTool(d).GetFeedField(); }, "650"),
        DialogOperator::Do([](wxDialog& d) { PerTool(d).GetReplaceFBox()->SetValue(true); }),
        Ok(),
        {[](wxDialog& d) { return Trajectory(d).GetToolList()->GetString(0) == "T2 E6 F=650 "; }},
        Cancel(),
    };
    {
        TrajectoryDialog dialog(nullptr);
        dialog.ShowModal();
        dialog.Destroy();
    }
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(op.opened, 2);
    EXPECT_TRUE(TheGeneralConfig.DoReplaceF);
    EXPECT_TRUE(TheGeneralConfig.ReplacePerm);
    EXPECT_FALSE(GlobalToolTable.GetOverrideF(2));
    EXPECT_FALSE(GlobalToolTable.GetOverrideEnabled(2));
    ToolRecord two;
    ASSERT_TRUE(GlobalToolTable.GetTool(two, 2, 0));
    EXPECT_EQ(two.defaultF, 700.0) << "the per-tool value as at opening";
    EXPECT_EQ(Files(), files) << "nothing written";
}

TEST_F(TrajectoryDialogTest, OkStoresTheSettingsAndTheToolSelection)
{
    DialogOperator op;
    op.steps = {
        DialogOperator::Enter([](wxDialog& d) -> wxWindow* { return Trajectory(d).GetReplaceFField(); }, "500"),
        DialogOperator::Do([](wxDialog& d) {
            Trajectory(d).GetReplaceFBox()->SetValue(true);
            Trajectory(d).GetPermanentChoice()->SetSelection(1);
            Trajectory(d).GetCvBox()->SetValue(true);
            Trajectory(d).GetToolList()->Check(1, false);
        }),
        DialogOperator::Do([](wxDialog& d) { KeepPicture(&d, "trajectory"); }),
        // A tool without a feed of its own shows the general default feed.
        DoubleClickEntry(1),
        {[](wxDialog& d) {
            KeepPicture(&d, "per-tool");
            EXPECT_EQ(PerTool(d).GetToolText()->GetLabel(), "T3 V");
            EXPECT_EQ(PerTool(d).GetFeedField()->GetValue(), "1500.0");
            EXPECT_EQ(PerTool(d).GetSpeedField()->GetValue(), "0.0");
            return true;
        }},
        DialogOperator::Do([](wxDialog& d) { PerTool(d).GetReplaceSBox()->SetValue(true); }),
        Ok(),
        // A switch turned on ticks the entry again; T2 is left out instead.
        {[](wxDialog& d) { return Trajectory(d).GetToolList()->IsChecked(1); }},
        DialogOperator::Do([](wxDialog& d) { Trajectory(d).GetToolList()->Check(0, false); }),
        Ok(),
    };
    {
        TrajectoryDialog dialog(nullptr);
        dialog.ShowModal();
        EXPECT_FALSE(dialog.IsModified()) << "no drum setting, no select all";
        dialog.Destroy();
    }
    EXPECT_TRUE(op.steps.empty());
    EXPECT_TRUE(TheGeneralConfig.DoReplaceF);
    EXPECT_FALSE(TheGeneralConfig.ReplacePerm);
    EXPECT_EQ(TheGeneralConfig.ReplaceFby.Get(), 500.0);
    EXPECT_TRUE(TheGeneralConfig.DefaultCv);
    EXPECT_TRUE(GlobalToolTable.GetOverrideEnabled(2)) << "unticked: left out of the job";
    EXPECT_FALSE(GlobalToolTable.GetOverrideEnabled(3));
    EXPECT_TRUE(GlobalToolTable.GetOverrideS(3));
    ToolRecord three;
    ASSERT_TRUE(GlobalToolTable.GetTool(three, 3, 0));
    EXPECT_EQ(three.defaultF, 1500.0) << "the feed shown is stored";
    EXPECT_NE(root_.Read("ToolTable.txt").find("overrideS_01=1"), std::string::npos);
    EXPECT_NE(root_.Read("ParameterTable.txt").find("ReplaceFby=500.0"), std::string::npos);
}

TEST_F(TrajectoryDialogTest, RightsDisableWhatTheUserMayNotChange)
{
    auto users = std::make_unique<UserManagement>();
    TheUserManagement = users.get();
    users->RemoveRightsOfUser(kUserDefault);
    users->AddEntry(kUserDefault, SECURITY::ActionTrajectoryReplaceF);
    {
        TrajectoryDialog dialog(nullptr);
        EXPECT_FALSE(dialog.GetCvBox()->IsEnabled());
        EXPECT_FALSE(dialog.GetToleranceField()->IsEnabled());
        EXPECT_TRUE(dialog.GetReplaceFBox()->IsEnabled());
        EXPECT_TRUE(dialog.GetReplaceFField()->IsEnabled());
        EXPECT_FALSE(dialog.GetReplaceSBox()->IsEnabled());
        EXPECT_FALSE(dialog.GetDrumBox()->IsEnabled());
        EXPECT_TRUE(dialog.GetDiameterField()->IsEnabled()) << "the drum's size stays open";
        EXPECT_TRUE(dialog.GetPermanentChoice()->IsEnabled());
        EXPECT_FALSE(dialog.GetToolList()->IsEnabled());
        EXPECT_FALSE(dialog.GetSelectAllBox()->IsEnabled());

        // Without the right to change the tool assignment a double click opens nothing.
        DialogOperator op;
        dialog.GetToolList()->SetSelection(0);
        dialog.OnToolListDoubleClicked();
        EXPECT_EQ(op.opened, 0);
        dialog.Destroy();
    }
    // The group's right grants every control.
    users->AddEntry(kUserDefault, SECURITY::ActionTrajectory);
    TrajectoryDialog dialog(nullptr);
    EXPECT_TRUE(dialog.GetCvBox()->IsEnabled());
    EXPECT_TRUE(dialog.GetToolList()->IsEnabled());
    dialog.Destroy();
    TheUserManagement = nullptr;
}
