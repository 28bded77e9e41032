// The tool editor and its colour picker in real windows: the automatic name, the material
// form of a plasma cutter, choices without an entry for the stored number, and the path
// colour, whose buttons show what the 3D view draws for each number and which opens on
// the button of the tool's number again.
#include "tooltablegui/MaterialPicker.h"
#include "tooltablegui/ToolDialog.h"
#include "tooltablegui/ToolListDialog.h"
#include "tooltablegui/ToolTypeList.h"

#include "core/GeneralConfig.h"
#include "core/MachineTypes.h"
#include "core/NumberFormat.h"
#include "coregui/FloatValidator.h"
#include "machine/MaterialPalette.h"
#include "machine/ToolTypes.h"
#include "view3d/GcgMaterial.h"

#include "ToolDialogsFixture.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <memory>
#include <string>
#include <vector>

namespace {

ToolRecord EndMill(const std::string& name)
{
    ToolRecord tool;
    tool.numT = 6;
    tool.type = ToolTypeEndMill;
    tool.dia1 = 6;
    tool.len1 = 30;
    tool.name = name;
    return tool;
}

class ToolEditorTest : public ToolDialogsTest {
protected:
    // The editor on `tool`, answered by the steps of the test's DialogOperator: true and the
    // edited record after OK.
    static bool Edit(ToolRecord& tool)
    {
        ToolListDialog owner(nullptr);
        return owner.EditTool(tool);
    }
};

MaterialPicker& Picker(wxDialog& d) { return dynamic_cast<MaterialPicker&>(d); }

std::string NameOf(wxDialog& d) { return Editor(d).GetNameField()->GetValue().utf8_string(); }

} // namespace

TEST_F(ToolEditorTest, AutomaticNameFollowsTheToolUntilTheOperatorNamesIt)
{
    ToolRecord tool = EndMill("");
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ(NameOf(d), "end mill D=6.0 L=30.0");
        EXPECT_TRUE(Editor(d).GetAutomaticBox()->GetValue());
    };
    const auto field = [](int row) { return [row](wxDialog& d) -> wxWindow* { return Editor(d).GetValueField(row); }; };
    const auto nameIs = [](const char* name) { return [name](wxDialog& d) { return NameOf(d) == name; }; };
    op.steps = {
        DialogOperator::Enter(field(0), "8"),
        {nameIs("end mill D=8.0 L=30.0")},
        // The type list reports the row chosen.
        DialogOperator::Do([](wxDialog& d) {
            Editor(d).GetTypeList()->SetItemState(ToolTypeBallNose, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }),
        {nameIs("ball nose D=8.0 L=30.0")},
        DialogOperator::Enter([](wxDialog& d) -> wxWindow* { return Editor(d).GetNameField(); }, "Roughing"),
        {[](wxDialog& d) { return !Editor(d).GetAutomaticBox()->GetValue(); }},
        DialogOperator::Enter(field(0), "10"),
        {nameIs("Roughing")},
        Ok(),
    };
    ASSERT_TRUE(Edit(tool));
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(tool.name, "Roughing");
    EXPECT_EQ(tool.type, ToolTypeBallNose);
    EXPECT_EQ(tool.dia1, 10.0);
    EXPECT_EQ(tool.numT, 6);
}

