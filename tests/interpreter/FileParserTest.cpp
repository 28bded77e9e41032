/*
 * Pins down how program text is scanned: numbers, word letters, names, quoted strings, comments,
 * labels and line ends, with the position and error left after each. A test builds a reader on a
 * literal text, calls its steps in the order a program would need them, and checks the scan
 * column, token start and current line, which the calls share. Expected failures run inside
 * ErrorOf, which turns what a step throws into a code, 0 for none. The last two tests hold the
 * one-step path, SkipToWord then ReadPlainWord, against the general path of SkipBlanks,
 * GetWordLetter and ReadValue, which must agree on every word.
 */
#include "TestReader.h"

#include "TempDir.h"
#include "runctl/TextControl.h"
#include "interpreter/InterpreterErrors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Chooses the reader a row runs: ReadValue takes sign and point, ReadInteger a sign but no point,
// ReadUnsigned neither a minus nor a point, though a leading plus passes.
enum class NumberForm { Value, Integer, Unsigned };

// One row of the number table. Rows that expect an error carry 0 as value and column, and the test
// compares neither.
struct ParsedNumber {
    std::string text;
    NumberForm form;
    double value;   // expected value when no error
    int32_t error;  // expected error code, 0 for none
    int32_t column; // scan column afterwards (when no error)
};

TEST(FileParserTest, ReadsNumbersInTheirThreeForms)
{
    // 400 digits exceed the largest double, about 1.8e308, so this text must fail with
    // NumberFormat. The opposite case, a 1 after 400 decimal zeros, is no error: it reads as 0.0
    // and consumes all 2 + 400 + 1 = 403 characters.
    const std::string manyDigits(400, '1');
    // Integers too large for 32 bits are clamped rather than refused, and the scan still passes
    // all their digits: 99999999999 gives INT32_MAX at column 11. In "12e3" the scan stops on the
    // 'e' at column 2 with the value 12.
    const ParsedNumber cases[] = {
        {"1.5", NumberForm::Value, 1.5, 0, 3},
        {".5", NumberForm::Value, 0.5, 0, 2},
        {"5.", NumberForm::Value, 5.0, 0, 2},
        {".", NumberForm::Value, 0.0, 0, 1},
        {"1.23456", NumberForm::Value, 123456.0 / 100000.0, 0, 7},
        {"1.1", NumberForm::Value, 1.1, 0, 3},
        {"-3X", NumberForm::Value, -3.0, 0, 2},
        {"+7", NumberForm::Value, 7.0, 0, 2},
        {"12e3", NumberForm::Value, 12.0, 0, 2}, // no exponent form
        {" 1", NumberForm::Value, 0, ParseError::NumberExpected, 0},
        {"-", NumberForm::Value, 0, ParseError::NumberExpected, 0},
        {"1.2.3", NumberForm::Value, 0, ParseError::NoPointAllowed, 0},
        {manyDigits, NumberForm::Value, 0, ParseError::NumberFormat, 0},
        {"0." + std::string(400, '0') + "1", NumberForm::Value, 0.0, 0, 403},
        {"-5", NumberForm::Integer, -5.0, 0, 2},
        {"1.5", NumberForm::Integer, 0, ParseError::NoPointAllowed, 0},
        {"-5", NumberForm::Unsigned, 0, ParseError::NoSignAllowed, 0},
        {"+5", NumberForm::Unsigned, 5.0, 0, 2},
        {"99999999999", NumberForm::Unsigned, INT32_MAX, 0, 11},
        {"-99999999999", NumberForm::Integer, INT32_MIN, 0, 12},
    };
    for (const ParsedNumber& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        TestReader reader(c.text);
        // No row expects -99, so a reader that returned without a result would show up.
        double value = -99;
        const int32_t error = ErrorOf([&] {
            switch (c.form) {
            case NumberForm::Value: value = reader.ReadValue(); break;
            case NumberForm::Integer: value = reader.ReadInteger(); break;
            case NumberForm::Unsigned: value = reader.ReadUnsigned(); break;
            }
        });
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            // Compared exactly, not within a tolerance. 123456.0 / 100000.0 divides two exactly
            // held whole numbers, so it rounds once and gives the double nearest to 1.23456.
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(reader.GetColumn(), c.column);
        } else {
            // A failure is thrown and also kept in the reader: the code stays readable afterwards
            // and the line counts as failed.
            EXPECT_EQ(reader.GetErrorCode(), c.error);
            EXPECT_FALSE(reader.IsLineOk());
        }
    }
}

