// The question dialog of the operator prompts, filled from prompts and answered with real
// keys: what each kind shows, the Enter key that moves on and confirms, and the ways of
// cancelling.
#include "dialogsgui/AskDialogPresenter.h"
#include "dialogsgui/AskMsgDialog.h"

#include "core/Folders.h"
#include "coregui/FloatValidator.h"
#include "coregui/IntValidator.h"

#include "DialogOperator.h"

#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

namespace {

wxTextCtrl* Field(const AskMsgDialog& dialog, int n)
{
    return wxDynamicCast(dialog.GetPanel()->FindWindow(GetAskFieldId(n)), wxTextCtrl);
}

DialogOperator::Finder FieldFinder(int n)
{
    return [n](wxDialog& d) -> wxWindow* { return Field(dynamic_cast<AskMsgDialog&>(d), n); };
}

std::unique_ptr<AskPrompt> NumberPrompt(int kind, double value, double min, double max)
{
    auto prompt = std::make_unique<AskPrompt>(kind, "Enter number", "How many?");
    prompt->SetValue(value, 0);
    prompt->SetMin(min, 0);
    prompt->SetMax(max, 0);
    return prompt;
}

// A picture question with three values, initial 1.5, 5.25 and 6.
std::unique_ptr<AskPrompt> ThreeValues()
{
    auto prompt = std::make_unique<AskPrompt>(AskPrompt::KindMulti, "Clamp", "Values");
    prompt->SetSideText("Side 3");
    const double values[] = {1.5, 5.25, 6.0};
    for (int i = 0; i < 3; ++i) {
        prompt->AddField(std::string(1, static_cast<char>('A' + i)), false);
        prompt->SetValue(values[i], i);
    }
    return prompt;
}

struct Built {
    std::unique_ptr<AskMsgDialog> dialog = std::make_unique<AskMsgDialog>(nullptr);
    explicit Built(const AskPrompt& prompt) { AskDialogPresenter::BuildFields(*dialog, prompt); }
    ~Built() { dialog.release()->Destroy(); }
};

} // namespace

TEST(AskMsgDialog, NumberFieldsShowTheirValueAndRange)
{
    struct Case {
        const char* name;
        int kind;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"integer 2.7 is truncated", AskPrompt::KindInteger, 2.7, "2"},
        {"integer -2.7 toward zero", AskPrompt::KindInteger, -2.7, "-2"},
        {"decimal 3 keeps one decimal", AskPrompt::KindDecimal, 3.0, "3.0"},
        {"decimal 0.25 as it is", AskPrompt::KindDecimal, 0.25, "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prompt = NumberPrompt(c.kind, c.value, -20.5, 30.5);
        Built built(*prompt);
        AskMsgDialog& d = *built.dialog;
        EXPECT_EQ(d.GetTitle(), "Enter number");
        EXPECT_EQ(d.GetMessage()->GetLabel(), "How many?");
        EXPECT_FALSE(d.GetHeading()->IsShown());
        EXPECT_TRUE(d.GetPicture()->IsShown()) << "the help picture stays";
        wxTextCtrl* field = Field(d, 0);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetValue(), c.text);
        EXPECT_EQ(field->GetName(), "ID_TEXTCTRL1");
        EXPECT_EQ(Field(d, 1), nullptr);
        EXPECT_EQ(d.GetLastFieldIndex(), 0);
        if (c.kind == AskPrompt::KindInteger) {
            auto* v = dynamic_cast<IntValidator*>(field->GetValidator());
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->GetMin(), -20);
            EXPECT_EQ(v->GetMax(), 30);
        } else {
            auto* v = dynamic_cast<FloatValidator*>(field->GetValidator());
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->GetMin(), -20.5);
            EXPECT_EQ(v->GetMax(), 30.5);
        }
    }
}

TEST(AskMsgDialog, PictureQuestionShowsHeadingPictureAndLabelledRows)
{
    auto prompt = ThreeValues();
    {
        Built built(*prompt);
        AskMsgDialog& d = *built.dialog;
        EXPECT_EQ(d.GetTitle(), "Clamp");
        EXPECT_TRUE(d.GetHeading()->IsShown());
        EXPECT_EQ(d.GetHeading()->GetLabel(), "Side 3");
        EXPECT_FALSE(d.GetPicture()->IsShown()) << "no picture file";
        EXPECT_EQ(d.GetFieldGrid()->GetItemCount(), 6u);
        auto* label = wxDynamicCast(d.GetFieldGrid()->GetItem(size_t{2})->GetWindow(), wxStaticText);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetLabel(), "B");
        EXPECT_EQ(Field(d, 1)->GetValue(), "5.25");
        EXPECT_EQ(d.GetLastFieldIndex(), 2);
        // The grown dialog shows every row.
        EXPECT_GE(d.GetClientSize().y, d.GetPanel()->GetBestSize().y);
    }

    // With a picture file: shown at its own size. Without texts and values: only the
    // message.
    auto picture = std::make_unique<AskPrompt>(AskPrompt::KindMulti, "Check", "Look at it");
    picture->SetPicture(GetResourceSubDir("images") + "/attention.png");
    ASSERT_FALSE(picture->GetPicture().empty());
    Built built(*picture);
    EXPECT_TRUE(built.dialog->GetPicture()->IsShown());
    EXPECT_EQ(built.dialog->GetPicture()->GetBitmap().GetSize(), wxSize(48, 48));
    EXPECT_FALSE(built.dialog->GetHeading()->IsShown());
    EXPECT_EQ(built.dialog->GetFieldGrid()->GetItemCount(), 0u);
}