// A tool's length is its difference to the reference tool, signed as the shipped mill's
// table holds it: a minus can be typed, and a record opened and confirmed keeps its length.
TEST_F(ToolEditorTest, LengthsAreSignedAndKeptThroughOk)
{
    const auto length = [](wxDialog& d) -> wxWindow* { return Editor(d).GetValueField(2); };
    {
        ToolRecord tool = EndMill("End mill 2 mm");
        tool.numT = 5;
        tool.len1 = -5.0;
        DialogOperator op;
        op.onOpen = [](wxDialog& d) { EXPECT_EQ(Editor(d).GetValueField(2)->GetValue(), "-5.0"); };
        op.steps = {Ok()};
        ASSERT_TRUE(Edit(tool));
        EXPECT_EQ(tool.len1, -5.0) << "opened and confirmed: unchanged";
        EXPECT_EQ(tool.numT, 5);
        EXPECT_EQ(tool.name, "End mill 2 mm");
    }
    {
        ToolRecord tool = EndMill("E6");
        DialogOperator op;
        op.steps = {DialogOperator::Type(length, "-12.5"), Ok()};
        ASSERT_TRUE(Edit(tool));
        EXPECT_EQ(tool.len1, -12.5) << "typed with its sign";
    }
}

// A value of the record beyond its field's range is named on OK, not clamped: the editor
// stays open, and the record changes only by what the operator then enters.
TEST_F(ToolEditorTest, AValueBeyondItsRangeIsToldOnOkNotClamped)
{
    ToolRecord tool = EndMill("E6");
    tool.dia1 = 12000.0;
    tool.len1 = -20000.0;
    DialogOperator op;
    op.boxAnswers = {wxID_OK, wxID_OK};
    const auto field = [](int row) { return [row](wxDialog& d) -> wxWindow* { return Editor(d).GetValueField(row); }; };
    const auto okButton = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
    op.steps = {
        DialogOperator::Click(okButton, [&op](wxDialog&) { return op.boxes.size() == 1; }),
        DialogOperator::Enter(field(0), "12"),
        DialogOperator::Click(okButton, [&op](wxDialog&) { return op.boxes.size() == 2; }),
        DialogOperator::Enter(field(2), "-20"),
        Ok(),
    };
    ASSERT_TRUE(Edit(tool));
    ASSERT_EQ(op.boxes.size(), 2u);
    EXPECT_EQ(op.boxes[0].message,
              "Diameter 1: 12000.0 is outside the range 0.0 to 9999.9. Please enter a value in that range.");
    EXPECT_EQ(op.boxes[1].message,
              "Length 1: -20000.0 is outside the range -9999.9 to 9999.9. Please enter a value in that range.");
    EXPECT_EQ(tool.dia1, 12.0);
    EXPECT_EQ(tool.len1, -20.0);

    // Cancelled after the notice: the record as it was.
    ToolRecord kept = EndMill("E6");
    kept.dia1 = 12000.0;
    DialogOperator again;
    again.boxAnswers = {wxID_OK};
    again.steps = {
        DialogOperator::Click(okButton, [&again](wxDialog&) { return again.boxes.size() == 1; }),
        Cancel(),
    };
    EXPECT_FALSE(Edit(kept));
    EXPECT_EQ(kept.dia1, 12000.0);
}

