// The log filter's rows and choice as the operator ticks them, and the about box with its
// greyed owner fields.
#include "dialogsgui/AboutDialog.h"
#include "dialogsgui/LogDialog.h"

#include "coregui/myTextCtrl.h"

#include "DialogOperator.h"

#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/stattext.h>

TEST(LogDialogTest, RowsAndPriorityAsTickedAndChosen)
{
    LogDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Logfile output filter");
    // Built without setters: "User actions" and "(5) Warnings".
    EXPECT_EQ(dialog.GetCategoryMask(), 0x10);
    EXPECT_EQ(dialog.GetPriorityChoice()->GetStringSelection(), "(5) Warnings");
    // A stored mask's bits outside the rows tick nothing and are gone when read back.
    dialog.SetCategoryMask(0x8000 | 0x2000 | 0x3);
    EXPECT_TRUE(dialog.GetCategoryList()->IsChecked(9));
    EXPECT_FALSE(dialog.GetCategoryList()->IsChecked(0));
    dialog.SetPriority(7);

    DialogOperator op;
    op.steps = {
        // Row 3 is "Trajectory planning", bit 11.
        DialogOperator::Do([](wxDialog& d) {
            wxCheckListBox* list = dynamic_cast<LogDialog&>(d).GetCategoryList();
            EXPECT_EQ(list->GetString(2), "Trajectory planning");
            list->Check(2, true);
            list->Check(9, false);
            dynamic_cast<LogDialog&>(d).GetPriorityChoice()->SetSelection(0);
        }),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_OK); }),
    };
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetCategoryMask(), 0x800);
    EXPECT_EQ(dialog.GetPriority(), 0);
}

TEST(AboutDialogTest, OwnerFieldsAreGreyedAndTheBoxStaysOnTop)
{
    AboutDialog dialog(nullptr);
    EXPECT_EQ(dialog.GetHeading()->GetLabel(), "Corvanto2 CNC Controller");
    EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));
    for (myTextCtrl* field : {dialog.GetUserNameField(), dialog.GetAddressField(), dialog.GetEmailField(),
                              dialog.GetVersionField()}) {
        EXPECT_EQ(field->GetValue(), "");
        EXPECT_FALSE(field->IsEnabled()) << "cannot be edited or focused";
    }
    DialogOperator op;
    op.steps = {DialogOperator::ClosingKey(nullptr, WXK_ESCAPE)};
    dialog.ShowModal();
    EXPECT_TRUE(op.steps.empty());
}
