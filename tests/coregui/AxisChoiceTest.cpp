/*
 * Checks that a choice control lists the ids whose bits are set in a mask, and that the selection
 * is tracked by id, not by list position. The fixture supplies a real control on a shown frame;
 * each mask update rebuilds the expected list and the selection is read back. A last test runs
 * without a control, where only the mask is kept.
 */
#include "coregui/AxisChoice.h"

#include "GuiPump.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/frame.h>

#include <string>
#include <vector>

namespace {

// Valid for ids 0 to 31; a shift outside that range is undefined.
constexpr uint32_t Bit(int id)
{
    return 1u << id;
}

std::vector<std::string> Items(const wxChoice* choice)
{
    std::vector<std::string> items;
    for (unsigned int i = 0; i < choice->GetCount(); ++i) items.emplace_back(choice->GetString(i).utf8_str());
    return items;
}

class AxisChoiceControl : public testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "axes");
        control_ = new wxChoice(frame_, wxID_ANY);
        // Init must drop this entry, or the first list comparison fails.
        control_->Append("left over");
        frame_->Show();
        ASSERT_TRUE(PumpUntil([this] { return control_->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Destroy may delete the frame later, from the event loop, so events are pumped until it
        // is gone, its child control with it.
        frame_->Destroy();
        PumpUntil([] { return wxTopLevelWindows.empty(); });
    }

    wxFrame* frame_ = nullptr;
    wxChoice* control_ = nullptr;
};

} // namespace

TEST_F(AxisChoiceControl, ListsTheIdsInOrderAndKeepsTheStayingSelection)
{
    AxisChoice axes;
    axes.Init(Bit(0) | Bit(1) | Bit(2) | Bit(3), control_, "none");
    EXPECT_EQ(Items(control_), (std::vector<std::string>{"none", "X", "Y", "Z"}));
    EXPECT_EQ(axes.GetSelectedId(), 0) << "nothing selected yet";

    axes.SelectId(2);
    EXPECT_EQ(axes.GetSelectedId(), 2);
    EXPECT_EQ(std::string(GetChoiceText(axes).utf8_str()), "Y");

    // Ids leave and come around the selected one, which stays selected.
    axes.Update(Bit(1) | Bit(2) | Bit(4) | Bit(19) | Bit(27));
    EXPECT_EQ(Items(control_), (std::vector<std::string>{"X", "Y", "A", "X1", "Z3"}));
    // Y moved from position 2 to 1, so a selection kept by position would now give 4.
    EXPECT_EQ(axes.GetSelectedId(), 2);
    EXPECT_EQ(std::string(GetChoiceText(axes).utf8_str()), "Y");
    EXPECT_EQ(axes.GetMask(), Bit(1) | Bit(2) | Bit(4) | Bit(19) | Bit(27));

    // Order matters: 28 follows a selected 4, so the 0 proves the old selection was cleared.
    const struct {
        int id;
        int selectedId;
    } selections[] = {
        {19, 19}, {27, 27}, {1, 1},
        {3, 4},    // an id that is not listed selects the place it would have
        {28, 0},   // out of range: no selection
        {-1, 0},
    };
    for (const auto& s : selections) {
        axes.SelectId(s.id);
        EXPECT_EQ(axes.GetSelectedId(), s.selectedId) << s.id;
    }
    EXPECT_EQ(GetChoiceText(axes), "");

    axes.Update(0);
    EXPECT_EQ(control_->GetCount(), 0u);
}

TEST(AxisChoice, WithoutControlOnlyTheMaskChanges)
{
    AxisChoice axes;
    EXPECT_EQ(axes.GetMask(), 0u);
    axes.Update(Bit(1) | Bit(3));
    EXPECT_EQ(axes.GetMask(), Bit(1) | Bit(3));
    axes.SelectId(1);
    EXPECT_EQ(axes.GetSelectedId(), 0);
    EXPECT_EQ(GetChoiceText(axes), "");
}
