// "Safety Test" answered with real clicks and keys: the override box stays disabled
// without a redundant circuit, the override word passes a phase only exactly and with the
// box ticked (a wrong word is told and the phase goes on), the tick and the word stay for
// the release phase, and Cancel fails the phase. No module is connected: the ticks count
// nothing.
#include "hwsetupgui/EstopTestDialog.h"

#include "core/GeneralConfig.h"

#include "DialogOperator.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

wxWindow* Box(wxDialog& d) { return d.FindWindow("ID_CHECKBOX1"); }
wxWindow* Word(wxDialog& d) { return d.FindWindow("ID_TEXTCTRL1"); }
wxWindow* CancelButton(wxDialog& d) { return d.FindWindow(wxID_CANCEL); }

class EstopTestDialogTest : public testing::Test {
protected:
    void TearDown() override { TheGeneralConfig = GeneralConfig(); }
};

TEST_F(EstopTestDialogTest, WithoutARedundantCircuitOnlyCancelEndsThePhase)
{
    TheGeneralConfig.RedundantCircuit = 0;
    EstopTestDialog dialog(nullptr);
    DialogOperator op;
    bool boxEnabled = true;
    bool wordEnabled = true;
    std::string prompt;
    op.onOpen = [&](wxDialog& d) {
        boxEnabled = Box(d)->IsEnabled();
        wordEnabled = Word(d)->IsEnabled();
        prompt = d.FindWindow("ID_STATICTEXT2")->GetLabel().utf8_string();
    };
    op.steps = {DialogOperator::ClosingClick(CancelButton)};
    EXPECT_FALSE(dialog.Test(true));
    EXPECT_TRUE(op.steps.empty());
    EXPECT_FALSE(boxEnabled);
    EXPECT_FALSE(wordEnabled);
    EXPECT_EQ(prompt, "Please PRESS the emergency stop button at the machine");
    EXPECT_EQ(dialog.Phases().MatchCount(), 0);
}

TEST_F(EstopTestDialogTest, OverrideWordPassesOnlyExactlyWithTheBoxTicked)
{
    TheGeneralConfig.RedundantCircuit = 1;
    EstopTestDialog dialog(nullptr);
    DialogOperator op;
    const auto ticked = [](wxDialog& d) { return wxDynamicCast(Box(d), wxCheckBox)->GetValue(); };
    const auto untick = [](wxDialog& d) { return !wxDynamicCast(Box(d), wxCheckBox)->GetValue(); };
    // Clicking the box enables the field; the word in other letters is refused, then the
    // box is cleared and the right word refused too, then ticked again and accepted.
    op.boxAnswers = {wxID_OK, wxID_OK};
    // Enter in the field until the refusal came (`count` boxes in all).
    const auto enterUntilRefused = [&](size_t count) {
        return DialogOperator::PressUntil(Word, WXK_RETURN, [&op, count](wxDialog&) { return op.boxes.size() >= count; });
    };
    op.steps = {DialogOperator::Click(Box, ticked),
                DialogOperator::Type(Word, "kelpie"),
                enterUntilRefused(1),
                DialogOperator::Click(Box, untick),
                DialogOperator::Type(Word, "Kelpie"),
                enterUntilRefused(2),
                DialogOperator::Click(Box, ticked),
                DialogOperator::ClosingKey(Word, WXK_RETURN)};
    EXPECT_TRUE(dialog.Test(true));
    EXPECT_TRUE(op.steps.empty()) << op.steps.size() << " steps left";
    ASSERT_EQ(op.boxes.size(), 2U);
    EXPECT_EQ(op.boxes[0].message, "Password not accepted or safety circuit\nis not configured correctly");
    EXPECT_EQ(op.boxes[0].caption, "Safety Test");

    // The release phase keeps the tick and the word: Enter passes it at once.
    bool keptTick = false;
    std::string keptWord;
    op.onOpen = [&](wxDialog& d) {
        keptTick = wxDynamicCast(Box(d), wxCheckBox)->GetValue();
        keptWord = wxDynamicCast(Word(d), wxTextCtrl)->GetValue().utf8_string();
    };
    op.steps = {DialogOperator::ClosingKey(Word, WXK_RETURN)};
    EXPECT_TRUE(dialog.Test(false));
    EXPECT_TRUE(keptTick);
    EXPECT_EQ(keptWord, "Kelpie");
}

} // namespace
