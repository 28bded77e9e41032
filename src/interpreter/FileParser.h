#pragma once

// The character-level reader under the G-code interpreter (and the ISEL NCP import
// filter): a shared program text, a current line and a scan position in it, and the
// small reading steps the grammars are built from (blanks and comments, word letters,
// numbers, quoted strings, names, keywords, labels, the next line).
//
// It also owns the interpreter's error mechanism: every syntax or execution error is
// raised through ThrowError, which records where in the text it lies (line within its
// file, column, length) and throws an Error_t. Callers far from the text (the radius
// compensation, the machine stages) raise through the running parser for that reason.
//
// The scanner works on bytes. Lines arrive already cut and zero-terminated by the text
// store; a NUL, LF or CR ends the current line. Bytes 0x01..0x20 and 0x80..0xFF are
// blanks wherever blanks are skipped, so 8-bit code pages and UTF-8 text in comments
// never disturb the grammar.
//
// A parser is used by one thread at a time; parsers sharing a text run on that thread
// (a subprogram parser runs inside its caller).

#include "core/Error_t.h"
#include "platform/HeldFolder.h"
#include "runctl/TextControl.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Error codes raised by the readers of the interpreter.
namespace ParseError {
constexpr int32_t UnexpectedNumber = -1003;
constexpr int32_t UnexpectedCharacter = -1004;
constexpr int32_t NumberFormat = -1006;      // also: a number or formula that is no finite value
constexpr int32_t OutOfRange = -1008;        // soft limits; never overwrites an earlier position
constexpr int32_t IndexOutOfRange = -1009;
constexpr int32_t MissingBracket = -1010;
constexpr int32_t NumberExpected = -1011;
constexpr int32_t NoPointAllowed = -1012;
constexpr int32_t QuotedTextExpected = -1013;
constexpr int32_t NoSignAllowed = -1014;
constexpr int32_t InvalidVariable = -1015;
constexpr int32_t SignalTestExpected = -1023;
constexpr int32_t ComparisonExpected = -1024;
constexpr int32_t LabelNotFound = -1030;
constexpr int32_t FormulaTooComplex = -1044;
constexpr int32_t PercentMissing = -1057;
constexpr int32_t DivisionByZero = -1068;
constexpr int32_t LineTooLong = -1078;
} // namespace ParseError

namespace PlainWordEnd {
// What the byte after a plain number makes of the word: none, a word followed by a
// blank, a comment or the next word, or a word that ends the line.
constexpr uint8_t None = 0;
constexpr uint8_t More = 1;
constexpr uint8_t Line = 2;

struct Table {
    uint8_t kind[256];
    constexpr Table() : kind()
    {
        for (int b = 0; b < 256; ++b) {
            if (b == '\0' || b == '\n' || b == '\r')
                kind[b] = Line;
            else if (b <= 0x20 || b >= 0x80 || b == '(' || (b >= 'A' && b <= 'Z'))
                kind[b] = More;
            else
                kind[b] = None;
        }
    }
    constexpr uint8_t operator[](char c) const { return kind[static_cast<unsigned char>(c)]; }
};
inline constexpr Table Of{};
} // namespace PlainWordEnd

class FileParser {
public:
    // How deeply formulas, bracketed indices and conditions may nest (brackets, function
    // calls, negations) before -1044 "formula too complex" is raised: a bound on the
    // recursion of the readers whatever the program holds.
    static constexpr int MaxNesting = 64;
    // The longest program line read, in bytes (line end not counted).
    static constexpr size_t MaxLineBytes = 65535;

    // On a new, empty text; there is no current line until NewMainFile.
    FileParser();
    // On a direct text (an MDI line or a macro text), split into lines, rewound to line 1.
    // The file name is the quoted name of a text that begins with "CALL" (between its
    // first and last '"'), otherwise the whole text.
    explicit FileParser(const std::string& directText);
    // For a subprogram: shares the parent's text (its cursor too, so the first NextLine
    // continues after the text's cursor) and takes over its file name and current line.
    explicit FileParser(FileParser* parent);
    // Leaves the text; the last user deletes it.
    virtual ~FileParser();
    FileParser(const FileParser&) = delete;
    FileParser& operator=(const FileParser&) = delete;

    // Reads a variable reference at the scan position and returns its value. A reader
    // without variables raises -1011 ("number or formula expected").
    virtual double ReadVariable() = 0;
    // Restarts the reader's own state. This one: column 0, ResetScan, at end of line, no
    // cursor.
    virtual void Reset();

