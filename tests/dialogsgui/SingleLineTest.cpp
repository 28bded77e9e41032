// "Text input", answered with real keys: Enter confirms with the text as typed, while
// Cancel, Esc and the close box end it without OK; a caller's label and text show.
#include "dialogsgui/SingleLine.h"

#include "coregui/myTextCtrl.h"

#include "DialogOperator.h"

#include <gtest/gtest.h>

#include <wx/stattext.h>

namespace {

const DialogOperator::Finder SingleLineField = [](wxDialog& d) -> wxWindow* {
    return dynamic_cast<SingleLine&>(d).GetTextCtrl();
};

} // namespace

TEST(SingleLineTest, EnterConfirmsWithTheTypedText)
{
    SingleLine dialog(nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Text input");
    EXPECT_EQ(dialog.GetLabelCtrl()->GetLabel(), "Label");
    EXPECT_EQ(dialog.GetText(), "");
    dialog.SetLabelText("When connecting more than one module it is\nrecommended to assign a unique name to each.");
    DialogOperator op;
    op.steps = {DialogOperator::Type(SingleLineField, "Spindle module"),
                DialogOperator::ClosingKey(SingleLineField, WXK_RETURN)};
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(dialog.GetText(), "Spindle module");
    // The longer label widened the dialog to show it whole.
    EXPECT_GE(dialog.GetClientSize().GetWidth(), dialog.GetLabelCtrl()->GetBestSize().GetWidth());
}

TEST(SingleLineTest, CancelEscAndTheCloseBoxDoNotConfirm)
{
    struct Case {
        const char* name;
        std::function<DialogOperator::Step()> close;
    };
    const Case cases[] = {
        {"Cancel", [] { return DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }); }},
        {"Esc", [] { return DialogOperator::ClosingKey(SingleLineField, WXK_ESCAPE); }},
        {"close box", [] { return DialogOperator::Do([](wxDialog& d) { d.Close(); }, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleLine dialog(nullptr);
        dialog.SetLabelText("Enter name for module");
        dialog.SetText("Old name");
        DialogOperator op;
        op.onOpen = [](wxDialog& d) { EXPECT_EQ(dynamic_cast<SingleLine&>(d).GetText(), "Old name"); };
        op.steps = {DialogOperator::Type(SingleLineField, "New"), c.close()};
        EXPECT_NE(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(op.steps.empty());
    }
}