TEST(AskMsgDialog, EnterMovesToTheNextFieldAndConfirmsInTheLast)
{
    auto prompt = ThreeValues();
    DialogOperator op;
    op.steps = {
        DialogOperator::Type(FieldFinder(0), "12"),
        DialogOperator::KeyMovesFocus(FieldFinder(0), WXK_RETURN, FieldFinder(1)),
        DialogOperator::KeyMovesFocus(FieldFinder(1), WXK_RETURN, FieldFinder(2)),
        DialogOperator::Type(FieldFinder(2), "-4"),
        DialogOperator::ClosingKey(FieldFinder(2), WXK_RETURN),
    };
    AskDialogPresenter presenter;
    const AskReply reply = presenter.Present(*prompt);
    EXPECT_EQ(op.opened, 1);
    EXPECT_TRUE(op.steps.empty());
    EXPECT_EQ(reply.result, AskResultOk);
    // Leaving a field and confirming in the last one both write the number in the
    // validator's form.
    EXPECT_EQ(reply.texts, (std::vector<std::string>{"12.0", "5.25", "-4.0"}));
}

TEST(AskMsgDialog, EnterInTheOnlyFieldNamesAValueBeyondTheRangeAndConfirmsOneInIt)
{
    // ASKINT with I1 J10: a 0 is kept as typed, and Enter names it with the range, as OK
    // does; the dialog stays until a value in the range is confirmed.
    const auto prompt = NumberPrompt(AskPrompt::KindInteger, 4.0, 1.0, 10.0);
    DialogOperator op;
    op.boxAnswers = {wxID_OK};
    op.steps = {
        DialogOperator::Type(FieldFinder(0), "0"),
        DialogOperator::PressUntil(FieldFinder(0), WXK_RETURN, [&op](wxDialog&) { return !op.boxes.empty(); }),
        DialogOperator::Type(FieldFinder(0), "7"),
        DialogOperator::ClosingKey(FieldFinder(0), WXK_RETURN),
    };
    const AskReply reply = AskDialogPresenter().Present(*prompt);
    EXPECT_TRUE(op.steps.empty());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_NE(op.boxes[0].message.find("0 is outside the range 1 to 10."), std::string::npos) << op.boxes[0].message;
    EXPECT_EQ(reply.result, AskResultOk);
    EXPECT_EQ(reply.texts, (std::vector<std::string>{"7"}));
}

TEST(AskMsgDialog, EscapeCancelButtonAndCloseBoxCancel)
{
    const auto prompt = NumberPrompt(AskPrompt::KindDecimal, 2.5, 0.0, 10.0);
    const std::vector<DialogOperator::Step> ways = {
        DialogOperator::ClosingKey(FieldFinder(0), WXK_ESCAPE),
        DialogOperator::ClosingClick([](wxDialog& d) { return d.FindWindow(wxID_CANCEL); }),
        DialogOperator::Do([](wxDialog& d) { d.Close(); }, true),
    };
    for (const DialogOperator::Step& way : ways) {
        DialogOperator op;
        op.steps = {DialogOperator::Type(FieldFinder(0), "7"), way};
        const AskReply reply = AskDialogPresenter().Present(*prompt);
        EXPECT_EQ(op.opened, 1);
        EXPECT_TRUE(op.steps.empty());
        EXPECT_EQ(reply.result, AskResultCancel);
        EXPECT_TRUE(reply.texts.empty());
    }
}

TEST(AskMsgDialog, ConfirmationsAreMessageBoxesWithThePromptsButtons)
{
    struct Case {
        const char* name;
        int style;
        long buttons;
        int answer;
    };
    const Case cases[] = {
        {"OK only", AskPrompt::StyleOk, wxOK, wxID_OK},
        {"OK and Cancel", AskPrompt::StyleOkCancel, wxOK | wxCANCEL, wxID_CANCEL},
        {"Yes, No and Cancel", AskPrompt::StyleYesNoCancel, wxYES_NO | wxCANCEL, wxID_NO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AskPrompt prompt(AskPrompt::KindConfirm, "Please confirm", "Go on?");
        prompt.SetStyle(c.style);
        DialogOperator op;
        op.boxAnswers = {c.answer};
        EXPECT_EQ(AskDialogPresenter().Present(prompt).result, c.answer);
        ASSERT_EQ(op.boxes.size(), 1u);
        EXPECT_EQ(op.boxes[0].message, "Go on?");
        EXPECT_EQ(op.boxes[0].caption, "Please confirm");
        EXPECT_EQ(op.boxes[0].style & (wxOK | wxCANCEL | wxYES_NO), c.buttons);
        EXPECT_TRUE(op.boxes[0].style & wxCENTRE);
    }
}

TEST(AskMsgDialog, EveryDialogGetsFreshFieldIds)
{
    std::vector<wxWindowID> first;
    {
        AskMsgDialog dialog(nullptr);
        for (int n = 0; n < AskMsgDialog::MaxFields; ++n) first.push_back(GetAskFieldId(n));
    }
    EXPECT_EQ(GetAskFieldId(AskMsgDialog::MaxFields), wxID_NONE);
    EXPECT_EQ(GetAskFieldId(-1), wxID_NONE);
    const auto prompt = NumberPrompt(AskPrompt::KindInteger, 1.0, 0.0, 9.0);
    Built built(*prompt);
    for (int n = 0; n < AskMsgDialog::MaxFields; ++n) {
        EXPECT_NE(GetAskFieldId(n), wxID_NONE);
        EXPECT_EQ(std::count(first.begin(), first.end(), GetAskFieldId(n)), 0) << n;
    }
    EXPECT_EQ(Field(*built.dialog, 0)->GetId(), GetAskFieldId(0));
}
