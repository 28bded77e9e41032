#include "interpreter/FileParser.h"

#include "core/Logging.h"
#include "runctl/TextControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsLineEnd(char c)
{
    return c == '\0' || c == '\n' || c == '\r';
}

// 0x01..0x20 and, compared as signed bytes, 0x80..0xFF.
bool IsBlank(char c)
{
    return c != '\0' && static_cast<signed char>(c) <= 0x20;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsNameChar(char c)
{
    return IsUpper(c) || IsLower(c) || IsDigit(c) || c == '.' || c == '+' || c == '-' || c == '_';
}

bool IsLabelContinuation(char c)
{
    return IsUpper(c) || IsLower(c) || c == '+' || c == '-' || c == '.' || c == '_';
}

// Toward zero, and a value beyond the 32-bit range stops at its end instead of wrapping
// unpredictably.
int32_t TruncateToInt32(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::string DirectTextFileName(const std::string& text)
{
    if (text.compare(0, 4, "CALL") == 0) {
        const auto first = text.find('"');
        const auto last = text.rfind('"');
        if (first != std::string::npos && last > first) return text.substr(first + 1, last - first - 1);
    }
    return text;
}

} // namespace

// ---- Construction -------------------------------------------------------------------

FileParser::FileParser() : text_(new TextControl())
{
    LogMessage(LogUserDebug, "#Parser Constructor normal text=%p parser=%p", static_cast<void*>(text_),
               static_cast<void*>(this));
    FileParser::Reset();
}

FileParser::FileParser(const std::string& directText)
    : text_(new TextControl(directText)), fileName_(DirectTextFileName(directText))
{
    LogMessage(LogUserDebug, "#Parser Constructor MDI: %s text=%p parser=%p", directText.c_str(),
               static_cast<void*>(text_), static_cast<void*>(this));
    Rewind();
}

FileParser::FileParser(FileParser* parent) : text_(parent->text_->Share())
{
    LogMessage(LogUserDebug, "#Parser Constructor from=%p, text=%p parser=%p", static_cast<void*>(parent),
               static_cast<void*>(text_), static_cast<void*>(this));
    FileParser::Reset();
    fileName_ = parent->fileName_;
    programFolder_ = parent->programFolder_;
    programFile_ = parent->programFile_;
    currentLine_ = parent->currentLine_;
}

FileParser::~FileParser()
{
    LogMessage(LogUserDebug, "#Parser Destructor text=%p parser=%p", static_cast<void*>(text_),
               static_cast<void*>(this));
    TextControl::Abandon(text_);
    cursor_ = nullptr;
}

void FileParser::Reset()
{
    column_ = 0;
    ResetScan();
    endOfLine_ = true;
    cursor_ = nullptr;
}

// ---- Text and lines -------------------------------------------------------------------

void FileParser::NewMainFile(const std::string& path)
{
    LogMessage(LogAlwaysError, "#Parser NewMainFile: %s text=%p parser=%p", path.c_str(),
               static_cast<void*>(text_), static_cast<void*>(this));
    text_->Clear();
    fileName_ = path;
    programFile_ = FileIdentity();
    // The folder is judged here, at the load, and held: every later name of the program's
    // (its LOGFILE, the files it calls) is found from it, not by its path again.
    const size_t slash = path.find_last_of('/');
    auto folder = std::make_shared<HeldFolder>(slash == std::string::npos ? std::string(".")
                                               : slash == 0                ? std::string("/")
                                                                           : path.substr(0, slash));
    const std::string written = slash == std::string::npos ? path : path.substr(slash + 1);
    int fd = -1;
    int error = folder->Error();
    if (folder->IsOpen()) {
        const std::string found = folder->FindBeneath(written);
        // A link of that name is followed: the operator chose it. What counts is the file
        // read, known by its descriptor.
        fd = folder->OpenEntry(found.empty() ? written : found, O_RDONLY | O_NONBLOCK, 0, true);
        error = errno;
    }
    currentLine_ = text_->LoadOpenFile(path, fd, error);
    struct stat read {};
    if (fd >= 0 && ::fstat(fd, &read) == 0) programFile_ = FileIdentity::Of(read);
    if (fd >= 0) ::close(fd);
    programFolder_ = folder->IsOpen() ? std::move(folder) : nullptr;
    Rewind();
}

void FileParser::Rewind()
{
    Reset();
    ResetScan();
    SeekLine(1);
}

void FileParser::ResetScan()
{
    errorFree_ = true;
    lineOk_ = true;
    errorLine_ = 0;
    errorColumn_ = 0;
    errorEndColumn_ = 0;
    errorCode_ = 0;
}

void FileParser::SeekLine(int n)
{
    text_->SeekLine(n);
    const int line = text_->GetCursorLine();
    SetLine(line, line != 0 ? text_->GetCursorText() : nullptr);
}

void FileParser::CheckLineLengths()
{
    // The store knows its longest line: only a text holding one too long is searched.
    if (currentLine_ == 0 || static_cast<size_t>(text_->GetMaxLineLength()) <= MaxLineBytes) return;
    int first = 1;
    int last = 0;
    if (!text_->GetFileLineRange(currentLine_, first, last)) return;
    for (int n = first; n <= last; ++n) {
        const char* line = text_->GetLine(n);
        if (line && ::strnlen(line, MaxLineBytes + 1) > MaxLineBytes) {
            SeekLine(n);
            ThrowError(ParseError::LineTooLong);
        }
    }
}

// ---- Characters -----------------------------------------------------------------------

void FileParser::SkipSpaces()
{
    while (!endOfLine_ && (*cursor_ == ' ' || *cursor_ == '\t')) NextChar();
    tokenStart_ = column_;
}

void FileParser::SkipBlanks()
{
    while (!endOfLine_) {
        const char c = *cursor_;
        if (IsBlank(c)) {
            // A run of blanks in one step, up to the end of the line at the latest.
            const char* p = cursor_;
            char d = *++p;
            while (IsBlank(d) && !IsLineEnd(d)) d = *++p;
            column_ += static_cast<int32_t>(p - cursor_);
            cursor_ = const_cast<char*>(p);
            endOfLine_ = IsLineEnd(d);
            continue;
        }
        if (c != '(') break;
        SkipComment();
    }
    tokenStart_ = column_;
}

void FileParser::SkipComment()
{
    // Up to the next ')', across line ends; the first byte of each following line is
    // examined like any other.
    const int32_t openLine = currentLine_;
    const int32_t openColumn = column_;
    for (char d = NextChar();; d = NextChar()) {
        while (endOfLine_) {
            if (!NextLine()) ThrowUnclosedComment(openLine, openColumn);
            d = CurrentChar();
        }
        if (d == ')') break;
    }
    NextChar();
}

void FileParser::ThrowUnclosedComment(int32_t line, int32_t column)
{
    // The scan ran off the end of the file, where no line is left to point at: the error
    // marks the opening bracket instead.
    SeekLine(line);
    cursor_ += column;
    column_ = column;
    tokenStart_ = column;
    endOfLine_ = false;
    NextChar();
    ThrowError(ParseError::MissingBracket);
}

// ---- Tokens ---------------------------------------------------------------------------

char FileParser::GetWordLetter()
{
    const char c = CurrentChar();
    if (IsUpper(c) || c == '#') {
        NextChar();
        return c;
    }
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') ThrowError(ParseError::UnexpectedNumber);
    ThrowError(ParseError::UnexpectedCharacter);
}

bool FileParser::ReadName(std::string& name)
{
    name.clear();
    if (IsDigit(CurrentChar())) ThrowError(ParseError::UnexpectedNumber);
    for (char c = CurrentChar(); IsNameChar(c); c = NextChar()) name += c;
    return !name.empty();
}

std::string FileParser::ReadString()
{
    if (CurrentChar() != '"') ThrowError(ParseError::QuotedTextExpected);
    std::string result;
    for (;;) {
        char c = NextChar();
        if (endOfLine_) ThrowError(ParseError::QuotedTextExpected);
        if (c == '"') break;
        if (c == '\\') {
            c = NextChar();
            if (endOfLine_) ThrowError(ParseError::QuotedTextExpected);
            if (c != 'n') {
                // The error marks just the character after the backslash.
                tokenStart_ = column_;
                NextChar();
                ThrowError(ParseError::UnexpectedCharacter);
            }
            c = '\n';
        }
        result += c;
    }
    NextChar();
    return result;
}

double FileParser::ReadNumber(bool allowPoint, bool allowSign)
{
    // Scanned with a local pointer: no byte of a number ends the line, so the position
    // is stored once where the number ends (or where an error points).
    const char* p = cursor_;
    char c = endOfLine_ ? '\0' : *p;
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = *++p;
    const auto settle = [&] {
        if (p == cursor_) return;
        column_ += static_cast<int32_t>(p - cursor_);
        cursor_ = const_cast<char*>(p);
        endOfLine_ = IsLineEnd(c);
    };

    const char* const start = p;
    uint64_t exact = 0;
    int digits = 0;
    int digitsBeforePoint = -1;
    for (;; c = *++p) {
        if (IsDigit(c)) {
            if (digits < ExactDigits) exact = exact * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
        } else if (c == '.') {
            if (!allowPoint || digitsBeforePoint >= 0) {
                settle();
                ThrowError(ParseError::NoPointAllowed);
            }
            digitsBeforePoint = digits;
        } else {
            break;
        }
    }
    const char* const end = p;
    settle();
    if (negative && !allowSign) ThrowError(ParseError::NoSignAllowed);
    if (digitsBeforePoint < 0 && digits == 0) ThrowError(ParseError::NumberExpected);
    double v = 0.0;
    if (digits > ExactDigits) {
        const auto [last, failure] = std::from_chars(start, end, v);
        // Below the smallest double a number is 0; above the largest it is no number.
        if (failure == std::errc::result_out_of_range)
            v = std::find_if(start, end, [](char d) { return d >= '1' && d <= '9'; }) <
                        std::find(start, end, '.')
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
        else if (failure != std::errc() || last != end)
            ThrowError(ParseError::NumberFormat);
    } else {
        v = static_cast<double>(exact);
        if (digitsBeforePoint >= 0) v /= PowersOfTen[digits - digitsBeforePoint];
    }
    if (negative) v = -v;
    // Hundreds of digits overflow; such a value must never reach a move or a variable.
    if (!std::isfinite(v)) ThrowError(ParseError::NumberFormat);
    return v;
}

int32_t FileParser::ReadUnsigned()
{
    return TruncateToInt32(ReadNumber(false, false));
}

int32_t FileParser::ReadInteger()
{
    return TruncateToInt32(ReadNumber(false, true));
}

double FileParser::ReadValue()
{
    return ReadNumber(true, true);
}

bool FileParser::MatchKeyword(std::string_view text)
{
    if (text.empty()) return true;
    if (endOfLine_) return false;
    // The comparison stops at the end of the line at the latest.
    for (size_t i = 0; i < text.size(); ++i)
        if (IsLineEnd(cursor_[i]) || cursor_[i] != text[i]) return false;
    cursor_ += text.size();
    column_ += static_cast<int32_t>(text.size());
    endOfLine_ = IsLineEnd(*cursor_);
    return true;
}

namespace {

// The value of an O number at the start of `text` (O, digits, at most one point), and
// the length it takes; nothing when `text` holds none.
std::optional<std::pair<double, size_t>> ReadONumber(std::string_view text)
{
    if (text.size() < 2 || text[0] != 'O') return std::nullopt;
    size_t end = 1;
    bool point = false;
    while (end < text.size() && (IsDigit(text[end]) || (text[end] == '.' && !point))) {
        point = point || text[end] == '.';
        ++end;
    }
    double value = 0.0;
    const auto [last, error] = std::from_chars(text.data() + 1, text.data() + end, value);
    if (error != std::errc() || last != text.data() + end) return std::nullopt;
    return std::make_pair(value, end);
}

} // namespace

bool FileParser::SeekLabel(std::string_view label, bool quiet)
{
    if (label.empty()) return true;
    const bool percent = label == "%";
    // An O number is found by its value: O0100 is the line that O100 (M98 P100) names.
    std::optional<double> number;
    if (const auto o = ReadONumber(label); o && o->second == label.size()) number = o->first;
    for (;;) {
        SkipBlanks();
        if (percent) {
            if (CurrentChar() == '%') return true;
        } else if (number) {
            const std::string_view rest = RestOfLine();
            const auto o = ReadONumber(rest);
            if (o && o->first == *number && (o->second == rest.size() || !IsLabelContinuation(rest[o->second])))
                return true;
        } else if (MatchKeyword(label) && !IsLabelContinuation(CurrentChar())) {
            return true;
        }
        if (!NextLine()) break;
    }
    if (quiet) return false;
    ThrowError(percent ? ParseError::PercentMissing : ParseError::LabelNotFound);
}

bool FileParser::FileHoldsLabel(std::string_view label)
{
    const int line = currentLine_;
    int first = 1;
    int last = 0;
    if (line == 0 || !text_->GetFileLineRange(line, first, last)) return true;
    SeekLine(first);
    bool found = false;
    try {
        found = SeekLabel(label, true);
    } catch (const Error_t&) {
        SeekLine(line);
        throw;
    }
    SeekLine(line);
    return found;
}

bool FileParser::HoldsProgramLine()
{
    Rewind();
    bool found = false;
    try {
        if (currentLine_ != 0 && SeekLabel("%", true)) {
            while (!found && NextLine()) {
                SkipBlanks();
                found = !endOfLine_;
            }
        }
    } catch (const Error_t&) {
        // A comment left open: there is text after the '%' line.
        found = true;
    }
    Rewind();
    return found;
}

// ---- Errors ---------------------------------------------------------------------------

void FileParser::ThrowError(const Error_t& error)
{
    lineOk_ = false;
    const int32_t code = error.GetCode();
    if (errorFree_ || code != ParseError::OutOfRange) {
        errorFree_ = false;
        errorEndColumn_ = column_;
        errorColumn_ = tokenStart_;
        int first = 1;
        int last = 0;
        text_->GetFileLineRange(currentLine_, first, last);
        errorLine_ = currentLine_ - first + 1;
        errorCode_ = code;
        LogMessage(LogAlwaysError, "ThrowError: %d", code);
    }
    throw error;
}

void FileParser::ThrowError(int32_t code)
{
    ThrowError(Error_t(code));
}

void FileParser::SetErrorLine(int32_t line)
{
    int first = 1;
    int last = 0;
    text_->GetFileLineRange(line, first, last);
    errorLine_ = line - first + 1;
}

void FileParser::SetErrorRecord(const ErrorRecord& record)
{
    errorLine_ = record.line;
    errorColumn_ = record.column;
    errorEndColumn_ = record.endColumn;
    errorCode_ = record.code;
    errorFree_ = record.errorFree;
}

void FileParser::SetErrorCode(int32_t code)
{
    errorCode_ = code;
    errorFree_ = false;
}

void FileParser::EnterNesting()
{
    if (nesting_ >= MaxNesting) ThrowError(ParseError::FormulaTooComplex);
    ++nesting_;
}

void FileParser::GetErrorPosition(int32_t& line, int32_t& column, int32_t& length) const
{
    line = errorLine_;
    column = errorColumn_;
    length = errorEndColumn_ - errorColumn_;
}