    // ---- Text and lines -----------------------------------------------------------------
    // Drops every loaded file, loads this one as the main program and rewinds. A file
    // that cannot be loaded leaves no current line; the text keeps its error code. The
    // program's folder is held from here on and the file is known by what was read
    // (GetProgramFolder, GetProgramFile), whatever takes their names later.
    void NewMainFile(const std::string& path);
    // Reset, ResetScan, then line 1.
    void Rewind();
    // A clean error state: error-free and line-ok set, position and code 0.
    void ResetScan();
    // Makes line n the current line (none when n is no line), scan at its first byte.
    void SeekLine(int n);
    // Raises -1078 on the first line longer than MaxLineBytes of the file that holds the
    // current line (the scan is then on that line, at its start); nothing when there is
    // no such line or no current line.
    void CheckLineLengths();
    // Steps to the next line of the current file: false (and no current line) at its end,
    // and at once when there is no current line.
    bool NextLine()
    {
        if (currentLine_ == 0) return false;
        char* text = nullptr;
        const int line = text_->NextLine(text);
        if (line == 0 || text == nullptr) {
            SetLine(0, nullptr);
            return false;
        }
        SetLine(line, text);
        lineOk_ = true;
        return true;
    }

    // ---- Characters -----------------------------------------------------------------------
    // The byte at the scan position; 0 at the end of the line.
    char CurrentChar() const { return endOfLine_ ? '\0' : *cursor_; }
    // Steps over one byte and returns the new current byte; at the end of the line
    // returns 0 and stays. A NUL, LF or CR reached ends the line.
    char NextChar()
    {
        if (endOfLine_) return '\0';
        ++column_;
        const char c = *++cursor_;
        endOfLine_ = c == '\0' || c == '\n' || c == '\r';
        return c;
    }
    // The rest of the current line from the scan position on, without its line end;
    // empty at the end of the line. Looking ahead only: the scan stays.
    std::string_view RestOfLine() const
    {
        if (endOfLine_) return {};
        const char* end = cursor_;
        while (*end != '\0' && *end != '\n' && *end != '\r') ++end;
        return {cursor_, static_cast<size_t>(end - cursor_)};
    }
    // Skips spaces and tabs only; the next token starts here.
    void SkipSpaces();
    // Skips blanks and comments "( ... )"; a comment may run over several lines, which
    // it consumes. A comment still open at the end of the file raises -1010 on its
    // opening bracket (the scan is back on that line).
    void SkipBlanks();