// Numbers are taken as typed, by real keys: a comma is the decimal point, and the digits of
// a value beyond the field's range are all taken (none dropped) and the value is named on
// OK, which the editor refuses: the field still shows it, and Cancel leaves the record as
// it was. A decimal point in a whole-number field is named, not dropped. An emptied length,
// tool number or safe height is named the same way: none of them means 0.
TEST_F(ToolEditorTest, TypedNumbersAreKeptAsTypedAndAValueBeyondTheRangeIsNamedOnOk)
{
    enum Field { Length1, Number, Place, SafeZ };
    struct Case {
        Field field;
        const char* keys;
        const char* shown;
        const char* named; // the message of OK, none when OK takes it
        const char* left;  // the field once the focus has left it for OK
    };
    const Case cases[] = {
        {Length1, "-7,5", "-7.5", nullptr, "-7.5"},
        {Length1, "2,25", "2.25", nullptr, "2.25"},
        {Length1, "99999", "99999",
         "Length 1: 99999.0 is outside the range -9999.9 to 9999.9. Please enter a value in that range.", "99999.0"},
        {Length1, "-10000", "-10000",
         "Length 1: -10000.0 is outside the range -9999.9 to 9999.9. Please enter a value in that range.",
         "-10000.0"},
        {Number, "1234567890", "1234567890",
         "Number: 1234567890 is outside the range 1 to 999999999. Please enter a value in that range.", "1234567890"},
        {Place, "7,5", "7,5", "Place: 7,5 is no whole number. Please enter a value from 0 to 9999.", "7,5"},
        {Length1, "", "", "Length 1: No value is given. Please enter a value from -9999.9 to 9999.9.", ""},
        {Number, "", "", "Number: No value is given. Please enter a value from 1 to 999999999.", ""},
        {SafeZ, "", "", "Safe-Z: No value is given. Please enter a value from -99999.9 to 99999.9.", ""},
    };
    const auto okButton = [](wxDialog& d) { return d.FindWindow(wxID_OK); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const DialogOperator::Finder field = [&c](wxDialog& d) -> wxWindow* {
            ToolDialog& editor = Editor(d);
            return c.field == Number ? editor.GetNumberField()
                   : c.field == Place ? editor.GetPlaceField()
                   : c.field == SafeZ ? editor.GetCuttingField(ToolDialog::NumCuttingValues - 1)
                                      : editor.GetValueField(2);
        };
        ToolRecord tool = EndMill("E6");
        DialogOperator op;
        std::string after;
        if (c.named) {
            op.boxAnswers = {wxID_OK};
            op.steps = {DialogOperator::Type(field, c.keys, c.shown),
                        DialogOperator::Click(okButton, [&op](wxDialog&) { return !op.boxes.empty(); }),
                        DialogOperator::Do([&](wxDialog& d) {
                            after = dynamic_cast<wxTextCtrl*>(field(d))->GetValue().utf8_string();
                            EXPECT_TRUE(SaveScreenshotIn(&d, std::filesystem::path(CORVANTO_BUILD_DIR) / "artefacts",
                                                         std::to_string(&c - cases)));
                        }),
                        Cancel()};
            EXPECT_FALSE(Edit(tool));
            ASSERT_EQ(op.boxes.size(), 1u);
            EXPECT_EQ(op.boxes[0].message, c.named);
            EXPECT_EQ(after, c.left) << "kept as typed";
            EXPECT_EQ(tool.len1, 30.0);
            EXPECT_EQ(tool.numT, 6);
            EXPECT_EQ(tool.numP, 0);
        } else {
            op.steps = {DialogOperator::Type(field, c.keys, c.shown), Ok()};
            ASSERT_TRUE(Edit(tool));
            EXPECT_TRUE(op.boxes.empty());
            EXPECT_EQ(tool.len1, StringToDouble(c.shown));
        }
    }
}

TEST_F(ToolEditorTest, OpensAutomaticOnlyForAnEmptyOrDescribingName)
{
    struct Case {
        const char* name;
        int type;
        bool automatic;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"", ToolTypeEndMill, true, "end mill D=6.0 L=30.0"},
        {"end mill D=6.0 L=30.0", ToolTypeEndMill, true, "end mill D=6.0 L=30.0"},
        {"End mill D=6.0 L=30.0", ToolTypeEndMill, false, "End mill D=6.0 L=30.0"},
        {"Roughing", ToolTypeEndMill, false, "Roughing"},
        {"", 25, true, "custom D=6.0 L=30.0"},
    };
    for (const Case& c : cases) {
        ToolRecord tool = EndMill(c.name);
        tool.type = c.type;
        ToolDialog dialog(nullptr, tool);
        EXPECT_EQ(dialog.GetAutomaticBox()->GetValue(), c.automatic) << c.name;
        EXPECT_EQ(dialog.GetNameField()->GetValue().utf8_string(), c.shown) << c.name;
        dialog.Destroy();
    }
}

