/*
 * Reads print lists through a TestReader over two preset variables and compares the resulting text
 * or the parse error. The number of decimals outlives a reader, so the fixture sets it to 3 before
 * and after each test.
 */
#include "TestReader.h"

#include "TempDir.h"
#include "interpreter/PrintList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PrintListTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetPrintDecimals(3);
        vars_.SetVar(1, 2.5);
        vars_.SetVar(2, 1.0 / 3.0);
    }
    void TearDown() override { SetPrintDecimals(3); }

    TempDataRoot root_;
    Parameters vars_;
};

TEST_F(PrintListTest, JoinsTextsAndNumbers)
{
    // A trailing separator is accepted, and a whole result keeps one decimal: 2.5 * 2 prints 5.0.
    // Each byte beyond ASCII prints as a question mark, so a two-byte character followed by \xFF
    // gives three.
    const struct {
        const char* text;
        const char* printed;
        int32_t error;
    } cases[] = {
        {"\"X=\";#1", "X=2.5", 0},
        {"  \"a\" ; #2 ; \"b\"", "a0.333b", 0},
        {"#1*2;", "5.0", 0},
        {"\"q\\\"\\\\\\x41\\f\\n\\r\"", "q\"\\A\f\n\r", 0},
        {"\"\xc3\xa4\\xFF\"", "???", 0},
        {"", "", 0},
        {"\"a\" \"b\"", "", ParseError::UnexpectedCharacter},
        {"\"a\\q\"", "", ParseError::UnexpectedCharacter},
        {"\"a\\xG1\"", "", ParseError::NumberFormat},
        {"\"a\\x4", "", ParseError::QuotedTextExpected},
        {"\"open", "", ParseError::QuotedTextExpected},
        {"#1 #2", "", ParseError::UnexpectedCharacter},
        {"#1/0", "", ParseError::DivisionByZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestReader reader(c.text, &vars_);
        std::string printed;
        EXPECT_EQ(ErrorOf([&] { printed = ReadPrintList(reader); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(printed, c.printed);
        }
    }
}

TEST_F(PrintListTest, TheNumberOfDecimalsLastsBeyondTheList)
{
    TestReader first("%1;#2;\" \";%5;#2", &vars_);
    EXPECT_EQ(ReadPrintList(first), "0.3 0.33333");
    EXPECT_EQ(GetPrintDecimals(), 5);
    TestReader later("#2", &vars_);
    EXPECT_EQ(ReadPrintList(later), "0.33333");

    // Held to the digits a number is written with.
    TestReader wide("%15;#2;\" \";%0;#1", &vars_);
    // %15 yields nine decimals and %0 still yields one, so requests are held to 1..9 instead of
    // being refused.
    EXPECT_EQ(ReadPrintList(wide), "0.333333333 2.5");
    EXPECT_EQ(GetPrintDecimals(), 1);
}

TEST_F(PrintListTest, SeparatorsConsumeOneCharacter)
{
    TestReader reader(" ; X");
    EXPECT_TRUE(ExpectListSeparator(reader));
    EXPECT_EQ(reader.CurrentChar(), 'X');
    // X is no separator, yet the failed call consumes it too, leaving the reader at the end of the
    // line.
    EXPECT_FALSE(ExpectListSeparator(reader));
    EXPECT_TRUE(reader.IsEndOfLine());
}

} // namespace