TEST(FileParserTest, NumbersReadToTheNearestDoubleWhateverTheirTrailingZeros)
{
    // What the C library reads (the nearest double), in the short and the long form of
    // both readers: the same number with more zeros after it is the same value.
    const char* texts[] = {"10.1", "10.10", "10.100", "10.1000", "10.10000", "10.1000000000000000000",
                           "-10.1", "-10.10", "0.3", "0.30", "2.675", "2.6750", "1.005", "1.0050", "4.35",
                           "4.3500", "0.1", ".1000", "123.456", "123.45600", "9.999", "9.9990000",
                           "0.0001", "0.00010", "1234567890.12345", "0.1000000000000000055511151231257827",
                           "12345678901234567890.5", "3.14159265358979323846264338327950288"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const double nearest = std::strtod(text, nullptr);
        TestReader general(text);
        EXPECT_EQ(general.ReadValue(), nearest);
        // The letter in front and the blank behind place the number inside a line, as
        // ReadPlainWord meets it.
        TestReader word(std::string("X") + text + " ");
        char letter = 0;
        double value = 0.0;
        ASSERT_TRUE(word.SkipToWord());
        // ReadPlainWord declines the long forms: "10.1000" has four decimals and is read here,
        // "10.10000" has five and goes to the general readers. Declining leaves the scan on the
        // letter, so GetWordLetter can start there without skipping again.
        if (!word.ReadPlainWord(letter, value)) {
            letter = word.GetWordLetter();
            value = word.ReadValue();
        }
        EXPECT_EQ(value, nearest);
    }
}

TEST(FileParserTest, WordLettersSkipEightBitBytesAndRefuseOtherCharacters)
{
    // Bytes from 0x80 up and control characters count as blanks. The first four bytes are skipped
    // that way, which puts the X at index 4.
    TestReader reader("\x85\x01\t X10 \xff\xc3\xa4Y-2");
    reader.SkipBlanks();
    EXPECT_EQ(reader.GetTokenStart(), 4);
    EXPECT_EQ(reader.GetWordLetter(), 'X');
    EXPECT_EQ(reader.ReadValue(), 10.0);
    reader.SkipBlanks();
    EXPECT_EQ(reader.GetWordLetter(), 'Y');
    EXPECT_EQ(reader.ReadValue(), -2.0);
    reader.SkipBlanks();
    EXPECT_TRUE(reader.IsEndOfLine());
    // At the line end both calls give a zero character, so a loop that reads on past the last word
    // meets the same end mark again.
    EXPECT_EQ(reader.CurrentChar(), '\0');
    EXPECT_EQ(reader.NextChar(), '\0');

    // Digits, a point and signs where a letter is due give UnexpectedNumber. Anything else gives
    // UnexpectedCharacter, including a lower-case letter and an empty line.
    const struct {
        const char* text;
        int32_t error;
    } refused[] = {
        {"x10", ParseError::UnexpectedCharacter}, {"5", ParseError::UnexpectedNumber},
        {".5", ParseError::UnexpectedNumber},     {"+1", ParseError::UnexpectedNumber},
        {"-1", ParseError::UnexpectedNumber},     {"", ParseError::UnexpectedCharacter},
        {"$", ParseError::UnexpectedCharacter},
    };
    for (const auto& c : refused) {
        TestReader r(c.text);
        EXPECT_EQ(ErrorOf([&] { r.GetWordLetter(); }), c.error) << c.text;
    }
}

