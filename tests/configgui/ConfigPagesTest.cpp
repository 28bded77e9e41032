// The pages' controls answered with real clicks and keys: what the Special page enables by
// machine type, drum projection and voltage box; the Safety page's groups and the door's
// speed; the Maintenance boxes that Enter ticks; the Extras page's CV acceleration; and
// what each saves.
#include "ConfigDialogFixture.h"

#include "core/MachineTypes.h"

namespace {

// IsEnabled also answers false when a parent window is disabled, so a greyed group counts for the
// controls inside it.
bool Enabled(wxWindow* window) { return window->IsEnabled(); }
bool Enabled(const NumberField& field) { return field.GetCtrl()->IsEnabled(); }
// Gives the raw text in the control, so the tests can tell a formatted "500.0" from a typed
// "2000".
wxString Text(const NumberField& field) { return field.GetCtrl()->GetValue(); }

// A Pick takes the dialog's controls and returns the one to act on; being a generic lambda, it
// needs no name for the controls' type.
const ConfigDialogTest::Pick Machine = [](auto& c) { return c.machineType; };

} // namespace

// Follows two conditions that both grey the voltage fields: the limits box and the machine type.
// Greyed fields keep their numbers, and the save still writes them.
TEST_F(ConfigDialogTest, TheSpecialPageFollowsTheMachineTypeTheDrumAndTheVoltageBox)
{
    LoadSet("configgui/mill");
    TheGeneralConfig.MachineType = MachineTypePlasma;
    TheGeneralConfig.ThcUseLimits = true;
    // The minimum is above the maximum on purpose. Opening the page and toggling the box leave 120
    // and 100 as they are; the pair is put in order in the saved file, where the maximum becomes
    // 120.
    TheGeneralConfig.ThcMinVolt = 120;
    TheGeneralConfig.ThcMaxVolt = 100;
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    // The steps must be queued before ShowModal, which returns only when the dialog closes; the
    // operator works through them while the dialog is up.
    op.steps = {
        ShowPage(ConfigDialog::PageSpecial),
        Check([](wxDialog& d) {
            EXPECT_TRUE(Enabled(C(d).thcMinVolt)) << "editable right after opening";
            EXPECT_TRUE(Enabled(C(d).thcMaxVolt));
            EXPECT_TRUE(Enabled(C(d).drumPosY)) << "the set projects Y onto A";
            EXPECT_FALSE(Enabled(C(d).drumPosX));
        }),
        Tick([](auto& c) { return c.thcUseLimits; }, false),
        Check([](wxDialog& d) {
            EXPECT_FALSE(Enabled(C(d).thcMinVolt));
            EXPECT_FALSE(Enabled(C(d).thcMaxVolt));
            EXPECT_EQ(Text(C(d).thcMinVolt), "120.0") << "values are kept";
            EXPECT_EQ(Text(C(d).thcMaxVolt), "100.0");
        }),
        Tick([](auto& c) { return c.thcUseLimits; }, true),
        Select([](auto& c) { return c.drumNone; }),
        Check([](wxDialog& d) {
            EXPECT_TRUE(Enabled(C(d).thcMinVolt));
            EXPECT_FALSE(Enabled(C(d).drumPosX));
            EXPECT_FALSE(Enabled(C(d).drumPosY));
            // With no drum chosen the X and Y positions are greyed, but the Z position stays open
            // to input.
            EXPECT_TRUE(Enabled(C(d).drumPosZ));
        }),
        Picture("plasma"),
        ShowPage(ConfigDialog::PageGeneral),
        Choose(Machine, MachineTypeKnifeCutter),
        ShowPage(ConfigDialog::PageSpecial),
        Check([](wxDialog& d) {
            const auto& c = C(d);
            // The limits box was ticked again before the type changed, so a greyed thcMinVolt here
            // shows that the machine type overrides the box. The drum controls are greyed for the
            // knife cutter as well.
            const std::initializer_list<wxWindow*> off{c.rotDiameter.GetCtrl(), c.drumNone,
                                                       c.drumPosZ.GetCtrl(),    c.laserBias.GetCtrl(),
                                                       c.wireLength.GetCtrl(),  c.thcDivider.GetCtrl(),
                                                       c.thcUseLimits,          c.thcMinVolt.GetCtrl(),
                                                       c.thcAutoMode};
            // The loop covers many controls with one check, so the window's name is needed to tell
            // which one failed.
            for (wxWindow* w : off) EXPECT_FALSE(w->IsEnabled()) << w->GetName();
            const std::initializer_list<wxWindow*> on{c.tanStopAngle.GetCtrl(), c.tanSkipAngle.GetCtrl(), c.pierceMode};
            for (wxWindow* w : on) EXPECT_TRUE(w->IsEnabled());
        }),
        Picture("knife"),
        ClickSave(),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // A dialog that closed early would leave steps behind, and the checks in them would have been
    // skipped without a failure.
    EXPECT_TRUE(op.steps.empty());
    const std::string file = root_.Read("ParameterTable.txt");
    // The line end is part of the match, so "MachineType=3" cannot be found inside
    // "MachineType=31". ThcUseLimits=1 shows that the greyed box still saves its tick, and
    // DrumAxis=-1 is what the drumNone choice writes.
    for (const char* line : {"MachineType=3\r\n", "ThcUseLimits=1\r\n", "ThcMinVolt=120.0\r\n", "ThcMaxVolt=120.0\r\n",
                             "DrumAxis=-1\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}

// Covers values that can be shown but not chosen, and choices that outlive the control which
// enables them.
TEST_F(ConfigDialogTest, TheSafetyGroupsAndTheDoorsSpeed)
{
    LoadSet("configgui/mill");
    // A stored 5 opens with the homing box ticked and homeAlways chosen; clearing the box later
    // saves 0.
    TheGeneralConfig.HomeAfterStop = 5;
    TheGeneralConfig.SafetyDoorMode = 1;
    TheGeneralConfig.ReducedSpeed = 500;
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.steps = {
        ShowPage(ConfigDialog::PageSafety),
        Check([](wxDialog& d) {
            const auto& c = C(d);
            EXPECT_TRUE(c.homeAfterStop->GetValue());
            EXPECT_TRUE(c.homeAlways->GetValue());
            EXPECT_TRUE(Enabled(c.homeAlways));
            EXPECT_TRUE(c.door[ConfigSafetyValues::DoorFeedHold]->GetValue());
            // The stored door mode 1 selects this button although it is greyed, so an existing
            // setting stays visible.
            EXPECT_FALSE(Enabled(c.door[ConfigSafetyValues::DoorFeedHold]));
            EXPECT_FALSE(Enabled(c.reducedSpeed));
            EXPECT_FALSE(Enabled(c.enforceHoming)) << "no value stands for it yet";
            EXPECT_FALSE(c.enforceHoming->GetToolTipText().empty());
        }),
        Tick([](auto& c) { return c.homeAfterStop; }, false),
        Check([](wxDialog& d) {
            EXPECT_FALSE(Enabled(C(d).homeAlways));
            EXPECT_FALSE(Enabled(C(d).homeWhileMoving));
            // Clearing the box greys both buttons without resetting them; ticking it again would
            // find the earlier choice.
            EXPECT_TRUE(C(d).homeAlways->GetValue()) << "the choice between them stays";
        }),
        Select([](auto& c) { return c.door[ConfigSafetyValues::DoorStopSlowJog]; }),
        Check([](wxDialog& d) {
            // The speed field opens greyed with 500 and becomes editable with this door mode. The
            // number already there is not replaced, as it is above 0.
            EXPECT_EQ(Text(C(d).reducedSpeed), "500.0") << "a speed above 0 is kept";
            EXPECT_TRUE(Enabled(C(d).reducedSpeed));
        }),
        Select([](auto& c) { return c.door[ConfigSafetyValues::NoDoor]; }),
        Check([](wxDialog& d) {
            EXPECT_FALSE(Enabled(C(d).reducedSpeed));
            EXPECT_EQ(Text(C(d).reducedSpeed), "500.0");
            // Once another door mode is selected, the greyed button offers no way back to the
            // stored mode 1.
            EXPECT_FALSE(Enabled(C(d).door[ConfigSafetyValues::DoorFeedHold])) << "not to be chosen again";
        }),
        ClickSave(),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    const std::string file = root_.Read("ParameterTable.txt");
    // HomeAfterStop=0 is written although homeAlways is still selected: the cleared box decides.
    // The speed is saved as 500.0 even with no door chosen.
    for (const char* line : {"HomeAfterStop=0\r\n", "SafetyDoorMode=0\r\n", "ReducedSpeed=500.0\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}

// Enter in an interval field sets its box from the number: 1000 ticks it and 0 clears it. Typing
// alone or a click on the box are the other two paths, and the save writes 0 for an interval whose
// box is clear.
TEST_F(ConfigDialogTest, EnterTicksAMaintenanceBoxByItsNumber)
{
    LoadSet("configgui/mill");
    TheGeneralConfig.MaintOpHours = 500;
    using V = ConfigMaintenanceValues;
    // The interval is captured by value because the returned Pick is used later, when this call's
    // argument is gone.
    const auto field = [](V::Interval i) -> Pick { return [i](auto& c) { return c.intervalFields[i].GetCtrl(); }; };
    const auto box = [](V::Interval i) -> Pick { return [i](auto& c) { return c.intervalBoxes[i]; }; };
    const auto ticked = [](wxDialog& d, V::Interval i) { return C(d).intervalBoxes[i]->GetValue(); };
    // Enter in the field until its box shows the state (a second Enter changes nothing).
    const auto enter = [&](V::Interval i, bool on) -> DialogOperator::Step {
        // Returning false keeps the step in the queue to be tried again, so it ends only once the
        // box is seen in the wanted state. The copies made by [=] are needed because the arguments
        // of enter no longer exist when the step runs.
        return {[=](wxDialog& d) {
            if (ticked(d, i) == on) return true;
            wxTextCtrl* f = C(d).intervalFields[i].GetCtrl();
            // The simulator sends Enter to whatever window has the focus, so the key waits until
            // FocusForKeys reports success.
            if (DialogOperator::FocusForKeys(f)) wxUIActionSimulator().Char(WXK_RETURN);
            return false;
        }};
    };
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.steps = {
        ShowPage(ConfigDialog::PageMaintenance),
        Check([&](wxDialog& d) {
            // The checks hold ticked by reference; that works because ShowModal runs them before
            // this function returns.
            EXPECT_TRUE(ticked(d, V::MaintHours));
            EXPECT_EQ(Text(C(d).intervalFields[V::MaintHours]), "500.0");
            EXPECT_FALSE(ticked(d, V::MaintDays));
        }),
        Press([](auto& c) { return c.pulse.GetCtrl(); }, WXK_RETURN),
        Type(field(V::MaintDays), "200"),
        Type(field(V::LubeDistance), "1000"),
        enter(V::LubeDistance, true),
        Type(field(V::MaintHours), "0"),
        enter(V::MaintHours, false),
        Type(field(V::LubeOperating), "30"),
        Tick(box(V::LubeOperating), true),
        Check([&](wxDialog& d) {
            EXPECT_FALSE(ticked(d, V::MaintDays)) << "typing alone ticks nothing";
            // The keys come in order: the Enter in the pulse field came before the others.
            EXPECT_TRUE(d.IsShown()) << "Enter in the pulse field does not save";
        }),
        ClickSave(),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    const std::string file = root_.Read("ParameterTable.txt");
    // MaintTotDays is 0.0 although 200 was typed, since its box was never ticked. LubeOpMins is
    // 30.0 because its box was ticked by a click instead of Enter.
    for (const char* line : {"MaintOpHours=0.0\r\n", "MaintTotDays=0.0\r\n", "LubeDistM=1000.0\r\n", "LubeOpMins=30.0\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}

// Clearing the box brings the field down to the lowest stop acceleration and greys it; typing a
// larger number before that is accepted.
TEST_F(ConfigDialogTest, TheCvAccelerationBoxLimitsTheFieldAtEachClick)
{
    LoadSet("configgui/mill");
    // Stop accelerations 800, 800 and 500 (X, Y, Z): the limit is 500.
    TheGeneralConfig.CvAccLimited = true;
    // 300 lies below the limit of 500, so the field opens with it unchanged.
    TheGeneralConfig.CvAcceler = 300;
    // With DisplayF off, displayOvr opens greyed, and ticking displayF later in the dialog does
    // not enable it.
    TheGeneralConfig.DisplayF = false;
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    const Pick cvField = [](auto& c) { return c.cvAcceler.GetCtrl(); };
    op.steps = {
        ShowPage(ConfigDialog::PageExtras),
        Check([](wxDialog& d) {
            EXPECT_EQ(Text(C(d).cvAcceler), "300.0");
            EXPECT_TRUE(Enabled(C(d).cvAcceler));
            EXPECT_FALSE(Enabled(C(d).displayOvr));
        }),
        Tick([](auto& c) { return c.displayF; }, true),
        Type(cvField, "2000"),
        Check([](wxDialog& d) {
            EXPECT_FALSE(Enabled(C(d).displayOvr)) << "set at opening only";
            EXPECT_EQ(Text(C(d).cvAcceler), "2000") << "typing is only bound by the field's range";
        }),
        Tick([](auto& c) { return c.cvAccLimited; }, false),
        Check([](wxDialog& d) {
            // The typed 2000 is cut to 500 at the click, and the text is written anew with one
            // decimal.
            EXPECT_EQ(Text(C(d).cvAcceler), "500.0");
            EXPECT_FALSE(Enabled(C(d).cvAcceler));
        }),
        ClickSave(),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    // The save also updates the configuration in memory, not just the file.
    EXPECT_EQ(TheGeneralConfig.CvAcceler, 500.0);
    EXPECT_FALSE(TheGeneralConfig.CvAccLimited);
    EXPECT_TRUE(TheGeneralConfig.DisplayF);
}
