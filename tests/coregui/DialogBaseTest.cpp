// The base of every dialog, on a small dialog of its own: the change object goes into the
// fields when shown, comes back on OK (Enter presses OK) and is applied once; Esc applies
// nothing; a number field shows a length in the display unit and takes its range in it;
// a remembered dialog opens where it was left and records where it is left again.
#include "coregui/DialogBase.h"
#include "coregui/NumberField.h"
#include "coregui/FloatValidator.h"
#include "coregui/WindowPlacement.h"

#include "core/GuiParameters.h"

#include "DialogOperator.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace {

// What the test dialog edits, standing for an engine change object.
struct LengthChange {
    double lengthMm = 25.4;
    int applied = 0;
};

class LengthDialog : public DialogBase {
public:
    LengthDialog(LengthChange& change, LengthUnit unit, int placementId = -1)
        : DialogBase(nullptr, "Length"), change_(change)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* field = new wxTextCtrl(this, wxID_ANY);
        length.Attach(field, FieldUnit::Length(unit), 0.0, 50.8);
        top->Add(field, 0, wxALL | wxEXPAND, 5);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL, 5);
        if (placementId >= 0) RememberPlacement(placementId);
        FinishLayout(top);
    }

    NumberField length;
    int shown = 0;

private:
    void ShowValues() override
    {
        length.SetValue(change_.lengthMm);
        ++shown;
    }
    void ReadValues() override { change_.lengthMm = length.GetValue(); }
    void ApplyChange() override { ++change_.applied; }

    LengthChange& change_;
};

const DialogOperator::Finder LengthField = [](wxDialog& d) -> wxWindow* {
    return dynamic_cast<LengthDialog&>(d).length.GetCtrl();
};

} // namespace

TEST(DialogBase, OkReadsAndAppliesTheChangeOnceEscapeNothing)
{
    LengthChange change;
    {
        LengthDialog dialog(change, LengthUnit::Inch);
        EXPECT_EQ(dialog.length.GetUnitLabel(), "inch");
        DialogOperator op;
        // Shown: 25.4 mm in inches.
        op.steps = {DialogOperator::Do([&](wxDialog&) { EXPECT_EQ(dialog.length.GetCtrl()->GetValue(), "1.0"); }),
                    DialogOperator::Type(LengthField, "1.5"), DialogOperator::ClosingKey(LengthField, WXK_RETURN)};
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(dialog.shown, 1);
    }
    EXPECT_DOUBLE_EQ(change.lengthMm, 38.1);
    EXPECT_EQ(change.applied, 1);

    LengthDialog dialog(change, LengthUnit::Millimetre);
    DialogOperator op;
    op.steps = {DialogOperator::Type(LengthField, "3"), DialogOperator::ClosingKey(LengthField, WXK_ESCAPE)};
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_DOUBLE_EQ(change.lengthMm, 38.1);
    EXPECT_EQ(change.applied, 1);
}

TEST(DialogBase, NumberFieldTakesItsRangeInTheShownUnit)
{
    LengthChange change;
    LengthDialog dialog(change, LengthUnit::Inch);
    auto* validator = dynamic_cast<FloatValidator*>(dialog.length.GetCtrl()->GetValidator());
    ASSERT_NE(validator, nullptr);
    EXPECT_DOUBLE_EQ(validator->GetMax(), 2.0);
    // A value beyond the range stays as typed, and OK names it in the shown unit.
    dialog.length.GetCtrl()->ChangeValue("5");
    dialog.length.GetCtrl()->MarkDirty();
    validator->TidyText();
    EXPECT_EQ(dialog.length.GetCtrl()->GetValue(), "5.0");
    EXPECT_DOUBLE_EQ(dialog.length.GetValue(), 127.0);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    EXPECT_FALSE(dialog.Validate());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].message, "5.0 is outside the range 0.0 to 2.0. Please enter a value in that range.");
    // An emptied field reads as 0 and passes.
    dialog.length.GetCtrl()->ChangeValue("");
    EXPECT_EQ(dialog.length.GetValue(), 0.0);
    EXPECT_TRUE(dialog.Validate());
}

TEST(DialogBase, RememberedDialogOpensWhereItWasLeft)
{
    UseToolkitScreens();
    TheGuiParameters = GuiParameters();
    TheGuiParameters.SetWindowGeometry(RotationDialogSizeId, 300, 200, 120, 140, false);
    LengthChange change;
    LengthDialog dialog(change, LengthUnit::Millimetre, RotationDialogSizeId);
    EXPECT_EQ(dialog.GetPosition(), wxPoint(120, 140));
    EXPECT_EQ(dialog.GetSize(), wxSize(300, 200));

    DialogOperator op;
    op.steps = {DialogOperator::Do([](wxDialog& d) { d.Move(200, 210); }),
                DialogOperator::ClosingKey(LengthField, WXK_ESCAPE)};
    dialog.ShowModal();
    const WindowGeometry& stored = TheGuiParameters.GetWindowGeometry(RotationDialogSizeId);
    EXPECT_EQ(stored.x, 200);
    EXPECT_EQ(stored.y, 210);
    TheGuiParameters = GuiParameters();
}