TEST(FileParserTest, CommentsRunOverLinesAndAreConsumed)
{
    TestReader reader("G1 (open\n\n)X5\nY1");
    EXPECT_EQ(reader.GetWordLetter(), 'G');
    EXPECT_EQ(reader.ReadValue(), 1.0);
    reader.SkipBlanks();
    EXPECT_EQ(reader.GetCurrentLine(), 3);
    EXPECT_EQ(reader.GetColumn(), 1);
    EXPECT_EQ(reader.GetWordLetter(), 'X');
    EXPECT_EQ(reader.ReadValue(), 5.0);
    ASSERT_TRUE(reader.NextLine());
    EXPECT_EQ(reader.GetCurrentLine(), 4);
    EXPECT_EQ(reader.CurrentChar(), 'Y');

    // A comment still open at the end of the file is reported on its bracket.
    TestReader open("N1\nX1 (never closed\nY2");
    ASSERT_TRUE(open.NextLine());
    open.GetWordLetter();
    open.ReadValue();
    EXPECT_EQ(ErrorOf([&] { open.SkipBlanks(); }), ParseError::MissingBracket);
    int32_t line = 0, column = 0, length = 0;
    open.GetErrorPosition(line, column, length);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(length, 1);
    // The reader is left on the line of the open bracket, so the current line agrees with the
    // reported position.
    EXPECT_EQ(open.GetCurrentLine(), 2);
}

TEST(FileParserTest, SeeksLabelsOnTheFirstTokenOfALine)
{
    const struct {
        const char* text;
        const char* label;
        bool quiet;
        int32_t line; // expected line, 0 for not found
        int32_t error;
        char next; // current character after the match
    } cases[] = {
        {"G0\nL1A\nL1_\nL10 X1", "L1", false, 4, 0, '0'}, // a digit does not continue a label
        {"G0\n  L1 X5", "L1", false, 2, 0, ' '},
        {"G0\nX1 L1\nL1", "L1", false, 3, 0, '\0'},
        {"G0\n(note) L1", "L1", false, 2, 0, '\0'},
        {"G0\nL1-\nL1.\nL1+", "L1", true, 0, 0, '\0'},
        {"G0\nL2", "L1", false, 0, ParseError::LabelNotFound, '\0'},
        {"G0\n %\nG1", "%", false, 2, 0, '%'},
        {"G0\nG1", "%", false, 0, ParseError::PercentMissing, '\0'},
        {"G0\nG1", "%", true, 0, 0, '\0'},
        {"G0", "", false, 1, 0, 'G'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.label);
        TestReader reader(c.text);
        bool found = false;
        EXPECT_EQ(ErrorOf([&] { found = reader.SeekLabel(c.label, c.quiet); }), c.error);
        // When SeekLabel throws, found was never assigned and the position is not part of what the
        // row promises.
        if (c.error != 0) continue;
        EXPECT_EQ(found, c.line != 0);
        // A quiet search that finds nothing returns false without an error and leaves the current
        // line at 0, which is no line of the text.
        EXPECT_EQ(reader.GetCurrentLine(), c.line);
        if (found) {
            EXPECT_EQ(reader.CurrentChar(), c.next);
        }
    }
}

