// The axis and jog pages answered with real clicks and keys: the motor rows following the
// configuration, the gantry option and a custom assignment; the Axes Config page in
// per-minute units with its question; the jog tables through the entry dialog and the
// hotkey speeds kept in order; the variable list, a name and a value typed, and the
// keep-out box refused on activation.
#include "ConfigDialogFixture.h"

#include "configgui/VariableListCtrl.h"
#include "core/MachineTypes.h"
#include "hwsetupgui/CalcDrive.h"
#include "hwsetupgui/StepCalcDlg.h"
#include "hwsetup/StepCalculation.h"

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

namespace {

// An empty string comes back when nothing is selected, so a comparison with an expected entry
// fails instead of reading a bad index.
wxString Selected(const wxChoice* choice) { return choice->GetStringSelection(); }

// The text field of the entry dialog that "Add" opens.
wxWindow* EntryField(wxDialog& d)
{
    // The search covers direct children and takes the first text control; the cast gives null for
    // the prompt label, the buttons and other windows, which are skipped.
    for (wxWindow* child : d.GetChildren())
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) return field;
    return nullptr;
}

// Clicks the row of a report list until it is selected.
DialogOperator::Step ClickRow(std::function<wxListCtrl*(wxDialog&)> list, int row)
{
    // The time of the last click lives on the heap because the lambda captures by copy and steps
    // are themselves copied into the script. All copies share this one time point, which starts at
    // the clock's epoch.
    auto last = std::make_shared<DialogOperator::Clock::time_point>();
    return {[=](wxDialog& d) {
        wxListCtrl* l = list(d);
        // The step is called again and again until it returns true. A row that is already selected
        // therefore ends it without a click.
        if (l->GetItemState(row, wxLIST_STATE_SELECTED)) return true;
        // Until another click is due, the call leaves the mouse alone and reports "not done yet".
        if (!DialogOperator::Due(*last, l)) return false;
        // Scrolling comes before the rectangle is asked for: the rectangle is in the list's client
        // coordinates and would otherwise lie outside the visible area for a row further down.
        l->EnsureVisible(row);
        wxRect rect;
        l->GetItemRect(row, rect);
        wxUIActionSimulator sim;
        // The simulator wants screen coordinates. The point is 20 pixels in from the row's left
        // edge at half its height, so a row at y 40 with height 18 is hit at y 49.
        sim.MouseMove(l->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2)));
        sim.MouseClick();
        // The click is merely queued here; the list handles it once the event loop runs. Success
        // is read from the selection on a later call, not assumed.
        return false;
    }};
}

} // namespace

