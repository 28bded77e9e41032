// The MDI window's history of lines and the upper-casing of a typed line.
#include "runctl/MdiHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MdiHistoryTest, UpAndDownWalkTheEnteredLines)
{
    MdiHistory history;
    std::string field = "typed";
    EXPECT_FALSE(history.Older(field)) << "nothing entered yet";
    EXPECT_EQ(field, "typed");

    // Add puts the newest line at the front, so Older meets C first and A last.
    for (const char* line : {"A", "B", "C"}) history.Add(line);
    std::vector<std::string> shown;
    while (history.Older(field)) shown.push_back(field);
    EXPECT_EQ(shown, (std::vector<std::string>{"C", "B", "A"})) << "a fourth Up does nothing";
    EXPECT_EQ(field, "A");
    history.Newer(field);
    EXPECT_EQ(field, "B");
    history.Newer(field);
    EXPECT_EQ(field, "C");
    // C is the newest line, so one more step down leaves the list and empties the field.
    history.Newer(field);
    EXPECT_EQ(field, "");
    history.Newer(field);
    EXPECT_EQ(field, "");
    EXPECT_TRUE(history.Older(field));
    EXPECT_EQ(field, "C") << "from the empty field Up starts at the newest";

    // Entering starts the walk afresh.
    history.Older(field);
    // The walk stands on B here. Add resets the index to 0, so the next Newer gives an empty field
    // instead of C.
    history.Add("D");
    EXPECT_EQ(history.GetIndex(), 0u);
    history.Newer(field);
    EXPECT_EQ(field, "") << "Down right after entering clears the field";
}

TEST(MdiHistoryTest, KeepsTheNewestTwentyWithoutRepeats)
{
    MdiHistory history;
    history.Add("A");
    history.Add("A");
    EXPECT_EQ(history.Entries().size(), 1u) << "the same line twice in a row is kept once";
    history.Add("B");
    history.Add("A");
    EXPECT_EQ(history.Entries(), (std::deque<std::string>{"A", "B", "A"}));
    // An empty line is an entry too and follows the same repeat rule, so two adds raise the size
    // only from 3 to 4.
    history.Add("");
    history.Add("");
    EXPECT_EQ(history.Entries().front(), "");
    EXPECT_EQ(history.Entries().size(), 4u);

    MdiHistory full;
    // The lines must differ, as a repeat in a row is not stored. The 21st add pushes out G0 X1 and
    // leaves 20 entries.
    for (int i = 1; i <= 21; ++i) full.Add("G0 X" + std::to_string(i));
    ASSERT_EQ(full.Entries().size(), MdiHistory::MaxEntries);
    EXPECT_EQ(full.Entries().front(), "G0 X21");
    EXPECT_EQ(full.Entries().back(), "G0 X2") << "the oldest went";
}

TEST(MdiHistoryTest, UpperCaseLeavesQuotedTextAsTyped)
{
    // A quote stops the conversion until the closing quote, or to the end of the line when none
    // follows. Bytes outside ASCII pass through unchanged.
    const struct {
        const char* typed;
        const char* sent;
    } cases[] = {
        {"g0 x10", "G0 X10"},
        {"call \"probe.txt\"", "CALL \"probe.txt\""},
        {"call \"Sub/Edge.txt\" (note)", "CALL \"Sub/Edge.txt\" (NOTE)"},
        {"msg \"open", "MSG \"open"},
        {"g1 x\xC3\xA4", "G1 X\xC3\xA4"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MdiUpperCase(c.typed), c.sent) << c.typed;
}

} // namespace
