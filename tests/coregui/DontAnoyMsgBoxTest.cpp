#include "coregui/DontAnoyMsgBox.h"

#include "core/GuiParameters.h"
#include "core/ParaFile.h"

#include "DialogOperator.h"
#include "GuiPump.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace {

class DontAnoy : public testing::Test {
protected:
    void SetUp() override
    {
        GuiSettingsFile.Open("GuiSettings.txt");
        TheGuiParameters = GuiParameters();
    }
    void TearDown() override
    {
        GuiSettingsFile.Close();
        TheGuiParameters = GuiParameters();
    }

    static std::string SettingsOnDisk()
    {
        std::ifstream in(GuiSettingsFile.GetName(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Shows the box for message `id` and answers it the way a user would, with the
    // keyboard: optionally ticks the check box, then presses the button `answer`. Returns
    // the result. Keys are sent until the box shows their effect, since the first events
    // after a modal box opens may reach the server before the box takes input.
    int ShowAndAnswer(int id, long flags, bool tick, int answer)
    {
        shown_ = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            DontAnoyMsgBox* box = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* b = dynamic_cast<DontAnoyMsgBox*>(w)) box = b;
            if (!box || !box->IsModal()) return;
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << (shown_ ? "the box did not take the keys" : "the box did not come on screen");
                box->EndModal(wxID_ABORT);
                return;
            }
            if (!box->IsShownOnScreen()) return;
            shown_ = true;
            seenCancel_ = box->FindWindow(wxID_CANCEL) != nullptr;
            wxWindow* target = box->FindWindow(answer);
            if (tick && !box->IsDontShowAgainChecked()) target = box->GetDontShowAgainBox();
            if (!target) return;
            if (DialogOperator::FocusForKeys(target)) wxUIActionSimulator().Char(' ');
        });
        driver.Start(50);
        const int result = ShowDontAnoyMsgBox("Homing axis X", "Homing", id, flags, nullptr);
        driver.Stop();
        return result;
    }

    TempDataRoot root_;
    bool shown_ = false;
    bool seenCancel_ = false;
};

} // namespace

TEST_F(DontAnoy, TickedBoxIsRememberedAndSavedAtOnce)
{
    EXPECT_EQ(ShowAndAnswer(HomeSingleAxisMsgId, wxOK | wxCANCEL, true, wxID_OK), wxID_OK);
    EXPECT_TRUE(shown_);
    EXPECT_TRUE(seenCancel_);
    EXPECT_TRUE(TheGuiParameters.GetDontAnoyFlag(HomeSingleAxisMsgId));
    EXPECT_NE(SettingsOnDisk().find("doNotAnoy_07=1\r\n"), std::string::npos);

    // From now on the message is not shown and the answer is OK.
    EXPECT_EQ(ShowAndAnswer(HomeSingleAxisMsgId, wxOK | wxCANCEL, false, wxID_CANCEL), wxID_OK);
    EXPECT_FALSE(shown_);
}

TEST_F(DontAnoy, UntickedBoxAsksAgainAndReturnsTheAnswer)
{
    EXPECT_EQ(ShowAndAnswer(NewToolListMsgId, wxOK | wxCANCEL, false, wxID_CANCEL), wxID_CANCEL);
    EXPECT_TRUE(shown_);
    EXPECT_FALSE(TheGuiParameters.GetDontAnoyFlag(NewToolListMsgId));
    EXPECT_EQ(SettingsOnDisk().find("doNotAnoy"), std::string::npos) << "nothing saved";

    EXPECT_EQ(ShowAndAnswer(NewToolListMsgId, wxOK, false, wxID_OK), wxID_OK);
    EXPECT_TRUE(shown_);
    EXPECT_FALSE(seenCancel_) << "no Cancel button without wxCANCEL";
}