    // ---- Tokens -------------------------------------------------------------------------
    // The word letter ('A'..'Z' or '#') at the scan position, stepped over. A digit,
    // sign or point raises -1003, anything else -1004.
    char GetWordLetter();
    // A run of name characters (letters, digits not first, '.', '+', '-', '_') into
    // `name`; true when there was one. A digit first raises -1003.
    bool ReadName(std::string& name);
    // A text in double quotes, with \n for a line feed; the scan steps over the closing
    // quote. No opening quote or the end of the line raises -1013, another escape -1004.
    std::string ReadString();
    // A decimal number: optional sign, digits and at most one point; no exponent.
    // -1012 for a point not allowed or a second one, -1014 for a '-' not allowed, -1011
    // without digits and point, -1006 when the digits exceed the range of a double.
    double ReadNumber(bool allowPoint, bool allowSign);
    // No point, no sign; truncated (saturated) to a 32-bit integer.
    int32_t ReadUnsigned();
    // No point, a sign allowed; truncated (saturated) to a 32-bit integer.
    int32_t ReadInteger();
    // Point and sign allowed.
    double ReadValue();
    // SkipBlanks, with a word's letter right at the scan position or after a single
    // space (the usual gap between words) and the end of the line taken inline; false at
    // the end of the line.
    bool SkipToWord()
    {
        if (endOfLine_) {
            tokenStart_ = column_;
            return false;
        }
        if (IsWordLetter(cursor_[0])) {
            tokenStart_ = column_;
            return true;
        }
        if (cursor_[0] == ' ' && IsWordLetter(cursor_[1])) {
            ++cursor_;
            ++column_;
            tokenStart_ = column_;
            return true;
        }
        SkipBlanks();
        return !endOfLine_;
    }
    // The common word in one step, at a word's first byte (after SkipToWord): a letter
    // 'A'..'Z' directly followed by a plain number (optional sign, 1 to 15 digits, at
    // most one point and 4 digits after it) that a blank, a comment, a letter or the
    // line end follows. Such a word reads as GetWordLetter then ReadValue would read it:
    // true, the scan after the number, the token start still on the letter. Any other
    // word, and any word of a line no longer ok, returns false and leaves the scan where
    // it was for the general readers; `letter` may have changed.
    bool ReadPlainWord(char& letter, double& value)
    {
        const char* p = cursor_;
        if (endOfLine_ || !IsWordLetter(*p) || !lineOk_) return false;
        letter = *p;
        const char sign = *++p;
        if (sign == '-' || sign == '+') ++p;
        // The digits before and after the point are summed apart, so that neither sum
        // waits for the other, and joined into the one integer that all digits make.
        // Up to 15 digits that integer is exact; beyond, the sums wrap harmlessly, as
        // such a number goes to ReadNumber.
        const char* const first = p;
        uint64_t whole = 0;
        for (uint64_t d; (d = static_cast<unsigned char>(*p) - uint64_t('0')) <= 9; ++p) whole = whole * 10 + d;
        ptrdiff_t digits = p - first;
        ptrdiff_t fractionDigits = 0;
        uint64_t fraction = 0;
        if (*p == '.') {
            const char* const point = p;
            for (uint64_t d; (d = static_cast<unsigned char>(*++p) - uint64_t('0')) <= 9;) fraction = fraction * 10 + d;
            fractionDigits = p - point - 1;
            // Longer fractions go the general way, so that this path calls nothing.
            if (fractionDigits > ShortFractionDigits) return false;
            digits += fractionDigits;
        }
        if (static_cast<size_t>(digits - 1) >= 15) return false; // none, or more than 15
        const uint8_t after = PlainWordEnd::Of[*p];
        if (after == PlainWordEnd::None) return false;
        double v = static_cast<double>(static_cast<int64_t>(whole * FractionUnits[fractionDigits] + fraction));
        if (sign == '-') v = -v;
        // Both exact: the quotient is the double nearest to the number as written.
        value = v / PowersOfTen[fractionDigits];
        column_ += static_cast<int32_t>(p - cursor_);
        cursor_ = const_cast<char*>(p);
        endOfLine_ = after == PlainWordEnd::Line;
        return true;
    }
    // When the line continues with exactly `text` (case-sensitive) steps over it and
    // returns true; otherwise the scan position stays. An empty text matches.
    bool MatchKeyword(std::string_view text);
    // Looks at the first token of each line from the scan position on for the label; a
    // label followed by a letter, '+', '-', '.' or '_' is a longer label. "%" matches a
    // line beginning with '%' (not stepped over). At the end of the file: false when
    // quiet, otherwise -1057 for "%" and -1030 for any other label. An empty label is
    // found at once.
    bool SeekLabel(std::string_view label, bool quiet);
    // Whether the file of the current line holds the label (as SeekLabel finds it); the
    // current line stays, its scan back at its start. True when there is no current line.
    bool FileHoldsLabel(std::string_view label);
    // Whether a line of the main text after its first line that begins with '%' holds more
    // than blanks and comments: a program that holds none has nothing to run. Leaves the
    // reader rewound, its error state clean.
    bool HoldsProgramLine();

    // ---- Errors -------------------------------------------------------------------------
    // Record the error position (unless an earlier error is recorded and this is -1008),
    // clear the line-ok flag, and throw.
    [[noreturn]] void ThrowError(const Error_t& error);
    [[noreturn]] void ThrowError(int32_t code);
    // Records the code, without position and without throwing.
    void SetErrorCode(int32_t code);

    // Formula and condition readers enter one level per nested part; beyond MaxNesting
    // -1044 is raised. Use NestingGuard.
    void EnterNesting();
    void LeaveNesting() { --nesting_; }

    class NestingGuard {
    public:
        explicit NestingGuard(FileParser& parser) : parser_(parser) { parser_.EnterNesting(); }
        ~NestingGuard() { parser_.LeaveNesting(); }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

    private:
        FileParser& parser_;
    };