// One dialog session in which the steps build on each other: the gantry choice moves Z one row
// down, Custom keeps that layout and opens the rows, and the type choices then pick free axes.
// Reordering steps changes the names the later checks expect.
TEST_F(ConfigDialogTest, TheMotorRowsFollowTheConfigurationTheGantryAndTheCustomRows)
{
    LoadSet("configgui/mill");
    // Set before the dialog is built, so that the page opens with the upper right corner ticked.
    // Choosing the lower left corner later has to turn it into the OrientXY=0 expected in the
    // file.
    TheMachineConfig.OrientXY = 2;
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    // Rows count from 0, like the Axis# keys in the saved file: row 4 is saved as Axis#4, though
    // the comments below call it motor 5.
    const auto name = [](wxDialog& d, int m) { return Selected(C(d).motorNames[m]); };
    op.steps = {
        ShowPage(ConfigDialog::PageAssignAxes),
        Check([&](wxDialog& d) {
            const auto& c = C(d);
            EXPECT_EQ(name(d, 0), "X");
            EXPECT_EQ(name(d, 2), "Z");
            EXPECT_EQ(name(d, 3), "-");
            EXPECT_EQ(c.motorNames[2]->GetCount(), 1u) << "a table row offers its own axis only";
            EXPECT_FALSE(c.motorTypes[0]->IsEnabled());
            EXPECT_EQ(c.gantry->GetCount(), 7u);
            EXPECT_TRUE(c.corners[ConfigAssignValues::UpperRight]->GetValue());
            EXPECT_FALSE(c.treatW->IsEnabled());
        }),
        Choose([](auto& c) { return c.gantry; }, 2), // "double Y"
        Check([&](wxDialog& d) {
            EXPECT_EQ(name(d, 1), "Y");
            EXPECT_EQ(name(d, 2), "Y");
            // The second Y motor takes row 2, where Z stood, and pushes Z to row 3. The axis
            // selection still has three entries, since a slave motor adds no axis of its own.
            EXPECT_EQ(name(d, 3), "Z");
            EXPECT_EQ(Selected(C(d).motorTypes[2]), "Slave to");
            EXPECT_EQ(C(d).selectAxis->GetCount(), 3u);
        }),
        Choose([](auto& c) { return c.axisConfig; }, 6), // "Custom"
        Check([&](wxDialog& d) {
            // A failed ASSERT leaves just this lambda, which keeps boxes[0] below from being read
            // when no notice came up; the remaining steps still run.
            ASSERT_EQ(op.boxes.size(), 1u);
            EXPECT_EQ(op.boxes[0].caption, "Custom Axis Configuration");
            EXPECT_TRUE(C(d).motorTypes[4]->IsEnabled());
            EXPECT_TRUE(C(d).treatW->IsEnabled());
            EXPECT_EQ(name(d, 3), "Z") << "the motors stay as they were";
        }),
        // The arrow keys walked through the configuration before "Custom", which left B and C
        // on motors 5 and 6; Custom keeps them.
        Check([&](wxDialog& d) {
            EXPECT_EQ(name(d, 4), "B");
            EXPECT_EQ(name(d, 5), "C");
        }),
        Choose([](auto& c) { return c.motorTypes[4]; }, MotorLinear),
        Check([&](wxDialog& d) { EXPECT_EQ(name(d, 4), "U") << "the first free linear axis"; }),
        Choose([](auto& c) { return c.motorTypes[4]; }, MotorRotary),
        Check([&](wxDialog& d) {
            EXPECT_EQ(name(d, 4), "A") << "the first free rotary axis";
            EXPECT_EQ(C(d).motorNames[4]->GetCount(), 3u) << "none, A and B (C is held by motor 6)";
            EXPECT_EQ(C(d).selectAxis->GetCount(), 5u) << "Axes Config offers A and C";
        }),
        Select([](auto& c) { return c.corners[ConfigAssignValues::LowerLeft]; }),
        Picture("assign"),
        // A rotary axis's units show the degree sign.
        ShowPage(ConfigDialog::PageAxesConfig),
        Choose([](auto& c) { return c.selectAxis; }, 3),
        Check([&](wxDialog& d) {
            // The five axes on offer are X, Y, Z, A and C, so index 3 is A.
            EXPECT_EQ(Selected(C(d).selectAxis), "A");
            // The literal holds UTF-8 bytes; decoding them explicitly keeps the comparison
            // independent of the current locale.
            EXPECT_EQ(C(d).axisUnits[FieldResolution]->GetLabel(), wxString::FromUTF8("steps/\u00B0"));
            EXPECT_EQ(C(d).axisUnits[FieldMaxPosition]->GetLabel(), wxString::FromUTF8("\u00B0"));
        }),
        ClickSave(),
    };
    // ShowModal runs its own event loop and returns when the dialog closes. The scripted steps are
    // carried out inside this call, so everything they capture by reference must be declared
    // before it.
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Leftover steps mean the dialog closed early and some checks never ran.
    EXPECT_TRUE(op.steps.empty());
    const std::string file = root_.Read("ParameterTable.txt");
    // The line end is part of each search text, so that a longer value such as AxisConfig=60
    // cannot pass for AxisConfig=6.
    for (const char* line : {"Axis#1=Y\r\n", "Axis#2=Y\r\n", "Axis#4=A\r\n", "Axis#5=C\r\n", "AxisConfig=6\r\n", "GantryConfig=2\r\n",
                             "OrientXY=0\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
    EXPECT_EQ(TheAxisAssignment.GetMasterMotor(1), 2) << "Y on two motors";
}

TEST_F(ConfigDialogTest, AxesConfigPerMinuteAndItsQuestionWhenAnotherAxisIsChosen)
{
    LoadSet("configgui/mill");
    // The figures below rest on this start value: 50 per second is shown as 3000 per minute.
    ASSERT_EQ(TheMachineConfig.Axes[0].MaxVelocity, 50.0);
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_YES};
    // The inner lambda copies the field number because it is run long after this call has
    // returned.
    const auto field = [](AxisField f) -> Pick { return [f](auto& c) { return c.axisFields[f].GetCtrl(); }; };
    const auto text = [](wxDialog& d, AxisField f) { return C(d).axisFields[f].GetCtrl()->GetValue(); };
    op.steps = {
        ShowPage(ConfigDialog::PageAxesConfig),
        Check([&](wxDialog& d) {
            EXPECT_EQ(C(d).selectAxis->GetCount(), 3u);
            EXPECT_EQ(Selected(C(d).selectAxis), "X");
            EXPECT_EQ(text(d, FieldMaxVelocity), "50.0");
            EXPECT_FALSE(C(d).slaveInverted->IsEnabled()) << "one motor drives X";
        }),
        Choose([](auto& c) { return c.velocityUnit; }, 1),
        Check([&](wxDialog& d) {
            EXPECT_EQ(text(d, FieldMaxVelocity), "3000.0");
            EXPECT_EQ(C(d).axisUnits[FieldMaxVelocity]->GetLabel(), "mm/min");
        }),
        Type(field(FieldMaxVelocity), "1500"),
        Choose([](auto& c) { return c.velocityUnit; }, 0),
        Check([&](wxDialog& d) { EXPECT_EQ(text(d, FieldMaxVelocity), "25.0"); }),
        Type(field(FieldRefVelocity), "30"),
        Choose([](auto& c) { return c.selectAxis; }, 1),
        Check([&](wxDialog& d) {
            ASSERT_EQ(op.boxes.size(), 1u) << "the homing velocity above the maximum";
            EXPECT_EQ(op.boxes[0].caption, "Axis Configuration");
            EXPECT_EQ(Selected(C(d).selectAxis), "Y");
            EXPECT_EQ(text(d, FieldMaxPosition), "350.0");
        }),
        Picture("axes"),
        ClickSave(),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    const std::string file = root_.Read("ParameterTable.txt");
    // The file holds velocities per second. The homing velocity typed as 30 is saved as 25.0, the
    // maximum, because the question was answered with Yes.
    for (const char* line : {"MaxVelocity_00=25.0\r\n", "RefVelocity_00=25.0\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
    EXPECT_EQ(ConfigAxesValues::selectedAxisRow, 1) << "kept for the next dialog";
    // The row is static and outlives the dialog; left at 1, a later test in the same process would
    // open on Y instead of X.
    ConfigAxesValues::selectedAxisRow = 0;
}

// "Simple Step Calculator" takes the axis's resolution and gives a corrected one back into
// the field on "Save new value"; Cancel gives nothing back. "Open Calculator" opens the
// drive calculator, which hands nothing back.
TEST_F(ConfigDialogTest, AxesConfigCalculators)
{
    LoadSet("configgui/mill");
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    const auto resolution = [](wxDialog& d) { return C(d).axisFields[FieldResolution].GetCtrl()->GetValue(); };
    // Steps get whichever dialog is in front. The cast is null while that is still the
    // configuration dialog, which lets the click below wait for the calculator.
    const auto steps = [](wxDialog& d) { return dynamic_cast<StepCalcDlg*>(&d); };
    wxString before;
    wxString shownFirst;
    // The new resolution is a change of the configuration: Cancel asks before it goes.
    op.boxAnswers = {wxID_YES};
    op.steps = {
        ShowPage(ConfigDialog::PageAxesConfig),
        Check([&](wxDialog& d) { before = resolution(d); }),
        DialogOperator::Click(On([](auto& c) { return c.stepCalculator; }),
                              [&](wxDialog& d) { return steps(d) != nullptr; }),
        Check([&](wxDialog& d) {
            EXPECT_EQ(steps(d)->GetCurrent()->GetValue(), before);
            shownFirst = steps(d)->GetRecalculated()->GetValue();
        }),
        DialogOperator::Type([&](wxDialog& d) -> wxWindow* { return steps(d)->GetMeasured(); }, "101"),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
        Check([&](wxDialog& d) {
            // The expected text comes from the same calculation the calculator's module offers,
            // with the old resolution and the distances 100.0 and 101. What is tested is that the
            // result reaches the field.
            EXPECT_EQ(resolution(d).utf8_string(), RecalculateResolution(before.utf8_string(), "100.0", "101"));
        }),
        DialogOperator::Click(On([](auto& c) { return c.driveCalculator; }),
                              [](wxDialog& d) { return dynamic_cast<CalcDrive*>(&d) != nullptr; }),
        Check([](wxDialog& d) {
            auto& calc = dynamic_cast<CalcDrive&>(d);
            EXPECT_EQ(calc.GetMotor()->GetStringSelection(), "HS56-0818-03");
            EXPECT_EQ(calc.GetField(FieldDiameter)->GetValue(), "6.00");
            EXPECT_TRUE(calc.GetHints()->GetValue().StartsWith("Wrong spindle length\nWrong axis weight\n"));
        }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
    };
    dialog.ShowModal();
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(shownFirst, before) << "the caller's text until a distance changes";
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_NE(op.boxes[0].message.find("Configuration was modified"), std::string::npos);
}

TEST_F(ConfigDialogTest, JogTablesThroughTheEntryDialogAndHotkeysInOrder)
{
    LoadSet("configgui/mill");
    // Two speeds and three zeros, the mark of an empty slot, replace whatever the loaded set
    // holds; there is room for 1500 between them.
    for (size_t n = 0; n < 5; ++n) TheMachineConfig.JogSpeed[n] = n == 0 ? 1000.0 : n == 1 ? 2000.0 : 0.0;
    // With rapid on, the list would end in an extra "rapid" row and the row comparisons below
    // would fail.
    TheMachineConfig.JogRapid = false;
    TheMachineConfig.JogFastLin = 1;
    TheMachineConfig.JogSlowLin = 0;
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_NO};
    const auto add = [](const wxString& typed) -> std::vector<DialogOperator::Step> {
        return {DialogOperator::Click(On([](auto& c) { return c.addSpeed; }),
                                      [](wxDialog& d) { return dynamic_cast<wxTextEntryDialog*>(&d) != nullptr; }),
                DialogOperator::Type(EntryField, typed),
                DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); })};
    };
    const auto rows = [](wxDialog& d) {
        std::vector<std::string> r;
        for (const wxString& s : C(d).speedList->GetStrings()) r.push_back(s.utf8_string());
        return r;
    };
    op.steps = {ShowPage(ConfigDialog::PageJogspeed)};
    // An addition is three steps, opening the dialog, typing and confirming, so they are appended
    // in a loop instead of standing in one initialiser list.
    for (auto& step : add("1500")) op.steps.push_back(step);
    op.steps.push_back(Check([&](wxDialog& d) {
        EXPECT_EQ(rows(d), (std::vector<std::string>{"1000.0 mm/min", "1500.0 mm/min", "2000.0 mm/min"}));
        EXPECT_EQ(Selected(C(d).hotkeys[ConfigJogValues::FastLin]), "1500.0 mm/min") << "the index stays";
    }));
    for (auto& step : add("2000")) op.steps.push_back(step);
    op.steps.push_back(Check([&](wxDialog& d) { EXPECT_EQ(rows(d).size(), 3u); }));
    // The duplicate changed nothing, but Cancel asks (answered No: the dialog stays).
    op.steps.push_back(DialogOperator::Click(On([](auto& c) { return c.cancel; }),
                                             [&](wxDialog&) { return !op.boxes.empty(); }));
    op.steps.push_back(Check([&](wxDialog& d) {
        EXPECT_EQ(op.boxes.size(), 1u);
        EXPECT_TRUE(d.IsShown());
    }));
    // A slow speed above the fast one raises the fast one.
    op.steps.push_back(Choose([](auto& c) { return c.hotkeys[ConfigJogValues::SlowLin]; }, 2));
    // Slow now stands on index 2 and fast was on 1, so fast is lifted to 2, which is 2000.0 in the
    // table of 1000, 1500 and 2000.
    op.steps.push_back(Check([&](wxDialog& d) {
        EXPECT_EQ(Selected(C(d).hotkeys[ConfigJogValues::FastLin]), "2000.0 mm/min");
    }));
    op.steps.push_back(Picture("jog"));
    op.steps.push_back(ClickSave());
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    const std::string file = root_.Read("ParameterTable.txt");
    for (const char* line : {"JogSpeed_01=1500.0\r\n", "JogSpeed_02=2000.0\r\n", "JogFastLin=2\r\n", "JogSlowLin=2\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}

TEST_F(ConfigDialogTest, VariablesNamedAndTypedAndTheKeepoutBoxRefused)
{
    LoadSet("configgui/mill");
    // The lower X limit of 10 lies above the upper one of 5; this is what makes the activation
    // fail later.
    TheGeneralConfig.AtcKeepoutMin = Point3D(10, 0, 0);
    TheGeneralConfig.AtcKeepoutMax = Point3D(5, 10, 10);
    TheGeneralConfig.AtcKeepoutMask = 0x3;
    // This filter is static too and must be off before the dialog is built, or the list would open
    // with 900 rows instead of 32.
    ConfigVariableValues::showAll = false;
    ConfigDialog dialog(nullptr);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    const auto list = [](wxDialog& d) -> wxListCtrl* { return C(d).variables; };
    const auto cell = [](wxDialog& d, long row, long column) {
        return C(d).variables->GetCellText(row, column).utf8_string();
    };
    op.steps = {
        ShowPage(ConfigDialog::PageVariables),
        Check([&](wxDialog& d) {
            EXPECT_EQ(C(d).variables->GetItemCount(), 32);
            EXPECT_EQ(cell(d, 0, 0), "#951");
            EXPECT_EQ(cell(d, 0, 1), "tool length probe lower Z-limit");
            EXPECT_FALSE(C(d).variableName->IsEnabled());
        }),
        ClickRow(list, 0),
        Type([](auto& c) { return c.variableValue; }, "-42.5"),
        Check([&](wxDialog& d) {
            EXPECT_EQ(cell(d, 0, 2), "-42.5") << "the list shows it at once";
            // Selecting a row is not enough to rename it: #951 keeps its name, whereas #100, the
            // first row of the full list, can be edited below.
            EXPECT_FALSE(C(d).variableName->IsEnabled());
        }),
        Tick([](auto& c) { return c.showAllVariables; }, true),
        Check([&](wxDialog& d) {
            EXPECT_EQ(C(d).variables->GetItemCount(), 900);
            EXPECT_EQ(cell(d, 0, 1), "clamp height");
            EXPECT_EQ(cell(d, 890, 1), "-");
        }),
        ClickRow(list, 0),
        Check([](wxDialog& d) { EXPECT_TRUE(C(d).variableName->IsEnabled()); }),
        Type([](auto& c) { return c.variableName; }, "clamp top"),
        // One click: the inverted X limits refuse it, and the box is unticked again.
        DialogOperator::Click(On([](auto& c) { return c.keepoutActive; }),
                              [&](wxDialog&) { return !op.boxes.empty(); }),
        Check([&](wxDialog& d) {
            ASSERT_EQ(op.boxes.size(), 1u);
            EXPECT_EQ(op.boxes[0].caption, "ATC Keepout Area");
            EXPECT_FALSE(C(d).keepoutActive->GetValue());
            EXPECT_FALSE(C(d).keepoutBoxes[ConfigVariableValues::LowerX]->GetValue());
            EXPECT_EQ(C(d).keepoutFields[ConfigVariableValues::UpperX].GetCtrl()->GetValue(), "500.0");
        }),
        Picture("variables"),
        ClickSave(),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    // Saving has to reach both places: the running state and name table here, and the variable
    // file below.
    EXPECT_EQ(RealState->GetVar(951), -42.5);
    EXPECT_EQ(GetVarName(100), "clamp top");
    const std::string variables = root_.Read("VariableTable.txt");
    for (const char* line : {"#951=-42.5\r\n", "#100_name=clamp top\r\n"})
        EXPECT_NE(variables.find(line), std::string::npos) << line;
    EXPECT_FALSE(TheGeneralConfig.AtcHasKeepout);
    ConfigVariableValues::showAll = false;
}