TEST_F(ToolEditorTest, PlasmaCutterEditsAMaterial)
{
    TheGeneralConfig.MachineType = MachineTypePlasma;
    ToolRecord tool;
    tool.numT = 2;
    tool.type = ToolTypeBeamJet;
    tool.dia2 = 1.5;
    tool.defaultS = 45;
    tool.maxRpm = 1234;
    DialogOperator op;
    op.onOpen = [](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Material properties");
        EXPECT_EQ(NameOf(d), "beam / jet H=1.5 45.000000A");
        EXPECT_EQ(Editor(d).GetValueField(7)->GetValue(), "") << "the material's text, not the speed";
        for (const char* label : {"Current", "A", "Material", "Kerf width", "Pierce delay"})
            EXPECT_NE(wxWindow::FindWindowByLabel(label, &d), nullptr) << label;
        EXPECT_EQ(wxWindow::FindWindowByLabel("Max. RPM", &d), nullptr);
        // The current's field takes 0 to 10000 (a cutter's speed 0 to 1000000).
        auto* current = dynamic_cast<FloatValidator*>(Editor(d).GetValueField(4)->GetValidator());
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->GetMax(), 10000.0);
    };
    op.steps = {
        DialogOperator::Enter([](wxDialog& d) -> wxWindow* { return Editor(d).GetValueField(7); }, "Steel 3"),
        {[](wxDialog& d) { return NameOf(d) == "Steel 3 H=1.5 45.000000A"; }},
        DialogOperator::Enter([](wxDialog& d) -> wxWindow* { return Editor(d).GetValueField(4); }, "1234"),
        Ok(),
    };
    ASSERT_TRUE(Edit(tool));
    EXPECT_EQ(tool.material, "Steel 3");
    EXPECT_EQ(tool.maxRpm, 0.0);
    EXPECT_EQ(tool.defaultS, 1234.0);
    EXPECT_EQ(tool.name, "Steel 3 H=1.5 1234.000000A");
}

TEST_F(ToolEditorTest, ChoicesWithoutAnEntryKeepTheStoredNumber)
{
    ToolRecord tool = EndMill("E6");
    tool.altSpindle = 2;
    tool.toolOrient = 7;
    {
        ToolDialog dialog(nullptr, tool);
        EXPECT_EQ(dialog.GetSpindleChoice()->GetSelection(), wxNOT_FOUND);
        ToolRecord out;
        dialog.GetTool(out);
        EXPECT_EQ(out.altSpindle, 2) << "kept";
        EXPECT_EQ(out.toolOrient, 7) << "kept";

        // Picked by the operator: the entries' numbers.
        dialog.GetSpindleChoice()->SetSelection(0);
        dialog.GetOrientationChoice()->SetSelection(1);
        dialog.GetTool(out);
        EXPECT_EQ(out.altSpindle, 0);
        EXPECT_EQ(out.toolOrient, 1) << "X-";
        EXPECT_EQ(out.direction.x, 1.0);
        EXPECT_EQ(out.direction.z, 0.0);
        dialog.Destroy();
    }
}

TEST_F(ToolEditorTest, PickerButtonsShowWhatTheViewDrawsForEachNumber)
{
    MaterialPicker picker(nullptr);
    const std::vector<wxButton*>& buttons = picker.GetColourButtons();
    ASSERT_EQ(buttons.size(), 30u);
    for (int n = 0; n < 30; ++n) {
        const RgbColour drawn = palette_.GetColour(PathColourEntry(n, GcgMaterial::MaterialCount));
        EXPECT_EQ(buttons[static_cast<size_t>(n)]->GetBackgroundColour(), wxColour(drawn.red, drawn.green, drawn.blue))
            << n;
    }
    // Numbers without a button of their own open on 0.
    for (const int n : {-1, 30, 99}) {
        picker.SetSelection(n);
        int selected = -5;
        EXPECT_EQ(picker.GetSelection(selected), MaterialPicker::ColourOfNumber(0)) << n;
        EXPECT_EQ(selected, 0) << n;
        EXPECT_EQ(buttons[0]->GetLabel(), MaterialPicker::SelectedMark) << n;
    }
    picker.SetSelection(7);
    EXPECT_EQ(buttons[7]->GetLabel(), MaterialPicker::SelectedMark);
    EXPECT_EQ(buttons[0]->GetLabel(), "");
    picker.Destroy();

    // Without a palette there is nothing to choose: OK gives number 0.
    InstallMaterialPalette(nullptr);
    MaterialPicker empty(nullptr);
    EXPECT_TRUE(empty.GetColourButtons().empty());
    empty.SetSelection(5);
    int selected = -5;
    empty.GetSelection(selected);
    EXPECT_EQ(selected, 0);
    empty.Destroy();
}

