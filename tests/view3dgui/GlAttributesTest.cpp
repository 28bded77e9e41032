// The attribute list the main window's 3D view asks for: the demanded visual where the
// display has it, otherwise the first fallback the display supports.
#include "view3d/GCodeGrafic.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Values(const wxGLAttributes& list)
{
    const int* values = list.GetGLAttrs();
    return values ? std::vector<int>(values, values + list.GetSize()) : std::vector<int>();
}

} // namespace

TEST(GlAttributes, TheFirstListTheDisplaySupportsIsTaken)
{
    const std::vector<wxGLAttributes> lists = GCodeGrafic::AttributeCandidates();
    ASSERT_EQ(lists.size(), 3u);
    // Three different lists, the demanded one first.
    EXPECT_NE(Values(lists[0]), Values(lists[1]));
    EXPECT_NE(Values(lists[1]), Values(lists[2]));

    const struct {
        const char* name;
        int firstSupported; // index of the first list the display supports; 3: none
        size_t chosen;
    } cases[] = {
        {"the demanded visual", 0, 0},
        {"a display without alpha", 1, 1},
        {"only the default visual", 2, 2},
        {"nothing supported: the default, to try", 3, 2},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<int>> asked;
        const wxGLAttributes chosen = GCodeGrafic::ChooseAttributes([&](const wxGLAttributes& list) {
            asked.push_back(Values(list));
            return asked.size() > static_cast<size_t>(c.firstSupported);
        });
        EXPECT_EQ(Values(chosen), Values(lists[c.chosen])) << c.name;
        // Tried in order, and not beyond the one taken.
        ASSERT_LE(asked.size(), lists.size()) << c.name;
        for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], Values(lists[i])) << c.name;
    }
}

TEST(GlAttributes, TheRealDisplaySupportsTheChosenList)
{
    const wxGLAttributes chosen = GCodeGrafic::MainAttributes();
    EXPECT_TRUE(wxGLCanvas::IsDisplaySupported(chosen));
}
