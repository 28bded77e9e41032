/*
 * Styles a short program line by line and compares chosen bytes with the style their kind of word
 * should get. StyleProgram passes the same in-program flag to StyleGCodeLine for each line, so the
 * order of the lines matters: text before the "%" line stays default. StyleAt finds a byte by the
 * text around it, which lets the table name words instead of columns.
 */
#include "runctl/GCodeStyler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The style of every byte of each line of a program, styled from its first line on.
std::vector<std::vector<int>> StyleProgram(const std::vector<std::string>& lines)
{
    std::vector<std::vector<int>> result;
    bool inProgram = false;
    for (const std::string& line : lines) {
        // 0xFF serves as a mark for "not written": a byte the styler skips keeps 255 and fails the
        // range check against NumGCodeStyles in the first test.
        std::vector<std::uint8_t> styles(line.size(), 0xFF);
        StyleGCodeLine(line, inProgram, styles.data());
        result.emplace_back(styles.begin(), styles.end());
    }
    return result;
}

// The style of the text `part` where it first occurs in the line.
int StyleAt(const std::string& line, const std::vector<int>& styles, const std::string& part, std::size_t offset = 0)
{
    const std::size_t at = line.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    // -1 is no style, so a missing text also fails the caller's comparison instead of reading
    // outside the vector.
    return at == std::string::npos ? -1 : styles[at + offset];
}

} // namespace

TEST(GCodeStyler, EachKindOfWordGetsItsStyle)
{
    const std::vector<std::string> lines = {
        "Text before the start G1 X10",               // 0 ignored
        "%",                                          // 1 start
        "N10 G0 X1.5 Y-2 Z+3 A4",                     // 2
        "G17 G2 I5 J-5 F1200 S8000 T3 M6",            // 3
        "M30 M3 (a comment) ; rest of the line",      // 4
        "IF #100 > 2 THEN GOTO 5",                    // 5
        "ASKINT \"Value?\" #I12 #O3 #temp",           // 6
        "%Simulation",                                // 7 label
        "foo = [1+2]*3",                              // 8
    };
    const auto styles = StyleProgram(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (int s : styles[i]) ASSERT_LT(s, NumGCodeStyles) << "line " << i;

    EXPECT_EQ(styles[0], std::vector<int>(lines[0].size(), StyleDefault));
    EXPECT_EQ(styles[1], std::vector<int>{StyleSpecial});
    EXPECT_EQ(styles[7], std::vector<int>(lines[7].size(), StyleLabel));

    // The offset counts from the start of `part`: in "X1.5" offset 0 is the axis letter with
    // StyleCoord, offset 3 is the digit 5 with StyleNumber.
    const struct {
        int line;
        const char* part;
        std::size_t offset;
        int style;
    } cases[] = {
        {2, "N10", 2, StyleLineNr},     {2, "G0", 1, StyleMovingG},      {2, "X1.5", 0, StyleCoord},
        {2, "X1.5", 3, StyleNumber},    {2, "Y-2", 1, StyleNumber},      {2, "A4", 0, StyleCoord},
        {3, "G17", 2, StyleNonMovingG}, {3, "G2", 0, StyleMovingG},      {3, "I5", 0, StyleParam},
        {3, "F1200", 4, StyleFeed},     {3, "S8000", 0, StyleSpindle},   {3, "T3", 1, StyleTool},
        {3, "M6", 1, StyleM},           {4, "M30", 2, StyleControlM},    {4, "M3 ", 0, StyleM},
        {4, "(a comment)", 10, StyleComment}, {4, "; rest", 5, StyleComment}, {5, "IF", 0, StyleKeyword1},
        {5, "#100", 3, StyleVariable},  {5, ">", 0, StyleOperator},      {5, "THEN", 0, StyleKeyword1},
        {5, "GOTO", 3, StyleKeyword1},  {6, "ASKINT", 0, StyleKeyword2}, {6, "\"Value?\"", 7, StyleString},
        {6, "#I12", 3, StyleInput},     {6, "#O3", 0, StyleOutput},      {6, "#temp", 4, StyleVariable},
        {8, "foo", 0, StyleIdentifier}, {8, "[", 0, StyleOperator},      {8, "1+2", 0, StyleNumber},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StyleAt(lines[c.line], styles[c.line], c.part, c.offset), c.style) << c.part;
}

TEST(GCodeStyler, UnclosedCommentsAndStringsRunToTheLineEnd)
{
    // The leading "%" is needed, since lines before it would get the default style. Byte 3 of "G1
    // (open" is the parenthesis itself.
    const auto styles = StyleProgram({"%", "G1 (open", "PRINT \"open"});
    EXPECT_EQ(styles[1][3], StyleComment);
    EXPECT_EQ(styles[1].back(), StyleComment);
    EXPECT_EQ(styles[2].back(), StyleString);
}