TEST_F(ToolEditorTest, PickedColourPaintsTheButtonAndOpensOnItAgain)
{
    ToolRecord tool = EndMill("E6");
    const auto colourButton = [](wxDialog& d) -> wxWindow* { return Editor(d).GetColourButton(); };
    const auto pickerOpen = [](wxDialog& d) { return dynamic_cast<MaterialPicker*>(&d) != nullptr; };
    const auto pickerButton = [](int n) {
        return [n](wxDialog& d) -> wxWindow* { return Picker(d).GetColourButtons().at(static_cast<size_t>(n)); };
    };
    const auto selectedIs = [](int n) {
        return [n](wxDialog& d) {
            int selected = -1;
            Picker(d).GetSelection(selected);
            return selected == n;
        };
    };
    {
        DialogOperator op;
        op.steps = {
            DialogOperator::Click(colourButton, pickerOpen),
            // Two clicks: the last one counts.
            DialogOperator::Click(pickerButton(9), selectedIs(9)),
            DialogOperator::Click(pickerButton(4), selectedIs(4)),
            {[](wxDialog& d) {
                KeepPicture(&d, "picker");
                EXPECT_EQ(Picker(d).GetColourButtons()[4]->GetLabel(), MaterialPicker::SelectedMark);
                EXPECT_EQ(Picker(d).GetCurrentColourButton()->GetBackgroundColour(), MaterialPicker::ColourOfNumber(4));
                return true;
            }},
            Ok(),
            {[](wxDialog& d) {
                KeepPicture(&d, "editor");
                EXPECT_EQ(Editor(d).GetColourButton()->GetBackgroundColour(), MaterialPicker::ColourOfNumber(4));
                return true;
            }},
            Ok(),
        };
        ASSERT_TRUE(Edit(tool));
        EXPECT_TRUE(op.steps.empty());
    }
    EXPECT_EQ(tool.colour, 4);

    // Opened again: the picker marks button 4. A colour picked and the editor cancelled
    // leave the record as it was; so does a cancelled picker.
    {
        DialogOperator op;
        op.onOpen = [](wxDialog& d) {
            if (dynamic_cast<MaterialPicker*>(&d))
                EXPECT_EQ(Picker(d).GetColourButtons()[4]->GetLabel(), MaterialPicker::SelectedMark);
            else
                EXPECT_EQ(Editor(d).GetColourButton()->GetBackgroundColour(), MaterialPicker::ColourOfNumber(4));
        };
        op.steps = {
            DialogOperator::Click(colourButton, pickerOpen),
            DialogOperator::Click(pickerButton(2), selectedIs(2)),
            Cancel(),
            {[](wxDialog& d) {
                EXPECT_EQ(Editor(d).GetColourButton()->GetBackgroundColour(), MaterialPicker::ColourOfNumber(4));
                return true;
            }},
            DialogOperator::Click(colourButton, pickerOpen),
            DialogOperator::Click(pickerButton(2), selectedIs(2)),
            Ok(),
            Cancel(),
        };
        EXPECT_FALSE(Edit(tool));
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(op.opened, 3);
    }
    EXPECT_EQ(tool.colour, 4);
}