TEST(FileParserTest, TellsWhetherAProgramHoldsALineAfterItsStart)
{
    // Only what follows the first '%' line counts, and blanks and closed comments do not make a
    // program line. A second '%' line does, and so does a comment left open, which here must not
    // raise or record an error.
    const struct {
        const char* what;
        const char* text;
        bool holds;
    } cases[] = {
        {"the '%' the last line", "G0 X10\n(header)\n%", false},
        {"blanks and comments after it", "%\n\n  \t\n(roughing)\n(finishing\n left out)\n", false},
        {"no '%' at all", "G0 X10\nM30", false},
        {"a word after it", "%\n(roughing)\nG0 X10", true},
        {"a word after a comment in the line", "%\n(roughing) G0 X10", true},
        {"a label after it", "%\n%Simulation", true},
        {"a comment left open", "%\n(roughing\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestReader reader(c.text);
        EXPECT_EQ(reader.HoldsProgramLine(), c.holds);
        EXPECT_TRUE(reader.IsErrorFree());
        EXPECT_EQ(reader.GetCurrentLine(), 1) << "rewound";
    }
}

TEST(FileParserTest, KeywordsMatchExactlyOrLeaveThePositionAlone)
{
    // Matching is case-sensitive and consumes the keyword only on success, so callers can try one
    // keyword after another at the same place. The two misses leave column 0, the empty keyword
    // matches without moving, and "REPEAT=" then moves on by its 7 characters.
    TestReader reader("REPEAT=5");
    EXPECT_FALSE(reader.MatchKeyword("REPEATS"));
    EXPECT_FALSE(reader.MatchKeyword("repeat"));
    EXPECT_EQ(reader.GetColumn(), 0);
    EXPECT_TRUE(reader.MatchKeyword(""));
    EXPECT_TRUE(reader.MatchKeyword("REPEAT="));
    EXPECT_EQ(reader.GetColumn(), 7);
    // Only one '5' is left, so a keyword longer than the rest of the line must fail rather than
    // match its beginning.
    EXPECT_FALSE(reader.MatchKeyword("55"));
    EXPECT_TRUE(reader.MatchKeyword("5"));
    EXPECT_TRUE(reader.IsEndOfLine());
    EXPECT_FALSE(reader.MatchKeyword("5"));
}

TEST(FileParserTest, ReadsNamesAndQuotedStrings)
{
    // Digits, '_', '.', '+' and '-' may continue a name, and the blank ends it. The second
    // ReadName starts on that blank: it skips nothing, returns false and empties the string, so no
    // earlier name survives a miss.
    TestReader names("Label_1.x+- rest");
    std::string name;
    EXPECT_TRUE(names.ReadName(name));
    EXPECT_EQ(name, "Label_1.x+-");
    EXPECT_FALSE(names.ReadName(name));
    EXPECT_EQ(name, "");
    // A name cannot begin with a digit, and this is an error, unlike the plain false for a blank.
    TestReader digit("5abc");
    EXPECT_EQ(ErrorOf([&] { digit.ReadName(name); }), ParseError::UnexpectedNumber);

    // Inside quotes a backslash and an n become one line feed, and brackets open no comment. An
    // unknown escape is reported on the character after the backslash, column 4 in "ab\qc" with
    // its opening quote at 0. A missing closing quote is reported from the opening quote over all
    // 4 characters read.
    const struct {
        const char* text;
        const char* result;
        int32_t error;
        int32_t column; // error column, or scan column after the string
        int32_t length;
    } cases[] = {
        {"\"Probe.txt\" X", "Probe.txt", 0, 11, 0},
        {"\"a\\nb\"", "a\nb", 0, 6, 0},
        {"\"(not a comment)\"", "(not a comment)", 0, 17, 0},
        {"\"ab\\qc\"", "", ParseError::UnexpectedCharacter, 4, 1},
        {"\"abc", "", ParseError::QuotedTextExpected, 0, 4},
        {"\"ab\\", "", ParseError::QuotedTextExpected, 0, 4},
        {"abc", "", ParseError::QuotedTextExpected, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestReader reader(c.text);
        std::string text;
        EXPECT_EQ(ErrorOf([&] { text = reader.ReadString(); }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(text, c.result);
            EXPECT_EQ(reader.GetColumn(), c.column);
        } else {
            int32_t line = 0, column = 0, length = 0;
            reader.GetErrorPosition(line, column, length);
            EXPECT_EQ(line, 1);
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(FileParserTest, DirectTextsAreNamedAfterTheirCalledFile)
{
    // A direct text whose call names a file in quotes takes that name, without the quotes and any
    // comment behind it. Without quotes the whole text serves as the name.
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"CALL \"Probe.txt\"", "Probe.txt"},
        {"CALL \"Start@Probe.txt\" (go)", "Start@Probe.txt"},
        {"CALL \"User01.txt\"", "User01.txt"},
        {"G0 X0", "G0 X0"},
        {"CALL Probe", "CALL Probe"},
    };
    for (const auto& c : cases) {
        TestReader reader(c.text);
        EXPECT_EQ(reader.GetFileName(), c.name);
        EXPECT_EQ(reader.GetCurrentLine(), 1);
    }
}

TEST(FileParserTest, ARangeErrorNeverOverwritesAnEarlierError)
{
    TestReader reader("G1 X5\n  Q7");
    reader.GetWordLetter();
    reader.ReadValue();
    // Puts the token start on the X at column 3. With nothing consumed since, the error gets
    // length 0; further down, one NextChar after the blanks gives column 2 and length 1.
    reader.SkipBlanks();
    EXPECT_EQ(ErrorOf([&] { reader.ThrowError(InterpreterError::NotSupported); }), InterpreterError::NotSupported);
    ASSERT_TRUE(reader.NextLine());
    // The line flag and the error record live apart: the next line is good again while the
    // recorded code stays.
    EXPECT_TRUE(reader.IsLineOk());
    reader.SkipBlanks();
    reader.NextChar();
    EXPECT_EQ(ErrorOf([&] { reader.ThrowError(ParseError::OutOfRange); }), ParseError::OutOfRange);
    int32_t line = 0, column = 0, length = 0;
    reader.GetErrorPosition(line, column, length);
    EXPECT_EQ(reader.GetErrorCode(), InterpreterError::NotSupported);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(reader.IsLineOk());

    // Any other code does overwrite.
    EXPECT_EQ(ErrorOf([&] { reader.ThrowError(Error_t(ParseError::UnexpectedCharacter)); }), ParseError::UnexpectedCharacter);
    reader.GetErrorPosition(line, column, length);
    EXPECT_EQ(reader.GetErrorCode(), ParseError::UnexpectedCharacter);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(length, 1);

    // A range error first is recorded; a rewind cleans the record.
    reader.Rewind();
    EXPECT_TRUE(reader.IsErrorFree());
    EXPECT_EQ(reader.GetErrorCode(), 0);
    EXPECT_EQ(ErrorOf([&] { reader.ThrowError(ParseError::OutOfRange); }), ParseError::OutOfRange);
    EXPECT_EQ(reader.GetErrorCode(), ParseError::OutOfRange);
    EXPECT_FALSE(reader.IsErrorFree());

    // A code can also be set without throwing, and it replaces the recorded range error. The
    // number -1100 and RadiusCompOn are the same code.
    reader.SetErrorCode(-1100);
    EXPECT_EQ(reader.GetErrorCode(), InterpreterError::RadiusCompOn);
}

TEST(FileParserTest, ErrorLinesCountWithinTheirFileAndLinesStopAtTheFileEnd)
{
    TempDir dir;
    const auto main = dir.Write("main.nc", "%\nG0 X1\n");
    const auto sub = dir.Write("sub.nc", "L1\nG1 Y2\nG1 Y3");
    TestReader reader("");
    reader.NewMainFile(main.string());
    EXPECT_EQ(reader.GetFileName(), main.string());
    EXPECT_EQ(reader.GetCurrentLine(), 1);
    EXPECT_EQ(reader.CurrentChar(), '%');

    // The second file joins the same text behind the two lines of the main file, and LoadFile
    // returns the number of its first line there.
    const int subFirst = reader.GetText()->LoadFile(sub.string());
    ASSERT_GT(subFirst, 2);
    reader.SeekLine(1);
    ASSERT_TRUE(reader.NextLine());
    EXPECT_FALSE(reader.NextLine()); // the main file ends; the subprogram is not entered
    // Running off the file's end leaves no current line: the number is 0, the line reads as ended,
    // and another NextLine fails again.
    EXPECT_EQ(reader.GetCurrentLine(), 0);
    EXPECT_TRUE(reader.IsEndOfLine());
    EXPECT_FALSE(reader.NextLine());

    reader.SeekLine(subFirst + 1);
    EXPECT_EQ(reader.CurrentChar(), 'G');
    reader.NextChar();
    EXPECT_EQ(ErrorOf([&] { reader.ThrowError(InterpreterError::UnknownGCode); }), InterpreterError::UnknownGCode);
    int32_t line = 0, column = 0, length = 0;
    reader.GetErrorPosition(line, column, length);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(length, 1);

    // A file that cannot be opened does not throw. The failure is kept in the text's own error
    // code, and the reader has no current line.
    reader.NewMainFile((dir.Path() / "missing.nc").string());
    EXPECT_EQ(reader.GetCurrentLine(), 0);
    EXPECT_EQ(reader.GetText()->GetErrorCode(), TextControl::kCannotOpen);
    EXPECT_TRUE(reader.IsEndOfLine());
}

TEST(FileParserTest, ASubprogramReaderSharesTheTextAndContinuesAfterItsCursor)
{
    auto parent = std::make_unique<TestReader>("CALL \"x.nc\"\nG1\nG2");
    ASSERT_TRUE(parent->NextLine());
    TextControl* text = parent->GetText();
    // Built on a parent reader instead of a text. No step of this test reads a value, so
    // ReadVariable only has to refuse.
    class Child : public FileParser {
    public:
        explicit Child(FileParser* p) : FileParser(p) {}
        double ReadVariable() override { ThrowError(ParseError::NumberExpected); }
    };
    auto child = std::make_unique<Child>(parent.get());
    EXPECT_EQ(child->GetText(), text);
    EXPECT_EQ(child->GetFileName(), "x.nc");
    EXPECT_EQ(child->GetCurrentLine(), 2);
    EXPECT_TRUE(child->IsEndOfLine()); // no scan position until its first line
    ASSERT_TRUE(child->NextLine());
    EXPECT_EQ(child->GetCurrentLine(), 3);
    // The parent may go first: the text lives on with its last user.
    parent.reset();
    EXPECT_EQ(child->GetText()->GetCursorLine(), 3);
    EXPECT_EQ(child->CurrentChar(), 'G');
    EXPECT_FALSE(child->NextLine());
}

} // namespace

namespace {

// What the general steps (SkipBlanks, GetWordLetter, ReadValue) make of a word.
struct GeneralRead {
    bool endOfLine = false;
    char letter = 0;
    double value = 0.0;
    int32_t error = 0;
    int32_t column = 0;
    int32_t tokenStart = 0;
    bool endOfLineAfter = false;
};

// Gives the reference result for the first word of a text. The token start is taken before the
// word is read and the column after it, and on an error the column is wherever the failing reader
// stopped.
GeneralRead ReadGenerally(const std::string& text)
{
    TestReader reader(text);
    GeneralRead read;
    reader.SkipBlanks();
    read.tokenStart = reader.GetTokenStart();
    read.endOfLine = reader.IsEndOfLine();
    if (!read.endOfLine) {
        read.error = ErrorOf([&] {
            read.letter = reader.GetWordLetter();
            read.value = reader.ReadValue();
        });
    }
    read.column = reader.GetColumn();
    read.endOfLineAfter = reader.IsEndOfLine();
    return read;
}

} // namespace

TEST(FileParserTest, APlainWordReadsInOneStepAsTheGeneralStepsReadIt)
{
    // The three outcomes of the one-step path: SkipToWord finds no word, ReadPlainWord takes the
    // word, or it declines and leaves the word to the general readers.
    enum class W { EndOfLine, Word, Other };
    struct Case {
        std::string text;
        W kind;
    };
    // A plain word is a capital letter directly followed by a number with at most 4 decimals and
    // 15 digits in all. "X12345678901.2345" has 11 + 4 digits and just passes; "X0.00001" fails on
    // its decimals and "X1234567890123456" on its 16 digits. What follows matters too: a letter, a
    // blank, a bracket, an eight-bit byte or a line end may, but '_', ',', ';' or '=' makes the
    // word Other.
    const Case cases[] = {
        {"X1.", W::Word},
        {"X.5", W::Word},
        {"X-0", W::Word},
        {"X-0.0", W::Word},
        {"X+3", W::Word},
        {"X-.5 Y1", W::Word},
        {"  X007.250 ", W::Word},
        {"\t\x85(note) X12.375(c)", W::Word},
        {"X1\t", W::Word},
        {"X1\xff", W::Word},
        {"X1Y2", W::Word},
        {"X0.0001", W::Word},
        {"X12345678901.2345", W::Word}, // 15 digits
        {"X123456789012345.", W::Word},
        {"X-999999999999999", W::Word},
        {"I.5", W::Word},  // letters that begin keywords, before a number
        {"E1", W::Word},
        {"C2", W::Word},
        {"R1", W::Word},
        {"P5 ", W::Word},
        {"O7", W::Word},
        {"G01", W::Word},
        {"X12345678", W::Word}, // digits on both sides of eight bytes
        {"X123456789", W::Word},
        {"X1234567.8", W::Word},
        {"X12345678.9", W::Word},
        {"X1234.5678", W::Word},
        {"X99999999999.9999", W::Word},
        {"X-.0001", W::Word},
        {"X+.5(c)", W::Word},
        {"X1.5\r\nY2", W::Word}, // line ends: CR LF, LF, CR, a zero byte in the line
        {"X-2.25\nY2", W::Word},
        {"X3\rY2", W::Word},
        {std::string("X1\0Y2", 5), W::Word},
        {"X1.\n", W::Word},
        {"X1\x80", W::Word},
        {"X1\x7f", W::Other},
        {"", W::EndOfLine},
        {"\r\nX1", W::EndOfLine},
        {"  (c)\t", W::EndOfLine},
        {"X0.00001", W::Other},           // 5 digits after the point
        {"X1234567890.123456", W::Other}, // 16 digits
        {"X12345678901234567890", W::Other},
        {"X1234567890123456", W::Other},  // 16 digits
        {"X123456789012.3456", W::Other}, // 16 digits
        {"X-0.00005", W::Other},
        {"X.\n", W::Other},
        {"X-Y", W::Other},
        {"X1_", W::Other},
        {"X1,", W::Other},
        {"X1e3", W::Other},
        {"X1..2", W::Other},
        {"X 1", W::Other},
        {"X1;", W::Other},
        {"X.", W::Other},
        {"X-", W::Other},
        {"X", W::Other},
        {"X--1", W::Other},
        {"X=1", W::Other},
        {"X#1", W::Other},
        {"P5=1", W::Other},
        {"#1=2", W::Other},
        {"IF #1>0 THEN", W::Other},
        {"RETURN", W::Other},
        {"x1", W::Other},
        {"1", W::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GeneralRead general = ReadGenerally(c.text);
        TestReader reader(c.text);
        char letter = 0;
        double value = -99.0;
        // The order is part of the use: SkipToWord places the scan on the word, and ReadPlainWord
        // is asked only when there is one.
        const W kind = !reader.SkipToWord()                   ? W::EndOfLine
                       : reader.ReadPlainWord(letter, value) ? W::Word
                                                             : W::Other;
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(reader.GetTokenStart(), general.tokenStart);
        // Declining is no error, even for "X--1", where the general readers would go on to fail.
        EXPECT_TRUE(reader.IsLineOk());
        switch (kind) {
        case W::EndOfLine: EXPECT_TRUE(general.endOfLine); break;
        case W::Word:
            ASSERT_EQ(general.error, 0);
            EXPECT_EQ(letter, general.letter);
            EXPECT_EQ(value, general.value);
            // -0.0 and 0.0 compare equal, so only the sign bit shows that "X-0" keeps its minus on
            // both paths.
            EXPECT_EQ(std::signbit(value), std::signbit(general.value));
            // Both paths must stop at the same column, otherwise a caller could not change between
            // them from word to word.
            EXPECT_EQ(reader.GetColumn(), general.column);
            EXPECT_EQ(reader.IsEndOfLine(), general.endOfLineAfter);
            break;
        case W::Other:
            // Left on the word for the general readers.
            EXPECT_FALSE(general.endOfLine);
            EXPECT_EQ(reader.GetColumn(), general.tokenStart);
            break;
        }
    }

    // After a failed line only the general readers go on.
    TestReader failed("X1 Y2");
    EXPECT_EQ(ErrorOf([&] { failed.ThrowError(ParseError::OutOfRange); }), ParseError::OutOfRange);
    char letter = 0;
    double value = 0.0;
    EXPECT_TRUE(failed.SkipToWord());
    // "X1" is a plain word, yet it is declined because the line has failed, and the scan stays on
    // it.
    EXPECT_FALSE(failed.ReadPlainWord(letter, value));
    EXPECT_EQ(failed.GetColumn(), 0);
}

TEST(FileParserTest, AProgramReadsWordForWordTheSameInOneStepAsInTheGeneralSteps)
{
    // Every word of every line as (line, letter, value, token start, column, line end):
    // once with SkipToWord and ReadPlainWord (the general readers where it declines),
    // once with the general steps alone.
    struct Step {
        int32_t line;
        char letter;
        double value;
        int32_t tokenStart;
        int32_t column;
        bool endOfLine;
        // Compares all six members, so a difference in position counts as much as one in value.
        // Values compare with ==, which does not tell -0.0 from 0.0.
        bool operator==(const Step&) const = default;
    };
    const auto read = [](const std::string& text, bool oneStep) {
        TestReader reader(text);
        std::vector<Step> steps;
        // The reader stands on its first line once built, so the words are read before the first
        // NextLine.
        do {
            for (;;) {
                char letter = 0;
                double value = 0.0;
                if (oneStep) {
                    if (!reader.SkipToWord()) break;
                    if (!reader.ReadPlainWord(letter, value)) {
                        letter = reader.GetWordLetter();
                        value = reader.ReadValue();
                    }
                } else {
                    reader.SkipBlanks();
                    if (reader.IsEndOfLine()) break;
                    letter = reader.GetWordLetter();
                    value = reader.ReadValue();
                }
                steps.push_back({reader.GetCurrentLine(), letter, value, reader.GetTokenStart(), reader.GetColumn(),
                                 reader.IsEndOfLine()});
            }
        } while (reader.NextLine());
        return steps;
    };
    // Mixes the line ends CR LF, LF and a lone CR, an empty line, a comment over two lines and a
    // last line without an end. Z0.00001 with five decimals and the A word with 16 digits make
    // ReadPlainWord decline in the middle of a line, so the change to the general readers and back
    // is covered.
    const std::string program = "G1X1.5Y-2.25 Z.5(c)F100\r\n"
                                " X1 \tY2\n"
                                "\n"
                                "(a comment\nover lines) X3 (more)\r"
                                "N10 G0 X12345678.9 Y-0.0001 Z0.00001 A1234567890123456\n"
                                "X+7\x85Y8\n"
                                "X-0";
    const std::vector<Step> oneStep = read(program, true);
    // The words per line that holds any are 5, 2, 1, 6, 2 and 1, together 17. Without this count,
    // two readings that both stopped early would still agree.
    EXPECT_EQ(oneStep.size(), 17u);
    EXPECT_EQ(oneStep, read(program, false));
}