    // ---- Accessors ----------------------------------------------------------------------
    TextControl* GetText() const { return text_; }
    int32_t GetErrorCode() const { return errorCode_; }
    // Line within its file (from 1), column, and length of the recorded error.
    void GetErrorPosition(int32_t& line, int32_t& column, int32_t& length) const;
    std::string GetFileName() const { return fileName_; }
    // The folder the main program was loaded from, held since its load (shared with the
    // subprogram parsers); null for a direct text or before a load.
    const std::shared_ptr<const HeldFolder>& GetProgramFolder() const { return programFolder_; }
    // The main program's file as it was read; not valid for a direct text.
    FileIdentity GetProgramFile() const { return programFile_; }
    // 0 at the end of the text.
    int32_t GetCurrentLine() const { return currentLine_; }
    bool IsErrorFree() const { return errorFree_; }
    bool IsLineOk() const { return lineOk_; }
    bool IsEndOfLine() const { return endOfLine_; }
    // The scan column within the current line, and the column where the current token
    // began (set by SkipBlanks and SkipSpaces, or by SetTokenStart).
    int32_t GetColumn() const { return column_; }
    int32_t GetTokenStart() const { return tokenStart_; }
    // Lets an error span begin elsewhere, e.g. on one bad character of a quoted text.
    void SetTokenStart(int32_t column) { tokenStart_ = column; }
    // Where a word of the current line stands, from its letter to its end.
    struct WordSpan {
        int32_t start = 0;
        int32_t end = 0;
    };
    // The word just read.
    WordSpan GetWordSpan() const { return {tokenStart_, column_}; }
    // The text of the word just read, up to the scan position (while the line is read:
    // PointErrorsAt moves the columns, not the scan).
    std::string_view GetWordText() const
    {
        const int32_t length = column_ > tokenStart_ && cursor_ ? column_ - tokenStart_ : 0;
        return {cursor_ - length, static_cast<size_t>(length)};
    }
    // Points the errors raised from now on at a word read earlier in the line and returns
    // where they pointed: for a word that takes effect once its whole line is read, at the
    // line's end, where the scan reads nothing more.
    WordSpan PointErrorsAt(WordSpan span)
    {
        const WordSpan was = GetWordSpan();
        tokenStart_ = span.start;
        column_ = span.end;
        return was;
    }

protected:
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    // Points the recorded error at text line `line` (counted within its file, as
    // ThrowError counts): a stop names the line the machine was executing rather than the
    // line read ahead.
    void SetErrorLine(int32_t line);

    // The whole error record, to put back after an error that must not replace it (one
    // raised by the macro that runs after a program stopped).
    struct ErrorRecord {
        int32_t line = 0;
        int32_t column = 0;
        int32_t endColumn = 0;
        int32_t code = 0;
        bool errorFree = true;
    };
    ErrorRecord GetErrorRecord() const { return {errorLine_, errorColumn_, errorEndColumn_, errorCode_, errorFree_}; }
    void SetErrorRecord(const ErrorRecord& record);

private:
    static bool IsWordLetter(char c) { return c >= 'A' && c <= 'Z'; }

    // A number reads as the integer of all its digits (exact up to 15 digits) over the
    // power of ten of its digits after the point, exact too: one rounding, to the double
    // nearest to the number as written, so that 10.1 and 10.10 are the same value. Longer
    // numbers are read by std::from_chars, which rounds to the nearest double as well.
    static constexpr int ExactDigits = 15;
    static constexpr double PowersOfTen[ExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The plain words of ReadPlainWord have at most this many digits after the point;
    // FractionUnits is what a unit before the point counts in the integer of all digits.
    static constexpr int ShortFractionDigits = 4;
    static constexpr uint64_t FractionUnits[ShortFractionDigits + 1] = {1, 10, 100, 1000, 10000};

    void SetLine(int32_t line, char* text)
    {
        currentLine_ = line;
        cursor_ = text;
        column_ = 0;
        tokenStart_ = 0;
        endOfLine_ = text == nullptr || PlainWordEnd::Of[*text] == PlainWordEnd::Line;
    }
    // The rest of SkipBlanks for a comment at the scan position; apart, so that the
    // blanks between words take no more than a short loop.
    [[gnu::noinline]] void SkipComment();
    [[noreturn]] void ThrowUnclosedComment(int32_t line, int32_t column);

    TextControl* text_ = nullptr;
    int32_t errorLine_ = 0;
    int32_t errorColumn_ = 0;
    int32_t errorEndColumn_ = 0;
    int32_t tokenStart_ = 0;
    int32_t errorCode_ = 0;
    bool errorFree_ = true;
    bool lineOk_ = true;
    bool endOfLine_ = true;
    int32_t column_ = 0;
    char* cursor_ = nullptr;
    int32_t currentLine_ = 0;
    std::string fileName_;
    std::shared_ptr<const HeldFolder> programFolder_;
    FileIdentity programFile_;
    int nesting_ = 0;
};
